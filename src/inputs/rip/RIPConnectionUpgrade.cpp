#include "inputs/rip/RIPConnectionUpgrade.h"

bool ReadOldRIPConnection(CDataBaseBase* /*db*/, int /*layout*/, int /*index*/, CRIPConnection* /*connection*/)
{
    return false;
}

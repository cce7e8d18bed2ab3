/*
 * Tells whether a folder input's edited record points elsewhere than the listed one, output folder
 * first.
 */
#include "inputs/std/STDConnectionManager.h"

#include "inputs/std/STDConnection.h"

#include <string>

CSTDConnectionManager::CSTDConnectionManager() = default;

CSTDConnectionManager::~CSTDConnectionManager() = default;

bool CSTDConnectionManager::LocationChanged(int index, CConnection const* connection)
{
    if (connection == nullptr)
        return false;
    // Folder inputs only: any other kind here is a caller's mistake.
    auto const& given = dynamic_cast<CSTDConnection const&>(*connection);
    // index must name a listed input, as the result is dereferenced at once.
    auto const& listed = dynamic_cast<CSTDConnection const&>(*GetConnection(index, ConnectionType()));
    // The std::string makes this compare characters, not pointers.
    if (std::string(listed.OutputPath()) != given.OutputPath())
        return true;
    return CConnectionManager::LocationChanged(index, connection);
}

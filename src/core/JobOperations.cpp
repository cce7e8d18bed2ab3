// Job operations on the selected jobs of the current input.
#include "core/Quarryview.h"

CQuarryview::SJobRights CQuarryview::JobOperationRights() const
{
    return SJobRights();
}

bool CQuarryview::BeginJobOperation(int /*confirm*/, char const* /*commandText*/)
{
    return false;
}

void CQuarryview::EndJobOperation()
{
}

void CQuarryview::DeleteJob()
{
}

void CQuarryview::ApproveJob()
{
}

void CQuarryview::RejectJob()
{
}

void CQuarryview::DeletePagesAndSeparations()
{
}

void CQuarryview::ModifySeparations()
{
}

void CQuarryview::OperateOnPages(COperationBase* /*operation*/)
{
}

void CQuarryview::OutputJob(int /*kind*/, char* /*folder*/)
{
}

void CQuarryview::RemapPages()
{
}

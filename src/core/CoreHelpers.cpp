/*
 * Passes progress, dialog and job calls from model code on to the core, and runs an installed
 * callback ahead of the headless idle work.
 */
#include "core/CoreHelpers.h"

#include "core/Quarryview.h"

#include <atomic>

CQVMacCoreHelper gQVMacCoreHelper;

namespace {
std::atomic<CQVMacCoreHelper::IdleFunction> gIdleFunction{nullptr};
std::atomic<void*> gIdleContext{nullptr};
} // namespace

void CUICoreHelper::Progress(bool indeterminate, int value, int maximum)
{
    m_Core->UISetProgress(indeterminate, value, maximum);
}

void CUICoreHelper::BeginProgress()
{
    m_Core->UIBeginProgress(true, false);
}

void CUICoreHelper::EndProgress()
{
    m_Core->UIEndProgress(true, false);
}

bool CUICoreHelper::RunOperateDialog(SOperationDetails* details)
{
    return m_Core->UIRunOperateDialog(details);
}

void CUICoreHelper::SelectJob(int index, bool a, bool b)
{
    m_Core->SelectJob(index, a, b ? 1 : 0);
}

void CUICoreHelper::OperationGoesAhead()
{
    m_Core->CloseViewIfOpen();
}

void CQVMacCoreHelper::SetIdleFunction(IdleFunction function, void* context)
{
    // The context is stored first and IdleTime loads the function first, so a newly installed
    // function is not called with the context of its predecessor.
    gIdleContext.store(context);
    gIdleFunction.store(function);
}

void CQVMacCoreHelper::IdleTime()
{
    // Other threads skip the callback and get only the headless idle time.
    if (InMainThread()) {
        if (IdleFunction f = gIdleFunction.load())
            f(gIdleContext.load());
    }
    CHeadlessCoreHelper::IdleTime();
}

void CQVMacCoreHelper::SetModal(bool modal)
{
    CHeadlessCoreHelper::SetModal(modal);
    // Tested after the base class has updated its state; calling an empty std::function would
    // throw.
    if (!modal && modalEnded)
        modalEnded();
}

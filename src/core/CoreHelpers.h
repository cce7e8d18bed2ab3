// The core's two helpers. CUICoreHelper lets model code below the core reach
// the user during one long operation (progress, the operate dialog, selecting
// a job) through the core's hooks; it lives on the stack of the operation it is
// passed to. CQVMacCoreHelper gives the portable libraries their platform
// services for the whole run: the headless helper's, with the shell's idle
// work run first in the main thread's idle time.
#pragma once

#include "foundation/CoreHelper.h"
#include "inputs/PageOperation.h"

#include <functional>

class CQuarryview;

class CUICoreHelper : public CCoreHelper {
public:
    explicit CUICoreHelper(CQuarryview* core) : m_Core(core) {}
    virtual ~CUICoreHelper() = default;

    void Progress(bool indeterminate, int value, int maximum) override;
    void BeginProgress() override;
    void EndProgress() override;
    bool RunOperateDialog(SOperationDetails* details) override;
    void SelectJob(int index, bool a, bool b) override;
    void OperationGoesAhead() override;

private:
    CQuarryview* m_Core; // not owned
};

class CQVMacCoreHelper : public CHeadlessCoreHelper {
public:
    // Runs the installed idle function (the shell's event pump; tests install
    // their own), then the headless helper's idle time.
    void IdleTime() override;

    using IdleFunction = void (*)(void* context);
    // Installs the function run first in every IdleTime (null: none).
    static void SetIdleFunction(IdleFunction function, void* context);

    // Also tells the user interface when the last modal loop has ended, so
    // that what waited for it (remote commands, a quit signal) runs.
    void SetModal(bool modal) override;
    // Called on the main thread when the last modal loop has ended (empty: none).
    std::function<void()> modalEnded;
};

// The one instance for the whole run; the shell installs it with SetCoreHelper.
extern CQVMacCoreHelper gQVMacCoreHelper;

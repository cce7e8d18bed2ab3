// The options dialog: five tabbed panels over a working copy of the user's
// options. LoadOptions fills the panes without a message; SaveOptions stores
// every pane and validates, so a second OK after a warning checks the
// corrected values. The caller applies the copy only after OK.
#pragma once

#include "platform/ui/DialogBox.h"

#include <memory>
#include <string>
#include <vector>

class COptionsManager;

namespace fw {
class View;
}

class CConfigureDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("CONF");
    static constexpr int kLayoutID = 4000;

    static constexpr fw::MessageT msg_AutoRefresh = 4201;
    static constexpr fw::MessageT msg_AlertOld = 4206;
    static constexpr fw::MessageT msg_IdleDownSample = 4208;
    static constexpr fw::MessageT msg_CustomView = 4303;
    static constexpr fw::MessageT msg_CustomFactor = 4309;
    static constexpr fw::MessageT msg_ExtendedViews = 4311;
    static constexpr fw::MessageT msg_ChooseWorkSpace = 4105;

    // The menus of panes 304 (zoom) and 310 (down-sampling factor).
    static constexpr int kZoomMenu = 304;
    static constexpr int kFactorMenu = 305;
    static constexpr int kExtendedZoomMenu = 306;
    static constexpr int kExtendedFactorMenu = 307;

    explicit CConfigureDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CConfigureDialog() override;

    void LoadOptions(COptionsManager* options);
    // True when the options were valid and saved; false after a warning.
    bool SaveOptions(COptionsManager* options);
    // Installs the normal or the extended menus of panes 304 and 310 and
    // carries their choices over.
    void SwapViewMenus(bool extended);
    // Makes the first enabled, visible edit field inside the view (depth
    // first) the keyboard target; false when there is none.
    bool TargetFirstEditField(QWidget* view);
    // The value in the grouped local number format followed by the unit text
    // (the dialog's buffer, valid until the next call).
    char const* FormatAmount(int value, char const* unit);

    // The item texts of one of the menus 304 to 307 (empty for another ID).
    static std::vector<std::string> ViewMenuItems(int menuID);

    void FinishCreateSelf() override;
    void ListenToMessage(fw::MessageT message, void* param) override;

private:
    void LoadMonitorProfiles(char const* stored);

    char m_Amount[256] = {};
    // The options as LoadOptions found them: the old values every OK validates against.
    std::unique_ptr<COptionsManager> m_Loaded;
};

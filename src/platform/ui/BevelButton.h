// The framework's bevel button: a square button whose face shows a graphic,
// a picture or a text, that pushes, toggles (value 0 and 1) or sticks (a click
// sets 1), and that may carry a popup menu instead.
//
// With a menu, a press pops the menu up under the button (the event loop keeps
// running); choosing an item completes the click: the chosen item becomes the
// current menu item and the value message is broadcast with the item number
// (the item's number within the menu or submenu it is in). Closing the menu
// without a choice does nothing.
#pragma once

#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"

#include <QImage>

#include <memory>
#include <string>

namespace fw {

enum class BevelBehavior { Push, Toggle, Sticky };

enum class BevelContent {
    None,
    Text,    // the title only
    Graphic, // a graphic by type and number
    Picture  // an image the program made; it has no resource number
};

class BevelButton : public ButtonControl<QToolButton> {
public:
    BevelButton(PaneInfo const& info, MessageT valueMessage, BevelBehavior behavior, std::string const& title = {},
                QWidget* parent = nullptr);

    BevelBehavior GetBehavior() const { return m_Behavior; }

    // The face.
    void SetContentGraphic(uint32_t type, int id);
    void SetContentPicture(QImage const& picture);
    BevelContent GetContentKind() const { return m_Content; }
    // The resource number of a graphic face; 0 for any other.
    int GetContentResID() const { return m_Content == BevelContent::Graphic ? m_ContentID : 0; }
    uint32_t GetContentType() const { return m_ContentType; }
    QImage GetContentPicture() const { return m_Picture; }

    // The popup menu (the button owns it; null removes it).
    void SetMenu(std::unique_ptr<Menu> menu);
    Menu* GetMenu() const { return m_Menu.get(); }
    bool HasPopupMenu() const { return m_Menu != nullptr; }
    int GetCurrentMenuItem() const { return m_CurrentItem; }
    void SetCurrentMenuItem(int item) { m_CurrentItem = item; }
    // The item chosen in the click being completed (0 outside one).
    int GetMenuChoice() const { return m_Choice; }

    void ClickSelf(MouseDown const& md) override;
    // Push: the value message; toggle: the value flips; sticky: the value
    // becomes 1; with a menu: the chosen item becomes the current one and is
    // broadcast.
    void HotSpotResult(int16_t hotSpot) override;

protected:
    void ValueChanged() override;
    // The release of the press that opened the menu is the menu's, not a
    // click of the button.
    void mouseReleaseEvent(QMouseEvent* e) override;
    void TrackEndedOutside() override { ValueChanged(); }

private:
    void ShowFace();
    void MenuChosen(QAction* action);

    BevelBehavior m_Behavior;
    BevelContent m_Content = BevelContent::None;
    uint32_t m_ContentType = 0;
    int m_ContentID = 0;
    QImage m_Picture;
    std::unique_ptr<Menu> m_Menu;
    int m_CurrentItem = 0;
    int m_Choice = 0;
    bool m_MenuOpen = false;
};

} // namespace fw

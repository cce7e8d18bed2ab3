/*
 * Shows a button's face and carries out its click. Without a menu, ClickSelf leaves the press to
 * the base class and HotSpotResult acts by behavior; with one, the press only opens the menu, and
 * MenuChosen later completes the click through the same HotSpotResult. m_MenuOpen holds from the
 * popup until the menu hides, and m_Choice carries the item number just for the completion.
 */
#include "platform/ui/BevelButton.h"

#include "platform/ui/Graphics.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalBlocker>

namespace fw {

BevelButton::BevelButton(PaneInfo const& info, MessageT valueMessage, BevelBehavior behavior,
                         std::string const& title, QWidget* parent)
    : ButtonControl<QToolButton>(info, title, parent), m_Behavior(behavior)
{
    SetValueMessage(valueMessage);
    // A limit of 1 keeps Toggle's 1 - GetValue() within 0 and 1.
    if (behavior != BevelBehavior::Push) {
        SetMaxValue(1);
        setCheckable(true);
    }
    setToolButtonStyle(title.empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    m_Content = title.empty() ? BevelContent::None : BevelContent::Text;
}

void BevelButton::SetContentGraphic(uint32_t type, int id)
{
    m_Content = BevelContent::Graphic;
    m_ContentType = type;
    m_ContentID = id;
    m_Picture = FindGraphic(type, id);
    ShowFace();
}

void BevelButton::SetContentPicture(QImage const& picture)
{
    m_Content = BevelContent::Picture;
    m_ContentType = 0;
    m_ContentID = 0;
    m_Picture = picture;
    ShowFace();
}

void BevelButton::ShowFace()
{
    if (m_Picture.isNull()) {
        setIcon(QIcon());
        return;
    }
    setIcon(QIcon(QPixmap::fromImage(m_Picture)));
    setIconSize(m_Picture.size());
}

void BevelButton::SetMenu(std::unique_ptr<Menu> menu)
{
    m_Menu = std::move(menu);
    if (m_Menu)
        QObject::connect(m_Menu->GetQMenu(), &QMenu::triggered, this, [this](QAction* a) { MenuChosen(a); });
}

void BevelButton::ClickSelf(MouseDown const& md)
{
    if (!m_Menu) {
        ButtonControl<QToolButton>::ClickSelf(md);
        return;
    }
    HotSpotAction(1, true, false);
    setDown(true);
    m_MenuOpen = true;
    QMenu* menu = m_Menu->GetQMenu();
    // popup() returns at once, so the pressed look is undone when the menu hides. Every press
    // connects anew; without the single shot the connections would pile up.
    QObject::connect(
        menu, &QMenu::aboutToHide, this,
        [this] {
            m_MenuOpen = false;
            setDown(false);
        },
        Qt::SingleShotConnection);
    menu->popup(mapToGlobal(QPoint(0, height())));
}

void BevelButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_MenuOpen) {
        e->accept();
        return;
    }
    ButtonControl<QToolButton>::mouseReleaseEvent(e);
}

void BevelButton::MenuChosen(QAction* action)
{
    int item = 0;
    if (m_Menu->FindAction(action, &item) == nullptr)
        return;
    // HotSpotResult reads m_Choice, so it is set before that call and cleared after it.
    m_Choice = item;
    DoneTracking(1, true);
    HotSpotResult(1);
    m_Choice = 0;
}

void BevelButton::HotSpotResult(int16_t)
{
    if (m_Menu) {
        int chosen = m_Choice;
        m_CurrentItem = chosen;
        if (GetValueMessage() != msg_Nothing)
            BroadcastMessage(GetValueMessage(), &chosen);
        return;
    }
    switch (m_Behavior) {
    case BevelBehavior::Push:
        BroadcastValueMessage();
        break;
    case BevelBehavior::Toggle:
        SetValue(1 - GetValue());
        break;
    case BevelBehavior::Sticky:
        SetValue(1);
        break;
    }
    // For example, a second click on a Sticky button leaves the value at 1 while Qt may have
    // unchecked it, so the look is taken from the value again.
    ValueChanged(); // Qt may have toggled its look already
}

void BevelButton::ValueChanged()
{
    if (isCheckable()) {
        // With signals blocked, this sync is not announced as a toggle.
        QSignalBlocker quiet(this);
        setChecked(GetValue() != 0);
    }
}

} // namespace fw

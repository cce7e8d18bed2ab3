/*
 * Adds help tags and some changed click behaviour to the framework's buttons and to an edit field.
 * The mouse-enter and mouse-within handlers ask for a tag while tags are available, and the leave
 * and result handlers hide it. Button tags are looked up by graphic number, in some classes with
 * the value message as a fallback, whereas the edit field works out which character lies under the
 * mouse. Some methods replace the base behaviour instead of extending it, so whether and when the
 * base class is called matters in each of them.
 */
#include "controls/HelpButtons.h"

#include "controls/HelpTagText.h"

#include <QPainter>
#include <QTextLayout>

// ---- CHelpStdButton, CHelpPushButton ----------------------------------------

CHelpPlainButton::CHelpPlainButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& title,
                                   QWidget* parent)
    : fw::PushButton(info, valueMessage, title, parent)
{
}

void CHelpPlainButton::MouseLeave()
{
    m_Tag.Hide();
    fw::PushButton::MouseLeave();
}

CHelpStdButton::CHelpStdButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& title,
                               QWidget* parent)
    : CHelpPlainButton(fw::WithClassID(info, class_ID), valueMessage, title, parent)
{
}

CHelpPushButton::CHelpPushButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& title,
                                 QWidget* parent)
    : CHelpPlainButton(fw::WithClassID(info, class_ID), valueMessage, title, parent)
{
}

namespace {

// Table 1 by the graphic, else table 2 by the command.
char const* ButtonTagText(int graphic, fw::MessageT valueMessage)
{
    char const* text = HelpTagText(graphic, kHelpTableByGraphic);
    return text != nullptr ? text : HelpTagText(valueMessage, kHelpTableByValueMessage);
}

} // namespace

// ---- CHelpToggleButton ------------------------------------------------------

CHelpToggleButton::CHelpToggleButton(fw::PaneInfo const& info, fw::MessageT valueMessage, uint32_t graphicsType,
                                     fw::ToggleGraphics const& graphics, int32_t value, QWidget* parent)
    : fw::ToggleButton(fw::WithClassID(info, class_ID), valueMessage, graphicsType, graphics, value, parent)
{
}

void CHelpToggleButton::ShowHelpTag()
{
    // The graphic of the on state is used whatever the current value, so the tag does not change
    // when the button is toggled.
    m_Tag.Show(*this, ButtonTagText(GetGraphics().on, GetValueMessage()));
}

void CHelpToggleButton::MouseEnter(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::ToggleButton::MouseEnter(port, modifiers);
}

void CHelpToggleButton::MouseWithin(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::ToggleButton::MouseWithin(port, modifiers);
}

void CHelpToggleButton::MouseLeave()
{
    m_Tag.Hide();
    fw::ToggleButton::MouseLeave();
}

void CHelpToggleButton::HotSpotResult(int16_t)
{
    m_Tag.Hide();
    // The new state is drawn at once: no transition graphic, and no set-value
    // step that could hold the broadcast back.
    StoreValue(1 - GetValue());
    // The value has just been flipped, as 1 - 0 is 1 and 1 - 1 is 0. The pressed look is dropped
    // before drawing, and the broadcast comes last so that listeners find the new value stored.
    SetPressed(false);
    Draw();
    BroadcastValueMessage();
}

// After a good track the base class is not called at all; HotSpotResult clears the pressed state
// itself.
void CHelpToggleButton::DoneTracking(int16_t hotSpot, bool goodTrack)
{
    // A click that ended inside keeps its pressed graphic until the result
    // draws the new state.
    if (!goodTrack)
        fw::ToggleButton::DoneTracking(hotSpot, goodTrack);
}

void CHelpToggleButton::SetGraphics(int on, int onPressed, int off, int offPressed, int transition)
{
    // Callers may pass 0 for no transition. It is replaced before the comparison, so that
    // repeating such a call is recognised as no change and returns early.
    if (transition == 0)
        transition = fw::kNoGraphic;
    if (fw::ToggleGraphics{on, onPressed, off, offPressed, transition} == GetGraphics())
        return;
    fw::ToggleButton::SetGraphics(on, onPressed, off, offPressed, transition);
}

void CHelpToggleButton::DrawGraphic(QPainter& painter, int id)
{
    if (id == 0)
        return;
    // For icon buttons a colour icon of the same number takes precedence and is scaled to the
    // button's rectangle. Without one the base class draws the graphic.
    if (id != fw::kNoGraphic && GetGraphicsType() == fw::kGraphicIcon) {
        QImage icon = fw::FindGraphic(fw::kGraphicColorIcon, id);
        if (!icon.isNull()) {
            painter.drawImage(rect(), icon);
            return;
        }
    }
    fw::ToggleButton::DrawGraphic(painter, id);
}

// ---- CHelpBevelButton -------------------------------------------------------

CHelpBevelButton::CHelpBevelButton(fw::PaneInfo const& info, fw::MessageT valueMessage, fw::BevelBehavior behavior,
                                   std::string const& title, std::unique_ptr<fw::Menu> menu, int currentMenuItem,
                                   QWidget* parent)
    : fw::BevelButton(fw::WithClassID(info, class_ID), valueMessage, behavior, title, parent)
{
    if (menu)
        SetMenu(std::move(menu));
    SetCurrentMenuItem(currentMenuItem);
    // An initial item of 1 serves as a marker and not as a choice: the item goes back to 0 and
    // m_MenuChoice makes HotSpotResult report the item picked from the menu. The test reads the
    // item back from the base class instead of using the parameter.
    if (GetCurrentMenuItem() == 1) {
        SetCurrentMenuItem(0);
        m_MenuChoice = true;
    }
}

// Drops the value it is given. HotSpotResult counts on this, so giving it a body would let
// toggling and sticky clicks change the button.
void CHelpBevelButton::SetValue(int32_t) {}

void CHelpBevelButton::ShowHelpTag()
{
    // A picture face has no resource number (its bits would only match a
    // graphic by chance): the command decides.
    int graphic = GetContentKind() == fw::BevelContent::Graphic ? GetContentResID() : 0;
    m_Tag.Show(*this, ButtonTagText(graphic, GetValueMessage()));
}

void CHelpBevelButton::ClickSelf(fw::MouseDown const& md)
{
    m_Tag.Hide();
    fw::BevelButton::ClickSelf(md);
}

void CHelpBevelButton::MouseEnter(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::BevelButton::MouseEnter(port, modifiers);
}

void CHelpBevelButton::MouseWithin(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::BevelButton::MouseWithin(port, modifiers);
}

void CHelpBevelButton::MouseLeave()
{
    m_Tag.Hide();
    fw::BevelButton::MouseLeave();
}

void CHelpBevelButton::HotSpotResult(int16_t hotSpot)
{
    if (!m_MenuChoice || !HasPopupMenu()) {
        // A toggling or sticky click changes nothing (SetValue does nothing);
        // the button shows its value again where Qt changed its look.
        fw::BevelButton::HotSpotResult(hotSpot);
        return;
    }
    int remembered = GetCurrentMenuItem();
    {
        // The base class handles the click with broadcasting stopped, so its own message does not
        // go out. The scope has to end before the broadcast below, which would otherwise be held
        // back as well.
        fw::StopBroadcastingScope quiet(*this);
        fw::BevelButton::HotSpotResult(hotSpot);
    }
    // With item 3 remembered, a change to item 5 sends 5, while an item still at 3 sends 0, so
    // picking the same item again does not count as a choice. Listeners get the address of this
    // local variable and must read it during the broadcast.
    int32_t choice = GetCurrentMenuItem() == remembered ? 0 : GetCurrentMenuItem();
    if (GetValueMessage() != fw::msg_Nothing)
        BroadcastMessage(GetValueMessage(), &choice);
}

// ---- CHelpCicnButton --------------------------------------------------------

CHelpCicnButton::CHelpCicnButton(fw::PaneInfo const& info, fw::MessageT valueMessage, int normalIconID,
                                 int pushedIconID, QWidget* parent)
    : fw::CicnButton(fw::WithClassID(info, class_ID), valueMessage, normalIconID, pushedIconID, parent)
{
}

void CHelpCicnButton::ShowHelpTag()
{
    m_Tag.Show(*this, ButtonTagText(GetNormalIconID(), GetValueMessage()));
}

void CHelpCicnButton::MouseEnter(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::CicnButton::MouseEnter(port, modifiers);
}

void CHelpCicnButton::MouseWithin(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::CicnButton::MouseWithin(port, modifiers);
}

void CHelpCicnButton::MouseLeave()
{
    m_Tag.Hide();
    fw::CicnButton::MouseLeave();
}

// For an icon number that IsPaperColorStyleID accepts, the whole widget rectangle is hot spot 1
// and anything outside it is 0. Other icons keep the base class's hit test.
int16_t CHelpCicnButton::FindHotSpot(QPoint local) const
{
    if (IsPaperColorStyleID(GetNormalIconID()))
        return rect().contains(local) ? 1 : 0;
    return fw::CicnButton::FindHotSpot(local);
}

// Goes through FindHotSpot so that the two hit tests agree, also for icons whose whole rectangle
// counts.
bool CHelpCicnButton::PointInHotSpot(QPoint local, int16_t hotSpot) const
{
    return FindHotSpot(local) == hotSpot;
}

void CHelpCicnButton::HotSpotResult(int16_t hotSpot)
{
    m_Tag.Hide();
    fw::CicnButton::HotSpotResult(hotSpot);
    // Hidden a second time for these icons, in case the tag was shown again while the base class
    // handled the click.
    if (IsPaperColorStyleID(GetNormalIconID()))
        m_Tag.Hide();
}

void CHelpCicnButton::SetIcons(int normalIconID, int pushedIconID)
{
    // Only a call that changes at least one of the two icons reaches the base class.
    if (normalIconID == GetNormalIconID() && pushedIconID == GetPushedIconID())
        return;
    fw::CicnButton::SetIcons(normalIconID, pushedIconID);
}

// ---- CCicnButton ------------------------------------------------------------

CCicnButton::CCicnButton(fw::PaneInfo const& info, fw::MessageT valueMessage, int normalIconID, int pushedIconID,
                         QWidget* parent)
    : fw::CicnButton(fw::WithClassID(info, class_ID), valueMessage, normalIconID, pushedIconID, parent),
      m_HoverCursor(MakeHoverCursor())
{
}

fw::Cursor CCicnButton::MakeHoverCursor()
{
    return fw::Cursor::Theme(fw::kThemeCopyArrowCursor);
}

void CCicnButton::ShowHelpTag()
{
    // Looks in the graphic table only; there is no fallback to the value message as in
    // ButtonTagText.
    m_Tag.Show(*this, HelpTagText(GetNormalIconID(), kHelpTableByGraphic));
}

void CCicnButton::AdjustMouseSelf(QPoint port, uint16_t)
{
    // FindHotSpot works in local coordinates, hence the conversion. Over the rest of the widget
    // the plain arrow is set explicitly, because the hover cursor may still be showing from the
    // previous position.
    if (FindHotSpot(PortToLocal(port)) == 1)
        m_HoverCursor.ShowOver(this);
    else
        fw::Cursor::Theme(fw::kThemeArrowCursor).ShowOver(this);
}

void CCicnButton::MouseEnter(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::CicnButton::MouseEnter(port, modifiers);
}

void CCicnButton::MouseWithin(QPoint port, uint16_t modifiers)
{
    if (HelpTagsAvailable())
        ShowHelpTag();
    fw::CicnButton::MouseWithin(port, modifiers);
}

void CCicnButton::MouseLeave()
{
    m_Tag.Hide();
    fw::CicnButton::MouseLeave();
}

void CCicnButton::HotSpotResult(int16_t hotSpot)
{
    m_Tag.Hide();
    fw::CicnButton::HotSpotResult(hotSpot);
}

// ---- CHelpEditText ----------------------------------------------------------

CHelpEditText::CHelpEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID, int maxChars,
                             QWidget* parent)
    : CNoEditText(fw::WithClassID(info, class_ID), super, textTraitsID, maxChars, parent)
{
}

int CHelpEditText::CharacterAt(int x) const
{
    QString t = text();
    if (t.isEmpty())
        return -1;
    // The text is laid out a second time as a single line in the field's font, only to measure
    // where its characters lie.
    QTextLayout layout(t, font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // Where the field draws its text: its cursor rectangle starts 5 pixels
    // left of the cursor, which stands at the layout's x of its position.
    int origin = cursorRect().x() + 5 - qRound(line.cursorToX(cursorPosition()));
    // With the cursor rectangle at x = 25 and the cursor at layout x 20, the origin is 25 + 5 - 20
    // = 10, so a character from layout x 12 to 18 is hit for x from 22 to 27. The right edge is
    // excluded, so a pixel between two neighbours belongs to the second one. The origin follows
    // horizontal scrolling, because the cursor rectangle does.
    for (int i = 0; i < t.size(); ++i) {
        int left = origin + qRound(line.cursorToX(i));
        int right = origin + qRound(line.cursorToX(i + 1));
        if (left <= x && x < right)
            return i;
    }
    return -1;
}

void CHelpEditText::ShowPatternHelpTag(QPoint port)
{
    int hit = CharacterAt(PortToLocal(port).x());
    if (hit < 0) {
        m_Tag.HideOwn();
        return;
    }
    // The hit counts UTF-16 units but the tag lookup takes a byte position, so the text before the
    // hit is encoded and measured. In "äb" a hit on b is index 1 but byte 2, as ä takes two bytes
    // in UTF-8.
    int hitByte = int(text().left(hit).toUtf8().size());
    std::string tag = PatternHelpTagText(GetText(), hitByte);
    if (tag.empty())
        m_Tag.HideOwn();
    else
        m_Tag.Display(*this, tag);
}

void CHelpEditText::MouseEnter(QPoint port, uint16_t modifiers)
{
    if (IsLive() && HelpTagsAvailable())
        ShowPatternHelpTag(port);
    CNoEditText::MouseEnter(port, modifiers);
}

void CHelpEditText::MouseWithin(QPoint port, uint16_t modifiers)
{
    // Worked out again on each move, since the tag depends on the character under the mouse and
    // not on the field as a whole.
    if (IsLive() && HelpTagsAvailable())
        ShowPatternHelpTag(port);
    CNoEditText::MouseWithin(port, modifiers);
}

void CHelpEditText::MouseLeave()
{
    m_Tag.Hide();
    CNoEditText::MouseLeave();
}

void CHelpEditText::HotSpotResult(int16_t hotSpot)
{
    m_Tag.Hide();
    CNoEditText::HotSpotResult(hotSpot);
}

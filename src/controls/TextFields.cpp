/*
 * Extends edit fields with decimal input, help tags and a swap with a paired caption, and static
 * texts with the caption's side of that swap. Hovering over the caption calls the field's
 * ShowField; leaving the field, by pointer or as target, leads to ShowCaption. Numbers pass
 * through a key filter while typed and are reformatted when the field stops being the target.
 */
#include "controls/TextFields.h"

#include "controls/HelpTagText.h"
#include "controls/NumericText.h"
#include "foundation/Strings.h"
#include "platform/ui/TextTraits.h"

#include <QPainter>
#include <QScreen>

// ---- CEditText --------------------------------------------------------------

CEditText::CEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID, int maxChars,
                     fw::KeyFilter filter, QWidget* parent)
    : fw::EditText(fw::WithClassID(info, class_ID), super, textTraitsID, maxChars, filter, parent)
{
}

// Links one direction only; the caption needs SetPairedEditText as well. Without this link
// ShowField returns at once, without the other the caption never calls it.
void CEditText::SetPairedStaticText(CStaticText* caption)
{
    m_Caption = caption;
}

// Mode 2 takes two decimals and any other positive mode one. DontBeTarget splits the modes the
// same way, so the typing rules and the reformatting agree.
void CEditText::SetNumericMode(int mode)
{
    m_NumericMode = mode;
    if (mode == 2)
        SetKeyFilter(&Decimal2KeyFilter);
    else if (mode > 0)
        SetKeyFilter(&Decimal1KeyFilter);
}

namespace {

fw::KeyStatus NumericFilter(int decimals, fw::EditText* field, fw::KeyEvent const& key)
{
    QString text = field->text();
    int start = field->SelectionStart();
    int end = field->SelectionEnd();
    // The selected part is left out because the key would replace it: in "12.5" with "2" selected,
    // the key is judged between "1" and ".5".
    return NumericKeyStatus(decimals, text.left(start).toStdString(), key, text.mid(end).toStdString());
}

} // namespace

fw::KeyStatus CEditText::Decimal1KeyFilter(fw::EditText* field, fw::KeyEvent const& key)
{
    return NumericFilter(1, field, key);
}

fw::KeyStatus CEditText::Decimal2KeyFilter(fw::EditText* field, fw::KeyEvent const& key)
{
    return NumericFilter(2, field, key);
}

float CEditText::GetDecimal1Value() const
{
    return ReadDecimalText(1, GetText());
}

float CEditText::GetDecimal2Value() const
{
    return ReadDecimalText(2, GetText());
}

void CEditText::SetDecimalValue(int decimals, float value)
{
    // A text that already reads as this value stays as typed. The second test below skips SetText
    // when the value is new but its formatted text is not.
    if (value == ReadDecimalText(decimals, GetText()))
        return;
    std::string formatted = FormatDecimalText(decimals, value);
    if (TextsDiffer(GetText(), formatted))
        SetText(formatted);
}

void CEditText::SetDecimal1Value(float value)
{
    SetDecimalValue(1, value);
}

void CEditText::SetDecimal2Value(float value)
{
    SetDecimalValue(2, value);
}

void CEditText::Reformat(int decimals)
{
    std::string text = GetText();
    std::string formatted = ReformattedDecimalText(decimals, text);
    if (TextsDiffer(text, formatted))
        SetText(formatted);
}

void CEditText::ReformatDecimal1Value()
{
    Reformat(1);
}

void CEditText::ReformatDecimal2Value()
{
    Reformat(2);
}

void CEditText::ShowHelpTag()
{
    m_Tag.Show(*this, HelpTagText(GetPaneID(), kHelpTableByPaneID));
}

// Swaps the caption in for the field. The field is hidden only if it holds text and the caption is
// enabled and visible; otherwise it stays but is disabled, and the caption is enabled. m_Swapping
// makes a call that comes back here or to ShowField during the swap return at once.
void CEditText::ShowCaption()
{
    CStaticText* caption = m_Caption.data();
    if (caption == nullptr || m_Swapping)
        return;
    m_Swapping = true;
    caption->Show();
    if (caption->IsEnabled() && caption->IsVisible() && !GetText().empty()) {
        Hide();
    } else {
        Disable();
        caption->Enable();
    }
    m_Swapping = false;
}

void CEditText::ShowField()
{
    CStaticText* caption = m_Caption.data();
    if (caption == nullptr || m_Swapping)
        return;
    m_Swapping = true;
    caption->Hide();
    Show();
    // Reverses the disabling that ShowCaption does for an empty field.
    if (!(IsEnabled() && IsVisible())) {
        caption->Disable();
        Enable();
    }
    m_Swapping = false;
}

// Runs on entering and on every move inside, so it has to bear repetition. The IsTarget test keeps
// a second call from storing this field as its own previous target.
void CEditText::Hovered()
{
    if (m_Caption.isNull())
        ShowHelpTag();
    if (m_TargetOnHover && IsLive() && !IsTarget()) {
        m_PreviousTarget = GetTarget();
        SwitchTarget(this);
        SetSelection(0, 32767);
    }
}

void CEditText::MouseEnter(QPoint port, uint16_t modifiers)
{
    fw::EditText::MouseEnter(port, modifiers);
    Hovered();
}

void CEditText::MouseWithin(QPoint port, uint16_t modifiers)
{
    fw::EditText::MouseWithin(port, modifiers);
    Hovered();
}

void CEditText::MouseLeave()
{
    m_Tag.Hide();
    fw::EditText::MouseLeave();
    if (IsLive()) {
        // A field that is still the target is not swapped here; its caption returns through
        // DontBeTarget when the target goes elsewhere.
        if (!IsTarget() && !m_Caption.isNull())
            ShowCaption();
        if (m_TargetOnHover) {
            fw::Commander* previous = m_PreviousTarget;
            // Cleared before the switch, so that code run by the change of target finds no old
            // entry.
            m_PreviousTarget = nullptr;
            SwitchTarget(previous);
        }
    } else if (m_TargetOnHover) {
        m_PreviousTarget = nullptr;
    }
}

void CEditText::HotSpotResult(int16_t hotSpot)
{
    m_Tag.Hide();
    fw::EditText::HotSpotResult(hotSpot);
}

void CEditText::DontBeTarget()
{
    fw::EditText::DontBeTarget();
    // The caption is decided on the text as the user left it, before the reformatting below.
    if (!m_Caption.isNull())
        ShowCaption();
    if (m_NumericMode == 2)
        ReformatDecimal2Value();
    else if (m_NumericMode > 0)
        ReformatDecimal1Value();
}

// ---- CStaticText ------------------------------------------------------------

CStaticText::CStaticText(fw::PaneInfo const& info, std::string const& text, fw::ResIDT textTraitsID,
                         QWidget* parent)
    : fw::StaticText(fw::WithClassID(info, class_ID), text, textTraitsID, parent)
{
}

void CStaticText::SetPairedEditText(CEditText* field)
{
    m_Field = field;
}

void CStaticText::SetDecimal1Value(float value)
{
    std::string shown = GetText();
    // Cuts the shown text to the longest numeric text at a character boundary, so that no
    // multibyte character is split before the comparison.
    shown.resize(size_t(CharacterBoundaryLength(shown.c_str(), kNumericTextMax)));
    std::string formatted = FormatDecimalText(1, value);
    if (!TextsDiffer(shown, formatted))
        return;
    Hide();
    SetText(formatted);
    Show();
}

void CStaticText::Hovered()
{
    if (IsLive() && !m_Field.isNull())
        m_Field->ShowField();
}

void CStaticText::MouseEnter(QPoint port, uint16_t modifiers)
{
    fw::StaticText::MouseEnter(port, modifiers);
    Hovered();
}

void CStaticText::MouseWithin(QPoint port, uint16_t modifiers)
{
    fw::StaticText::MouseWithin(port, modifiers);
    Hovered();
}

// Moves each component halfway to white: 0 becomes 32767, and 65535 stays. The sum can reach
// 131070, which needs more than 16 bits.
fw::RGBColor CStaticText::Dimmed(fw::RGBColor color)
{
    auto half = [](uint16_t c) { return uint16_t((unsigned(c) + 65535u) / 2u); };
    return fw::RGBColor{half(color.red), half(color.green), half(color.blue)};
}

void CStaticText::paintEvent(QPaintEvent*)
{
    fw::TextTraits traits;
    fw::LoadTextTraits(GetTextTraitsID(), &traits);
    fw::RGBColor color = traits.color;
    QScreen* shown = screen();
    int depth = shown != nullptr ? shown->depth() : 32;
    // On screens of 4 bits or fewer an inactive caption keeps its full colour; with no screen
    // known, a depth of 32 is assumed and dimming applies.
    if (depth > 4 && !(IsActive() && IsVisible()))
        color = Dimmed(color);

    Qt::Alignment align = traits.justification == fw::kJustifyCenter  ? Qt::AlignHCenter
                          : traits.justification == fw::kJustifyRight ? Qt::AlignRight
                                                                      : Qt::AlignLeft;
    QPainter painter(this);
    painter.setFont(fw::FontOfTextTraits(traits));
    painter.setPen(fw::ToQColor(color));
    // A caption one line high keeps to its line (shortened, its whole text
    // in its help tag); a taller one wraps its words.
    if (IsOneLine())
        painter.drawText(TextRect(), int(align | Qt::AlignTop | Qt::TextSingleLine), ShownText());
    else
        painter.drawText(rect(), int(align | Qt::AlignTop | Qt::TextWordWrap), text());
}

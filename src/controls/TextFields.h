// Number fields and their captions.
//
// CEditText is an edit field that can hold a number of one or two decimals
// in the system's number format (numeric modes 1 and 2), judging every typed
// key by the prospective text (controls/NumericText.h) and reformatting its
// text when it loses the keyboard. It can be paired with a CStaticText
// caption that stands in its place while the value is not being edited: the
// caption shows the value; moving the mouse over a live caption, or tabbing
// to the field (CTabGroup), swaps the field in; leaving a field that is not
// the target, or the field losing the keyboard, swaps the caption back. A
// field may take the keyboard while the mouse is over it (target on hover)
// and give it back when the mouse leaves. An unpaired field shows the help
// tag of its pane ID.
//
// CStaticText draws its text itself in the colour of its text traits, moved
// halfway to white while its window is not active.
#pragma once

#include "controls/HelpTag.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"

#include <QPointer>

class CStaticText;

class CEditText : public fw::EditText {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FTXT");

    CEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID = 0, int maxChars = 255,
              fw::KeyFilter filter = nullptr, QWidget* parent = nullptr);

    void SetPairedStaticText(CStaticText* caption);
    CStaticText* GetPairedStaticText() const { return m_Caption.data(); }
    void SetTargetOnHover(bool onHover) { m_TargetOnHover = onHover; }
    bool GetTargetOnHover() const { return m_TargetOnHover; }
    // 0 plain text, 1 one decimal, 2 two decimals. A positive mode also sets
    // the key filter of its decimals; 0 or less leaves the filter as it is.
    void SetNumericMode(int mode);
    int GetNumericMode() const { return m_NumericMode; }

    // The text as a number; -1 for an empty, unreadable or too long text.
    float GetDecimal1Value() const;
    float GetDecimal2Value() const;
    // Shows the value unless the field shows it already (the text and the
    // insertion point then stay as they are).
    void SetDecimal1Value(float value);
    void SetDecimal2Value(float value);
    // Writes the text again in the field's format (unreadable: 0); an empty
    // field stays empty.
    void ReformatDecimal1Value();
    void ReformatDecimal2Value();

    void ShowHelpTag();
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }

    static fw::KeyStatus Decimal1KeyFilter(fw::EditText* field, fw::KeyEvent const& key);
    static fw::KeyStatus Decimal2KeyFilter(fw::EditText* field, fw::KeyEvent const& key);

    // The pair's swaps. ShowCaption: the field gives way to its caption;
    // ShowField: the caption gives way to the field. Nothing without a partner.
    void ShowCaption();
    void ShowField();

    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    void HotSpotResult(int16_t hotSpot) override;

protected:
    void DontBeTarget() override;

private:
    void Hovered();
    void SetDecimalValue(int decimals, float value);
    void Reformat(int decimals);

    QPointer<CStaticText> m_Caption;
    fw::Commander* m_PreviousTarget = nullptr;
    CHelpTag m_Tag;
    bool m_TargetOnHover = false;
    int m_NumericMode = 0;
    bool m_Swapping = false;
};

class CStaticText : public fw::StaticText {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("CSTX");

    explicit CStaticText(fw::PaneInfo const& info, std::string const& text = {}, fw::ResIDT textTraitsID = 0,
                         QWidget* parent = nullptr);

    void SetPairedEditText(CEditText* field);
    CEditText* GetPairedEditText() const { return m_Field.data(); }

    // Shows the value in the one-decimal format when the text differs; the
    // caption is shown afterwards either way the text changed.
    void SetDecimal1Value(float value);

    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;

    // The text colour of an inactive caption: each component halfway to white.
    static fw::RGBColor Dimmed(fw::RGBColor color);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Hovered();

    QPointer<CEditText> m_Field;
};

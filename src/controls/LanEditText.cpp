/*
 * Draws an edit field with its own text traits or, while a language font above 0 is set, with
 * those traits and that font, and in both cases on white.
 */
#include "controls/LanEditText.h"

#include "platform/ui/TextTraits.h"

#include <QPalette>

CLanEditText::CLanEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID, int maxChars,
                           fw::KeyFilter filter, QWidget* parent)
    : fw::EditText(fw::WithClassID(info, class_ID), super, textTraitsID, maxChars, filter, parent)
{
}

void CLanEditText::SetLanguageFont(int fontNumber)
{
    // Stored first, because ApplyTextTraits reads it to choose between the two ways.
    m_LanguageFont = fontNumber;
    ApplyTextTraits();
}

void CLanEditText::ApplyTextTraits()
{
    if (m_LanguageFont <= 0)
        fw::EditText::ApplyTextTraits();
    else
        ApplyLanguageTextTraits(GetTextTraitsID());
    // The field's background is white whatever the font.
    QPalette pal = palette();
    // Changes one role in a copy of the current palette, so the other colours stay.
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
}

void CLanEditText::ApplyLanguageTextTraits(fw::ResIDT id)
{
    fw::TextTraits traits;
    fw::LoadTextTraits(id, &traits);
    traits.fontNumber = m_LanguageFont;
    fw::ApplyTextTraits(this, traits);
}

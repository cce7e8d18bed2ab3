// CLanEditText: an edit field whose font can be replaced at run time by a
// language font (a font number of a script, see platform/ui/TextTraits.h),
// for texts written in another script than the field's own traits (the
// operation dialog shows a job name in its script this way). The size, style,
// justification and colour stay those of the field's text traits.
#pragma once

#include "platform/ui/EditText.h"

class CLanEditText : public fw::EditText {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("LTXT");

    CLanEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID = 0, int maxChars = 255,
                 fw::KeyFilter filter = nullptr, QWidget* parent = nullptr);

    // 0 or less: none, the field draws with its text traits.
    void SetLanguageFont(int fontNumber);
    int GetLanguageFont() const { return m_LanguageFont; }

protected:
    void ApplyTextTraits() override;
    // The traits of the ID (the default traits when it has none) with the
    // language font in place of their font.
    void ApplyLanguageTextTraits(fw::ResIDT id);

private:
    int m_LanguageFont = 0;
};

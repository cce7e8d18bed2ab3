// The language edit field: with no language font it is the framework's
// field; with one, that font at the size and style of the field's traits.
#include "controls/LanEditText.h"
#include "platform/ui/TextTraits.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

constexpr fw::ResIDT kTraits = 200;

class LanEditText : public testing::Test {
protected:
    void SetUp() override
    {
        fw::TextTraits t;
        t.size = 15;
        t.style = fw::kStyleBold;
        t.fontNumber = 3;
        fw::RegisterTextTraits(kTraits, t);
        window.resize(300, 100);
        plain = new fw::EditText(fw::MakePaneInfo(1), nullptr, kTraits, 255, nullptr, &window);
        plain->setGeometry(10, 10, 200, 28);
        lan = new CLanEditText(fw::MakePaneInfo(2), nullptr, kTraits, 255, nullptr, &window);
        lan->setGeometry(10, 50, 200, 28);
        for (fw::EditText* f : {plain, static_cast<fw::EditText*>(lan)})
            f->SetText("Job 1234 mmm");
        ASSERT_TRUE(ui_test::ShowAndActivate(&window));
        window.setFocus(); // neither field shows a focus frame or a caret
    }
    void TearDown() override { fw::ForgetTextTraits(kTraits); }

    fw::View window;
    fw::EditText* plain = nullptr;
    CLanEditText* lan = nullptr;
};

TEST_F(LanEditText, WithoutALanguageFontItDrawsAsTheFrameworksField)
{
    EXPECT_EQ(lan->GetClassID(), fw::FourCharCode("LTXT"));
    EXPECT_EQ(lan->GetLanguageFont(), 0);
    EXPECT_EQ(lan->font().family(), "sans-serif");
    EXPECT_EQ(lan->font().pointSize(), 15);
    EXPECT_TRUE(lan->font().bold());
    EXPECT_EQ(ui_test::Grab(lan), ui_test::Grab(plain));
}

TEST_F(LanEditText, ALanguageFontReplacesOnlyTheFamily)
{
    lan->SetLanguageFont(4);
    EXPECT_EQ(lan->font().family(), fw::FontFamilyOfNumber(4));
    EXPECT_EQ(lan->font().pointSize(), 15);
    EXPECT_TRUE(lan->font().bold());
    EXPECT_NE(ui_test::Grab(lan), ui_test::Grab(plain));
    EXPECT_EQ(lan->palette().color(QPalette::Base), QColor(Qt::white));

    // Typed text is drawn in it too: the field has one font.
    lan->setFocus();
    ui_test::TypeKey(lan, Qt::Key_End);
    ui_test::TypeText(lan, "x");
    EXPECT_EQ(lan->GetText(), "Job 1234 mmmx");
    EXPECT_EQ(lan->font().family(), fw::FontFamilyOfNumber(4));

    // A script's font number: the family the layer finds for the script.
    // (The system font when no installed family writes the script.)
    int greek = 16384 + 512 * 5;
    QString family = fw::FontFamilyOfNumber(greek);
    lan->SetLanguageFont(greek);
    EXPECT_EQ(lan->font().family(), family.isEmpty() ? QApplication::font().family() : family);

    // Back to none: the traits' own font again.
    lan->SetLanguageFont(0);
    EXPECT_EQ(lan->font().family(), "sans-serif");
    plain->SetText(lan->GetText());
    window.setFocus();
    EXPECT_EQ(ui_test::Grab(lan), ui_test::Grab(plain));
}

TEST_F(LanEditText, MissingTraitsFallBackToTheDefaultsWithTheLanguageFont)
{
    lan->SetTextTraitsID(999); // no such traits
    lan->SetLanguageFont(22);
    EXPECT_EQ(lan->font().family(), "monospace");
    EXPECT_EQ(lan->font().pointSize(), QApplication::font().pointSize());
    EXPECT_FALSE(lan->font().bold());
    lan->SetLanguageFont(-3); // 0 or less: none
    EXPECT_EQ(lan->font().family(), QApplication::font().family());
}

} // namespace

// Keys in the framework's form: the classic character and key codes of the
// editing keys, printing characters, and modifier bits.
#include "platform/ui/Keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

fw::KeyEvent Translate(int key, Qt::KeyboardModifiers mods = {}, QString const& text = {}, bool* ok = nullptr)
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    fw::KeyEvent k;
    bool r = fw::TranslateKey(e, &k);
    if (ok != nullptr)
        *ok = r;
    return k;
}

TEST(Keys, TheEditingKeysHaveTheirClassicCodes)
{
    struct Case {
        int qtKey;
        uint32_t charCode;
        uint8_t keyCode;
    } const cases[] = {
        {Qt::Key_Backspace, 8, 0x33},  {Qt::Key_Left, 28, 0x7B},     {Qt::Key_Right, 29, 0x7C},
        {Qt::Key_Up, 30, 0x7E},        {Qt::Key_Down, 31, 0x7D},     {Qt::Key_Home, 1, 0x73},
        {Qt::Key_End, 4, 0x77},        {Qt::Key_PageUp, 11, 0x74},   {Qt::Key_PageDown, 12, 0x79},
        {Qt::Key_Delete, 127, 0x75},   {Qt::Key_Escape, 27, 0x35},   {Qt::Key_Clear, 27, 0x47},
        {Qt::Key_Enter, 3, 0x4C},      {Qt::Key_Return, 13, 0x24},   {Qt::Key_Tab, 9, 0x30},
    };
    for (Case const& c : cases) {
        bool ok = false;
        // Qt gives some of these keys a control character as text: the
        // table decides, not the text.
        fw::KeyEvent k = Translate(c.qtKey, {}, QString(QChar(0x1B)), &ok);
        EXPECT_TRUE(ok) << c.qtKey;
        EXPECT_EQ(k.charCode, c.charCode) << c.qtKey;
        EXPECT_EQ(k.keyCode, c.keyCode) << c.qtKey;
        EXPECT_EQ(k.KeyWord(), uint16_t(c.keyCode << 8 | c.charCode)) << c.qtKey;
        EXPECT_TRUE(k.text.empty()) << c.qtKey;
        EXPECT_FALSE(k.IsPrinting()) << c.qtKey;
    }
    // Shift-Tab arrives as Backtab: a Tab with Shift.
    fw::KeyEvent back = Translate(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(back.charCode, 9u);
    EXPECT_EQ(back.modifiers, fw::kShiftKey);
}

TEST(Keys, PrintingKeysCarryTheirCharacter)
{
    fw::KeyEvent a = Translate(Qt::Key_A, {}, "a");
    EXPECT_EQ(a.charCode, uint32_t('a'));
    EXPECT_EQ(a.text, "a");
    EXPECT_EQ(a.keyCode, 0);
    EXPECT_TRUE(a.IsPrinting());

    fw::KeyEvent dot = Translate(Qt::Key_Period, Qt::KeypadModifier, ".");
    EXPECT_EQ(dot.charCode, uint32_t('.'));

    fw::KeyEvent e = Translate(Qt::Key_Eacute, {}, QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(e.charCode, 0xE9u);
    EXPECT_EQ(e.text, "\xC3\xA9");
    EXPECT_TRUE(e.IsPrinting());

    bool ok = true;
    Translate(Qt::Key_Shift, Qt::ShiftModifier, {}, &ok);
    EXPECT_FALSE(ok); // a modifier alone types nothing
    Translate(Qt::Key_F21, {}, {}, &ok);
    EXPECT_FALSE(ok); // past F20 there is no classic key
}

TEST(Keys, FunctionKeysComeWithTheirClassicKeyCodes)
{
    // The classic codes, written out here independently of the layer's table.
    struct Case {
        int qtKey;
        uint8_t keyCode;
        int number;
    } const cases[] = {
        {Qt::Key_F1, 0x7A, 1},   {Qt::Key_F2, 0x78, 2},   {Qt::Key_F3, 0x63, 3},   {Qt::Key_F4, 0x76, 4},
        {Qt::Key_F5, 0x60, 5},   {Qt::Key_F6, 0x61, 6},   {Qt::Key_F7, 0x62, 7},   {Qt::Key_F8, 0x64, 8},
        {Qt::Key_F9, 0x65, 9},   {Qt::Key_F10, 0x6D, 10}, {Qt::Key_F11, 0x67, 11}, {Qt::Key_F12, 0x6F, 12},
        {Qt::Key_F13, 0x69, 13}, {Qt::Key_F14, 0x6B, 14}, {Qt::Key_F15, 0x71, 15}, {Qt::Key_F16, 0x6A, 16},
        {Qt::Key_F19, 0x50, 19}, {Qt::Key_F20, 0x5A, 20},
    };
    for (Case const& c : cases) {
        bool ok = false;
        fw::KeyEvent k = Translate(c.qtKey, Qt::ShiftModifier, {}, &ok);
        EXPECT_TRUE(ok) << c.number;
        EXPECT_EQ(k.charCode, 16u) << c.number;
        EXPECT_EQ(k.keyCode, c.keyCode) << c.number;
        EXPECT_EQ(k.modifiers, fw::kShiftKey) << c.number;
        EXPECT_TRUE(k.text.empty()) << c.number;
        EXPECT_FALSE(k.IsPrinting()) << c.number;
        EXPECT_EQ(fw::FunctionKeyNumber(k), c.number);
    }
    // An editing key whose key code happens to equal a function key's is none.
    fw::KeyEvent home = Translate(Qt::Key_Home);
    EXPECT_EQ(fw::FunctionKeyNumber(home), 0);
}

TEST(Keys, ControlStandsForCommandAndControl)
{
    EXPECT_EQ(fw::TranslateModifiers(Qt::ControlModifier), fw::kCmdKey | fw::kControlKey);
    EXPECT_EQ(fw::TranslateModifiers(Qt::ShiftModifier), fw::kShiftKey);
    EXPECT_EQ(fw::TranslateModifiers(Qt::AltModifier), fw::kOptionKey);
    EXPECT_EQ(fw::TranslateModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier),
              fw::kCmdKey | fw::kControlKey | fw::kOptionKey | fw::kShiftKey);
    // The Control key held: the key's letter, not the control character Qt types.
    fw::KeyEvent x = Translate(Qt::Key_X, Qt::ControlModifier, QString(QChar(0x18)));
    EXPECT_EQ(x.charCode, uint32_t('x'));
    EXPECT_EQ(x.modifiers & 0x9000, 0x1000);
    fw::KeyEvent shiftX = Translate(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x18)));
    EXPECT_EQ(shiftX.charCode, uint32_t('X'));
}

} // namespace

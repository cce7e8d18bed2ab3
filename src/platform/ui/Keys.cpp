/*
 * Turns Qt key presses into the framework's KeyEvent and routes the alert sound. TranslateKey()
 * tries the editing keys first, then the function keys, then shortcuts with Control held, and last
 * the typed text. FunctionKeyNumber() reads the key codes back from the same table that
 * TranslateKey() writes them from. The beep handler and its context are shared by the whole
 * process.
 */
#include "platform/ui/Keys.h"

#include <QApplication>
#include <QKeyEvent>

namespace fw {

namespace {

struct SEditingKey {
    int qtKey;
    uint32_t charCode;
    uint8_t keyCode;
};

// The keys that edit rather than type, with their classic codes.
constexpr SEditingKey kEditingKeys[] = {
    {Qt::Key_Backspace, char_Backspace, vkey_Backspace},
    {Qt::Key_Tab, char_Tab, vkey_Tab},
    {Qt::Key_Backtab, char_Tab, vkey_Tab},
    {Qt::Key_Return, char_Return, vkey_Return},
    {Qt::Key_Enter, char_Enter, vkey_Enter},
    {Qt::Key_Escape, char_Escape, vkey_Escape},
    {Qt::Key_Clear, char_Escape, vkey_Clear},
    {Qt::Key_Delete, char_FwdDelete, vkey_FwdDelete},
    {Qt::Key_Home, char_Home, vkey_Home},
    {Qt::Key_End, char_End, vkey_End},
    {Qt::Key_PageUp, char_PageUp, vkey_PageUp},
    {Qt::Key_PageDown, char_PageDown, vkey_PageDown},
    {Qt::Key_Left, char_LeftArrow, vkey_LeftArrow},
    {Qt::Key_Right, char_RightArrow, vkey_RightArrow},
    {Qt::Key_Up, char_UpArrow, vkey_UpArrow},
    {Qt::Key_Down, char_DownArrow, vkey_DownArrow},
    {Qt::Key_Help, char_Help, vkey_Help},
};

BeepHandler gBeepHandler = nullptr;
void* gBeepContext = nullptr;

} // namespace

uint16_t TranslateModifiers(Qt::KeyboardModifiers m)
{
    uint16_t bits = 0;
    if (m & Qt::ControlModifier)
        bits |= kCmdKey | kControlKey;
    if (m & Qt::ShiftModifier)
        bits |= kShiftKey;
    if (m & Qt::AltModifier)
        bits |= kOptionKey;
    return bits;
}

bool TranslateKey(QKeyEvent const& event, KeyEvent* key)
{
    KeyEvent k;
    k.modifiers = TranslateModifiers(event.modifiers());
    int qtKey = event.key();
    // Qt reports Shift+Tab as a key of its own; the table turns it into a plain Tab, so the Shift
    // bit must be set for TabGroup to know that it goes backwards.
    if (qtKey == Qt::Key_Backtab)
        k.modifiers |= kShiftKey;
    // This comes before the text test because Return, Tab and Backspace carry control characters
    // as text, which that test rejects.
    for (SEditingKey const& e : kEditingKeys) {
        if (e.qtKey == qtKey) {
            k.charCode = e.charCode;
            k.keyCode = e.keyCode;
            *key = k;
            return true;
        }
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20) {
        k.charCode = char_FunctionKey;
        k.keyCode = kFunctionKeyCodes[qtKey - Qt::Key_F1];
        *key = k;
        return true;
    }
    // With Control held the text is a control character (or nothing); the
    // key's own character is what a shortcut is judged by.
    if ((k.modifiers & kCmdKey) != 0 && qtKey >= 0x20 && qtKey < 0x7F) {
        uint32_t c = uint32_t(qtKey);
        // Qt gives letter keys as capitals whatever the Shift state: Control+S arrives as 0x53 and
        // becomes 0x73, "s", while Control+Shift+S stays "S".
        if (c >= 'A' && c <= 'Z' && (k.modifiers & kShiftKey) == 0)
            c += 'a' - 'A';
        k.charCode = c;
        k.text = std::string(1, char(c));
        *key = k;
        return true;
    }
    QString text = event.text();
    if (text.isEmpty())
        return false;
    // Decoding to UCS-4 joins surrogate pairs into one code point. If the event carries several
    // characters, charCode holds the first and text keeps them all.
    char32_t cp = text.toUcs4().value(0);
    if (cp < 0x20 || cp == 0x7F)
        return false;
    k.charCode = uint32_t(cp);
    k.text = text.toStdString();
    *key = k;
    return true;
}

int FunctionKeyNumber(KeyEvent const& key)
{
    if (key.charCode != char_FunctionKey)
        return 0;
    // The position in the table is the number less one: key code 0x63 stands at index 2 and gives
    // 3, for F3.
    for (int i = 0; i < 20; ++i)
        if (kFunctionKeyCodes[i] == key.keyCode)
            return i + 1;
    return 0;
}

void Beep()
{
    if (gBeepHandler != nullptr)
        gBeepHandler(gBeepContext);
    else
        QApplication::beep();
}

void SetBeepHandler(BeepHandler handler, void* context)
{
    // The context is kept as a bare pointer, so it must stay valid for as long as the handler is
    // installed.
    gBeepHandler = handler;
    gBeepContext = context;
}

BeepHandler GetBeepHandler(void** context)
{
    if (context != nullptr)
        *context = gBeepContext;
    return gBeepHandler;
}

} // namespace fw

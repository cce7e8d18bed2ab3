// The fourteen barcode result views on the panels of the shipped layout:
// hand-built result records with distinct digits, texts worked out by hand.
#include "views/PaletteFixture.h"

#include "measure/barcode/BarCodeResult.h"

#include "uisupport/UiTestSupport.h"

#include <QFontMetrics>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

using qvtest::PaletteTest;

// Stores the values through SetDigit from index 0 upward. Positions past the end of the list keep
// whatever the record already held.
void Digits(CUIBarCode& r, std::vector<int> const& d)
{
    for (size_t i = 0; i < d.size(); ++i)
        r.SetDigit(int(i), d[i]);
}

// Copies the characters without a terminator and without a bounds check, so offset plus length
// must stay within kBarCodeSymbolDataSize. Families that carry a length need it stored separately.
void Bytes(CUIBarCode& r, int offset, std::string const& s)
{
    std::memcpy(r.GetSymbolData() + offset, s.data(), s.size());
}

// One row of the table: which view to use, how to fill the record and what the panes must read
// afterwards.
struct SFamilyCase {
    char const* name;
    int view;
    // Runs after the test has set the validity, gain and magnification, so a case adds just its
    // type, symbol data and check values.
    std::function<void(CUIBarCode&)> fill;
    // Expected text by pane id. A pane that is not listed here is not compared, so a case that
    // leaves out 13 and 14 says nothing about its check values.
    std::map<int, std::string> panes;
};

// The digits run in sequence so that a pane's text tells which positions it came from: "34567" can
// only be indexes 2 to 6.
std::vector<int> const kThirteen{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3};

std::vector<SFamilyCase> FamilyCases()
{
    std::string code32(9, ' '), pzn50(50, ' ');
    // The letters cycle through the alphabet, so the place of a cut is visible: 48 characters end
    // in V (47 % 26 = 21) and 49 end in W.
    for (int i = 0; i < 50; ++i)
        pzn50[size_t(i)] = char('A' + i % 26);
    // Families on one view may still split the digits differently. EAN-13 gives "12", "34567",
    // "89012", while ISBN gives "123", "4567", "89012", and UPC-A skips the first digit and pads
    // the second to "2 ". For UPC-E the bracketed zeros depend on the expansion digit: expansion 1
    // with m = 2 and digits 1, 2 reads "12(100)", expansion 3 with m = 3 reads "123(00)", and
    // expansion 7 adds no bracket and leaves pane 23 a blank.
    return {
        {"EAN-13", 1,
         [](CUIBarCode& r) { r.type = kBarCodeEAN13; Digits(r, kThirteen); r.checkRead = 3; r.checkComputed = 5; },
         {{20, "12"}, {21, "34567"}, {22, "89012"}, {13, "3"}, {14, "5"}}},
        {"JAN", 1, [](CUIBarCode& r) { r.type = kBarCodeJAN; Digits(r, kThirteen); },
         {{20, "12"}, {21, "34567"}, {22, "89012"}}},
        {"ISBN", 1, [](CUIBarCode& r) { r.type = kBarCodeISBN; Digits(r, kThirteen); },
         {{20, "123"}, {21, "4567"}, {22, "89012"}}},
        {"UPC-A", 1, [](CUIBarCode& r) { r.type = kBarCodeUPCA; Digits(r, kThirteen); },
         {{20, "2 "}, {21, "34567"}, {22, "89012"}}},
        {"ITF-14", 2,
         [](CUIBarCode& r) { r.type = kBarCodeITF14; Digits(r, kThirteen); r.checkRead = 7; r.checkComputed = 4; },
         {{20, "1"}, {21, "23"}, {22, "45678"}, {23, "90123"}, {13, "7"}, {14, "4"}}},
        {"EAN-8", 3, [](CUIBarCode& r) { r.type = kBarCodeEAN8; Digits(r, {9, 8, 7, 6, 5, 4, 3, 2}); r.checkRead = 2; },
         {{20, "98"}, {21, "76543"}, {13, "2"}, {14, "-"}}},
        // Expansion, number system, m, m digits at 3.., n at 8, n digits at 9..
        {"UPC-E expansion 1", 4,
         [](CUIBarCode& r) { r.type = kBarCodeUPCE; Digits(r, {1, 0, 2, 1, 2, 0, 0, 0, 3, 4, 5, 6}); },
         {{20, "0"}, {21, "12(100)"}, {22, "456"}, {23, "1"}}},
        {"UPC-E expansion 3", 4,
         [](CUIBarCode& r) { r.type = kBarCodeUPCE; Digits(r, {3, 1, 3, 1, 2, 3, 0, 0, 2, 7, 8}); },
         {{20, "1"}, {21, "123(00)"}, {22, "78"}, {23, "3"}}},
        {"UPC-E expansion 4", 4,
         [](CUIBarCode& r) { r.type = kBarCodeUPCE; Digits(r, {4, 0, 4, 5, 6, 7, 8, 0, 1, 9}); },
         {{21, "5678(0)"}, {22, "9"}, {23, "4"}}},
        {"UPC-E expansion 7", 4,
         [](CUIBarCode& r) { r.type = kBarCodeUPCE; Digits(r, {7, 0, 5, 1, 2, 3, 4, 5, 1, 6}); },
         {{21, "12345"}, {22, "6"}, {23, " "}}},
        {"ITF-16", 6,
         [](CUIBarCode& r) {
             r.type = kBarCodeITF16;
             // Fifteen raw byte values, 1 to 9, 0, then 1 to 5, written directly rather than
             // through SetDigit. In reading order they land in panes 20, 24, 21, 22 and 23, so
             // pane 24 comes second.
             for (int i = 0; i < 15; ++i)
                 r.GetSymbolData()[i] = (unsigned char)((i + 1) % 10);
             r.checkRead = 6;
             r.checkComputed = 6;
         },
         {{20, "1"}, {24, "23"}, {21, "45"}, {22, "67890"}, {23, "12345"}, {13, "6"}, {14, "6"}}},
        {"Code 32", 7,
         [](CUIBarCode& r) {
             r.type = kBarCode32;
             // Two counted texts: a length at 0 with its characters at 4, and a second length at
             // 16 with its characters at 20.
             r.SetSymbolInt(0, 1);
             Bytes(r, 4, "A");
             r.SetSymbolInt(16, 9);
             Bytes(r, 20, "123456789");
             // A check value from 1000 up is shown with a dot between the thousands, hence
             // "1.234", and -1 stands for no value and is shown as a dash.
             r.checkRead = 1234;
             r.checkComputed = -1;
         },
         {{20, "A"}, {21, "123456789"}, {13, "1.234"}, {14, "-"}}},
        {"PZN length 50 is cut to 48", 7,
         [pzn50](CUIBarCode& r) {
             r.type = kBarCodePZN;
             // The stored length is 50 but 48 characters are expected. The next case stores 49 and
             // expects them whole, so the two together pin where the cut begins.
             r.SetSymbolInt(16, 50);
             Bytes(r, 20, pzn50);
         },
         {{21, pzn50.substr(0, 48)}}},
        {"PZN length 49 stays", 7,
         [pzn50](CUIBarCode& r) {
             r.type = kBarCodePZN;
             r.SetSymbolInt(16, 49);
             Bytes(r, 20, pzn50);
         },
         {{21, pzn50.substr(0, 49)}}},
        {"MSI", 8,
         [](CUIBarCode& r) {
             r.type = kBarCodeMSI;
             r.SetSymbolInt(0, 5);
             // MSI digits are stored as values 0 to 9, not as characters, which is why '0' is
             // subtracted. They follow the count held in the first four bytes.
             for (int i = 0; i < 5; ++i)
                 r.GetSymbolData()[4 + i] = (unsigned char)"31415"[i] - '0';
             r.checkRead = 7;
             r.checkComputed = 8;
         },
         {{20, "31415"}, {13, "7"}, {14, "8"}, {15, "-"}, {16, "-"}}},
        {"HIBC secondary", 10,
         [](CUIBarCode& r) {
             r.type = kBarCodeHIBCSecondary;
             // The fields sit at fixed offsets 0, 6, 31 and 50 with no stored lengths. The case
             // after this one leaves the fields at 0 and 31 unfilled and expects dashes for them.
             Bytes(r, 0, "12");
             Bytes(r, 6, "2031");
             Bytes(r, 31, "LOT9");
             r.GetSymbolData()[50] = 'Z';
             // HIBC check values are characters, and their panes are the other way round from the
             // EAN family: the computed one goes to 13 and the read one to 14.
             r.checkComputed = '+';
             r.checkRead = '%';
         },
         {{20, "12"}, {21, "2031"}, {23, "LOT9"}, {22, "Z"}, {13, "+"}, {14, "%"}}},
        {"HIBC secondary, empty fields", 10, [](CUIBarCode& r) { r.type = kBarCodeHIBCSecondary; Bytes(r, 6, "20"); },
         {{20, "-"}, {21, "20"}, {23, "-"}}},
        {"HIBC primary", 11,
         [](CUIBarCode& r) {
             r.type = kBarCodeHIBCPrimary;
             Bytes(r, 0, "A123");
             // "A123" takes bytes 0 to 3 and the next field starts at 5, so byte 4 keeps its
             // earlier value between the two.
             Bytes(r, 5, "PROD5");
             r.GetSymbolData()[24] = '7';
             r.checkComputed = 'K';
             r.checkRead = 'J';
         },
         {{20, "A123"}, {22, "PROD5"}, {21, "7"}, {13, "K"}, {14, "J"}}},
        {"Code 128", 5,
         [](CUIBarCode& r) {
             r.type = kBarCode128;
             r.SetTextLength(2);
             Bytes(r, 4, "A1");
             // Zero is a real check value and must appear as "0"; the dash is expected for -1.
             r.checkRead = 0;
             r.checkComputed = 98;
         },
         {{20, "A1"}, {13, "0"}, {14, "98"}}},
        {"Codabar", 12,
         [](CUIBarCode& r) {
             r.type = kBarCodeCodabar;
             r.GetSymbolData()[0] = 'C';
             r.GetSymbolData()[1] = 'B';
             int count = 4;
             // The count lies at offset 2, which is not aligned for an int, so it is copied
             // bytewise instead of being written through an int pointer.
             std::memcpy(r.GetSymbolData() + 2, &count, sizeof count);
             Bytes(r, 6, "12-$9"); // one character past the count
         },
         {{20, "C"}, {21, "12-$"}, {22, "B"}}},
        {"Pharmacode", 13,
         [](CUIBarCode& r) {
             r.type = kBarCodePharmacode;
             // These two numbers are expected without a thousands dot, unlike the check values of
             // Code 32.
             r.SetSymbolInt(0, 1234567);
             r.SetSymbolInt(4, 7654321);
         },
         {{20, "1234567"}, {21, "7654321"}}},
    };
}

TEST_F(PaletteTest, FamiliesFillTheirPanes)
{
    for (SFamilyCase const& c : FamilyCases()) {
        SCOPED_TRACE(c.name);
        // A new record for each case keeps one family's bytes from showing up in the next.
        auto r = std::make_unique<CUIBarCode>();
        r->valid = true;
        // Chosen to show the format: a decimal comma and four decimals, so 0.012345 reads
        // "0,0123". The magnification of 1234 gets no thousands dot.
        r->gain = 0.012345;
        r->magnification = 1234;
        c.fill(*r);
        char unit[] = "mm";
        // Several cases share a view, so it is cleared first. Otherwise a text left by the
        // previous case could satisfy the comparison, and the two images might not differ.
        tools->GetBarCodeView(c.view)->DisplayNoBarCode();
        QImage before = ui_test::Grab(BarCodePanel(c.view));
        tools->GetBarCodeView(c.view)->DisplayBarCode(r.get(), unit);
        // The gallery: the panel as drawn shows the result.
        QImage after = ui_test::Grab(BarCodePanel(c.view));
        // The pane texts alone would not show that the panel was repainted; the differing images
        // do.
        EXPECT_NE(before, after);
        // Pictures are written just when the environment variable names a folder, one per case
        // with the case's name in the file name.
        if (char const* folder = std::getenv("QV_PALETTE_GALLERY"))
            ui_test::GrabPng(BarCodePanel(c.view), std::string(folder) + "/barcode-" + c.name + ".png");
        EXPECT_EQ(BarCodeText(c.view, 10), "0,0123");
        EXPECT_EQ(BarCodeText(c.view, 11), "mm");
        EXPECT_EQ(BarCodeText(c.view, 12), "1234");
        for (auto const& [id, text] : c.panes)
            EXPECT_EQ(BarCodeText(c.view, id), text) << "pane " << id;
    }
}

// The record has a type and digits but valid is never set, so the view must ignore it, including
// the unit passed along with it.
TEST_F(PaletteTest, ResultNotDecodedChangesNothing)
{
    auto r = std::make_unique<CUIBarCode>();
    r->type = kBarCodeEAN13;
    Digits(*r, kThirteen);
    char unit[] = "in";
    // Puts the panes into a known state, so the dash found afterwards proves that the digits were
    // not written.
    tools->GetBarCodeView(1)->DisplayNoBarCode();
    tools->GetBarCodeView(1)->DisplayBarCode(r.get(), unit);
    EXPECT_EQ(BarCodeText(1, 20), "-");
    EXPECT_NE(BarCodeText(1, 11), "in");
}

TEST_F(PaletteTest, NoBarCodeOnTheEANFamilyLeavesTheUnit)
{
    auto r = std::make_unique<CUIBarCode>();
    r->valid = true;
    r->type = kBarCodeEAN13;
    Digits(*r, kThirteen);
    char unit[] = "pt";
    CBarCodeView* view = tools->GetBarCodeView(1);
    view->DisplayBarCode(r.get(), unit);
    view->DisplayNoBarCode();
    // Pane 11 is left out on purpose: it holds the unit, which is checked separately below and
    // must survive the clearing.
    for (int id : {10, 12, 13, 14, 20, 21, 22})
        EXPECT_EQ(BarCodeText(1, id), "-") << "pane " << id;
    EXPECT_EQ(BarCodeText(1, 11), "pt");
}

TEST_F(PaletteTest, MSICountPastTheAreaReadsOnlyTheArea)
{
    // On the heap, so that a read past the record's end is caught.
    auto r = std::make_unique<CUIBarCode>();
    r->valid = true;
    r->type = kBarCodeMSI;
    // One more than fits: the count takes four bytes of the 256-byte area, leaving 252 digits.
    r->SetSymbolInt(0, 253);
    for (int i = 4; i < kBarCodeSymbolDataSize; ++i)
        r->GetSymbolData()[i] = (unsigned char)(i % 10);
    char unit[] = "mm";
    tools->GetBarCodeView(8)->DisplayBarCode(r.get(), unit);
    std::string expected;
    for (int i = 4; i < kBarCodeSymbolDataSize; ++i)
        expected += char('0' + i % 10);
    EXPECT_EQ(BarCodeText(8, 20), expected);
    // Fixes the number itself, since the expected string above is built from the same constant and
    // would follow a change of it.
    EXPECT_EQ(BarCodeText(8, 20).size(), 252u);
}

TEST_F(PaletteTest, CodabarShowsAtMost244AndLeavesTheRecord)
{
    auto r = std::make_unique<CUIBarCode>();
    r->valid = true;
    r->type = kBarCodeCodabar;
    r->GetSymbolData()[0] = 'A';
    r->GetSymbolData()[1] = 'D';
    // 250 characters from offset 6 fill the area exactly to its end, so the limit of 244 comes
    // from the view and not from the size of the record.
    int count = 250;
    std::memcpy(r->GetSymbolData() + 2, &count, sizeof count);
    std::string data;
    for (int i = 0; i < 250; ++i)
        data += "0123456789-$:/.+"[i % 16];
    Bytes(*r, 6, data);
    unsigned char before[kBarCodeSymbolDataSize];
    // Taken after filling and before display, so that a terminator or cut written into the
    // caller's record would be noticed.
    std::memcpy(before, r->GetSymbolData(), sizeof before);
    char unit[] = "mm";
    tools->GetBarCodeView(12)->DisplayBarCode(r.get(), unit);
    EXPECT_EQ(BarCodeText(12, 20), "A");
    EXPECT_EQ(BarCodeText(12, 22), "D");
    EXPECT_EQ(BarCodeText(12, 21), data.substr(0, 244));
    EXPECT_EQ(std::memcmp(before, r->GetSymbolData(), sizeof before), 0);
}

TEST_F(PaletteTest, DataMatrixLengthIsClamped)
{
    auto r = std::make_unique<CUIBarCode>();
    r->valid = true;
    r->type = kBarCodeDataMatrix;
    // Longer than the text area, while the data below fills exactly kBarCodeTextSize characters
    // from offset 4; the view must show those and stop.
    r->SetTextLength(300);
    std::string data;
    for (int i = 0; i < kBarCodeTextSize; ++i)
        data += char('a' + i % 26);
    Bytes(*r, 4, data);
    char unit[] = "mm";
    tools->GetBarCodeView(14)->DisplayBarCode(r.get(), unit);
    // Pane 20 is a text edit view on this panel, so it is fetched by that type.
    EXPECT_EQ(fw::GetPane<fw::TextEditView>(BarCodePanel(14), 20)->GetText(), data);
}

TEST_F(PaletteTest, NameValueTextOfThePairs)
{
    auto r = std::make_unique<CUIBarCode>();
    r->valid = true;
    r->type = kBarCodeGS1Data;
    ASSERT_TRUE(r->AddPair("01", "09506000134352"));
    ASSERT_TRUE(r->AddPair("10", "ABC"));
    std::string text;
    ASSERT_TRUE(BuildBarCodeNameValueText(*r, &text));
    // Each pair becomes two lines, the name with a colon and then the indented value, both ended
    // by a carriage return. The view turns these into line feeds, as the next comparison shows.
    EXPECT_EQ(text, "01:\r   -> 09506000134352\r10:\r   -> ABC\r");
    char unit[] = "mm";
    tools->GetBarCodeView(9)->DisplayBarCode(r.get(), unit);
    auto* view = fw::GetPane<fw::TextEditView>(BarCodePanel(9), 20);
    EXPECT_EQ(view->GetText(), "01:\n   -> 09506000134352\n10:\n   -> ABC\n");
    // Four line feeds make five blocks, the last one empty.
    EXPECT_EQ(view->document()->blockCount(), 5);
    tools->GetBarCodeView(9)->DisplayNoBarCode();
    EXPECT_EQ(view->GetText(), "-");
}

// ---- The one-text family picks its pane by width ----

class TextPaneTest : public PaletteTest {
protected:
    // Lists the ids of the panes not hidden within the panel, each followed by a space, so "21 "
    // means that pane 21 alone is showing. Visibility is asked relative to the panel, so it does
    // not matter whether the panel itself is on screen.
    std::string ShownPanes()
    {
        std::string shown;
        for (int id = 20; id <= 24; ++id)
            if (fw::GetPane<fw::StaticText>(BarCodePanel(5), id)->isVisibleTo(BarCodePanel(5)))
                shown += std::to_string(id) + " ";
        return shown;
    }
    int Width(int id) { return fw::GetPane<fw::StaticText>(BarCodePanel(5), id)->Frame().width(); }
    // Measures with the font of pane 20, and the tests compare the result with the widths of the
    // other panes too, so it holds for them as long as they use the same font.
    int TextWidth(std::string const& s)
    {
        return QFontMetrics(fw::GetPane<fw::StaticText>(BarCodePanel(5), 20)->font())
            .horizontalAdvance(QString::fromStdString(s));
    }
    // Displays the text as a Code 128 result from a new record. The text goes in at offset 4 and
    // must fit the symbol area, as Bytes does not check.
    void Show(std::string const& text)
    {
        auto r = std::make_unique<CUIBarCode>();
        r->valid = true;
        r->type = kBarCode128;
        r->SetTextLength(int(text.size()));
        Bytes(*r, 4, text);
        r->checkRead = 12345;
        r->checkComputed = -1;
        char unit[] = "mm";
        tools->GetBarCodeView(5)->DisplayBarCode(r.get(), unit);
    }
};

TEST_F(TextPaneTest, TextThatFitsOnlyTheSecondPaneGoesThere)
{
    // Grows the text one letter at a time until it is no longer narrower than pane 20, which gives
    // the shortest such text whatever font the machine has.
    std::string text = "A";
    while (TextWidth(text) < Width(20))
        text += char('B' + text.size() % 20);
    // If pane 21 could not hold the text either, the expectation below would be meaningless, so
    // the test stops here.
    ASSERT_LT(TextWidth(text), Width(21));
    Show(text);
    EXPECT_EQ(ShownPanes(), "21 ");
    EXPECT_EQ(BarCodeText(5, 21), text);
    EXPECT_EQ(BarCodeText(5, 13), "12.345");
    EXPECT_EQ(BarCodeText(5, 14), "-");
}

TEST_F(TextPaneTest, TextWiderThanEveryPaneIsElidedInTheWidest)
{
    std::string text(120, 'W');
    // Found by measuring rather than assumed, so the layout may change its widths. On a tie the
    // lower id stays.
    int widest = 20;
    for (int id = 21; id <= 24; ++id)
        if (Width(id) > Width(widest))
            widest = id;
    ASSERT_GT(TextWidth(text), Width(widest));
    Show(text);
    EXPECT_EQ(ShownPanes(), std::to_string(widest) + " ");
    auto* pane = fw::GetPane<fw::StaticText>(BarCodePanel(5), widest);
    // The pane holds the whole text, draws it on its one line shortened at
    // its start and shows it whole in its help tag.
    EXPECT_EQ(pane->GetText(), text);
    EXPECT_EQ(pane->WholeTextTag().toStdString(), text);
    std::string shown = pane->ShownText().toStdString();
    EXPECT_LT(shown.size(), text.size());
    // Finding the ellipsis at position 0 means that the beginning was cut and the end of the text
    // kept.
    EXPECT_EQ(shown.rfind("\u2026", 0), 0u) << shown;
    EXPECT_LE(TextWidth(shown), Width(widest));
    // A short text afterwards takes the first pane; the widest one is hidden.
    Show("A");
    EXPECT_EQ(ShownPanes(), "20 ");
    // A text that fits needs no help tag, so the one for the long text must not linger.
    EXPECT_TRUE(fw::GetPane<fw::StaticText>(BarCodePanel(5), 20)->WholeTextTag().isEmpty());
}

} // namespace

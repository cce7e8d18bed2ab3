// Symbol-level rules that zint does not exercise on demand: Code 128 code
// sets, SHIFT, FNC4, misplaced start/stop values and text limits; long and
// short 2 of 5 symbols and the text terminator.
#include "BarCodeTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

using namespace qvtest;

namespace {

enum { kStartA = 103, kStartB = 104, kStartC = 105, kStop = 106 };
enum { kShiftValue = 98, kFNC4B = 100, kFNC1Value = 102, kCodeBinC = 100 };

// The 11 modules of a symbol value, found through the decoder's own pattern
// lookup (the zint fixtures check that table against real symbols).
std::string ValueBits(int value)
{
    for (int code = 0; code < 2048; ++code)
        if (CBarCodeCD128::ValueOfPattern(code) == value) {
            std::string bits;
            for (int b = 10; b >= 0; --b)
                bits += (code >> b) & 1 ? '1' : '0';
            return bits;
        }
    return std::string();
}

// A Code 128 symbol of a start value and data values, with its check
// character (or the given one) and the stop pattern.
BarcodePattern Code128(std::vector<int> const& values, int check = -1)
{
    int sum = values[0];
    for (std::size_t i = 1; i < values.size(); ++i)
        sum += static_cast<int>(i) * values[i];
    if (check < 0)
        check = sum % 103;
    std::string bits;
    for (int v : values)
        bits += ValueBits(v);
    bits += ValueBits(check);
    bits += ValueBits(kStop) + "11";
    return PatternFromBits(bits);
}

bool DecodeCode128(BarcodePattern const& pattern, CUIBarCode* result)
{
    RasterOptions o;
    o.pixelsPerModule = 2.5;
    o.gain = 0.3;
    return DecodeWith<CBarCodeCD128>(RasteriseBarcode(pattern, o), result);
}

struct Code128Case {
    char const* name;
    std::vector<int> values;
    bool decodes;
    std::string text;
    std::vector<int> chars;
};

class Code128Values : public ::testing::TestWithParam<Code128Case> {};

TEST_P(Code128Values, DecodesCodeSetsAndFunctions)
{
    Code128Case const& c = GetParam();
    CUIBarCode result;
    bool ok = DecodeCode128(Code128(c.values), &result);
    ASSERT_EQ(ok, c.decodes);
    EXPECT_EQ(result.valid, c.decodes);
    if (!ok)
        return;
    EXPECT_EQ(result.type, kBarCode128);
    EXPECT_EQ(std::string(result.GetText(), static_cast<std::size_t>(result.GetTextLength())), c.text);
    EXPECT_EQ(std::strlen(result.GetText()), c.text.size());
    EXPECT_EQ(std::vector<int>(result.chars, result.chars + result.charCount), c.chars);
    EXPECT_EQ(result.checkRead, result.checkComputed);
}

INSTANTIATE_TEST_SUITE_P(Values, Code128Values,
    ::testing::Values(
        Code128Case{"set_c_pairs", {kStartC, 12, 34, 56}, true, "123456", {'1', '2', '3', '4', '5', '6'}},
        Code128Case{"set_c_then_code_b", {kStartC, 12, 34, kCodeBinC, 'x' - 32}, true, "1234x",
            {'1', '2', '3', '4', 'x'}},
        // Set A value 65 is control code 1; after SHIFT it is 'a' of set B,
        // and only that one character.
        Code128Case{"shift_in_set_a", {kStartA, 'A' - 32, kShiftValue, 65, 65}, true, "Aa\x01", {'A', 'a', 1}},
        Code128Case{"single_fnc4", {kStartB, kFNC4B, 'A' - 32, 'B' - 32}, true, "\xC3\x81" "B", {0xC1, 'B'}},
        Code128Case{"double_fnc4_latches", {kStartB, kFNC4B, kFNC4B, 'A' - 32, 'B' - 32, kFNC4B, kFNC4B, 'C' - 32},
            true, "\xC3\x81\xC3\x82" "C", {0xC1, 0xC2, 'C'}},
        Code128Case{"single_fnc4_while_latched", {kStartB, kFNC4B, kFNC4B, kFNC4B, 'A' - 32, 'B' - 32}, true,
            "A\xC3\x82", {'A', 0xC2}},
        Code128Case{"fnc1_in_the_middle", {kStartB, 'A' - 32, kFNC1Value, 'B' - 32}, true, "AB",
            {'A', kBarCodeFNC1, 'B'}},
        Code128Case{"stop_among_data", {kStartB, 'A' - 32, kStop, 'B' - 32}, false, "", {}},
        Code128Case{"start_among_data", {kStartB, 'A' - 32, kStartC, 'B' - 32}, false, "", {}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Code128, RowWithImpossibleElementCountIsNotRead)
{
    CBarCodeRaw raw;
    CBarCodeCD128 decoder(&raw);
    EXPECT_EQ(decoder.BarWidth(12), -1); // not one more than a multiple of 6
    EXPECT_EQ(decoder.BarWidth(0), -1);
    EXPECT_EQ(decoder.BarWidth(7), -1);  // the stop alone
    EXPECT_EQ(decoder.BarWidth(19), 33); // start, check, stop
}

TEST(Code128, TextKeepsRoomForItsTerminator)
{
    // Latched extended characters take two bytes each: 125 fill 250 bytes,
    // 126 would need 252 and leave no room for the terminator.
    for (int count : {125, 126}) {
        std::vector<int> values = {kStartB, kFNC4B, kFNC4B};
        values.insert(values.end(), static_cast<std::size_t>(count), 'A' - 32);
        CUIBarCode result;
        bool ok = DecodeCode128(Code128(values), &result);
        EXPECT_EQ(ok, count == 125) << count;
        if (ok) {
            EXPECT_EQ(result.GetTextLength(), 250);
            EXPECT_EQ(std::strlen(result.GetText()), 250u);
        }
    }
}

// The mod-10 check digit of the 2 of 5 family, weight 3 on the first digit.
char CheckOf(std::string const& digits)
{
    int s = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        s += (digits[i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - s % 10) % 10);
}

TEST(TwoOfFive, LongInterleavedTextKeepsItsTerminator)
{
    std::string data;
    for (int i = 0; i < 251; ++i)
        data += static_cast<char>('0' + (i * 7) % 10);
    char check = CheckOf(data);
    char wrong = check == '9' ? '0' : static_cast<char>(check + 1);
    struct Case {
        char const* name;
        std::string digits;
        bool decodes;
        std::string text;
    } const cases[] = {
        // 251 data digits and a valid check digit: 251 characters of text.
        {"check_digit", data + check, true, data},
        // The last digit is data: 252 characters would leave no terminator.
        {"no_check_digit", data + wrong, false, ""},
        // Shortest symbol: two digits, the second no check digit; the guards
        // are 8 of its 22 modules.
        {"two_digits", "12", true, "12"},
    };
    for (Case const& c : cases) {
        BarcodePattern pattern;
        ASSERT_TRUE(EncodeInterleaved25(c.digits, &pattern, 2));
        RasterOptions o;
        o.pixelsPerModule = 2;
        o.moduleHeight = 3;
        CUIBarCode result;
        bool ok = DecodeWith<CBarCodeInt25>(RasteriseBarcode(pattern, o), &result);
        EXPECT_EQ(ok, c.decodes) << c.name;
        if (ok) {
            EXPECT_EQ(std::string(result.GetText()), c.text) << c.name;
            EXPECT_EQ(result.GetTextLength(), static_cast<int>(c.text.size())) << c.name;
        }
    }
}

// The runs of a 2 of 5 symbol written with narrow and wide as 1 and 3, made
// narrow and wide units long.
BarcodePattern Scaled(std::vector<int> runs, int narrow, int wide)
{
    for (int& r : runs)
        r = r == 3 ? wide : narrow;
    return PatternFromRuns(runs);
}

// Standard 2 of 5 as 1 and 3: start, five bars and a narrow space after
// each for every digit, stop.
std::vector<int> StandardRuns(std::string const& digits)
{
    static char const* const kNW[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw", "wnwnn", "nwwnn", "nnnww",
        "wnnwn", "nwnwn"};
    std::vector<int> runs = {3, 1, 3, 1, 1, 1};
    for (char d : digits)
        for (int k = 0; k < 5; ++k) {
            runs.push_back(kNW[d - '0'][k] == 'w' ? 3 : 1);
            runs.push_back(1);
        }
    runs.insert(runs.end(), {3, 1, 1, 1, 3});
    return runs;
}

TEST(TwoOfFive, WideElementsOfTwoToThreeNarrowOnesReadUnderGain)
{
    // Printers make wide elements 2 to 3 times the narrow ones. Drawn in half
    // modules: narrow 2, wide 4, 5 or 6, at print sizes, with the bars spread
    // or thinned by a third of a module.
    BarcodePattern itf;
    ASSERT_TRUE(EncodeInterleaved25("12345670", &itf, 3));
    std::vector<int> interleavedRuns;
    std::string bits = itf.Bits();
    for (std::size_t i = 0; i < bits.size();) {
        std::size_t j = bits.find_first_not_of(bits[i], i);
        j = j == std::string::npos ? bits.size() : j;
        interleavedRuns.push_back(static_cast<int>(j - i));
        i = j;
    }
    std::vector<int> const standardRuns = StandardRuns("12345670");
    for (int wideHalves : {4, 5, 6})
        for (double module : {2.3, 3.0, 4.4})
            for (double share : {-1.0 / 3, 1.0 / 3}) {
                RasterOptions o;
                o.pixelsPerModule = module / 2;
                o.gain = share * module;
                o.offset = 0.41;
                SCOPED_TRACE(::testing::Message() << wideHalves << " half modules wide at " << module << " px, gain "
                                                  << o.gain);
                CUIBarCode r;
                ASSERT_TRUE(DecodeWith<CBarCodeInt25>(RasteriseBarcode(Scaled(interleavedRuns, 2, wideHalves), o), &r));
                EXPECT_STREQ(r.GetText(), "1234567");
                EXPECT_EQ(r.checkRead, 0);
                CUIBarCode s;
                ASSERT_TRUE(DecodeWith<CBarCodeStd25>(RasteriseBarcode(Scaled(standardRuns, 2, wideHalves), o), &s));
                EXPECT_STREQ(s.GetText(), "1234567");
                EXPECT_EQ(s.checkRead, 0);
            }
}

TEST(TwoOfFive, StandardKeepsALastDigitThatIsNoCheckDigit)
{
    // 1, 2, ..., 7 weigh 3 * 16 + 12 = 60: check digit 0. An 8 in its place
    // is data, as in the interleaved symbols.
    for (auto const& [digits, text, check] : {std::tuple<char const*, char const*, int>{"12345670", "1234567", 0},
             std::tuple<char const*, char const*, int>{"12345678", "12345678", -1}}) {
        RasterOptions o;
        o.pixelsPerModule = 2.5;
        CUIBarCode r;
        ASSERT_TRUE(DecodeWith<CBarCodeStd25>(RasteriseBarcode(PatternFromRuns(StandardRuns(digits)), o), &r));
        EXPECT_STREQ(r.GetText(), text);
        EXPECT_EQ(r.GetTextLength(), static_cast<int>(std::strlen(text)));
        EXPECT_EQ(r.checkRead, check);
        EXPECT_EQ(r.checkComputed, check);
    }
}

TEST(TwoOfFive, OneDigitInterleavedWindowIsImpossible)
{
    CBarCodeRaw raw;
    CBarCodeInt25 interleaved(&raw);
    EXPECT_EQ(interleaved.BarWidth(12), -1); // one digit
    EXPECT_EQ(interleaved.BarWidth(17), 22); // two digits and the guards
    EXPECT_EQ(interleaved.BarWidth(18), -1);
    CBarCodeStd25 standard(&raw);
    EXPECT_EQ(standard.BarWidth(21), -1);    // one digit
    EXPECT_EQ(standard.BarWidth(31), 47);
}

} // namespace

// The barcode manager: registered types sorted by name, every decoder run on
// an image, interpreted results before the raw one, distinct results kept
// once over several separations, the changed flag and the selection rules of
// a commit, and what the panels are asked to show.
#include "foundation/Strings.h"
#include "measure/barcode/BarCode25.h"
#include "measure/barcode/BarCodeManager.h"
#include "measure/barcode/BarCodePharmacode.h"
#include "support/BarCodeDecodeHelpers.h"
#include "support/BarCodeDisplayRecorder.h"
#include "support/BarcodeSweep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvtest;

namespace {

class ManagerTest : public ::testing::Test {
protected:
    void RegisterAll()
    {
        int const* order = GetBarCodeRegistrationOrder();
        for (int i = 0; i < kBarCodeTypeCount; ++i) {
            SBarCodeTypeInfo const* info = GetBarCodeTypeInfo(order[i]);
            ASSERT_TRUE(manager.AddBarCodeType(&panels[info->panel], info->type, info->name));
        }
    }

    void Decode(BarcodeImage const& image)
    {
        manager.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    }

    std::vector<int> PendingTypes() const
    {
        std::vector<int> types;
        for (int i = 0; i < manager.GetPendingCount(); ++i)
            types.push_back(manager.GetPendingResult(i)->type);
        return types;
    }

    std::vector<int> ShownTypes() const
    {
        std::vector<int> types;
        for (int i = 0; i < manager.GetShownCount(); ++i)
            types.push_back(manager.GetShownResult(i)->type);
        return types;
    }

    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager.GetBarCodeCount(); ++i)
            names.push_back(manager.GetBarCodeName(i));
        return names;
    }

    CBarCodeManager manager;
    BarCodeDisplayRecorder panels[15];
};

BarcodeImage ZintImage(int symbology, std::string const& data, RasterOptions const& o = LinearOptions(),
    std::vector<std::string> const& args = {})
{
    BarcodePattern pattern;
    std::string why;
    EXPECT_TRUE(ZintPattern(symbology, data, &pattern, args, &why)) << why;
    return RasteriseBarcode(pattern, o);
}

BarcodeImage EAN13Image(std::string const& digits)
{
    BarcodePattern pattern;
    EXPECT_TRUE(EncodeEAN13(digits, &pattern));
    return RasteriseBarcode(pattern, LinearOptions());
}

TEST_F(ManagerTest, WithoutResultsListsEveryTypeByName)
{
    RegisterAll();
    ASSERT_EQ(manager.GetBarCodeCount(), kBarCodeTypeCount);
    std::vector<std::string> names = ListedNames();
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(CompareStrings(names[i - 1].c_str(), names[i].c_str()), 0) << names[i];
    EXPECT_EQ(names.front(), "Codabar");
    EXPECT_EQ(names.back(), "UPC-E");
    EXPECT_EQ(manager.GetBarCodeName(kBarCodeTypeCount), nullptr);
    EXPECT_EQ(manager.GetBarCodeName(-1), nullptr);

    // Showing an entry asks its panel for the empty display.
    int index = -1;
    for (int i = 0; i < manager.GetBarCodeCount(); ++i)
        if (std::string(manager.GetBarCodeName(i)) == "Codabar")
            index = i;
    ASSERT_GE(index, 0);
    EXPECT_EQ(manager.ShowBarCode(index, true), &panels[12]);
    ASSERT_EQ(panels[12].calls.size(), 1u);
    EXPECT_EQ(panels[12].calls[0].kind, BarCodeDisplayRecorder::Call::kNoBarCode);
    EXPECT_EQ(manager.GetSelectedType(), kBarCodeCodabar);
    EXPECT_EQ(manager.ShowBarCode(99, true), nullptr);
}

TEST_F(ManagerTest, RegisteringAnIdAgainReplacesItInPlace)
{
    BarCodeDisplayRecorder other;
    ASSERT_TRUE(manager.AddBarCodeType(&panels[1], 1, "Beta"));
    ASSERT_TRUE(manager.AddBarCodeType(&panels[2], 2, "Alpha"));
    ASSERT_TRUE(manager.AddBarCodeType(&panels[3], 3, "Gamma"));
    ASSERT_TRUE(manager.AddBarCodeType(&other, 2, "Zeta"));
    EXPECT_EQ(manager.GetTypeCount(), 3);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Zeta", "Beta", "Gamma"}));
    EXPECT_EQ(manager.GetType(0)->display, &other);
    // A new type goes before the first name not below its own.
    ASSERT_TRUE(manager.AddBarCodeType(&panels[4], 4, "Delta"));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Delta", "Zeta", "Beta", "Gamma"}));

    // A proper prefix ranks after the longer text.
    CBarCodeManager sorted;
    ASSERT_TRUE(sorted.AddBarCodeType(&panels[1], 1, "Gamma"));
    ASSERT_TRUE(sorted.AddBarCodeType(&panels[2], 2, "Gam"));
    ASSERT_TRUE(sorted.AddBarCodeType(&panels[3], 3, "Alpha"));
    EXPECT_STREQ(sorted.GetBarCodeName(0), "Alpha");
    EXPECT_STREQ(sorted.GetBarCodeName(1), "Gamma");
    EXPECT_STREQ(sorted.GetBarCodeName(2), "Gam");
}

TEST_F(ManagerTest, InterpretedResultsComeBeforeTheRawOne)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed";
    RegisterAll();
    Decode(ZintImage(kZintGS1_128, "[01]12345678901231[10]AB12"));
    EXPECT_EQ(PendingTypes(), (std::vector<int>{kBarCodeGS1Data, kBarCodeGS1_128, kBarCode128}));

    CBarCodeManager hibc;
    BarcodeImage image = ZintImage(kZintHIBC39, "A123BJC5D6E71", LinearOptions(2.2, 0.3));
    hibc.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    std::vector<int> types;
    for (int i = 0; i < hibc.GetPendingCount(); ++i)
        types.push_back(hibc.GetPendingResult(i)->type);
    EXPECT_EQ(types, (std::vector<int>{kBarCodeHIBCPrimary, kBarCodeHIBC39, kBarCode39}));
}

TEST_F(ManagerTest, EveryDecoderIsTriedOnOneImage)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed";
    // A DataMatrix above an EAN-13 starting with 0 (read as UPC-A and EAN-13).
    BarcodePattern matrix, ean;
    std::string why;
    ASSERT_TRUE(ZintPattern(kZintDataMatrix, "Lot 42", &matrix, {}, &why)) << why;
    ASSERT_TRUE(EncodeEAN13("012345678905", &ean));
    BarcodeImage image = BlankImage(400, 200);
    DrawBarcode(&image, 10, 0, matrix, MatrixOptions());
    RasterOptions linear = LinearOptions();
    linear.moduleHeight = 60;
    DrawBarcode(&image, 10, 100, ean, linear);
    Decode(image);
    // In the manager's order of decoders; no Pharmacode from a module row of
    // the matrix, which has paper on both sides.
    EXPECT_EQ(PendingTypes(), (std::vector<int>{kBarCodeDataMatrix, kBarCodeUPCA, kBarCodeEAN13}));
    EXPECT_STREQ(manager.GetPendingResult(0)->GetText(), "Lot 42");
}

TEST_F(ManagerTest, PharmacodeBesideAnotherSymbolIsKeptRunsInsideAMatrixAreNot)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed";
    // A UPC-E above a Pharmacode in one rectangle: the Pharmacode is a
    // symbol of its own and stays.
    BarcodePattern upce, pharma, matrix;
    std::string why;
    ASSERT_TRUE(ZintPattern(kZintUPCE, "0123456", &upce, {}, &why)) << why;
    ASSERT_TRUE(ZintPattern(kZintPharmacode, "1234", &pharma, {}, &why)) << why;
    ASSERT_TRUE(ZintPattern(kZintDataMatrix, "3PTxMVv6HAzHgCTSFyel8FZOUG4", &matrix, {}, &why)) << why;
    BarcodeImage image = BlankImage(400, 200);
    RasterOptions tall = LinearOptions(3.0, 0.3), short_ = LinearOptions(3.0, 0.3);
    tall.moduleHeight = 90;
    short_.moduleHeight = 60;
    DrawBarcode(&image, 10, 0, upce, tall);
    DrawBarcode(&image, 10, 110, pharma, short_);
    Decode(image);
    std::vector<int> types = PendingTypes();
    EXPECT_EQ(types, (std::vector<int>{kBarCodeUPCE, kBarCodePharmacode})) << types.size();
    ASSERT_EQ(manager.GetPendingCount(), 2);
    EXPECT_EQ(CBarCodePharmacode::GetValue(*manager.GetPendingResult(1)), 1234);

    // The module rows of this DataMatrix spell an interleaved 2 of 5 "09"
    // by themselves, inside the matrix: the matrix alone is reported.
    BarcodeImage alone = RasteriseBarcode(matrix, MatrixOptions());
    CBarCodeRaw raw;
    ASSERT_TRUE(raw.Read(alone.Data(), alone.width, alone.height, alone.MiddleLine()));
    CBarCodeInt25 reader(&raw);
    CUIBarCode r;
    ASSERT_TRUE(reader.Decode(600, &r)) << "the matrix gives no phantom to drop";
    manager.ClearBarCodes();
    Decode(alone);
    EXPECT_EQ(PendingTypes(), (std::vector<int>{kBarCodeDataMatrix}));
}

TEST_F(ManagerTest, DataMatrixIsReadWhenItsLinesGiveNoRows)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed";
    // Modules of 2.5 px under thick ink: the faint grey lines it leaves in
    // the paper are no runs, so the image gives no rows of runs at all, but
    // the matrix can still be sampled from it.
    BarcodePattern matrix;
    std::string why;
    ASSERT_TRUE(ZintPattern(kZintDataMatrix, "0FDub", &matrix, {}, &why)) << why;
    BarcodeImage image = RenderMatrixCell(matrix, 2.5, 0.6, 0.0, 0.25);
    CBarCodeRaw raw;
    ASSERT_FALSE(raw.Read(image.Data(), image.width, image.height, image.MiddleLine()));
    Decode(image);
    ASSERT_EQ(PendingTypes(), (std::vector<int>{kBarCodeDataMatrix}));
    EXPECT_STREQ(manager.GetPendingResult(0)->GetText(), "0FDub");
}

TEST_F(ManagerTest, SameBarcodeInTwoSeparationsIsKeptOnce)
{
    RegisterAll();
    BarcodeImage image = EAN13Image("590123412345");
    Decode(image);
    Decode(image);
    EXPECT_EQ(PendingTypes(), (std::vector<int>{kBarCodeEAN13}));
    // A different symbol of the same type is a result of its own.
    Decode(EAN13Image("400638133393"));
    EXPECT_EQ(PendingTypes(), (std::vector<int>{kBarCodeEAN13, kBarCodeEAN13}));
    // Unreadable images add nothing.
    manager.DecodeImage(nullptr, 10, 10, 5, 600);
    unsigned char line[4] = {0, 255, 0, 0};
    manager.DecodeImage(line, 4, 1, 0, 600);
    EXPECT_EQ(manager.GetPendingCount(), 2);

    // Two EAN-13 results make one entry: the first one's.
    ASSERT_TRUE(manager.CommitBarCodes(false));
    ASSERT_EQ(manager.GetBarCodeCount(), 1);
    EXPECT_STREQ(manager.GetBarCodeName(0), "EAN-13");
    char unit[] = "mm";
    manager.SetUnit(unit, 600 / 25.4);
    EXPECT_EQ(manager.ShowBarCode(0, false), &panels[1]);
    ASSERT_EQ(panels[1].calls.size(), 1u);
    EXPECT_EQ(panels[1].calls[0].kind, BarCodeDisplayRecorder::Call::kDisplay);
    EXPECT_EQ(panels[1].calls[0].result, manager.GetShownResult(0));
    EXPECT_EQ(panels[1].calls[0].unit, "mm");
}

TEST_F(ManagerTest, CommitChangedFlagAndSelection)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed";
    RegisterAll();
    EXPECT_FALSE(manager.HaveAvailableBarCodesChanged());
    BarcodeImage gs1 = ZintImage(kZintGS1_128, "[01]12345678901231[10]AB12");
    Decode(gs1);
    EXPECT_TRUE(manager.CommitBarCodes(false));
    EXPECT_TRUE(manager.HaveAvailableBarCodesChanged());
    EXPECT_EQ(manager.GetPendingCount(), 0);
    EXPECT_EQ(ShownTypes(), (std::vector<int>{kBarCodeGS1Data, kBarCodeGS1_128, kBarCode128}));
    EXPECT_EQ(manager.GetBarCodeCount(), 3);
    EXPECT_EQ(manager.GetSelectedType(), kBarCodeGS1Data);
    EXPECT_EQ(manager.GetLastViewedIndex(), 0);
    CUIBarCode const* first = manager.GetShownResult(0);

    // The user picks the Code 128 entry; measuring again keeps that choice.
    manager.ShowBarCode(2, true);
    EXPECT_EQ(manager.GetSelectedType(), kBarCode128);
    Decode(gs1);
    EXPECT_FALSE(manager.CommitBarCodes(true));
    EXPECT_FALSE(manager.HaveAvailableBarCodesChanged());
    EXPECT_EQ(manager.GetShownResult(0), first);
    EXPECT_EQ(manager.GetSelectedType(), kBarCode128);
    // A new measurement with the same results selects the first entry.
    Decode(gs1);
    EXPECT_FALSE(manager.CommitBarCodes(false));
    EXPECT_EQ(manager.GetSelectedType(), kBarCodeGS1Data);

    // Nothing found: the list falls back to the types, at the selected one.
    manager.ShowBarCode(2, true);
    EXPECT_TRUE(manager.CommitBarCodes(true));
    EXPECT_TRUE(manager.HaveAvailableBarCodesChanged());
    EXPECT_EQ(manager.GetBarCodeCount(), kBarCodeTypeCount);
    EXPECT_STREQ(manager.GetBarCodeName(manager.GetLastViewedIndex()), "Code 128");
}

TEST_F(ManagerTest, ResultsOfUnregisteredTypesGetNoEntry)
{
    ASSERT_TRUE(manager.AddBarCodeType(&panels[5], kBarCode128, "Code 128"));
    BarcodeImage image = EAN13Image("590123412345");
    Decode(image);
    EXPECT_TRUE(manager.CommitBarCodes(false));
    EXPECT_EQ(manager.GetShownCount(), 1);
    EXPECT_EQ(manager.GetBarCodeCount(), 1); // the registered type, shown empty
    EXPECT_STREQ(manager.GetBarCodeName(0), "Code 128");
}

TEST_F(ManagerTest, UnitDividesTheGeometry)
{
    BarcodeImage image = EAN13Image("590123412345");
    Decode(image);
    ASSERT_EQ(manager.GetPendingCount(), 1);
    double pixels = manager.GetPendingResult(0)->meanModule;
    int magnification = manager.GetPendingResult(0)->magnification;
    manager.CommitBarCodes(false);
    char unit[] = "in";
    manager.SetUnit(unit, 600);
    Decode(image);
    ASSERT_EQ(manager.GetPendingCount(), 1);
    EXPECT_DOUBLE_EQ(manager.GetPendingResult(0)->meanModule, pixels / 600);
    EXPECT_EQ(manager.GetPendingResult(0)->magnification, magnification);
    // In another unit the result is another result.
    EXPECT_TRUE(manager.CommitBarCodes(false));
}

TEST_F(ManagerTest, ClearBarCodesEmptiesAndMarksChanged)
{
    RegisterAll();
    Decode(EAN13Image("590123412345"));
    manager.CommitBarCodes(false);
    manager.ClearBarCodes();
    EXPECT_TRUE(manager.HaveAvailableBarCodesChanged());
    EXPECT_EQ(manager.GetShownCount(), 0);
    EXPECT_EQ(manager.GetBarCodeCount(), kBarCodeTypeCount);
    EXPECT_STREQ(manager.GetBarCodeName(manager.GetLastViewedIndex()), "EAN-13");
}

} // namespace

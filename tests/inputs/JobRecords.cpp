// Jobs, pages and separations: every field through the stored forms to its
// offset and back, the older page layout, template records, text limits,
// owned lists and deep copies, coverage classes, and the page information
// record with its channel masks.
#include "inputs/RIPJob.h"
#include "inputs/RIPPGB.h"

#include "database/DataBase.h"
#include "foundation/BKWArray.h"
#include "platform/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Expected bytes, written from the field tables.
template <size_t N>
class CExpected {
public:
    // Every byte a test does not name is expected to be 0, so a record must also clear its padding
    // and the room left behind each text.
    CExpected() { std::memset(bytes, 0, N); }
    // The cast to unsigned keeps the bit pattern, so a negative value is expected in two's
    // complement: -1 gives four bytes of FF.
    void I32(size_t at, int32_t v) { U64n(at, static_cast<uint32_t>(v), 4); }
    void I64(size_t at, int64_t v) { U64n(at, static_cast<uint64_t>(v), 8); }
    // The bits of the double are taken as a 64-bit number and then written like the integers, so
    // the expected order is lowest byte first whatever the host's own order.
    void Double(size_t at, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U64n(at, bits, 8);
    }
    void Byte(size_t at, uint8_t v) { bytes[at] = v; }
    // No terminator is copied; the zeros from the constructor supply it. No bound is checked
    // either, so the offset plus the length must stay within N.
    void Text(size_t at, std::string const& s) { std::memcpy(bytes + at, s.data(), s.size()); }
    uint8_t bytes[N];

private:
    // Lowest byte first: 0x01020304 at offset 0 gives 04 03 02 01.
    void U64n(size_t at, uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// N is deduced from both arguments, so a record compared with an expectation of another size does
// not compile. The check goes on after a mismatch and names every differing byte, which shows the
// extent of a shifted field.
template <size_t N>
void ExpectBytes(uint8_t const (&rec)[N], CExpected<N> const& e)
{
    for (size_t i = 0; i < N; ++i)
        EXPECT_EQ(rec[i], e.bytes[i]) << "byte " << i;
}

// Neighbouring characters differ, so a text stored one byte off or cut short cannot pass. The run
// repeats after 26 characters and simply counts up from the first one: from 'd' it goes past 'z'
// and ends at '}'.
std::string Text(size_t n, char first)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(first + i % 26);
    return s;
}

// Each number has bytes that differ from one another and from the other fields' bytes, so swapped
// fields or a wrong byte order show. The salt changes the record number alone; separations made
// with different salts are otherwise equal.
CRIPSep FilledSep(int salt)
{
    CRIPSep s;
    s.SetRecordNumber(0x01020304 + salt);
    s.SetFileDate(0x1112131415161718LL);
    s.SetFileSize(0x2122232425262728LL);
    // The prefix of 6 characters and the 120 that follow make 126, the longest file name the
    // setter takes.
    EXPECT_TRUE(s.SetFileName(("Setup:" + Text(120, 'a')).c_str()));
    s.SetCompression(0x31323334);
    s.SetChannel(0x41424344);
    s.SetCopies(0x51525354);
    s.SetOpaqueInk(true);
    EXPECT_TRUE(s.SetColorName(Text(62, 'A').c_str()));
    s.SetColor(0xA1, 0xA2, 0xA3);
    s.SetColorChanged(true);
    s.SetMarked(true);
    // 12.375 has an exact binary form, so the tests can compare it with plain equality after a
    // round trip.
    s.SetAreaCoverage(12.375);
    s.Select();
    s.SetDownSampled(true);
    s.View() = true;
    return s;
}

// The offsets are written out as numbers and not taken from the record's code, so a moved field
// fails the test. Offsets not named, such as 228 and 231, must hold 0. The salt must be the one
// given to FilledSep.
void ExpectSepBytes(uint8_t const (&rec)[kRIPSepRecordSize], int salt)
{
    CExpected<kRIPSepRecordSize> e;
    e.I32(0, 0x01020304 + salt);
    e.I64(4, 0x1112131415161718LL);
    e.I64(12, 0x2122232425262728LL);
    e.Text(20, "Setup:" + Text(120, 'a'));
    e.I32(148, 0x31323334);
    e.I32(152, 0x41424344);
    e.I32(156, 0x51525354);
    e.Byte(160, 1);
    e.Text(161, Text(62, 'A'));
    e.Byte(225, 0xA1);
    e.Byte(226, 0xA2);
    e.Byte(227, 0xA3);
    e.Byte(229, 1);
    e.Byte(230, 1);
    e.Double(232, 12.375);
    e.Byte(240, 1);
    e.Byte(241, 1);
    e.Byte(242, 1);
    ExpectBytes(rec, e);
}

// The flags that share bytes' neighbourhoods are checked one at a time too:
// each set alone must land on its own byte.
TEST(JobRecordLayout, SeparationFieldsLieAtTheirOffsetsAndReadBack)
{
    // Storing takes two steps: the object gives a record structure, and that structure writes
    // itself as bytes. Reading back takes the same steps in reverse.
    CRIPSep sep = FilledSep(0);
    uint8_t rec[kRIPSepRecordSize];
    sep.ToRecord().ToRecord(rec);
    ExpectSepBytes(rec, 0);

    SRIPSepRecord stored;
    stored.FromRecord(rec);
    CRIPSep back;
    back.FromRecord(stored);
    // Writing the read-back object once more and comparing the bytes covers all the stored fields
    // at once: one that the reading dropped would return with its initial value and differ.
    uint8_t again[kRIPSepRecordSize];
    back.ToRecord().ToRecord(again);
    EXPECT_EQ(std::memcmp(rec, again, sizeof rec), 0);
    EXPECT_STREQ(back.ColorName(), Text(62, 'A').c_str());
    EXPECT_EQ(back.AreaCoverage(), 12.375);
    EXPECT_TRUE(back.Viewing());

    // In the filled record all six of these bytes are 1, so two flags with exchanged offsets would
    // pass there. Setting one flag on a new separation tells them apart.
    struct SFlag {
        int offset;
        void (*set)(CRIPSep&);
    } flags[] = {
        {160, [](CRIPSep& s) { s.SetOpaqueInk(true); }},     {229, [](CRIPSep& s) { s.SetColorChanged(true); }},
        {230, [](CRIPSep& s) { s.SetMarked(true); }},         {240, [](CRIPSep& s) { s.Select(); }},
        {241, [](CRIPSep& s) { s.SetDownSampled(true); }},    {242, [](CRIPSep& s) { s.View() = true; }},
    };
    for (SFlag const& f : flags) {
        CRIPSep one;
        f.set(one);
        // The buffer still holds the previous flag's record, so the zeros checked next also prove
        // that a cleared flag is written and not just skipped.
        one.ToRecord().ToRecord(rec);
        for (SFlag const& g : flags)
            EXPECT_EQ(rec[g.offset], g.offset == f.offset ? 1 : 0) << "set " << f.offset << ", byte " << g.offset;
    }
}

// Like FilledSep, this gives each number its own bytes. Tests compare against these literals, so a
// value changed here must be changed in their expectations too.
CRIPPage FilledPage()
{
    CRIPPage p;
    p.SetRecordNumber(0x01020304);
    p.SetThumbnailID(0x11121314);
    p.SetThumbnailSeps(0x21222324);
    p.SetPageCacheID(0x31323334);
    p.SetPageCacheSeps(0x41424344);
    p.SetCopies(0x51525354);
    p.SetPageNumber(0x61626364);
    EXPECT_TRUE(p.SetPageSide(Text(14, 'F').c_str()));
    p.SetBackSide(true);
    p.SetXResolution(2400.5);
    p.SetYResolution(1200.25);
    p.SetWidth(0x71727374);
    p.SetHeight(0x0A0B0C0D);
    p.SetBandHeight(0x1A1B1C1D);
    p.SetOrientationFlag(true);
    p.SetOrientationAngle(270);
    p.SetOrientationSubFlag(true);
    p.SetRasterDepth(0x2A2B2C2D);
    p.SetInterleaving(0x3A3B3C3D);
    p.SetChannelsPerFile(0x4A4B4C4D);
    // This is a field of its own, stored at offset 100. It neither follows nor sets the length of
    // the separation list, which is 3 after the loop below and is stored at 104.
    p.SetSeparationCount(0x5A5B5C5D);
    p.SetOrientationKind(0x6A6B6C6D);
    p.Select();
    p.Expand();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(p.InsertSep(i, FilledSep(i)));
    return p;
}

TEST(JobRecordLayout, PageFieldsLieAtTheirOffsetsWithTheSeparationCount)
{
    CRIPPage page = FilledPage();
    uint8_t rec[kRIPPageRecordSize];
    page.ToRecord().ToRecord(rec);
    CExpected<kRIPPageRecordSize> e;
    e.I32(0, 0x01020304);
    e.I32(4, 0x11121314);
    e.I32(8, 0x21222324);
    e.I32(12, 0x31323334);
    e.I32(16, 0x41424344);
    e.I32(20, 0x51525354);
    e.I32(24, 0x61626364);
    e.Text(28, Text(14, 'F'));
    // A flag takes one byte, and the three after it must be 0, since the next field is a double
    // that starts at 48, a multiple of eight. The flags at 76 and 84 are followed by such gaps
    // too.
    e.Byte(44, 1);
    e.Double(48, 2400.5);
    e.Double(56, 1200.25);
    e.I32(64, 0x71727374);
    e.I32(68, 0x0A0B0C0D);
    e.I32(72, 0x1A1B1C1D);
    e.Byte(76, 1);
    e.I32(80, 270);
    e.Byte(84, 1);
    e.I32(88, 0x2A2B2C2D);
    e.I32(92, 0x3A3B3C3D);
    e.I32(96, 0x4A4B4C4D);
    e.I32(100, 0x5A5B5C5D);
    e.I32(104, 3); // separations in the list; the list word at 108 stays 0
    e.I32(112, 0x6A6B6C6D);
    e.Byte(120, 1);
    e.Byte(121, 1);
    ExpectBytes(rec, e);

    SRIPPageRecord stored;
    stored.FromRecord(rec);
    CRIPPage back;
    back.FromRecord(stored);
    EXPECT_EQ(back.GetSepCount(), 0) << "the stored count does not make separations";
    SRIPPageRecord again = back.ToRecord();
    // The page read back has an empty list and would store 0 at offset 104. Putting the 3 back by
    // hand leaves every other byte to be compared with the first record.
    again.sepCount = 3;
    uint8_t bytes[kRIPPageRecordSize];
    again.ToRecord(bytes);
    EXPECT_EQ(std::memcmp(rec, bytes, sizeof rec), 0);
}

TEST(JobRecordLayout, JobFieldsLieAtTheirOffsetsWithThePageCount)
{
    CRIPJob job;
    job.SetRecordNumber(0x01020304);
    job.SetLocation(0x11121314);
    job.SetCopies(0x21222324);
    SJobViewSettings v;
    v.ownDotGainSet = 0x31323334;
    v.dotGainSet = 0x41424344;
    v.ownToneCurveSet = 0x51525354;
    v.toneCurveSet = 0x61626364;
    v.spectralSetting = 0x71727374;
    v.spectralDataSet = 0x0A0B0C0D;
    v.lightSource = 0x1A1B1C1D;
    v.paperColor = 0x2A2B2C2D;
    v.negative = 0x3A3B3C3D;
    v.orientation = 0x4A4B4C4D;
    job.SetViewSettings(v);
    job.SetNewJob(true);
    // The value is neither 0 nor 1, so the test notices if this byte is reduced to a yes or no on
    // its way to offset 53 and back.
    job.SetReservedFlag(0x5E);
    EXPECT_TRUE(job.SetDevName(Text(126, 'd').c_str()));
    EXPECT_TRUE(job.SetJobName(Text(126, 'J').c_str()));
    job.SetJobNumber(0x5A5B5C5D);
    job.Select();
    ASSERT_TRUE(job.InsertPage(0, CRIPPage()));
    ASSERT_TRUE(job.InsertPage(1, CRIPPage()));

    uint8_t rec[kRIPJobRecordSize];
    job.ToRecord().ToRecord(rec);
    CExpected<kRIPJobRecordSize> e;
    int32_t const values[] = {0x01020304, 0x11121314, 0x21222324, 0x31323334, 0x41424344, 0x51525354, 0x61626364,
                              0x71727374, 0x0A0B0C0D, 0x1A1B1C1D, 0x2A2B2C2D, 0x3A3B3C3D, 0x4A4B4C4D};
    // Thirteen numbers lie without gaps: the record number, location and copies at 0, 4 and 8,
    // then the ten view settings from 12 to 48. The first flag follows at 4 * 13 = 52.
    for (size_t i = 0; i < 13; ++i)
        e.I32(4 * i, values[i]);
    e.Byte(52, 1);
    e.Byte(53, 0x5E);
    e.Text(72, Text(126, 'd'));
    e.Text(200, Text(126, 'J'));
    e.I32(328, 0x5A5B5C5D);
    e.I32(332, 2);
    e.Byte(340, 1);
    ExpectBytes(rec, e);

    SRIPJobRecord stored;
    stored.FromRecord(rec);
    CRIPJob back;
    back.FromRecord(stored);
    EXPECT_EQ(back.ViewSettings(), v);
    EXPECT_EQ(back.ReservedFlag(), 0x5E);
    // As with a page's separations, the stored count of 2 makes no pages; a reader has to insert
    // them itself.
    EXPECT_EQ(back.GetPageCount(), 0);
}

// The 116-byte layout: the same fields up to the separation list, then the
// two flags; the orientation kind of the page assigned to keeps its value.
TEST(JobRecordLayout, AnOlderPageBecomesACurrentPage)
{
    uint8_t rec[kRIPPageV1RecordSize];
    CRIPPage current = FilledPage();
    uint8_t full[kRIPPageRecordSize];
    current.ToRecord().ToRecord(full);
    // The two layouts part at offset 112. There the current one keeps the orientation kind, with
    // its flags at 120 and 121, while the older one has its flags at once. Read with the wrong
    // layout, the flags and padding would become an orientation kind.
    std::memcpy(rec, full, 112); // the common fields
    rec[112] = 1;                // selected
    rec[113] = 1;                // expanded
    rec[114] = 0xEE;             // padding of the old layout
    rec[115] = 0xEE;

    CRIPPageV1 old;
    old.FromRecord(rec);
    // The common bytes carry a separation count of 3, yet the list starts empty and is filled by
    // these two calls. The count of 2 checked further down shows that the stored number was not
    // believed.
    ASSERT_TRUE(old.InsertSep(0, FilledSep(40)));
    ASSERT_TRUE(old.InsertSep(1, FilledSep(41)));

    CRIPPage page;
    // The older record has no orientation kind, so the value is set before the assignment to show
    // that the assignment leaves it alone.
    page.SetOrientationKind(2);
    page = old;
    EXPECT_EQ(page.OrientationKind(), 2);
    EXPECT_TRUE(page.Selected());
    EXPECT_TRUE(page.Expanded());
    EXPECT_EQ(page.ThumbnailID(), 0x11121314);
    EXPECT_EQ(page.SeparationCount(), 0x5A5B5C5D);
    EXPECT_EQ(page.XResolution(), 2400.5);
    EXPECT_STREQ(page.PageSide(), Text(14, 'F').c_str());
    ASSERT_EQ(page.GetSepCount(), 2);
    EXPECT_EQ(page.GetSep(1)->RecordNumber(), 0x01020304 + 41);

    uint8_t now[kRIPPageRecordSize];
    page.ToRecord().ToRecord(now);
    // The comparison stops at 104 because the count stored there rightly differs: 3 in the filled
    // page, 2 in the one assigned from the older page.
    EXPECT_EQ(std::memcmp(now, full, 104), 0) << "every common field";
    EXPECT_EQ(now[104], 2);

    old.InsertSep(2, FilledSep(42));
    EXPECT_EQ(page.GetSepCount(), 2) << "the separations were copied, not shared";
}

// ---- Templates, limits, lists --------------------------------------------------------------------

TEST(JobRecords, AnIndexOutsideAListGivesTheTemplateWithItsInitialValues)
{
    CRIPJob job;
    CRIPPage page;
    // With one filled separation, 0 is the only valid index, and a template that had picked up
    // values from the list would be noticed.
    ASSERT_TRUE(page.InsertSep(0, FilledSep(0)));
    ASSERT_TRUE(job.InsertPage(0, page));
    CRIPPage* p = job.GetPage(0);
    for (int index : {-1, 1, 99}) {
        CRIPSep const* t = p->GetSep(index == 99 ? p->GetSepCount() : index);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t, p->GetSep(0));
        // A negative coverage is not the same as an empty one: ClassifyPageCoverage puts a page
        // with -1 in class 0, but a page with 0 in class 1.
        EXPECT_EQ(t->AreaCoverage(), -1.0);
        EXPECT_EQ(t->RecordNumber(), -1);
        EXPECT_EQ(t->FileSize(), -1);
        EXPECT_EQ(t->Channel(), -1);
        EXPECT_EQ(t->Copies(), 3);
        EXPECT_STREQ(t->ColorName(), "");
        EXPECT_FALSE(t->Selected());
    }
    CRIPPage const* tp = job.GetPage(-1);
    // Misses on either side give the same object and never a null pointer, so a caller must
    // compare the index with the count to know whether the page exists.
    EXPECT_EQ(tp, job.GetPage(1));
    EXPECT_NE(tp, job.GetPage(0));
    EXPECT_EQ(tp->GetSepCount(), 0);
    EXPECT_EQ(tp->PageNumber(), -1);
    EXPECT_EQ(tp->Copies(), 3);
    EXPECT_EQ(tp->ThumbnailID(), 0);
    CRIPJob fresh;
    EXPECT_EQ(fresh.Location(), 4);
    EXPECT_EQ(fresh.JobNumber(), -1);
    EXPECT_EQ(fresh.ViewSettings(), SJobViewSettings());
    EXPECT_EQ(fresh.ViewSettings().dotGainSet, -1);
}

TEST(JobRecords, TextSettersRefuseOneCharacterTooManyAndKeepTheOldText)
{
    struct SCase {
        char const* what;
        size_t longest;
        bool (*set)(char const*);
        std::string (*get)();
    };
    // Only lambdas without captures convert to the plain function pointers in SCase, and such
    // lambdas can reach these objects only because they are static.
    static CRIPSep sep;
    static CRIPPage page;
    static CRIPJob job;
    // Each limit is two less than the bytes from the text's offset to the next field. The colour
    // name runs from 161 to 225, which is 64 bytes, so 62 characters fit; the page side has 16
    // bytes and takes 14.
    SCase cases[] = {
        {"colour name", 62, [](char const* t) { return sep.SetColorName(t); }, [] { return std::string(sep.ColorName()); }},
        {"file name", 126, [](char const* t) { return sep.SetFileName(t); }, [] { return std::string(sep.FileName()); }},
        {"page side", 14, [](char const* t) { return page.SetPageSide(t); }, [] { return std::string(page.PageSide()); }},
        {"device name", 126, [](char const* t) { return job.SetDevName(t); }, [] { return std::string(job.DevName()); }},
        {"job name", 126, [](char const* t) { return job.SetJobName(t); }, [] { return std::string(job.JobName()); }},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.set("Front"));
        EXPECT_EQ(c.get(), "Front");
        std::string fits = Text(c.longest, 'k');
        EXPECT_TRUE(c.set(fits.c_str()));
        EXPECT_EQ(c.get(), fits);
        // A text that is too long is refused whole, not cut to fit, and the earlier text must
        // survive. The empty text after it is valid and must leave nothing of the longest one.
        EXPECT_FALSE(c.set(Text(c.longest + 1, 'x').c_str()));
        EXPECT_EQ(c.get(), fits);
        EXPECT_TRUE(c.set(""));
        EXPECT_EQ(c.get(), "");
    }
}

// The loop must stop at the count: an index beyond it would not fail but add the template's -1 to
// the numbers.
std::vector<int> SepNumbers(CRIPPage const& page)
{
    std::vector<int> n;
    for (int i = 0; i < page.GetSepCount(); ++i)
        n.push_back(page.GetSep(i)->RecordNumber());
    return n;
}

CRIPSep Numbered(int n)
{
    CRIPSep s;
    s.SetRecordNumber(n);
    return s;
}

TEST(JobRecords, InsertAndRemoveKeepOrderAndRefuseBadIndexes)
{
    CRIPPage page;
    // An insertion puts the new separation before the one at the index, and an index equal to the
    // count appends. The list grows as 2, then 1 2, then 1 2 4, then 1 2 3 4. With four held, 5 is
    // refused.
    EXPECT_TRUE(page.InsertSep(0, Numbered(2)));
    EXPECT_TRUE(page.InsertSep(0, Numbered(1)));
    EXPECT_TRUE(page.InsertSep(2, Numbered(4)));
    EXPECT_TRUE(page.InsertSep(2, Numbered(3)));
    EXPECT_FALSE(page.InsertSep(5, Numbered(9)));
    EXPECT_FALSE(page.InsertSep(-1, Numbered(9)));
    EXPECT_EQ(SepNumbers(page), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(page.RemoveSep(1));
    // Three separations are left, so 3 equals the count: good for an insertion, but no separation
    // to remove.
    EXPECT_FALSE(page.RemoveSep(3));
    EXPECT_FALSE(page.RemoveSep(-1));
    EXPECT_EQ(SepNumbers(page), (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(page.RemoveSep(2));
    EXPECT_TRUE(page.RemoveSep(0));
    EXPECT_TRUE(page.RemoveSep(0));
    EXPECT_EQ(page.GetSepCount(), 0) << "removing the only separation leaves an empty list";
    EXPECT_TRUE(page.InsertSep(0, Numbered(7)));
    EXPECT_EQ(SepNumbers(page), (std::vector<int>{7}));
}

// As the allocation hook, this turns down every request whatever its size, which stands in for
// exhausted memory.
bool RefuseAll(std::size_t) { return false; }

TEST(JobRecords, AListThatCannotGrowWarnsAndStaysAsItWas)
{
    CRIPJob job;
    CRIPPage full, over;
    // Both lists are built before the hook is set, since building them needs memory. They end on
    // the two sides of a block boundary: 50 fills a block, and 51 has one entry in the next.
    for (int i = 0; i < 51; ++i) {
        if (i < 50) {
            ASSERT_TRUE(full.InsertSep(i, Numbered(i)));
        }
        ASSERT_TRUE(over.InsertSep(i, Numbered(i)));
    }
    ASSERT_TRUE(job.InsertPage(0, CRIPPage()));
    CRecordingDialogs dialogs;
    BKWAllocationHook previous = SetBKWAllocationHook(RefuseAll);
    bool inserted = full.InsertSep(50, Numbered(50)); // a full block: the list must grow
    bool removed = over.RemoveSep(0); // down to a whole block: the list shrinks into a new one
    bool pageInserted = job.InsertPage(0, full); // the copy's own list cannot be made
    // The hook goes back before anything is checked. The results wait in variables, because a
    // failed assertion in between would leave the test with every later allocation still refused.
    SetBKWAllocationHook(previous);
    EXPECT_FALSE(inserted);
    // A removal can fail for want of memory too, and then the separation is still in the list.
    // Callers cannot take the removal for granted.
    EXPECT_FALSE(removed);
    EXPECT_FALSE(pageInserted);
    EXPECT_EQ(full.GetSepCount(), 50);
    EXPECT_EQ(full.GetSep(49)->RecordNumber(), 49);
    EXPECT_EQ(over.GetSepCount(), 51);
    EXPECT_EQ(over.GetSep(0)->RecordNumber(), 0);
    EXPECT_EQ(job.GetPageCount(), 1);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>(3, "Memory exhaustion error"));
}

TEST(JobRecords, CopiesAreDeepAndIndependent)
{
    CRIPJob source;
    ASSERT_TRUE(source.SetJobName("Brochure"));
    CRIPPage page = FilledPage();
    ASSERT_TRUE(source.InsertPage(0, page));
    ASSERT_TRUE(source.InsertPage(1, page));

    CRIPJob copy(source);
    ASSERT_EQ(copy.GetPageCount(), 2);
    ASSERT_TRUE(copy.GetPage(1)->GetSep(2)->SetColorName("Changed"));
    // This shortens one page's list in the copy, while the colour name above changes an entry
    // inside another. Together they test that both the lists and their elements were copied.
    copy.GetPage(0)->RemoveSep(0);
    copy.SetJobName("Copy");
    EXPECT_STREQ(source.GetPage(1)->GetSep(2)->ColorName(), Text(62, 'A').c_str());
    EXPECT_EQ(source.GetPage(0)->GetSepCount(), 3);
    EXPECT_STREQ(source.JobName(), "Brochure");

    CRIPJob assigned;
    // The target already owns a page, which the assignment must replace: the count is 2
    // afterwards, not 3.
    ASSERT_TRUE(assigned.InsertPage(0, CRIPPage()));
    assigned = copy;
    EXPECT_EQ(assigned.GetPageCount(), 2);
    EXPECT_EQ(assigned.GetPage(0)->GetSepCount(), 2);
    assigned.GetPage(1)->GetSep(2)->SetColorName("Again");
    EXPECT_STREQ(copy.GetPage(1)->GetSep(2)->ColorName(), "Changed");

    CRIPJob& self = assigned;
    // Assigning a job to itself must not release the list it is about to copy from; the pages and
    // the last changed name have to be there afterwards.
    assigned = self;
    EXPECT_EQ(assigned.GetPageCount(), 2);
    EXPECT_STREQ(assigned.GetPage(1)->GetSep(2)->ColorName(), "Again");
}

TEST(JobRecords, AJobTravelsThroughTheJobCacheWhole)
{
    CDataBase db;
    CRIPJob job;
    job.SetJobName("Catalogue");
    job.SetLocation(6);
    CRIPPage first = FilledPage();
    CRIPPage second;
    second.SetPageNumber(2);
    second.InsertSep(0, FilledSep(9));
    job.InsertPage(0, first);
    job.InsertPage(1, second);
    std::vector<SJobCacheJob> jobs{job.ToCache()};
    ASSERT_TRUE(SaveJobCache(&db, "QVTEST", 5, 11, jobs));
    std::vector<SJobCacheJob> loaded;
    int pgid = 0;
    ASSERT_TRUE(LoadJobCache(&db, "QVTEST", 5, &pgid, &loaded));
    ASSERT_EQ(loaded.size(), 1u);
    CRIPJob back;
    ASSERT_TRUE(back.FromCache(loaded[0]));
    EXPECT_STREQ(back.JobName(), "Catalogue");
    EXPECT_EQ(back.Location(), 6);
    ASSERT_EQ(back.GetPageCount(), 2);
    EXPECT_EQ(back.GetPage(0)->GetSepCount(), 3);
    EXPECT_EQ(back.GetPage(0)->XResolution(), 2400.5);
    EXPECT_EQ(back.GetPage(1)->PageNumber(), 2);
    ASSERT_EQ(back.GetPage(1)->GetSepCount(), 1);
    EXPECT_STREQ(back.GetPage(1)->GetSep(0)->ColorName(), Text(62, 'A').c_str());
    // Record numbers do not survive the cache. This separation went in with 0x01020304 + 9 and
    // comes back as 4, after the three of the first page.
    EXPECT_EQ(back.GetPage(1)->GetSep(0)->RecordNumber(), 4) << "separations numbered across the list";
}

// A negative coverage anywhere gives 0, wherever it stands in the list. Otherwise one coverage of
// 50 or less gives 1, and 2 remains for pages whose coverages are all above 50. So 50 with 80
// gives 1, 50.001 gives 2, and a page without separations gives 2.
TEST(JobRecords, PageCoverageClasses)
{
    struct SCase {
        std::vector<double> coverages;
        int expected;
    } cases[] = {
        {{60, 70, 51}, 2}, {{60, 30}, 1}, {{60, -1}, 0}, {{-1, 30}, 0}, {{}, 2},
        {{50, 80}, 1},     {{50.001}, 2}, {{0}, 1},     {{-0.5, 99}, 0},
    };
    for (SCase const& c : cases) {
        CRIPPage page;
        for (double coverage : c.coverages) {
            CRIPSep s;
            s.SetAreaCoverage(coverage);
            page.InsertSep(page.GetSepCount(), s);
        }
        EXPECT_EQ(CRIPJob::ClassifyPageCoverage(&page), c.expected) << testing::PrintToString(c.coverages);
    }
}

// A positive thumbnail number is negated, so the number itself is kept, and a positive cache
// number becomes 0. Zero and negative values stay as they are, so invalidating twice gives the
// same as once: 7 becomes -7 and does not turn back.
TEST(JobRecords, InvalidatingAPageMarksItsThumbnailStaleAndDropsItsCacheID)
{
    struct SCase {
        int thumbnail, cache, thumbnailAfter, cacheAfter;
    } cases[] = {{7, 3, -7, 0}, {-7, 3, -7, 0}, {0, 0, 0, 0}, {5, -2, -5, -2}};
    for (SCase const& c : cases) {
        CRIPPage page;
        page.SetThumbnailID(c.thumbnail);
        page.SetPageCacheID(c.cache);
        page.Invalidate();
        EXPECT_EQ(page.ThumbnailID(), c.thumbnailAfter) << c.thumbnail;
        EXPECT_EQ(page.PageCacheID(), c.cacheAfter) << c.cache;
    }
}

// ---- Page information records -------------------------------------------------------------------

TEST(PageInformation, ChannelMarksHoldForChannelsZeroToThirtyOne)
{
    CRIPPGB info;
    // The channels out of range come after the valid ones, so that damage shows. If numbers
    // wrapped at 32, 40 would mark channel 8, and -1 would clear the down-sampled mark of 31.
    for (int channel : {0, 5, 31, 32, 40, -1}) {
        info.SepSelect(channel, true);
        info.SepOpaqueInk(channel, channel != 5);
        info.SepDownSampled(channel, channel == 31);
    }
    // Every number in the span is asked, not just those set, so a mark that landed on a wrong
    // channel is found, and asking outside 0 to 31 must answer false.
    for (int channel = -1; channel <= 40; ++channel) {
        bool marked = channel == 0 || channel == 5 || channel == 31;
        EXPECT_EQ(info.SepSelected(channel), marked) << channel;
        EXPECT_EQ(info.SepIsOpaqueInk(channel), marked && channel != 5) << channel;
        EXPECT_EQ(info.SepIsDownSampled(channel), channel == 31) << channel;
    }
    info.SepSelect(5, false);
    EXPECT_FALSE(info.SepSelected(5));
    EXPECT_TRUE(info.SepSelected(0));
    EXPECT_TRUE(info.SepSelected(31));
}

TEST(PageInformation, CopiesAreDeepAndTheViewSettingsStartAsAJobs)
{
    CRIPPGB info;
    EXPECT_EQ(info.viewSettings, CRIPJob().ViewSettings());
    EXPECT_EQ(info.fileSize, -1);
    EXPECT_EQ(info.jobNumber, -1);
    info.fileName = "Setup A:Job (Cyan).tif";
    info.channelNames = {"Cyan", "Magenta"};
    info.channelColors = {{{0, 255, 255, 0}}, {{255, 0, 255, 0}}};
    info.channelCoverages = {12.5, -1};
    info.JobSelect(true);
    info.PageExpand(true);
    info.SepSelect(1, true);

    CRIPPGB copy(info);
    // One change for each way a copy could share: an element replaced, a byte inside a colour, a
    // list made longer and a channel mark cleared. The source must show none of them.
    copy.channelNames[0] = "Changed";
    copy.channelColors[1][0] = 7;
    copy.channelCoverages.push_back(3);
    copy.SepSelect(1, false);
    EXPECT_EQ(info.channelNames[0], "Cyan");
    EXPECT_EQ(info.channelColors[1][0], 255);
    EXPECT_EQ(info.channelCoverages.size(), 2u);
    EXPECT_TRUE(info.SepSelected(1));

    CRIPPGB assigned;
    // The old name must be gone after the assignment, since the lists are replaced and not added
    // to.
    assigned.channelNames = {"Old"};
    assigned = info;
    EXPECT_EQ(assigned.channelNames, info.channelNames);
    EXPECT_TRUE(assigned.JobSelected());
    EXPECT_TRUE(assigned.PageExpanded());
    // This flag was never set in the source, so it also shows that expanding a page or selecting
    // its job does not select the page.
    EXPECT_FALSE(assigned.PageSelected());
}

} // namespace

// Where levels live and what their headers say: the folder grammar, file
// names, the dot-gain part, the level keys made from source headers of every
// version, coverages, the patch, and what a level file says of itself.
#include "inputs/cache/CachePaths.h"
#include "inputs/cache/LevelFiles.h"

#include "database/DotGain.h"
#include "foundation/Strings.h"
#include "raster/PGBFile.h"
#include "raster/PGBFormat.h"

#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using qvtest::CScratchFolder;

namespace {

// Base settings that the folder tests start from. Fields it leaves alone keep their defaults,
// which is why a path built from it alone has no method, PID or Pos part. The workspace brings its
// own closing colon, and the folder path ends in one too, so parts can be joined without adding
// separators.
SCachePathSettings RIPJob(int connection, int job)
{
    SCachePathSettings s;
    s.workspace = "Work:Cache:";
    s.kind = "QVPGB";
    s.connectionID = connection;
    s.jobNumber = job;
    return s;
}

TEST(CacheFolders, TheGrammarOfEveryPart)
{
    struct SCase {
        char const* what;
        SCachePathSettings settings;
        std::string level;
        std::string expected;
    };
    // The dot-gain part comes in ready-made, colons included, and goes last in the path, after the
    // level name.
    SCachePathSettings dg = RIPJob(3, 43);
    dg.dotGainPart = "DG-1.50-0.75:IM1:";
    // One settings object for every colour method: it fills in all the IDs and the profile each
    // time, so the expected paths show which of them a method uses and which it ignores. Better,
    // for one, names neither SID nor LID although both are set.
    auto method = [](int m) {
        SCachePathSettings s = RIPJob(1, 7);
        s.kind = "QVTIFF";
        s.colorMethod = m;
        s.spectralDataID = 0x12;
        s.lightSourceID = 0x34;
        s.monitorProfile = "sRGB Monitor";
        s.compositeID = 4;
        return s;
    };
    // Turns over the choices that the other method cases leave at their defaults: observer 1 gives
    // SO1964 instead of SO1931, intent 1 gives RIAbs instead of RIRel, negative gives Neg instead
    // of Pos, and a sequence number adds a SEQ folder that is otherwise left out.
    SCachePathSettings spectral = method(3);
    spectral.standardObserver = 1;
    spectral.renderIntent = 1;
    spectral.sequenceNumber = 9;
    spectral.negative = true;
    spectral.dotGainPart = "DID0000A:";
    // IDs are written as five hex digits of their low 20 bits. Job 43 is 0x2B and gives JID0002B,
    // job 0x100000 + 43 gives the same, and -1 gives JIDFFFFF. Methods 4 and 5 carry the data and
    // light source but no observer, profile or intent; an unlisted method such as 9 loses its
    // method folder yet keeps PID and Pos.
    SCase cases[] = {
        {"plain", RIPJob(3, 43), "8", "Work:Cache:QVPGB:CID00003:JID0002B:8:"},
        {"dot gain", dg, "8", "Work:Cache:QVPGB:CID00003:JID0002B:8:DG-1.50-0.75:IM1:"},
        {"job -1", RIPJob(3, -1), "16", "Work:Cache:QVPGB:CID00003:JIDFFFFF:16:"},
        {"low 20 bits", RIPJob(0x7FF00003, 0x100000 + 43), "8", "Work:Cache:QVPGB:CID00003:JID0002B:8:"},
        {"size level", RIPJob(3, 43), SizeLevelName(1250, 1000), "Work:Cache:QVPGB:CID00003:JID0002B:1250x1000:"},
        {"better", method(1), "8", "Work:Cache:QVTIFF:CID00001:JID00007:Better:8:PID00004:Pos:"},
        {"xyz", method(2), "8",
         "Work:Cache:QVTIFF:CID00001:JID00007:XYZ:SID00012:LID00034:SO1931:sRGB Monitor:RIRel:8:PID00004:Pos:"},
        {"spectral", spectral, "32",
         "Work:Cache:QVTIFF:CID00001:JID00007:Spectral:SID00012:LID00034:SO1964:sRGB Monitor:RIAbs:32:PID00004:"
         "SEQ00009:Neg:DID0000A:"},
        {"cie xyz", method(4), "8", "Work:Cache:QVTIFF:CID00001:JID00007:CIEXYZ:SID00012:LID00034:8:PID00004:Pos:"},
        {"cie lab", method(5), "8", "Work:Cache:QVTIFF:CID00001:JID00007:CIELab:SID00012:LID00034:8:PID00004:Pos:"},
        {"other method", method(9), "8", "Work:Cache:QVTIFF:CID00001:JID00007:8:PID00004:Pos:"},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(CacheFolderPath(c.settings, c.level), c.expected) << c.what;
    // The folder path ends in a colon, so a leaf is simply appended to it to name the file.
    EXPECT_EQ(CacheFolderPath(RIPJob(3, 43), FactorLevelName(8)) + LevelFileLeaf("Job12.PGB", false, false),
              "Work:Cache:QVPGB:CID00003:JID0002B:8:Job12.PGB");
}

// A profile name is one folder, whatever it holds.
TEST(CacheFolders, MonitorProfileNamesStayOneFolder)
{
    // Colon, slash and percent become %XX. Escaping the percent itself keeps names apart: ":"
    // gives "%3A", while a profile really called "%3A" gives "%253A". An empty name becomes a lone
    // "%", which no other name can yield, since a percent in a name always turns into "%25". "."
    // and ".." are escaped because they mean the current and parent folder; "..." has no such
    // meaning and stays.
    struct SCase {
        char const* name;
        char const* folder;
    } cases[] = {
        {"sRGB", "sRGB"},       {"a:b", "a%3Ab"}, {"a/b", "a%2Fb"}, {"100%", "100%25"}, {"%3A", "%253A"},
        {"", "%"},              {".", "%2E"},     {"..", "%2E%2E"}, {"...", "..."},     {"::", "%3A%3A"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(EscapeFolderName(c.name), c.folder) << c.name;
        // Method 2 is used because its path includes the monitor profile.
        SCachePathSettings s = RIPJob(1, 1);
        s.colorMethod = 2;
        s.monitorProfile = c.name;
        std::string path = CacheFolderPath(s, "8");
        // An empty folder name would show up as two colons in a row.
        EXPECT_EQ(path.find("::"), std::string::npos) << c.name;
        // The path has 14 parts, each closed by one colon: Work, Cache, kind, CID, JID, XYZ, SID,
        // LID, observer, profile, intent, level, PID and Pos. A colon let through from the profile
        // name would make it 15.
        EXPECT_EQ(std::count(path.begin(), path.end(), ':'), 14) << path;
    }
}

// The leaf is made from what follows the last colon, and only the last dot there starts an
// extension, so the dot in "In:Sub.x:page" is not taken for one. With keep set, the extension's
// letters join the stem without their dot: "a.b.c" gives "a.bc.PGB". The names "page1.tif" and
// "Job12.PGB" show that without keep the old extension is replaced, whatever it was. A composite
// ignores its source name.
TEST(CacheFolders, LevelFileNames)
{
    struct SCase {
        char const* name;
        bool composite;
        bool keep;
        char const* leaf;
    } cases[] = {
        {"Job12.PGB", false, false, "Job12.PGB"},  {"page1.tif", false, false, "page1.PGB"},
        {"page1.cyn", false, true, "page1cyn.PGB"}, {"page1.mag", false, true, "page1mag.PGB"},
        {"Job 3", false, false, "Job 3.PGB"},       {"Job 3", false, true, "Job 3.PGB"},
        {"a.b.c", false, false, "a.b.PGB"},         {"a.b.c", false, true, "a.bc.PGB"},
        {"In:Sub:page.tif", false, false, "page.PGB"}, {"In:Sub.x:page", false, false, "page.PGB"},
        {"page1.cyn", true, true, "CMM.PGB"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(LevelFileLeaf(c.name, c.composite, c.keep), c.leaf) << c.name;
    // The kind is matched by exact case and as a bare name, without a closing colon.
    EXPECT_TRUE(IsCacheKindFolder("QVPDI"));
    EXPECT_FALSE(IsCacheKindFolder("qvpdi"));
    EXPECT_FALSE(IsCacheKindFolder("QVPGB:"));
}

// Sources of one name in different places get level files of their own: the
// place is FNV-1a (64 bits, offset basis 14695981039346656037, prime
// 1099511628211) of the full path cut to its low 59 bits, and the name
// carries its low 32 bits (values worked out beside the test).
TEST(CacheFolders, LevelFileNamesTellSourcePlacesApart)
{
    // The first three sources share the leaf "page(Cyan).tif" and differ only in their folders.
    // The empty source mixes in no byte, so its place is the basis itself, 0xCBF29CE484222325, cut
    // to 59 bits: 0x03F29CE484222325. Its leaf then carries the low half, 84222325.
    struct SCase {
        char const* source;
        int64_t place;
        char const* leaf;
    } const cases[] = {
        {"Disk:In:page(Cyan).tif", 243851100509259085LL, "page(Cyan)~AFF1454D.PGB"},
        {"Disk:In:BKWApproved:page(Cyan).tif", 84400106509844838LL, "page(Cyan)~1F864166.PGB"},
        {"Disk:In:SetupA:page(Cyan).tif", 121391795068901349LL, "page(Cyan)~C7BA97E5.PGB"},
        {"", 284462231761068837LL, "~84222325.PGB"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(SourcePlace(c.source), c.place) << c.source;
        EXPECT_EQ(LevelFileLeaf(c.source, false, false, SourcePlace(c.source)), c.leaf) << c.source;
    }
    // The extension's letters stay in front of the place where they tell files apart.
    EXPECT_EQ(LevelFileLeaf("page1.cyn", false, true, 0x123456789ALL), "page1cyn~3456789A.PGB");
    // A composite keeps its fixed name even when a place is given.
    EXPECT_EQ(LevelFileLeaf("page1.cyn", true, true, 0x123456789ALL), "CMM.PGB");
}

// Makes one dot-gain entry. In the path, laser is the first number after DG, exposure the second,
// and sense the digit after IM.
CDotGainData Entry(char const* name, bool on, float laser, float exposure, bool sense)
{
    CDotGainData d;
    d.SetColorName(name);
    d.SetEnableColor(on);
    d.SetLaserDot(laser);
    d.SetExposure(exposure);
    d.SetDotSense(sense);
    return d;
}

// Builds a set holding exactly these entries in this order, so entries[0] is the one the tests
// rely on as the default. dsID is what a DID part prints: 0x1F becomes DID0001F.
CDotGainSet Set(std::vector<CDotGainData> const& entries, int dsID = 0x1F)
{
    CDotGainSet set;
    // A new set may already hold colours; they must go first or the indexes used below would not
    // match the list.
    while (set.NumberColors() > 0)
        set.RemoveColor(0);
    for (size_t i = 0; i < entries.size(); ++i)
        set.InsertColor(int(i), entries[i]);
    set.SetDsID(dsID);
    // No colour is active, so the caller can check later that making a path part did not select
    // one.
    set.SetActiveColor(-1);
    return set;
}

TEST(CacheFolders, TheDotGainPartFollowsTheEntryThatApplies)
{
    // The Cyan exposure of 0.125 is an exact tie at two decimals and must come out as 0.13; a
    // formatter that rounds ties to even would print 0.12 and so name another folder.
    CDotGainSet perColour = Set({Entry("Default", true, 1.5f, 0.75f, true), Entry("Cyan", true, 2.25f, 0.125f, false)});
    // One channel: the entry of its colour, else the default entry.
    EXPECT_EQ(DotGainPathPart(perColour, true, "Cyan"), "DG-2.25-0.13:IM0:");
    // The colour is looked up without regard to case.
    EXPECT_EQ(DotGainPathPart(perColour, true, "cyan"), "DG-2.25-0.13:IM0:");
    // Without an entry of its own, or with no colour name at all, the channel falls back to the
    // default entry.
    EXPECT_EQ(DotGainPathPart(perColour, true, "Magenta"), "DG-1.50-0.75:IM1:");
    EXPECT_EQ(DotGainPathPart(perColour, true, nullptr), "DG-1.50-0.75:IM1:");
    EXPECT_EQ(perColour.ActiveColor(), -1); // left as it was
    // No entry for the colour and the default disabled: no part at all.
    CDotGainSet off = Set({Entry("Default", false, 1.5f, 0.75f, true), Entry("Cyan", true, 2.0f, 0.5f, true)});
    EXPECT_EQ(DotGainPathPart(off, true, "Black"), "");
    // Several channels: entry 0 while every entry equals it (names aside),
    // else the set's identifier.
    CDotGainSet equal = Set({Entry("Default", true, 1.5f, 0.75f, true), Entry("Cyan", true, 1.5f, 0.75f, true)});
    EXPECT_EQ(DotGainPathPart(equal, false, nullptr), "DG-1.50-0.75:IM1:");
    // The two entries differ, so the set's identifier stands for them all. The colour name passed
    // here has no effect, because it counts only for a single channel.
    EXPECT_EQ(DotGainPathPart(perColour, false, "Cyan"), "DID0001F:");
    CDotGainSet one = Set({Entry("Default", true, 0.5f, 0.875f, false)});
    EXPECT_EQ(DotGainPathPart(one, false, nullptr), "DG-0.50-0.88:IM0:");
}

// ---- Level headers ----------------------------------------------------------------------------

std::string Edit(std::string const& source, SLevelHeaderValues const& level, SLevelSourceValues const& from,
                 int method, int channels)
{
    // Takes the steps that make a level's header from its source's: prepare the text with room for
    // later coverages, build the page keys, build one coverage list per channel, then edit. An
    // empty string means the edit was refused, so callers check for it. The checks here are EXPECT
    // because gtest's ASSERT needs a function that returns void.
    CPGBText prepared;
    EXPECT_TRUE(PrepareLevelHeaderSource(source.c_str(), int(source.size()), LevelHeaderRoom(channels), &prepared));
    SPGBHeaderKeyList keys;
    EXPECT_TRUE(BuildLevelHeaderKeys(&keys, level, from, method));
    // One list per channel. Each starts at -1.0, the mark of a coverage not yet known, and the
    // source version decides which key it is put behind.
    std::vector<SPGBHeaderKeyList> lists(static_cast<size_t>(channels));
    for (auto& l : lists)
        EXPECT_TRUE(BuildCoverageKeys(&l, from.version, "-1.0"));
    std::string colorants = method != 0 ? BuildCompositeColorants(method) : "";
    int length = 0;
    // The first pass has no buffer and only measures the length; the second, with the same
    // arguments, writes.
    if (!CPGBFile::EditHeaderText(&keys, prepared.Text(), int(prepared.Length()), nullptr, 0, &length, lists.data(),
                                  channels, method != 0 ? colorants.c_str() : nullptr))
        return "";
    // One byte more than the measured length goes to the second pass; the resize below drops it
    // again.
    std::string out(size_t(length) + 1, '\0');
    EXPECT_TRUE(CPGBFile::EditHeaderText(&keys, prepared.Text(), int(prepared.Length()), out.data(), length + 1,
                                         &length, lists.data(), channels, method != 0 ? colorants.c_str() : nullptr));
    out.resize(size_t(length));
    return out;
}

bool Has(std::string const& text, std::string const& keyValue) { return text.find(keyValue) != std::string::npos; }

// One level's numbers, from which the tests work out the derived keys. 1250 one-byte pixels pad to
// 1252 bytes, and 32 bands of 32 rows reach 1024, enough for 1000 rows. The resolution 2400/7 is
// 342.857..., which the header splits into /XResolution 342 and /XResFrac 0.857143.
SLevelHeaderValues Level1250()
{
    SLevelHeaderValues v;
    v.width = 1250;
    v.height = 1000;
    v.bandHeight = 32;
    v.bandCount = 32;
    v.bytesInLine = 1252;
    v.channels = 1;
    v.xResolution = 2400.0 / 7.0;
    v.yResolution = 300.0;
    return v;
}

TEST(LevelHeaders, KeysOfALevelOfASeparation)
{
    // The source page is 10000 by 8000, so the level's values must replace it. Derived from
    // Level1250: /DataWidth is 1252 * 8 = 10016 bits, and /BytesInBand is 1252 * 32 = 40064.
    qvtest::SPGBKeys keys = qvtest::PGBPageKeys(10000, 8000, 256, 1);
    keys.Set("/XResolution", "2400").Set("/YResolution", "2400").Set("/BytesInLine", "1252");
    std::string source = keys.Text() + qvtest::PGBEndMarker();
    SLevelSourceValues from;
    from.version = 15;
    from.colorantFamily = 2;
    from.interleavingStyle = 1;
    std::string text = Edit(source, Level1250(), from, 0, 1);
    ASSERT_FALSE(text.empty());
    for (char const* kv : {"/ImageWidth 1250\n", "/ImageHeight 1000\n", "/BandHeight 32\n", "/MaxBand 32\n",
                           "/BytesInLine 1252\n", "/DataWidth 10016\n", "/BytesInBand 40064\n", "/Compressed 7\n",
                           "/RasterDepth 8\n", "/XResolution 342\n", "/YResolution 300\n",
                           "/XResFrac 0.857143\n", "/YResFrac 0.000000\n", "/QVSourceSize -1\n", "/QVSourceDate -1\n",
                           "/ColorBits [\n\t\t8\n\t\t0\n\t\t0\n\t\t0\n\t]\n", "/PageHeaderVersion 15\n"})
        EXPECT_TRUE(Has(text, kv)) << kv << "\n" << text;
    // Either byte order will do here; what matters is that the key is present.
    EXPECT_TRUE(Has(text, "/HighByteFirst false\n") || Has(text, "/HighByteFirst true\n"));
    // Version 15 may lack the packing unit (8-bit rows then pad to 4 bytes).
    EXPECT_FALSE(Has(text, "/PackingUnit"));
    // One channel, style 1: no colour type, no interleaving key.
    EXPECT_FALSE(Has(text, "/ColorType"));
    EXPECT_FALSE(Has(text, "/InterleavingStyle 3"));
    // Coverage unknown until the level is finished; room before the marker.
    EXPECT_TRUE(Has(text, "/AreaCoverage -1.0"));
    // One newline stands between the room and the marker, hence the 1 taken off below. The room is
    // what lets coverages be filled in later, and nothing may follow the marker's own text.
    size_t marker = text.find("%%PGBEndHeader:");
    ASSERT_NE(marker, std::string::npos);
    EXPECT_EQ(text.substr(marker - 1 - size_t(LevelHeaderRoom(1)), size_t(LevelHeaderRoom(1))),
              std::string(size_t(LevelHeaderRoom(1)), ' '));
    EXPECT_EQ(text.substr(marker), qvtest::PGBEndMarker());
}

TEST(LevelHeaders, OldAndVersionlessHeadersBecomeVersionEleven)
{
    // A missing version or one below 11 is raised to 11; from 11 on the source's version is kept.
    struct SCase {
        int version;      // 0: no /PageHeaderVersion
        char const* expected;
    } cases[] = {{0, "/PageHeaderVersion 11"}, {10, "/PageHeaderVersion 11"}, {11, "/PageHeaderVersion 11"},
                 {14, "/PageHeaderVersion 14"}, {21, "/PageHeaderVersion 21"}};
    for (auto const& c : cases) {
        qvtest::SPGBKeys keys = qvtest::PGBPageKeys(4000, 3000, 64, 1);
        if (c.version == 0)
            keys.Remove("/PageHeaderVersion");
        else
            keys.Set("/PageHeaderVersion", std::to_string(c.version));
        // These keys are taken out of the older sources, and the packing unit out of all of them,
        // so the checks below can tell what the edit itself adds.
        if (c.version <= 14)
            keys.Remove("/RasterDepth").Remove("/InterleavingStyle").Set("/ColorBits", "[1 0 0 0]");
        keys.Remove("/PackingUnit");
        std::string source = keys.Text() + qvtest::PGBEndMarker();
        SLevelSourceValues from;
        from.version = c.version;
        from.colorantFamily = 2;
        // Style 4 in the source becomes /InterleavingStyle 3 in the level, where the version calls
        // for that key.
        from.interleavingStyle = 4;
        SLevelHeaderValues level = Level1250();
        level.channels = 1;
        std::string text = Edit(source, level, from, 0, 1);
        ASSERT_FALSE(text.empty()) << c.version;
        EXPECT_TRUE(Has(text, c.expected)) << c.version << "\n" << text;
        // Read back through the parser as well, so the version is not merely present as text.
        EXPECT_EQ(PGBHeaderVersion(text.c_str(), int(text.size())), c.version <= 10 ? 11 : c.version);
        // Keys old headers may lack stay out; later ones must have them.
        EXPECT_EQ(Has(text, "/RasterDepth 8"), c.version > 14) << c.version;
        EXPECT_EQ(Has(text, "/PackingUnit 4"), c.version > 20) << c.version;
        EXPECT_EQ(Has(text, "/InterleavingStyle 3"), c.version > 14) << c.version;
        // Style 4 of a CMYK page: colour type 6, four 8-bit components.
        EXPECT_TRUE(Has(text, "/ColorType 6")) << c.version;
        EXPECT_TRUE(Has(text, "/ColorBits [\n\t\t8\n\t\t8\n\t\t8\n\t\t8\n\t]")) << c.version;
    }
}

TEST(LevelHeaders, ACoverageGoesAfterColorantMixingInVersionFifteen)
{
    // The colorant has both keys that a coverage can be placed behind, so the result shows which
    // one was chosen.
    qvtest::SPGBKeys keys = qvtest::PGBPageKeys(4000, 3000, 64, 1);
    keys.Set("/Colorants", "[ << /Channel 0 /ColorantName (Black) /ColorantMixing 0 /NeutralDensity 1.72 >> ]");
    std::string source = keys.Text() + qvtest::PGBEndMarker();
    // Both rounds edit the same source text; only from.version differs, so it alone picks the
    // place.
    for (int version : {15, 16}) {
        SLevelSourceValues from;
        from.version = version;
        from.colorantFamily = 2;
        std::string text = Edit(source, Level1250(), from, 0, 1);
        char const* expected = version == 15 ? "/ColorantMixing 0\n\t\t\t/AreaCoverage -1.0 /NeutralDensity"
                                             : "/NeutralDensity 1.72\n\t\t\t/AreaCoverage -1.0 >>";
        EXPECT_TRUE(Has(text, expected)) << version << "\n" << text;
    }
}

TEST(LevelHeaders, ACompositeGetsItsOwnColorants)
{
    // A four-channel page turned into a three-channel composite by method 4, whose colorants are
    // X, Y and Z. /PaperType gives the replaced colorant block a key to end at.
    qvtest::SPGBKeys keys = qvtest::PGBPageKeys(4000, 3000, 64, 1, 4, 4);
    keys.Set("/PaperType", "(Plain)");
    std::string source = keys.Text() + qvtest::PGBEndMarker();
    SLevelSourceValues from;
    from.version = 15;
    from.colorantFamily = 2;
    from.interleavingStyle = 4;
    SLevelHeaderValues level = Level1250();
    level.channels = 3;
    // The line length is for one channel: /BytesInBand is 1252 * 32 * 3 = 120192.
    level.bytesInLine = 1252;
    std::string text = Edit(source, level, from, 4, 3);
    ASSERT_FALSE(text.empty());
    for (char const* kv : {"/ColorType 5\n", "/InterleavingStyle 3\n", "/NumChannels 3\n", "/ColorantFamily (DeviceXYZ)\n",
                           "/ColorName (Composite)\n", "/BytesInBand 120192\n",
                           "/ColorValues [\n\t\t1\n\t\t2\n\t\t3\n\t\t0\n\t]", "/ColorBits [\n\t\t8\n\t\t8\n\t\t8\n\t\t0\n\t]"})
        EXPECT_TRUE(Has(text, kv)) << kv << "\n" << text;
    // The old channels are gone; the new block ends where /PaperType begins.
    EXPECT_FALSE(Has(text, "(Cyan)"));
    EXPECT_TRUE(Has(text, "\t]\n/PaperType (Plain)"));
    // The formatter writes zero as "0.0".
    std::string const y = "\t\t<<\n\t\t\t/Channel 1\n\t\t\t/ColorantName (Y)\n\t\t\t/sRGBOriginal\n\t\t\t[\n\t\t\t\t0.0\n"
                          "\t\t\t\t1\n\t\t\t\t0.0\n\t\t\t]\n\t\t\t/sRGBEquivalent\n\t\t\t[\n\t\t\t\t0.0\n\t\t\t\t1\n"
                          "\t\t\t\t0.0\n\t\t\t]\n\t\t\t/SpecialHandling 0\n\t\t\t/CMYKEquivalent\n\t\t\t[\n\t\t\t\t1\n"
                          "\t\t\t\t0.0\n\t\t\t\t1\n\t\t\t\t0.0\n\t\t\t]\n\t\t\t/NeutralDensity -1.0\n\t\t\t/AreaCoverage -1.0\n"
                          "\t\t>>\n";
    EXPECT_TRUE(Has(text, y)) << text;
    EXPECT_EQ(BuildCompositeColorants(1).substr(0, 14), "/Colorants\n\t[\n");
    EXPECT_TRUE(Has(BuildCompositeColorants(5), "/ColorantName (b)"));
    // Red: CMYK 0 1 1 0.
    EXPECT_TRUE(Has(BuildCompositeColorants(3), "(Red)\n\t\t\t/sRGBOriginal\n\t\t\t[\n\t\t\t\t1\n\t\t\t\t0.0\n\t\t\t\t0.0\n"));
    // The CMYK equivalent is the complement of the sRGB colour with no black: red 1 0 0 gives 0 1
    // 1 0, as Y's green above gives 1 0 1 0.
    EXPECT_TRUE(Has(BuildCompositeColorants(3), "/CMYKEquivalent\n\t\t\t[\n\t\t\t\t0.0\n\t\t\t\t1\n\t\t\t\t1\n"
                                                "\t\t\t\t0.0\n\t\t\t]\n\t\t\t/NeutralDensity"));
}

TEST(LevelHeaders, EveryFormOfTheEndGetsTheNewMarkerAfterTheRoom)
{
    // Whatever follows the last ">>", be it nothing, blank lines, a bare image operator or a full
    // marker, is replaced by the asked-for spaces, a newline and one new marker. Spaces already
    // there are not added to the room: the tail with three still ends with three, not six.
    std::string const end = "/PGB << /ImageWidth 5 >>";
    for (std::string tail : {std::string(""), std::string("\n"), std::string("\n pgbimage\n"),
                             std::string("   \n\n") + qvtest::PGBEndMarker(), std::string("\n") + qvtest::PGBEndMarker()}) {
        std::string text = end + tail;
        CPGBText out;
        ASSERT_TRUE(PrepareLevelHeaderSource(text.c_str(), int(text.size()), 3, &out));
        EXPECT_EQ(std::string(out.Text()), end + "   \n" + qvtest::PGBEndMarker()) << tail;
    }
    CPGBText out;
    // A text with no header in it is refused.
    EXPECT_FALSE(PrepareLevelHeaderSource("", 0, 3, &out));
}

// ---- Coverage and the patch ---------------------------------------------------------------------

// The definition written out: n = round(sum / 255); pages that store light
// count the rest; percent of the pixels; 0.1 and 99.9 for a trace and a near-full.
double ExpectedCoverage(int64_t sum, int64_t w, int64_t h, bool negate, int family)
{
    // Each full pixel adds 255 to the sum. With 128 added before the division, 126 gives 254 / 255
    // = 0 and 127 gives 255 / 255 = 1, so 127 is the smallest sum that counts as a pixel.
    int64_t n = (sum + 128) / 255;
    // Negating and storing light each turn the count round, and together they cancel. With 375 of
    // 1000 pixels, either one alone gives 62.5 percent, both or neither 37.5.
    if (negate != (family == 1))
        n = w * h - n;
    double c = 100.0 * double(n) / double(w * h);
    // The test on n keeps a true zero at 0. One pixel in a million is 0.0001 percent and is raised
    // to 0.1, so a page with any ink never reads as empty; in the same way 100 is left for pages
    // that are completely full.
    if (n > 0 && c < 0.1)
        c = 0.1;
    if (n < w * h && c > 99.9)
        c = 99.9;
    return c;
}

TEST(LevelCoverage, PercentOfThePixelsWithItsClamps)
{
    struct SCase {
        int64_t sum;
        int64_t w, h;
        bool negate;
        int family;
        char const* text;
    } cases[] = {
        {0, 1000, 1000, false, 2, "0.000000"},
        {255, 1000, 1000, false, 2, "0.100000"},           // n = 1, not 0.0001
        {126, 1000, 1000, false, 2, "0.000000"},           // rounds to n = 0
        {127, 1000, 1000, false, 2, "0.100000"},           // rounds to n = 1
        {255LL * 999999, 1000, 1000, false, 2, "99.900000"},
        {255LL * 1000000, 1000, 1000, false, 2, "100.000000"},
        {255LL * 375, 100, 10, false, 2, "37.500000"},
        {255LL * 375, 100, 10, true, 2, "62.500000"},      // negated: the rest
        {255LL * 375, 100, 10, false, 1, "62.500000"},     // RGB stores light
        {255LL * 375, 100, 10, true, 1, "37.500000"},      // both: as it is
        {0, 100, 10, false, 1, "100.000000"},
        {255, 1000, 1000, false, 1, "99.900000"},
    };
    for (auto const& c : cases) {
        double got = LevelCoverage(c.sum, c.w, c.h, c.negate, c.family);
        // Checked twice: against the definition above, and below against fixed text, so a mistake
        // shared by both formulas would still show.
        EXPECT_DOUBLE_EQ(got, ExpectedCoverage(c.sum, c.w, c.h, c.negate, c.family)) << c.sum;
        char text[kNumberTextSize];
        FormatDecimal6(text, got, false);
        EXPECT_STREQ(text, c.text) << c.sum << " " << c.w << "x" << c.h;
    }
}

TEST(LevelPatch, StampCoverageAndTheOldDeviceSpecifier)
{
    // In order: size, date, nanos, inode, place, changed. The date does not fit in a signed 32-bit
    // number, and size, inode, place and changed do not fit in 32 bits at all, so a narrowing on
    // the way to the keys would show. The place is written in decimal: 0x5A5A5A5A5A5A is
    // 99344109427290.
    SSourceStamp stamp{123456789012LL, 3800000000LL, 123456789LL, 9876543210LL, 0x5A5A5A5A5A5ALL, 4455667788LL};
    struct SCase {
        int channels;
        int version;
        std::vector<double> coverages;
        // The specifier is eight numbers: the channel count, the coverages as whole percents, then
        // zeros. So 37.5 becomes 38, 0.4 becomes 0 and 12.49 becomes 12. Five channels, or version
        // 15, get none.
        char const* specifier; // null: none
    } cases[] = {
        {1, 14, {37.5}, "[\n\t\t1\n\t\t38\n\t\t0\n\t\t0\n\t\t0\n\t\t0\n\t\t0\n\t\t0\n\t]"},
        {3, 12, {0.4, 99.5, 12.49}, "[\n\t\t3\n\t\t0\n\t\t100\n\t\t12\n\t\t0\n\t\t0\n\t\t0\n\t\t0\n\t]"},
        {4, 10, {1, 2, 3, 4}, "[\n\t\t4\n\t\t1\n\t\t2\n\t\t3\n\t\t4\n\t\t0\n\t\t0\n\t\t0\n\t]"},
        {5, 14, {1, 2, 3, 4, 5}, nullptr},
        {1, 15, {37.5}, nullptr},
    };
    for (auto const& c : cases) {
        SPGBHeaderKeyList keys;
        std::vector<SPGBHeaderKeyList> lists(size_t(c.channels));
        ASSERT_TRUE(BuildPatchKeys(&keys, lists.data(), c.channels, c.coverages.data(), c.version, stamp));
        // Six stamp keys are always there, and the specifier, when there is one, comes last. This
        // must be an ASSERT, since the lines below index the keys by position.
        ASSERT_EQ(keys.Count, c.specifier != nullptr ? 7 : 6);
        EXPECT_STREQ(keys.Keys[0].Key, "/QVSourceSize");
        EXPECT_STREQ(keys.Keys[0].NewValue, "123456789012");
        EXPECT_STREQ(keys.Keys[1].Key, "/QVSourceDate");
        EXPECT_STREQ(keys.Keys[1].NewValue, "3800000000");
        EXPECT_STREQ(keys.Keys[2].Key, "/QVSourceNanos");
        EXPECT_STREQ(keys.Keys[2].NewValue, "123456789");
        EXPECT_STREQ(keys.Keys[3].Key, "/QVSourceInode");
        EXPECT_STREQ(keys.Keys[3].NewValue, "9876543210");
        EXPECT_STREQ(keys.Keys[4].Key, "/QVSourcePlace");
        EXPECT_STREQ(keys.Keys[4].NewValue, "99344109427290");
        EXPECT_STREQ(keys.Keys[5].Key, "/QVSourceChanged");
        EXPECT_STREQ(keys.Keys[5].NewValue, "4455667788");
        if (c.specifier != nullptr) {
            EXPECT_STREQ(keys.Keys[6].Key, "/DeviceSpecifier");
            EXPECT_STREQ(keys.Keys[6].NewValue, c.specifier);
        }
        for (int ch = 0; ch < c.channels; ++ch) {
            ASSERT_EQ(lists[size_t(ch)].Count, 1);
            char text[kNumberTextSize];
            // The colorant's own coverage keeps six decimals; only the specifier rounds to whole
            // percents.
            FormatDecimal6(text, c.coverages[size_t(ch)], false);
            EXPECT_STREQ(lists[size_t(ch)].Keys[0].NewValue, text);
            // The patch must look behind the same key that the level's header was built with, or
            // it would miss the -1.0 put there.
            EXPECT_STREQ(lists[size_t(ch)].Keys[0].AltKey, c.version == 15 ? "/ColorantMixing" : "/NeutralDensity");
        }
    }
}

// ---- What a level file says of itself ---------------------------------------------------------

struct SLevelFixture {
    // The defaults describe a finished level with a full stamp, so each case changes only what it
    // is about. An empty string leaves that key out of the header altogether.
    int bands = 3;
    bool highByteFirst = false;
    bool offsetsFirst = false;
    std::string size = "4096";
    std::string date = "3700000000";
    std::string nanos = "123456789";
    std::string inode = "77";
    std::string place = "123456789";
    std::string changed = "5550001";
    // One word per band. A 1 marks a band that has not been written yet; a 0 does not, as the
    // default with its 0 counts as complete.
    std::vector<uint32_t> sizeWords{20, 0, 36};
};

// Builds a level file's bytes: header, marker, the two band tables, then filler for the band data.
// Three bands of 20 rows get a height of 55, so the last band is a short one.
std::string LevelBytes(SLevelFixture const& f)
{
    qvtest::SPGBKeys keys = qvtest::PGBPageKeys(100, 20 * f.bands - 5, 20, 8);
    keys.Set("/PageHeaderVersion", "11").Set("/HighByteFirst", f.highByteFirst ? "true" : "false");
    // /FFFF tells the reader which table comes first, so it must agree with the order used further
    // down: 0 for offsets first, 10000 for sizes first.
    keys.Set("/FFFF", f.offsetsFirst ? "0" : "10000");
    if (!f.size.empty())
        keys.Set("/QVSourceSize", f.size);
    if (!f.date.empty())
        keys.Set("/QVSourceDate", f.date);
    if (!f.nanos.empty())
        keys.Set("/QVSourceNanos", f.nanos);
    if (!f.inode.empty())
        keys.Set("/QVSourceInode", f.inode);
    if (!f.place.empty())
        keys.Set("/QVSourcePlace", f.place);
    if (!f.changed.empty())
        keys.Set("/QVSourceChanged", f.changed);
    std::string bytes = keys.Text() + qvtest::PGBEndMarker();
    std::string sizes, offsets;
    for (uint32_t w : f.sizeWords) {
        qvtest::PutPGBWord(sizes, w, f.highByteFirst);
        // All offsets are zero, so a reader that took this table for the sizes would find no
        // unwritten band.
        qvtest::PutPGBOffset(offsets, 0, f.highByteFirst);
    }
    bytes += f.offsetsFirst ? offsets + sizes : sizes + offsets;
    return bytes + std::string(64, 'x');
}

TEST(LevelFileState, StampedCompleteAndUnwrittenBands)
{
    CScratchFolder scratch;
    struct SCase {
        char const* what;
        SLevelFixture fixture;
        bool readable;
        bool complete;
        int64_t size;
    };
    SLevelFixture unwritten;
    unwritten.sizeWords = {20, 1, 36};
    // The case that catches a reader ignoring either order: a 1 read with its bytes reversed is
    // 0x01000000, and the wrong table holds only zeros. Either way the level would pass as
    // complete.
    SLevelFixture unwrittenSwapped = unwritten;
    unwrittenSwapped.highByteFirst = true;
    unwrittenSwapped.offsetsFirst = true;
    SLevelFixture swapped;
    swapped.highByteFirst = true;
    swapped.offsetsFirst = true;
    // A level starts out with -1 here until it is patched, so this stands for one that was never
    // finished although its tables look complete.
    SLevelFixture placeholder;
    placeholder.size = "-1";
    // One missing or placeholder part voids the whole stamp: the size key still says 4096, yet the
    // stamp's size must read -1 and the level must not count as complete.
    SLevelFixture noDate;
    noDate.date = "";
    SLevelFixture noPlace; // a level of an older build: made before sources had places
    noPlace.place = "";
    SLevelFixture noInode;
    noInode.inode = "-1";
    SLevelFixture lastUnwritten;
    lastUnwritten.sizeWords = {20, 0, 1};
    SCase cases[] = {
        {"complete", SLevelFixture(), true, true, 4096},
        {"other orders", swapped, true, true, 4096},
        {"a band to come", unwritten, true, false, 4096},
        {"a band to come, other orders", unwrittenSwapped, true, false, 4096},
        {"the last band to come", lastUnwritten, true, false, 4096},
        {"placeholder", placeholder, true, false, -1},
        {"no date key", noDate, true, false, -1},
        {"no place key", noPlace, true, false, -1},
        {"inode placeholder", noInode, true, false, -1},
    };
    for (auto const& c : cases) {
        // Each round overwrites the same file. Posix and HFS give two spellings of one path: the
        // test writes by the first, the reader opens by the second.
        std::string path = scratch.Posix("level.PGB");
        qvtest::WriteWholeFile(path, LevelBytes(c.fixture));
        SLevelFileState state = ReadLevelFileState(scratch.HFS("level.PGB").c_str());
        EXPECT_EQ(state.readable, c.readable) << c.what;
        EXPECT_EQ(state.complete, c.complete) << c.what;
        EXPECT_EQ(state.stamp.size, c.size) << c.what;
    }
    // Tables cut short, a missing marker, a missing file.
    std::string whole = LevelBytes(SLevelFixture());
    // The 9 is the length of "pgbimage" and its newline, so this is the first byte of the tables.
    // The 20 bytes kept after it are too few for two tables of three entries.
    size_t tables = whole.find("pgbimage\n") + 9;
    qvtest::WriteWholeFile(scratch.Posix("cut.PGB"), whole.substr(0, tables + 20));
    EXPECT_FALSE(ReadLevelFileState(scratch.HFS("cut.PGB").c_str()).readable);
    qvtest::WriteWholeFile(scratch.Posix("nomarker.PGB"), whole.substr(0, whole.find("%%PGB")));
    EXPECT_FALSE(ReadLevelFileState(scratch.HFS("nomarker.PGB").c_str()).readable);
    EXPECT_FALSE(ReadLevelFileState(scratch.HFS("missing.PGB").c_str()).readable);

    // Matching: every part, for every kind.
    qvtest::WriteWholeFile(scratch.Posix("level.PGB"), whole);
    // The file had to be written anew, as the last case above left a level with a placeholder
    // inode in it.
    SLevelFileState state = ReadLevelFileState(scratch.HFS("level.PGB").c_str());
    // The same values as the fixture's defaults, so a change to either must be made in both.
    SSourceStamp const same{4096, 3700000000LL, 123456789LL, 77, 123456789, 5550001};
    EXPECT_EQ(state.stamp, same);
    EXPECT_TRUE(LevelFileMatches(state, same));
    // One part at a time is off by one, and that alone must break the match. The bound and the
    // pointer list below have to grow with the stamp if it gains a part.
    for (int part = 0; part < 6; ++part) {
        SSourceStamp other = same;
        int64_t* fields[] = {&other.size, &other.date, &other.nanos, &other.inode, &other.place, &other.changed};
        *fields[part] += 1;
        EXPECT_FALSE(LevelFileMatches(state, other)) << part;
    }
    // A stamp with nothing filled in must not match a finished level.
    EXPECT_FALSE(LevelFileMatches(state, SSourceStamp()));
}

} // namespace

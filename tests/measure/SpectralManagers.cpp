// The spectral data and light-source lists on the real store: defaults and
// built-ins, identities, saving, and the XML exchange.
#include "measure/spectral/LightSources.h"
#include "measure/spectral/SpectralDataManager.h"

#include "database/DataBase.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "foundation/XML.h"
#include "support/DatabaseFakes.h"
#include "support/TempResources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class SpectralManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is static, so each test in the run gets a user number of its own, the first
        // being 301, and does not find lists saved by an earlier test.
        static int user = 300;
        db.SetUserSpace(++user);
    }

    std::vector<std::string> Names(CSpectralDataManager& m)
    {
        std::vector<std::string> names;
        for (int i = 0; i < m.NumberSpectralDataSets(); ++i)
            names.push_back(m.GetSpectralDataSet(i)->Name());
        return names;
    }

    // Reads the raw file, so that a test can show byte for byte that a failed operation left it
    // alone.
    std::vector<uint8_t> StoredBytes(char const* file) { return FileBytes(PosixOf(db.MakeUsrPath(file))); }

    // Managers receive its address through LoadDefaults. They are locals of the test bodies, so
    // they are gone before this member is destroyed.
    CDataBase db;
};

// A spectral set named name with n enabled colours before its placeholder.
CSpectralDataSet UserSet(char const* name, int n, double level)
{
    // The new set already holds its placeholder at index 0, and each insertion at k pushes it one
    // further. UserSet(name, 2, level) gives C0, C1, "<New...>", a count of 3, so n can be at most
    // 31.
    CSpectralDataSet set;
    set.SetName(name);
    for (int k = 0; k < n; ++k) {
        CSpectralDataData c;
        c.SetColorName(("C" + std::to_string(k)).c_str());
        c.SetEnableColor(true);
        c.FillSpectralValues(level);
        set.InsertSpectralDataData(k, &c);
    }
    return set;
}

// --- Defaults and built-ins ------------------------------------------------------------

TEST_F(SpectralManagerTest, FirstStartGivesTheDefaultSpectralSets)
{
    CSpectralDataManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Default", "<New...>"}));
    for (int i = 0; i < 2; ++i) {
        CSpectralDataSet* set = m.GetSpectralDataSet(i);
        EXPECT_EQ(set->ID(), i);
        EXPECT_EQ(set->DsID(), i);
        ASSERT_EQ(set->NumberColors(), 7);
        EXPECT_STREQ(set->GetSpectralDataData(2)->ColorName(), "Cyan");
        EXPECT_EQ(set->GetSpectralDataData(0)->SpectralValue(0), 1.0);
    }
    // An index out of range on either side falls back to the first set, while a search by ID
    // returns null when nothing matches. Callers of the index form cannot use null to detect a bad
    // index in a filled list.
    EXPECT_EQ(m.GetSpectralDataSet(-1), m.GetSpectralDataSet(0));
    EXPECT_EQ(m.GetSpectralDataSet(2), m.GetSpectralDataSet(0));
    EXPECT_EQ(m.GetSpectralDataSetByID(1), m.GetSpectralDataSet(1));
    EXPECT_EQ(m.GetSpectralDataSetByID(5), nullptr);

    // Saved and loaded again: the same sets with the same identities, and the
    // counters continue past them.
    ASSERT_TRUE(m.SaveAll());
    // A second manager on the same user space sees just what was saved, not the state of the
    // first.
    CSpectralDataManager back;
    ASSERT_TRUE(back.LoadDefaults(&db));
    ASSERT_EQ(Names(back), Names(m));
    EXPECT_TRUE(*back.GetSpectralDataSet(0) == *m.GetSpectralDataSet(0));
    EXPECT_EQ(back.FindSpectralDataSet(1), 1);
    // The loaded sets use 0 and 1, so both counters must go on at 2; starting again at 0 would
    // hand out identities already in use.
    EXPECT_EQ(back.NewSpectralDataID(), 2);
    EXPECT_EQ(back.NewSpectralDataDsID(), 2);

    EXPECT_TRUE(back.ClearStore());
    EXPECT_TRUE(StoredBytes(kSpectralFile).empty());
    // This manager never got a database through LoadDefaults: reading reports failure, while
    // saving and clearing report success.
    CSpectralDataManager none;
    EXPECT_FALSE(none.ReadAll());
    EXPECT_TRUE(none.SaveAll());
    EXPECT_TRUE(none.ClearStore());
}

TEST_F(SpectralManagerTest, FirstStartGivesTheElevenBuiltInLights)
{
    CLightSourceManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Monitor White", "Illuminant A", "Illuminant C", "D50", "D55",
                                                  "D65", "D75", "F2", "F7", "F11", "<New...>"}));
    // The count of 11 includes the "<New...>" entry after the ten named lights.
    EXPECT_EQ(CLightSourceManager::NumberLightSources(), 11);
    for (int i = 0; i < 11; ++i) {
        CSpectralDataSet* set = m.GetSpectralDataSet(i);
        EXPECT_EQ(set->ID(), i);
        EXPECT_EQ(set->DsID(), i);
        EXPECT_TRUE(set->Default());
        ASSERT_EQ(set->NumberColors(), 1);
        CSpectralDataData const* light = set->GetSpectralDataData(0);
        EXPECT_STREQ(light->ColorName(), "");
        EXPECT_FALSE(light->EnableColor());
        // The first entry, "Monitor White", is the one emissive light.
        EXPECT_EQ(light->Emissive(), i == 0) << i;
        // The expected value is narrowed to float and widened again, because the stored samples
        // have single precision; comparing with the unrounded number would fail.
        for (int s = 0; s < kSpectralSamples; ++s)
            EXPECT_EQ(light->SpectralValue(s), double(float(CLightSourceManager::LightSourceSpectrum(i)[s])));
    }
    CSpectralDataData const* d65 = m.GetSpectralDataSet(5)->GetSpectralDataData(0);
    EXPECT_EQ(d65->SpectralValue(0), double(50.61428229f));
    EXPECT_NE(d65->SpectralValue(0), 50.61428229); // single precision, not the double
    // 11 and -1 lie just outside the indices 0 to 10: a name then comes back as an empty string, a
    // spectrum as null.
    EXPECT_STREQ(CLightSourceManager::LightSourceName(11), "");
    EXPECT_EQ(CLightSourceManager::LightSourceSpectrum(-1), nullptr);
}

TEST_F(SpectralManagerTest, MissingBuiltInsComeBackAtTheirPlace)
{
    {
        // The inner block ends this manager before the next one loads, so the list below comes
        // from the file alone.
        CLightSourceManager m;
        ASSERT_TRUE(m.LoadDefaults(&db));
        ASSERT_TRUE(m.DeleteSpectralDataSet(3)); // "D50"
        ASSERT_TRUE(m.SaveAll());
    }
    CLightSourceManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    ASSERT_EQ(m.NumberSpectralDataSets(), 11);
    EXPECT_STREQ(m.GetSpectralDataSet(3)->Name(), "D50");
    // The stored IDs run up to 10, so the re-created light takes the next one, 11, and not the 3
    // that the deleted set had.
    EXPECT_EQ(m.GetSpectralDataSet(3)->ID(), 11); // a new set
    EXPECT_STREQ(m.GetSpectralDataSet(4)->Name(), "D55");

    // A renamed "D50" stays as the user's; a new "D50" goes in front of it.
    ASSERT_TRUE(m.GetSpectralDataSet(3)->SetName("My D50"));
    ASSERT_TRUE(m.SaveAll());
    CLightSourceManager again;
    ASSERT_TRUE(again.LoadDefaults(&db));
    ASSERT_EQ(again.NumberSpectralDataSets(), 12);
    EXPECT_STREQ(again.GetSpectralDataSet(3)->Name(), "D50");
    EXPECT_STREQ(again.GetSpectralDataSet(4)->Name(), "My D50");
    EXPECT_STREQ(again.GetSpectralDataSet(5)->Name(), "D55");
}

class TranslatedLightsTest : public SpectralManagerTest {
protected:
    // The translations are global, so they are freed here to keep them out of tests that run
    // later.
    void TearDown() override { FreeMessageTranslations(); }
    CTempResources resources{"resources-lights"};
};

TEST_F(TranslatedLightsTest, BuiltInsStoredUnderTheirTranslationAreNotAddedAgain)
{
    // One translation longer than a set name holds: it is stored cut.
    std::string longName(40, 'A');
    // The list alternates a source text with its translation, one to a line. The 40-character one
    // does not fit the 31 characters a set name can hold.
    resources.WriteList(1000, "<New...>\n<Nouveau...>\nMonitor White\nBlanc moniteur\nIlluminant A\n" + longName + "\n");
    // Anything loaded earlier is dropped first, so that the list just written is the one in use.
    FreeMessageTranslations();
    LoadMessageTranslations();
    // The first cycle creates and saves the lights, the next two load them. Matching the stored 31
    // characters against the full 40 would fail and add "Illuminant A" again, giving 12 sets and
    // then 13.
    for (int cycle = 0; cycle < 3; ++cycle) {
        CLightSourceManager m;
        ASSERT_TRUE(m.LoadDefaults(&db));
        ASSERT_EQ(m.NumberSpectralDataSets(), 11) << "cycle " << cycle;
        EXPECT_STREQ(m.GetSpectralDataSet(0)->Name(), "Blanc moniteur");
        EXPECT_EQ(m.GetSpectralDataSet(1)->Name(), std::string(31, 'A'));
        EXPECT_STREQ(m.GetSpectralDataSet(10)->Name(), "<Nouveau...>");
        // The placeholder keeps its ID 10 through the cycles, so it was loaded and not made anew.
        EXPECT_EQ(m.GetSpectralDataSet(10)->ID(), 10);
        ASSERT_TRUE(m.SaveAll());
    }
}

// --- Identities -----------------------------------------------------------------------

TEST_F(SpectralManagerTest, ContentIDsChangeOnlyWithTheContents)
{
    CSpectralDataManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    // A copy by value: edits to it reach the list when it is handed to ReplaceSpectralDataSet.
    CSpectralDataSet copy = *m.GetSpectralDataSet(0);
    // The contents are equal and the copy carries the stored dsID, so no new one is spent.
    ASSERT_TRUE(m.ReplaceSpectralDataSet(0, &copy));
    EXPECT_EQ(m.GetSpectralDataSet(0)->DsID(), 0);

    // Paper had 1.0 here. The defaults use dsIDs 0 and 1, so this change must bring 2.
    copy.GetSpectralDataData(0)->SetSpectralValue(20, 0.9);
    ASSERT_TRUE(m.ReplaceSpectralDataSet(0, &copy));
    EXPECT_EQ(copy.DsID(), 2); // the caller's copy learns it too
    EXPECT_EQ(m.GetSpectralDataSet(0)->DsID(), 2);
    EXPECT_EQ(m.GetSpectralDataSet(0)->ID(), 0);
    EXPECT_EQ(m.GetSpectralDataSet(0)->GetSpectralDataData(0)->SpectralValue(20), 0.9);

    // A working copy without identities takes the stored ID and a new dsID.
    CSpectralDataSet fresh = *m.GetSpectralDataSet(1);
    fresh.SetID(-1);
    fresh.SetDsID(-1);
    // The contents equal the stored set's, yet the missing dsID still costs a new one, 3 after the
    // 2 given above.
    ASSERT_TRUE(m.ReplaceSpectralDataSet(1, &fresh));
    EXPECT_EQ(m.GetSpectralDataSet(1)->ID(), 1);
    EXPECT_EQ(m.GetSpectralDataSet(1)->DsID(), 3);
    // Index 2 is the count: replacing does not append.
    EXPECT_FALSE(m.ReplaceSpectralDataSet(2, &fresh));
    EXPECT_FALSE(m.ReplaceSpectralDataSet(-1, &fresh));
}

TEST_F(SpectralManagerTest, InsertedIdentitiesRaiseTheCounters)
{
    CSpectralDataManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    // Asking for an ID uses it up, even if no set is ever inserted with it.
    EXPECT_EQ(m.NewSpectralDataID(), 2); // nextID is now 3
    CSpectralDataSet seven = UserSet("Seven", 1, 0.5);
    seven.SetID(7);
    seven.SetDsID(40);
    // Identities that are already set are kept on insertion, and both counters move past them: the
    // next free values become 8 and 41.
    ASSERT_TRUE(m.InsertSpectralDataSet(1, &seven));
    EXPECT_EQ(m.GetSpectralDataSet(1)->ID(), 7);
    EXPECT_EQ(m.GetSpectralDataSet(1)->DsID(), 40);
    CSpectralDataSet fresh = UserSet("Fresh", 1, 0.5);
    ASSERT_TRUE(m.InsertSpectralDataSet(0, &fresh));
    EXPECT_EQ(m.GetSpectralDataSet(0)->ID(), 8);
    EXPECT_EQ(m.GetSpectralDataSet(0)->DsID(), 41);
    EXPECT_EQ(fresh.ID(), -1); // the given set is not changed
    // Four sets are held, so 5 lies even beyond the position at the end.
    EXPECT_FALSE(m.InsertSpectralDataSet(5, &fresh));
    EXPECT_FALSE(m.InsertSpectralDataSet(-1, &fresh));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Fresh", "Default", "Seven", "<New...>"}));
    // After the first deletion three sets remain, which puts index 3 out of range for the second.
    EXPECT_TRUE(m.DeleteSpectralDataSet(3));
    EXPECT_FALSE(m.DeleteSpectralDataSet(3));
    m.DeleteAll();
    EXPECT_EQ(m.NumberSpectralDataSets(), 0);
    // With no first set to fall back on, the index form returns null.
    EXPECT_EQ(m.GetSpectralDataSet(0), nullptr);
    // Emptying the list does not reset the counter, so an ID that was already handed out does not
    // return.
    EXPECT_EQ(m.NewSpectralDataID(), 9);
}

// --- Storage --------------------------------------------------------------------------

TEST_F(SpectralManagerTest, InvalidRecordsAreSkipped)
{
    uint8_t rec[kSpectralDataRecordSize];
    // Records are written straight into the store, past the manager, to get contents that its own
    // save would not produce.
    UserSet("First", 2, 0.1).Store(rec);
    ASSERT_TRUE(db.WriteSpectralData(rec, 0));
    UserSet("Broken", 2, 0.2).Store(rec);
    // Offset 52 holds the colour count, and 33 is one more than a set can hold.
    PutLE32At(rec, 52, 33);
    ASSERT_TRUE(db.WriteSpectralData(rec, 1));
    UserSet("Third", 2, 0.3).Store(rec);
    ASSERT_TRUE(db.WriteSpectralData(rec, 2));
    CSpectralDataManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    // The rest of the list survives a bad record in the middle. Since something was loaded, the
    // two default sets are not added.
    EXPECT_EQ(Names(m), (std::vector<std::string>{"First", "Third"}));

    // A first record of another layout: nothing is taken, the defaults are made.
    UserSet("Other", 2, 0.1).Store(rec);
    PutLE32At(rec, 0, 0x53440001);
    // Just record 0 is overwritten: "Third" is still in the store and valid, but the tag of the
    // first record decides for the whole list.
    ASSERT_TRUE(db.WriteSpectralData(rec, 0));
    CSpectralDataManager other;
    ASSERT_TRUE(other.LoadDefaults(&db));
    EXPECT_EQ(Names(other), (std::vector<std::string>{"Default", "<New...>"}));

    // The light-source list reads its own file.
    CLightSourceManager lights;
    ASSERT_TRUE(lights.LoadDefaults(&db));
    EXPECT_EQ(lights.NumberSpectralDataSets(), 11);
}

TEST_F(SpectralManagerTest, AFailedSaveLeavesTheStoredListAsItWas)
{
    CLightSourceManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    ASSERT_TRUE(m.SaveAll());
    // The snapshot is taken after a good save and is what the file must still equal after each
    // failure below.
    std::vector<uint8_t> before = StoredBytes(kLightSourceFile);
    ASSERT_GT(before.size(), size_t(11 * kSpectralDataRecordSize));

    CSpectralDataSet extra = UserSet("Booth", 1, 80.0);
    // Both go in before the placeholder at index 10. The set has no ID of its own, so each
    // insertion gets a fresh one, and the list accepts the same name twice.
    ASSERT_TRUE(m.InsertSpectralDataSet(10, &extra));
    ASSERT_TRUE(m.InsertSpectralDataSet(10, &extra));
    {
        // The limit is the size of the file with 11 sets, so writing 13 must run out of space.
        CFileSizeLimit full(before.size());
        EXPECT_FALSE(m.SaveAll());
    }
    EXPECT_EQ(StoredBytes(kLightSourceFile), before);
    // Loading again shows that the old file is still readable, and gives the import below a list
    // of 11.
    CLightSourceManager back;
    ASSERT_TRUE(back.LoadDefaults(&db));
    EXPECT_EQ(back.NumberSpectralDataSets(), 11);

    // An import that cannot be saved fails, and the file stays.
    CXMLFile doc;
    std::string text = "<Root><LightSource Name=\"Booth\"/></Root>";
    ASSERT_TRUE(doc.ParseBuffer(text.data(), int(text.size())));
    {
        CFileSizeLimit full(before.size());
        // Importing saves by itself. "Booth" would be the twelfth set and does not fit, so the
        // failed save has to come back as a failed import.
        EXPECT_FALSE(back.ImportXML(doc.FindTag(nullptr, "Root"), "LightSource"));
    }
    EXPECT_EQ(StoredBytes(kLightSourceFile), before);
}

// --- XML exchange -----------------------------------------------------------------------

std::string ColorElement(std::string const& name, double level, char const* skip = nullptr)
{
    // GainValue and TrapAdjust are left out, and sets written this way still import. The name goes
    // in unescaped, so it must not contain XML special characters.
    std::string e = "<Color Emissive=\"false\" Enable=\"true\" ColorName=\"" + name + "\" GainLabel=\"50\"";
    // 380 to 730 in steps of 10 gives 36 attributes, one for each sample: l380 is sample 0, l550
    // is sample 17 and l730 is sample 35. Naming one in skip leaves a gap.
    for (int w = 380; w <= 730; w += 10) {
        std::string attribute = "l" + std::to_string(w);
        // std::to_string writes six decimals, so 0.4 becomes "0.400000" and reads back as the same
        // double. A level with more digits would not compare equal after the import.
        if (skip == nullptr || attribute != skip)
            e += " " + attribute + "=\"" + std::to_string(level) + "\"";
    }
    return e + "/>";
}

class SpectralXMLTest : public SpectralManagerTest {
protected:
    bool Import(CSpectralDataManager& m, std::string const& text, char const* element = "SpectralData")
    {
        // The document belongs to the fixture, so its tags stay alive after the call, until the
        // next import replaces it.
        doc = std::make_unique<CXMLFile>();
        // Text that does not parse also gives false, so a case that expects a refusal needs
        // well-formed XML to mean anything.
        if (!doc->ParseBuffer(text.data(), int(text.size())))
            return false;
        return m.ImportXML(doc->FindTag(nullptr, "Root"), element);
    }
    std::unique_ptr<CXMLFile> doc;
};

TEST_F(SpectralXMLTest, ExportWritesUserSetsWithEveryAttribute)
{
    CLightSourceManager lights;
    ASSERT_TRUE(lights.LoadDefaults(&db));
    CXMLFile file;
    CXMLTag* root = file.AddTag("Root");
    // Exporting nothing still counts as success.
    ASSERT_TRUE(lights.ExportXML(root, "LightSource"));
    EXPECT_EQ(root->Tags().GetCount(), 0); // built-ins and the placeholder are not exported

    CSpectralDataManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    // The pointer leads into the manager's own list, so the edits below change what is exported
    // without a replace.
    CSpectralDataSet* set = m.GetSpectralDataSet(0);
    // The ampersand and the quotes have to be escaped in the file and restored on reading, or the
    // import would not find this set by its name.
    ASSERT_TRUE(set->SetName("Paper & \"Inks\""));
    CSpectralDataData* cyan = set->GetSpectralDataData(2);
    cyan->SetEnableColor(true);
    cyan->SetEmissive(true);
    cyan->SetGainLabel(40);
    cyan->SetGainValue(13.5);
    cyan->SetTrapAdjust(0.25);
    cyan->SetSpectralValue(0, 0.8734);
    cyan->SetSpectralValue(1, 0.5);
    cyan->SetSpectralValue(2, 1.0);
    ASSERT_TRUE(m.ExportXML(root, "SpectralData"));
    ASSERT_EQ(root->Tags().GetCount(), 1); // "<New...>" is skipped
    CXMLTag* tag = root->Tags()[0];
    EXPECT_STREQ(tag->GetName(), "SpectralData");
    ASSERT_EQ(tag->Params().GetCount(), 1);
    EXPECT_STREQ(tag->Params()[0]->GetName(), "Name");
    EXPECT_STREQ(tag->Params()[0]->GetValue(), "Paper & \"Inks\"");
    // Six of the seven default colours are written. Position 2 is still Cyan, because the skipped
    // placeholder comes last.
    ASSERT_EQ(tag->Tags().GetCount(), 6); // the placeholder colour is skipped

    CXMLTag* color = tag->Tags()[2];
    std::vector<std::string> names, values;
    for (int i = 0; i < color->Params().GetCount(); ++i) {
        names.push_back(color->Params()[i]->GetName());
        values.push_back(color->Params()[i]->GetValue());
    }
    std::vector<std::string> wantNames = {"Emissive", "Enable", "ColorName", "GainLabel", "GainValue", "TrapAdjust"};
    for (int w = 380; w <= 730; w += 10)
        wantNames.push_back("l" + std::to_string(w));
    EXPECT_EQ(names, wantNames);
    // Six named attributes and 36 samples.
    ASSERT_EQ(values.size(), 42u);
    // Numbers are written in their shortest form: 40, not 40.0, and 1, not 1.0. The fourth sample
    // was never set and goes out as -1, so unset samples survive the exchange.
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 10),
              (std::vector<std::string>{"true", "true", "Cyan", "40", "13.5", "0.25", "0.8734", "0.5", "1", "-1"}));

    // Written and read back, the set comes in whole and equal, in place.
    int id = set->ID(), dsid = set->DsID();
    char path[256];
    std::snprintf(path, sizeof path, "%sspectral-export.xml", GetApplicationFolder(0));
    ASSERT_TRUE(file.WriteFile(path));
    CXMLFile read;
    ASSERT_TRUE(read.ReadFile(path));
    ASSERT_TRUE(m.ImportXML(read.FindTag(nullptr, "Root"), "SpectralData"));
    ASSERT_EQ(m.NumberSpectralDataSets(), 2);
    EXPECT_EQ(m.GetSpectralDataSet(0)->ID(), id);
    EXPECT_EQ(m.GetSpectralDataSet(0)->DsID(), dsid);
    CSpectralDataData const* back = m.GetSpectralDataSet(0)->GetSpectralDataData(2);
    EXPECT_TRUE(*back == *cyan);
    // Equality of colours ignores the emissive flag, so it is checked on its own.
    EXPECT_TRUE(back->Emissive());
}

TEST_F(SpectralXMLTest, ImportReplacesByNameOrAddsBeforeThePlaceholder)
{
    CSpectralDataManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    CSpectralDataSet gloss = UserSet("Gloss", 2, 0.4);
    ASSERT_TRUE(m.InsertSpectralDataSet(1, &gloss));
    CSpectralDataSet* stored = m.GetSpectralDataSet(1);
    int id = stored->ID(), dsid = stored->DsID();

    // Equal contents: the set keeps its ID and dsID.
    std::string same = "<Root><SpectralData Name=\"Gloss\">" + ColorElement("C0", 0.4) + ColorElement("C1", 0.4) +
                       "</SpectralData></Root>";
    // UserSet leaves the gain label at 0 while ColorElement writes 50. The stored set is brought
    // in line first; otherwise the import would count as a change.
    CSpectralDataSet withGain = gloss;
    withGain.GetSpectralDataData(0)->SetGainLabel(50);
    withGain.GetSpectralDataData(1)->SetGainLabel(50);
    ASSERT_TRUE(m.ReplaceSpectralDataSet(1, &withGain));
    // Replacing the set changed its contents and so its dsID, which is why the value is read again
    // before the import.
    dsid = m.GetSpectralDataSet(1)->DsID();
    ASSERT_TRUE(Import(m, same));
    EXPECT_EQ(m.GetSpectralDataSet(1)->ID(), id);
    EXPECT_EQ(m.GetSpectralDataSet(1)->DsID(), dsid);

    // Other contents under the same name: in place, same ID, the next dsID.
    std::string changed = "<Root><SpectralData Name=\"Gloss\">" + ColorElement("C0", 0.6) +
                          "</SpectralData><SpectralData Name=\"Matte\">" + ColorElement("Paper", 0.9) +
                          "</SpectralData></Root>";
    int nextDsID = dsid + 1;
    ASSERT_TRUE(Import(m, changed));
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Default", "Gloss", "Matte", "<New...>"}));
    EXPECT_EQ(m.GetSpectralDataSet(1)->ID(), id);
    EXPECT_EQ(m.GetSpectralDataSet(1)->DsID(), nextDsID);
    // The file has one colour and the import puts the placeholder after it. The former C1 is gone:
    // a set is replaced whole, not merged.
    ASSERT_EQ(m.GetSpectralDataSet(1)->NumberColors(), 2);
    EXPECT_EQ(m.GetSpectralDataSet(1)->GetSpectralDataData(0)->SpectralValue(35), 0.6);
    EXPECT_STREQ(m.GetSpectralDataSet(1)->GetSpectralDataData(1)->ColorName(), "<New...>");
    // "Matte" is new and takes a dsID after the one just given to "Gloss".
    EXPECT_GT(m.GetSpectralDataSet(2)->DsID(), nextDsID);

    // Both were saved.
    CSpectralDataManager back;
    // The test never calls SaveAll, so what is loaded here was written by the imports themselves.
    ASSERT_TRUE(back.LoadDefaults(&db));
    EXPECT_EQ(Names(back), Names(m));

    // Into an empty list the set goes to position 0.
    CSpectralDataManager empty;
    ASSERT_TRUE(Import(empty, "<Root><SpectralData Name=\"Solo\"/></Root>"));
    EXPECT_EQ(Names(empty), std::vector<std::string>{"Solo"});
}

TEST_F(SpectralXMLTest, ImportStopsAtWhatASetCannotHold)
{
    CSpectralDataManager m;
    ASSERT_TRUE(m.LoadDefaults(&db));
    std::string thirtyOne, thirtyTwo;
    // 31 colours and the placeholder make 32, which fills a set. One more colour has no room, so
    // the whole import is refused rather than cut short.
    for (int k = 0; k < 31; ++k)
        thirtyOne += ColorElement("C" + std::to_string(k), 0.5);
    thirtyTwo = thirtyOne + ColorElement("C31", 0.5);
    struct SCase {
        char const* what;
        std::string set;
        bool ok;
    } const cases[] = {
        {"31 colours", "<SpectralData Name=\"Many\">" + thirtyOne + "</SpectralData>", true},
        {"32 colours", "<SpectralData Name=\"Too many\">" + thirtyTwo + "</SpectralData>", false},
        {"31-byte name", "<SpectralData Name=\"" + std::string(31, 'n') + "\"/>", true},
        {"32-byte name", "<SpectralData Name=\"" + std::string(32, 'n') + "\"/>", false},
        {"no name", "<SpectralData/>", false},
        {"33-byte colour name", "<SpectralData Name=\"Long\">" + ColorElement(std::string(33, 'c'), 0.5) +
                                    "</SpectralData>", true},
        {"34-byte colour name", "<SpectralData Name=\"Longer\">" + ColorElement(std::string(34, 'c'), 0.5) +
                                    "</SpectralData>", false},
        {"missing l550", "<SpectralData Name=\"Gap\">" + ColorElement("C0", 0.5, "l550") + "</SpectralData>", false},
        {"sample not a number", "<SpectralData Name=\"Text\"><Color Emissive=\"false\" Enable=\"true\" "
                                "ColorName=\"x\"" + std::string(" l380=\"abc\"") + "/></SpectralData>", false},
        {"missing Enable", "<SpectralData Name=\"Flag\"><Color Emissive=\"false\" ColorName=\"x\"/></SpectralData>",
         false},
    };
    // Every accepted import is saved, so later cases load a longer list than earlier ones. The
    // count is therefore taken before each import instead of being assumed to be 2.
    for (auto const& c : cases) {
        CSpectralDataManager fresh;
        ASSERT_TRUE(fresh.LoadDefaults(&db));
        int before = fresh.NumberSpectralDataSets();
        EXPECT_EQ(Import(fresh, "<Root>" + c.set + "</Root>"), c.ok) << c.what;
        EXPECT_EQ(fresh.NumberSpectralDataSets(), before + (c.ok ? 1 : 0)) << c.what;
        // Whether the import was accepted or refused, no half-filled set may be left in the list.
        for (int i = 0; i < fresh.NumberSpectralDataSets(); ++i)
            EXPECT_TRUE(fresh.GetSpectralDataSet(i)->IsValid()) << c.what;
    }

    // A failure part-way takes nothing: the list and the stored file stay
    // as they were.
    std::vector<std::string> names = Names(m);
    // The file already holds sets saved by the cases above, which m has not loaded, so the list
    // and the file are recorded separately.
    std::vector<uint8_t> stored = StoredBytes(kSpectralFile);
    // "Before" is complete and comes first, so it would be in the list if sets were taken one at a
    // time. The missing l550 in "Gap" must undo the whole import.
    std::string text = "<Root><SpectralData Name=\"Before\">" + ColorElement("C0", 0.5) +
                       "</SpectralData><SpectralData Name=\"Gap\">" + ColorElement("C0", 0.5, "l550") +
                       "</SpectralData><SpectralData Name=\"After\"/></Root>";
    EXPECT_FALSE(Import(m, text));
    EXPECT_EQ(Names(m), names);
    EXPECT_EQ(StoredBytes(kSpectralFile), stored);
}

} // namespace

#include "foundation/Translate.h"

#include "platform/StringList.h"
#include "support/TempResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include "qv_test_paths.h"

namespace {

// Loads the translations from a string list 1000 of the test's own.
class TranslateTest : public testing::Test
{
protected:
    void TearDown() override { FreeMessageTranslations(); }

    void Load(std::string const& listText)
    {
        fResources.WriteList(1000, listText);
        FreeMessageTranslations();
        LoadMessageTranslations();
    }

    CTempResources fResources{"resources-translate"};
};

TEST_F(TranslateTest, HashWidensEachByteWithItsSign)
{
    EXPECT_EQ(HashString(""), 0u);
    EXPECT_EQ(HashString("A"), 0x41u);
    EXPECT_EQ(HashString("AB"), 0x452u);
    EXPECT_EQ(HashString("\xE9"), 0xFFFFFFE9u);
    EXPECT_EQ(HashString("A\xE9"), (0x41u << 4) ^ 0xFFFFFFE9u);
    // Bits shifted past 32 are lost: nine characters push the first out.
    EXPECT_EQ(HashString("123456789"), ((HashString("12345678") << 4) ^ '9'));
}

TEST_F(TranslateTest, TranslatesPairsAndPassesOtherTextThrough)
{
    Load("# comment lines take no number\n"
         "Cancel\nAnnuler\n"
         "Could not Move File:\nImpossible de d\xC3\xA9placer le fichier :\n"
         "cancel\nannuler (minuscule)\n"
         "Cancel \nAnnuler (blanc)\n"
         "Line\\nbreak\nSaut\\nde ligne\n");

    EXPECT_STREQ(TranslateMessage("Cancel"), "Annuler");
    EXPECT_STREQ(TranslateMessage("Could not Move File:"), "Impossible de d\xC3\xA9placer le fichier :");
    EXPECT_STREQ(TranslateMessage("cancel"), "annuler (minuscule)") << "keys differing in case are different keys";
    EXPECT_STREQ(TranslateMessage("Cancel "), "Annuler (blanc)") << "a trailing blank makes another key";
    EXPECT_STREQ(TranslateMessage("Line\nbreak"), "Saut\nde ligne");

    char const* plain = "No pair for this";
    EXPECT_EQ(TranslateMessage(plain), plain) << "untranslated text comes back as the same pointer";
    char const* empty = "";
    EXPECT_EQ(TranslateMessage(empty), empty);

    // The translation is the table's own copy and stays put between calls.
    EXPECT_EQ(TranslateMessage("Cancel"), TranslateMessage("Cancel"));
}

TEST_F(TranslateTest, LaterPairWinsForADuplicateKey)
{
    Load("OK\nD'accord\nYes\nOui\nOK\nValider\n");
    EXPECT_STREQ(TranslateMessage("OK"), "Valider");
    EXPECT_STREQ(TranslateMessage("Yes"), "Oui");
}

TEST_F(TranslateTest, AnEmptyItemEndsTheList)
{
    // Pairs 1 and 2 valid, pair 3 with an empty translation: pair 4 is not loaded.
    Load("One\nUn\nTwo\nDeux\nThree\n\nFour\nQuatre\n");
    EXPECT_STREQ(TranslateMessage("One"), "Un");
    EXPECT_STREQ(TranslateMessage("Two"), "Deux");
    EXPECT_STREQ(TranslateMessage("Three"), "Three");
    EXPECT_STREQ(TranslateMessage("Four"), "Four");

    EXPECT_EQ(ReadTranslationPair(2), nullptr);
    CTranslationEntry* entry = ReadTranslationPair(3);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->fKey, "Four");
    EXPECT_STREQ(entry->fTranslation, "Quatre");
    EXPECT_EQ(entry->fHash, HashString("Four"));
    delete entry;
    EXPECT_EQ(ReadTranslationPair(4), nullptr) << "an item past the end reads as empty";
}

TEST_F(TranslateTest, KeysSharingABucketOrAHashAreToldApart)
{
    // "AQ" hashes to 0x441 and "0AQ" to 0x3441: the same bucket 0x41.
    ASSERT_EQ(HashString("AQ"), 0x441u);
    ASSERT_EQ(HashString("0AQ"), 0x3441u);
    // "Ba" hashes to 0x441 as well: equal hashes, told apart by the comparison.
    ASSERT_EQ(HashString("Ba"), 0x441u);
    Load("AQ\nfirst\n0AQ\nsecond\nBa\nthird\n");
    EXPECT_STREQ(TranslateMessage("AQ"), "first");
    EXPECT_STREQ(TranslateMessage("0AQ"), "second");
    EXPECT_STREQ(TranslateMessage("Ba"), "third");
    EXPECT_STREQ(TranslateMessage("CQ"), "CQ");
}

TEST_F(TranslateTest, MissingListLeavesEnglishAndFreeEmptiesTheTable)
{
    FlushStringLists();
    LoadMessageTranslations(); // no strings/1000.txt in the folder
    EXPECT_STREQ(TranslateMessage("Cancel"), "Cancel");

    Load("Cancel\nAnnuler\n");
    EXPECT_STREQ(TranslateMessage("Cancel"), "Annuler");
    FreeMessageTranslations();
    EXPECT_STREQ(TranslateMessage("Cancel"), "Cancel");
}

TEST_F(TranslateTest, TheShippedListKeepsPairsAligned)
{
    // The list the program ships, with pairs of the test's own after it: the
    // shipped lines must be comments or whole pairs, or the pairs that follow
    // are read out of step (a key taken as a translation).
    std::ifstream shipped(std::string(QV_SOURCE_DIR) + "/resources/strings/1000.txt", std::ios::binary);
    ASSERT_TRUE(shipped.good());
    std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    fResources.WriteList(1000, text);
    int const shippedItems = CountIndStrings(1000);
    ASSERT_EQ(shippedItems % 2, 0) << "the shipped translation list holds whole pairs";
    Load(text + "Cancel\nAnnuler\nDelete Job\nSupprimer le travail\n");
    EXPECT_EQ(CountIndStrings(1000), shippedItems + 4);
    EXPECT_STREQ(TranslateMessage("Cancel"), "Annuler");
    EXPECT_STREQ(TranslateMessage("Delete Job"), "Supprimer le travail");
    EXPECT_STREQ(TranslateMessage("Annuler"), "Annuler") << "a translation is never taken as a key";
    EXPECT_STREQ(TranslateMessage(""), "");
}

} // namespace

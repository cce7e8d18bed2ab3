// The XML document model: building, searching and value conversions.
#include "foundation/BKWArray.h"
#include "foundation/XML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A small document: Root(Name=root) > Item(Name=a) > Item(Name=b), Other(Name=c).
struct Sample {
    CXMLFile file;
    CXMLTag* root;
    CXMLTag* item1;
    CXMLTag* item2;
    CXMLTag* other;
    Sample()
    {
        root = file.AddTag("Root");
        root->AddParamValuePair("Name", "root");
        item1 = root->AddTag("Item");
        item1->AddParamValuePair("Name", "a");
        item2 = item1->AddTag("Item");
        item2->AddParamValuePair("Name", "b");
        other = root->AddTag("Other");
        other->AddParamValuePair("Name", "c");
    }
};

TEST(XMLDocument, AddTagSetsLevelsAndOrder)
{
    Sample s;
    EXPECT_EQ(s.root->GetLevel(), 0);
    EXPECT_EQ(s.item1->GetLevel(), 1);
    EXPECT_EQ(s.item2->GetLevel(), 2);
    ASSERT_EQ(s.root->Tags().GetCount(), 2);
    EXPECT_EQ(s.root->Tags()[0], s.item1);
    EXPECT_EQ(s.root->Tags()[1], s.other);
    EXPECT_FALSE(s.root->IsEndTag());
}

TEST(XMLDocument, FindTagWalksDepthFirstWithAfter)
{
    Sample s;
    // The root's own name finds the root, and with it as after, the next one.
    EXPECT_EQ(s.root->FindTag(nullptr, "Root"), s.root);
    EXPECT_EQ(s.root->FindTag(s.root, "Root"), nullptr);
    EXPECT_EQ(s.root->FindTag(nullptr, "Item"), s.item1);
    EXPECT_EQ(s.root->FindTag(s.item1, "Item"), s.item2);
    EXPECT_EQ(s.root->FindTag(s.item2, "Item"), nullptr);
    EXPECT_EQ(s.file.FindTag(nullptr, "Other"), s.other);
    EXPECT_EQ(s.file.FindTag(nullptr, "item"), nullptr); // case matters

    // The after copy is shared across root tags of a file.
    CXMLTag* second = s.file.AddTag("Item");
    EXPECT_EQ(s.file.FindTag(s.item2, "Item"), second);
}

// The matches of a name in document order, found here by a plain walk.
void Matches(CXMLTag* tag, char const* name, std::vector<CXMLTag*>& out)
{
    if (std::strcmp(tag->GetName(), name) == 0)
        out.push_back(tag);
    for (int i = 0; i < tag->Tags().GetCount(); ++i)
        Matches(tag->Tags()[i], name, out);
}

// Every search after a previous result, from a tag or from the document,
// finds what a walk from the start finds, also when the tree changed between
// two searches.
TEST(XMLDocument, ASearchAfterThePreviousResultFindsWhatAWalkFromTheStartDoes)
{
    CXMLFile doc;
    std::mt19937 rng(7);
    char const* names[] = {"a", "b"};
    for (int r = 0; r < 3; ++r) {
        std::vector<CXMLTag*> open = {doc.AddTag(names[r % 2])};
        for (int i = 0; i < 300; ++i) {
            CXMLTag* parent = open[rng() % open.size()];
            open.push_back(parent->AddTag(names[rng() % 2]));
        }
    }
    auto expected = [&](char const* name) {
        std::vector<CXMLTag*> all;
        for (int r = 0; r < doc.Tags().GetCount(); ++r)
            Matches(doc.Tags()[r], name, all);
        return all;
    };
    for (char const* name : names) {
        std::vector<CXMLTag*> found;
        for (CXMLTag* t = nullptr; (t = doc.FindTag(t, name)) != nullptr;)
            found.push_back(t);
        EXPECT_EQ(found, expected(name)) << name;
        CXMLTag* top = doc.Tags()[1];
        std::vector<CXMLTag*> below, inTop;
        Matches(top, name, inTop);
        for (CXMLTag* t = nullptr; (t = top->FindTag(t, name)) != nullptr;)
            below.push_back(t);
        EXPECT_EQ(below, inTop) << name;
    }

    // Between two searches: an "a" goes in right after the result, and the
    // first item of its list goes out (moving the indexes of the walk).
    CXMLTag* first = doc.FindTag(nullptr, "a");
    CXMLTag* second = doc.FindTag(first, "a");
    CXMLTagList* list = nullptr;
    int at = -1;
    std::function<void(CXMLTagList&)> locate = [&](CXMLTagList& l) {
        for (int i = 0; i < l.GetCount(); ++i) {
            if (l[i] == second) {
                list = &l;
                at = i;
            }
            locate(l[i]->Tags());
        }
    };
    locate(doc.Tags());
    ASSERT_GE(at, 0);
    auto* inserted = new CXMLTag(second->GetLevel());
    ASSERT_TRUE(inserted->SetName("a"));
    ASSERT_GE(list->Insert(inserted, at + 1), 0);
    auto nextOf = [&](CXMLTag* t) {
        std::vector<CXMLTag*> now = expected("a");
        auto where = std::find(now.begin(), now.end(), t);
        return where == now.end() || where + 1 == now.end() ? nullptr : *(where + 1);
    };
    EXPECT_EQ(doc.FindTag(second, "a"), nextOf(second));
    if (at > 0) {
        second = doc.FindTag(first, "a");
        ASSERT_TRUE(list->Delete(0));
        EXPECT_EQ(doc.FindTag(second, "a"), nextOf(second));
    }

    // A previous result of another name, or outside the searched tag, has
    // nothing after it.
    CXMLTag* b = doc.FindTag(nullptr, "b");
    EXPECT_EQ(doc.FindTag(b, "a"), nullptr);
    EXPECT_EQ(doc.Tags()[2]->FindTag(doc.Tags()[0], doc.Tags()[0]->GetName()), nullptr);
}

TEST(XMLDocument, FindParamValuePairOrderAndFilters)
{
    Sample s;
    CParamValuePair* p = s.root->FindParamValuePair(nullptr, "Name", nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetValue(), "root"); // the tag's own parameter first
    std::string order;
    for (p = nullptr; (p = s.root->FindParamValuePair(p, "Name", nullptr)) != nullptr;)
        order += p->GetValue();
    EXPECT_EQ(order, "rootabc");

    // A null name with a value finds that value anywhere below.
    p = s.root->FindParamValuePair(nullptr, nullptr, "b");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, s.item2->Params()[0]);
    EXPECT_EQ(s.root->FindParamValuePair(nullptr, "Name", "zz"), nullptr);
}

TEST(XMLDocument, DuplicateParameterNamesKeepOrder)
{
    CXMLFile file;
    CXMLTag* tag = file.AddTag("T");
    tag->AddParamValuePair("K", "first");
    tag->AddParamValuePair("K", "second");
    ASSERT_EQ(tag->Params().GetCount(), 2);
    CParamValuePair* p = tag->FindParamValuePair(nullptr, "K", nullptr);
    EXPECT_STREQ(p->GetValue(), "first");
    EXPECT_STREQ(tag->FindParamValuePair(p, "K", nullptr)->GetValue(), "second");
}

TEST(XMLDocument, GetParamValueCopiesIntoBuffer)
{
    CXMLFile file;
    CXMLTag* tag = file.AddTag("T");
    tag->AddParamValuePair("N", 12345);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    int size = 4;
    EXPECT_NE(tag->GetParamValue(nullptr, "N", buffer, &size), nullptr);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(size, 5);
    size = -1;
    tag->GetParamValue(nullptr, "N", buffer, &size);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(size, 5);

    // A missing name leaves buffer and size alone.
    size = 9;
    EXPECT_EQ(tag->GetParamValue(nullptr, "Missing", buffer, &size), nullptr);
    EXPECT_EQ(size, 9);
    EXPECT_STREQ(buffer, "12345");

    int n = 0;
    double d = 0;
    bool b = true;
    tag->AddParamValuePair("D", 0.25);
    tag->AddParamValuePair("B", false);
    tag->AddParamValuePair("Word", "abc");
    EXPECT_NE(tag->GetParamValue(nullptr, "N", &n), nullptr);
    EXPECT_EQ(n, 12345);
    EXPECT_NE(tag->GetParamValue(nullptr, "D", &d), nullptr);
    EXPECT_EQ(d, 0.25);
    EXPECT_NE(tag->GetParamValue(nullptr, "B", &b), nullptr);
    EXPECT_FALSE(b);
    tag->GetParamValue(nullptr, "Word", &d);
    EXPECT_EQ(d, 0.0); // not a number
}

TEST(XMLDocument, ValueTextForms)
{
    struct Case {
        double value;
        char const* text;
    };
    // Reals keep every digit a float needs (0.12837917 is the default laser
    // spot of a dot-gain entry; two decimals would change the simulation).
    Case const cases[] = {
        {0.5, "0.5"}, {2.0, "2"}, {1.23456, "1.23456"}, {0.0, "0"}, {-1.5, "-1.5"},
        {double(0.12837917f), "0.12837917"}, {double(0.392f), "0.392"}, {0.1, "0.1"},
        {1e-7, "1e-07"}, {1e20, "1e20"},
    };
    for (Case const& c : cases) {
        CXMLValue v;
        ASSERT_TRUE(v.SetValue(c.value));
        EXPECT_STREQ(v.GetValue(), c.text) << c.value;
        // A float's text reads back as that float; any other double as itself.
        if (static_cast<double>(static_cast<float>(c.value)) == c.value)
            EXPECT_EQ(static_cast<float>(v.GetDoubleValue()), static_cast<float>(c.value)) << c.text;
        else
            EXPECT_EQ(v.GetDoubleValue(), c.value) << c.text;
    }
    CXMLValue v;
    v.SetValue(-42);
    EXPECT_STREQ(v.GetValue(), "-42");
    EXPECT_EQ(v.GetIntValue(), -42);
    v.SetValue(true);
    EXPECT_STREQ(v.GetValue(), "true");
    EXPECT_TRUE(v.GetBoolValue());
    v.SetValue("True");
    EXPECT_FALSE(v.GetBoolValue());
    v.SetValue("12abc");
    EXPECT_EQ(v.GetIntValue(), 0);
    EXPECT_EQ(v.GetDoubleValue(), 0.0);
    v.SetValue(" 7 ");
    EXPECT_EQ(v.GetIntValue(), 7);
    v.SetValue(static_cast<char const*>(nullptr));
    EXPECT_EQ(v.GetValue(), nullptr);
    EXPECT_FALSE(v.GetBoolValue());
    EXPECT_EQ(v.GetIntValue(), 0);
}

TEST(XMLDocument, RealsRoundTripFloatsAndDoubles)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<unsigned> bits;
    char buffer[48];
    int checked = 0;
    float const specials[] = {FLT_MIN, FLT_MAX, FLT_TRUE_MIN, -FLT_MAX, 1.0f / 3.0f, 255.0f, 1e-6f};
    for (float f : specials) {
        XMLFormatReal(f, buffer);
        EXPECT_EQ(static_cast<float>(XMLReadReal(buffer, nullptr)), f) << buffer;
        EXPECT_EQ(std::strchr(buffer, '+'), nullptr) << buffer;
    }
    while (checked < 20000) {
        unsigned u = bits(rng);
        float f;
        std::memcpy(&f, &u, sizeof f);
        if (!std::isfinite(f))
            continue;
        ++checked;
        XMLFormatReal(f, buffer);
        bool ok = false;
        ASSERT_EQ(static_cast<float>(XMLReadReal(buffer, &ok)), f) << buffer;
        ASSERT_TRUE(ok);
        ASSERT_EQ(std::strchr(buffer, '+'), nullptr) << buffer;
        double d = static_cast<double>(f) * 1.0000001; // not a float any more
        XMLFormatReal(d, buffer);
        ASSERT_EQ(XMLReadReal(buffer, nullptr), d) << buffer;
    }
}

bool RefuseAll(std::size_t)
{
    return false;
}

TEST(XMLDocument, AllocationFailureLeavesDocumentUnchanged)
{
    CXMLFile file;
    CXMLTag* root = file.AddTag("Root");
    ASSERT_NE(root, nullptr);
    root->AddParamValuePair("A", "1");
    BKWAllocationHook old = SetBKWAllocationHook(RefuseAll);
    EXPECT_EQ(root->AddParamValuePair("B", "2"), nullptr);
    EXPECT_EQ(root->AddParamValuePair("C", 3), nullptr);
    EXPECT_EQ(root->AddTag("Child"), nullptr);
    EXPECT_EQ(file.AddTag("Root2"), nullptr);
    CXMLValue v;
    EXPECT_FALSE(v.SetValue("text"));
    EXPECT_EQ(v.GetValue(), nullptr);
    SetBKWAllocationHook(old);
    EXPECT_EQ(root->Params().GetCount(), 1);
    EXPECT_EQ(root->Tags().GetCount(), 0);
    EXPECT_EQ(file.Tags().GetCount(), 1);
}

} // namespace

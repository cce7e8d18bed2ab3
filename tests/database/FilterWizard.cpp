// The filter wizard: building the pattern from marked pieces, overlapping
// and touching pieces, marking order, escaping the example's pattern
// characters so the pattern matches its own example, and the limits.
#include "database/FilterWizard.h"
#include "platform/RecordingDialogs.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Offsets are half-open: {0, 5} covers the characters 0 to 4. A piece without a width leaves it at
// 0.
struct Piece {
    int start, end, kind;
    bool optional = false;
    int width = 0;
};

SFilterSelection Selection(Piece const& p)
{
    SFilterSelection s;
    s.start = p.start;
    s.end = p.end;
    s.kind = p.kind;
    s.optional = p.optional;
    // A width of 0 turns into no width at all, so a test that needs an explicit zero has to set
    // both fields itself.
    s.hasWidth = p.width > 0;
    s.width = p.width;
    return s;
}

// A wizard on the marking step of an example, with the pieces marked in order.
void Mark(CFilterWizardBase& wizard, char const* example, std::vector<Piece> const& pieces)
{
    // The example has to be in place before the second NextStep, which leaves the example step.
    // The first call goes from the opening step to the example step, the second on to marking.
    ASSERT_TRUE(wizard.SetExampleJobName(example));
    ASSERT_TRUE(wizard.NextStep());
    ASSERT_TRUE(wizard.NextStep());
    ASSERT_EQ(wizard.CurrStep(), kWizardMarking);
    for (Piece const& p : pieces) {
        // Marking takes two calls: the selection is first made the pending one, then AddSelection
        // checks it and adds it to the pieces.
        wizard.SetCurrentSelection(Selection(p));
        ASSERT_TRUE(wizard.AddSelection()) << p.start << ".." << p.end;
    }
}

TEST(FilterWizard, BuildsTheFieldsOfMarkedPieces)
{
    struct Case {
        char const* example;
        std::vector<Piece> pieces;
        char const* filter;
    };
    // In the first case "12345" becomes %n, "Cover" %j and "1" %1p, while the characters between
    // the pieces are copied as they are. An optional piece gets brackets around its field, as in
    // [%2i]. Optional text keeps the marked characters instead of a field, so the last "f" of
    // "tiff" becomes [f].
    std::vector<Case> const cases = {
        {"12345_Cover_1.tif",
            {{0, 5, kFilterJobNumber}, {6, 11, kFilterJobName},
                {12, 13, kFilterPageNumber, false, 1}},
            "%n_%j_%1p.tif"},
        {"12345_Cover_1.tif",
            {{0, 5, kFilterJobNumber}, {6, 11, kFilterJobName, true},
                {12, 13, kFilterPageNumber, false, 1}},
            "%n_[%j]_%1p.tif"},
        {"Job_front_Cyan.len",
            {{0, 3, kFilterJobName}, {4, 9, kFilterPageSide}, {10, 14, kFilterPageColor}},
            "%j_%s_%c.len"},
        {"A12x.tif", {{1, 3, kFilterInteger, true, 2}, {3, 4, kFilterString}}, "A[%2i]%t.tif"},
        {"Job.tiff", {{0, 3, kFilterJobName}, {7, 8, kFilterOptionalText}}, "%j.tif[f]"},
        {"NoPieces.tif", {}, "NoPieces.tif"},
    };
    for (Case const& c : cases) {
        CFilterWizardBase wizard;
        Mark(wizard, c.example, c.pieces);
        EXPECT_STREQ(wizard.FilterString(), c.filter) << c.example;
    }
}

TEST(FilterWizard, PiecesMarkedRightToLeftBuildTheSameFilter)
{
    std::vector<Piece> const pieces
        = {{0, 5, kFilterJobNumber}, {6, 11, kFilterJobName}, {12, 13, kFilterPageNumber}};
    CFilterWizardBase forward;
    Mark(forward, "12345_Cover_1.tif", pieces);
    CFilterWizardBase backward;
    Mark(backward, "12345_Cover_1.tif", {pieces[2], pieces[1], pieces[0]});
    EXPECT_STREQ(backward.FilterString(), forward.FilterString());
    int start = 0, end = 0;
    // Selections are numbered by their place in the example, not by the order of marking: the
    // piece at 0..5 was marked last and still has index 0.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(backward.GetSelectionRange(i, &start, &end));
        EXPECT_EQ(start, pieces[i].start);
        EXPECT_EQ(end, pieces[i].end);
    }
    // "%n_%j_%p.tif": the pieces' places in the filter.
    ASSERT_TRUE(backward.GetFilterRange(1, &start, &end));
    // The range has an exclusive end too: "%n_" takes the places 0 to 2, so piece 1 lies at 3..5.
    EXPECT_EQ(std::string(backward.FilterString()).substr(start, end - start), "%j");
    EXPECT_FALSE(backward.GetFilterRange(3, &start, &end));
    EXPECT_FALSE(backward.GetSelectionRange(-1, &start, &end));
}

TEST(FilterWizard, OverlapsAreRefusedAndTouchingPiecesAccepted)
{
    CRecordingDialogs dialogs;
    CFilterWizardBase wizard;
    Mark(wizard, "abcdefgh.tif", {{2, 5, kFilterJobName}});
    // Copied into a string, so the later comparison does not depend on what the returned pointer
    // shows by then.
    std::string const before = wizard.FilterString();
    // The four ways to overlap the piece at 2..5: across its end, across its start, inside it and
    // around it.
    for (Piece p : {Piece{4, 6, kFilterInteger}, Piece{0, 3, kFilterInteger},
             Piece{3, 4, kFilterInteger}, Piece{0, 8, kFilterInteger}}) {
        wizard.SetCurrentSelection(Selection(p));
        EXPECT_FALSE(wizard.AddSelection()) << p.start << ".." << p.end;
    }
    EXPECT_EQ(wizard.FilterString(), before);
    EXPECT_EQ(wizard.NumberSelections(), 1);
    // Each refusal shows its own message, hence four equal texts.
    EXPECT_EQ(dialogs.Texts(),
        std::vector<std::string>(4, "The selection overlaps with a previous selection"));

    // 5..8 starts where 2..5 ends, and as ends are exclusive they share no character. With 0..2
    // the three pieces cover "abcdefgh" completely, so only ".tif" stays literal.
    wizard.SetCurrentSelection(Selection({5, 8, kFilterInteger}));
    EXPECT_TRUE(wizard.AddSelection());
    wizard.SetCurrentSelection(Selection({0, 2, kFilterJobNumber}));
    EXPECT_TRUE(wizard.AddSelection());
    EXPECT_STREQ(wizard.FilterString(), "%n%j%i.tif");
}

TEST(FilterWizard, AThirtyThirdPieceIsTooComplex)
{
    CRecordingDialogs dialogs;
    std::string example(40, 'a');
    std::vector<Piece> pieces;
    for (int i = 0; i < 32; ++i)
        pieces.push_back({i, i + 1, kFilterInteger});
    CFilterWizardBase wizard;
    Mark(wizard, example.c_str(), pieces);
    // This piece lies inside the 40 characters and touches none of the others, and the pattern is
    // still short, so only the number of pieces can be the reason for the refusal.
    wizard.SetCurrentSelection(Selection({35, 36, kFilterInteger}));
    EXPECT_FALSE(wizard.AddSelection());
    EXPECT_EQ(wizard.NumberSelections(), 32);
    EXPECT_EQ(dialogs.Texts(),
        (std::vector<std::string>{"The filter is too complex - too many variable pieces"}));
}

TEST(FilterWizard, PatternCharactersOfTheExampleAreEscapedAndMatchTheExample)
{
    struct Case {
        char const* example;
        std::vector<Piece> pieces;
        char const* filter;
        char const* job;
    };
    // Offsets count characters of the raw example, before escapes are added. In "Job[1]_50%.tif"
    // the piece 4..5 is the "1", though its field comes after "\[" in the filter. Optional text is
    // escaped inside its own brackets, giving [\[x\]]. Characters replaced by a field need no
    // escape: the "[A]" of the last case simply becomes %j.
    std::vector<Case> const cases = {
        {"Job[1]_50%.tif", {{0, 3, kFilterJobName}}, "%j\\[1\\]_50\\%.tif", "Job"},
        {"Job[1]_50%.tif", {{4, 5, kFilterPageNumber}, {0, 3, kFilterJobName}},
            "%j\\[%p\\]_50\\%.tif", "Job"},
        {"what?*.tif", {{0, 4, kFilterJobName}}, "%j\\?\\*.tif", "what"},
        {"a\\b{c}~d.tif", {{7, 8, kFilterJobName}}, "a\\\\b\\{c\\}\\~%j.tif", "d"},
        {"Cyan [x].len", {{0, 4, kFilterPageColor}, {5, 8, kFilterOptionalText}},
            "%c [\\[x\\]].len", nullptr},
        {"100%_[A].tif", {{5, 8, kFilterJobName}}, "100\\%_%j.tif", "[A]"},
    };
    for (Case const& c : cases) {
        CFilterWizardBase wizard;
        Mark(wizard, c.example, c.pieces);
        EXPECT_STREQ(wizard.FilterString(), c.filter) << c.example;
        SJobNameMatch match;
        // The round trip: the filter built from an example has to accept that example, and the job
        // name it picks out has to be the text that was marked.
        EXPECT_TRUE(MatchJobNamePattern(c.example, wizard.FilterString(), &match)) << c.example;
        if (c.job != nullptr) {
            EXPECT_STREQ(match.text[kFieldJobName], c.job) << c.example;
        }
    }
    // Without the escapes the first pattern would not match its example.
    EXPECT_FALSE(MatchJobNamePattern("Job[1]_50%.tif", "%j[1]_50%.tif", nullptr));
}

TEST(FilterWizard, APatternThatWouldNotFitIsRefused)
{
    CRecordingDialogs dialogs;
    // 100 characters, 30 of which need an escape: 130 in the pattern.
    std::string example = std::string(70, 'a') + std::string(30, '%');
    CFilterWizardBase wizard;
    // The example alone is accepted, since 100 characters are within its own limit of 255. The
    // length of the pattern counts only on leaving the example step, so the second NextStep fails
    // and the wizard stays there.
    ASSERT_TRUE(wizard.SetExampleJobName(example.c_str()));
    ASSERT_TRUE(wizard.NextStep());
    EXPECT_FALSE(wizard.NextStep());
    EXPECT_EQ(wizard.CurrStep(), kWizardExample);
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"The filter is too long"}));

    // Marking a piece that makes the pattern too long is refused too.
    CFilterWizardBase grow;
    std::string const fits = std::string(125, 'b');
    // Optional text adds two brackets around its character, so 125 characters become 127, the
    // longest pattern that fits.
    Mark(grow, fits.c_str(), {{0, 1, kFilterOptionalText}});
    EXPECT_EQ(std::string(grow.FilterString()).size(), 127u);
    // Another pair of brackets would make 129. The refused piece has to leave both the list and
    // the pattern as they were.
    grow.SetCurrentSelection(Selection({2, 3, kFilterOptionalText}));
    EXPECT_FALSE(grow.AddSelection());
    EXPECT_EQ(grow.NumberSelections(), 1);
    EXPECT_EQ(std::string(grow.FilterString()).size(), 127u);

    CFilterWizardBase wizard2;
    EXPECT_FALSE(wizard2.SetExampleJobName(std::string(256, 'x').c_str()));
    EXPECT_TRUE(wizard2.SetExampleJobName(std::string(255, 'x').c_str()));
    // Filter names stop at 31 characters, as they do for CFilter.
    EXPECT_FALSE(wizard2.SetFilterName(std::string(32, 'n').c_str()));
}

TEST(FilterWizard, PiecesOutsideTheExampleAreRefused)
{
    CFilterWizardBase wizard;
    Mark(wizard, "abc.tif", {});
    for (Piece p :
        {Piece{5, 9, kFilterJobName}, Piece{-1, 2, kFilterJobName}, Piece{2, 2, kFilterJobName},
            Piece{2, 1, kFilterJobName}, Piece{0, 3, 8}, Piece{0, 3, -1}}) {
        wizard.SetCurrentSelection(Selection(p));
        EXPECT_FALSE(wizard.AddSelection()) << p.start << ".." << p.end << " kind " << p.kind;
    }
    // Built by hand, because Selection() would turn the width 0 into no width and the piece would
    // be accepted.
    SFilterSelection zeroWidth = Selection({0, 3, kFilterJobNumber});
    zeroWidth.hasWidth = true;
    zeroWidth.width = 0;
    wizard.SetCurrentSelection(zeroWidth);
    EXPECT_FALSE(wizard.AddSelection());
    EXPECT_EQ(wizard.NumberSelections(), 0);
    EXPECT_STREQ(wizard.FilterString(), "abc.tif");
}

TEST(FilterWizard, ANewExampleDropsThePiecesOfTheOld)
{
    CFilterWizardBase wizard;
    Mark(wizard, "12345_Cover_1.tif", {{6, 11, kFilterJobName}});
    // Setting the same text again leaves the offsets of the pieces valid, so they stay. In the
    // five characters of "a.tif" a piece at 6..11 would point past the end.
    ASSERT_TRUE(wizard.SetExampleJobName("12345_Cover_1.tif"));
    EXPECT_EQ(wizard.NumberSelections(), 1) << "the same example keeps them";
    ASSERT_TRUE(wizard.SetExampleJobName("a.tif"));
    EXPECT_EQ(wizard.NumberSelections(), 0);
    EXPECT_STREQ(wizard.FilterString(), "a.tif");
    EXPECT_STREQ(wizard.MarkedJobName(), "a.tif");
}

TEST(FilterWizard, StepsButtonsAndGoingBack)
{
    CFilterWizardBase wizard;
    bool cancel, back, next, done;
    wizard.GetButtonStates(&cancel, &back, &next, &done);
    EXPECT_TRUE(cancel && next);
    // The opening step has nothing to go back to and nothing to finish.
    EXPECT_FALSE(back || done);
    ASSERT_TRUE(wizard.NextStep());
    wizard.GetButtonStates(&cancel, &back, &next, &done);
    EXPECT_FALSE(next) << "no example yet";
    ASSERT_TRUE(wizard.SetExampleJobName("12345_Cover_1.tif"));
    wizard.GetButtonStates(&cancel, &back, &next, &done);
    EXPECT_TRUE(next && back);
    ASSERT_TRUE(wizard.NextStep());
    wizard.GetButtonStates(&cancel, &back, &next, &done);
    EXPECT_FALSE(next) << "nothing pending";
    // A filter without any piece is allowed, so done is on before anything is marked, while next
    // waits for a pending selection.
    EXPECT_TRUE(done);
    wizard.SetCurrentSelection(Selection({0, 5, kFilterJobNumber}));
    wizard.GetButtonStates(&cancel, &back, &next, &done);
    EXPECT_TRUE(next);
    ASSERT_TRUE(wizard.AddSelection());
    wizard.SetCurrentSelection(Selection({6, 11, kFilterJobName}));
    ASSERT_TRUE(wizard.AddSelection());
    EXPECT_TRUE(wizard.SelectionKindUsed(kFilterJobName));
    EXPECT_FALSE(wizard.SelectionKindUsed(kFilterPageNumber));

    // On the marking step PreviousStep takes back one piece per call and leaves the step only when
    // none is left. With two pieces, the third call is the one that returns to the example.
    wizard.PreviousStep();
    EXPECT_EQ(wizard.CurrStep(), kWizardMarking);
    EXPECT_STREQ(wizard.FilterString(), "%n_Cover_1.tif") << "the last piece goes first";
    wizard.PreviousStep();
    EXPECT_STREQ(wizard.FilterString(), "12345_Cover_1.tif");
    wizard.PreviousStep();
    EXPECT_EQ(wizard.CurrStep(), kWizardExample);

    ASSERT_TRUE(wizard.NextStep());
    // From the marking step NextStep succeeds with no selection pending, even though the next
    // button is off then. It leads to the step that asks for the filter's name, where done stays
    // off until a name is set.
    ASSERT_TRUE(wizard.NextStep());
    wizard.GetButtonStates(&cancel, &back, &next, &done);
    EXPECT_FALSE(done || next);
    ASSERT_TRUE(wizard.SetFilterName("Covers"));
    wizard.GetButtonStates(&cancel, &back, &next, &done);
    EXPECT_TRUE(done);
    // Finishing is one more NextStep, and from the finished step there is nowhere further to go.
    ASSERT_TRUE(wizard.NextStep());
    EXPECT_EQ(wizard.CurrStep(), kWizardFinished);
    EXPECT_FALSE(wizard.NextStep());
    EXPECT_STREQ(wizard.FilterName(), "Covers");
}

TEST(FilterWizard, MarkedJobNameShowsSpacesOfPiecesAsUnderscores)
{
    CFilterWizardBase wizard;
    Mark(wizard, "Cover Page 1.tif", {{0, 10, kFilterJobName}});
    // The space at 5 lies inside the piece 0..10 and is shown as an underscore. The one at 10 is
    // just outside, because the end is exclusive, and stays. The example itself keeps both spaces.
    EXPECT_STREQ(wizard.MarkedJobName(), "Cover_Page 1.tif");
    EXPECT_STREQ(wizard.ExampleJobName(), "Cover Page 1.tif");
}

} // namespace

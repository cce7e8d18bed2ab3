// The page-operation dialog on the shipped layouts of each kind: the eight
// orientations of the rotate picture, the job name and the delete-source box
// of modify, what the overwrite-source box enables, the three warnings and
// the record as stored.
#include "dialogs/OperateDialog.h"

#include "ModalDialogFixture.h"

#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/StdControls.h"

#include <cstring>

namespace {

// Drives the page-operation dialog through its panes and checks both what the panes show and what
// reaches the record. A test fills a record, opens the matching layout with OpenFor, changes
// controls by pane number and calls StoreDetails to write the values back. The helpers look panes
// up in the fixture's current window, so they follow the dialog opened last. Pane numbers are
// shared between layouts but not always their meaning: pane 11 is the color name for modify and
// merge, and the option box for knockout.
class OperateDialogTest : public CModalDialogFixture {
protected:
    // A record as the operation fills it before asking: every text set.
    static SOperationDetails Record(int kind) { return OperationRecord(kind, "Cyan", "Brochure_C.tif", "Brochure"); }
    // The record's kind picks the layout. SetDetails takes the record's address and a later
    // StoreDetails writes through it, so the record must still exist at that point. Opening
    // another dialog destroys the previous one, and pointers to it must not be used afterwards.
    COperateDialog* OpenFor(SOperationDetails* d)
    {
        auto* dialog = Open<COperateDialog>(COperateDialog::LayoutForKind(d->operationType));
        if (dialog != nullptr)
            dialog->SetDetails(d);
        return dialog;
    }
    std::string Text(fw::PaneIDT id) const { return fw::GetPane<fw::EditText>(m_Window.get(), id)->GetText(); }
    void SetText(fw::PaneIDT id, char const* text) { fw::GetPane<fw::EditText>(m_Window.get(), id)->SetText(text); }
    int Icon() const { return fw::GetPane<fw::CicnButton>(m_Window.get(), 5)->GetNormalIconID(); }
};

TEST_F(OperateDialogTest, EveryKindHasItsLayout)
{
    struct {
        int kind;
        int layout;
    } const cases[] = {{1, 19200}, {2, 19100}, {3, 19300}, {4, 19400}, {5, 29000}, {6, 0}, {0, 0}};
    // Kinds 0 and 6 lie just outside the valid range and map to layout 0, which means there is no
    // dialog to open.
    for (auto const& c : cases) {
        EXPECT_EQ(COperateDialog::LayoutForKind(c.kind), c.layout) << c.kind;
        if (c.layout == 0)
            continue;
        SOperationDetails d = Record(c.kind);
        auto* dialog = OpenFor(&d);
        ASSERT_NE(dialog, nullptr);
        // Merge alone has no overwrite-source box.
        EXPECT_EQ(fw::FindPaneByID(dialog, 13) != nullptr, c.kind != 2) << c.kind;
    }
}

TEST_F(OperateDialogTest, ClicksOnThePictureRunThroughTheEightOrientations)
{
    SOperationDetails d = Record(kOperationTypeRotate);
    auto* dialog = OpenFor(&d);
    ASSERT_NE(dialog, nullptr);
    // The record starts zeroed, so the rotation is 0 and the mirror is off, which is icon 610.
    EXPECT_EQ(Icon(), 610);
    // Each click from 0 degrees unmirrored: angle, mirror, icon.
    struct {
        int angle;
        bool mirror;
        int icon;
    } const steps[] = {{90, false, 612}, {180, false, 614}, {270, false, 616}, {0, true, 611},
                       {270, true, 613}, {180, true, 615},  {90, true, 617},   {0, false, 610}};
    // The icon number rises by 2 per click within each half: 610, 612, 614, 616 unmirrored, then
    // 611, 613, 615, 617 mirrored. In the mirrored half the angle runs backwards, 0, 270, 180, 90,
    // so 613 belongs to 270 and not to 90. The eighth click returns to the start.
    for (auto const& s : steps) {
        SCOPED_TRACE(testing::Message() << s.angle << (s.mirror ? " mirrored" : ""));
        ASSERT_TRUE(fw::PressControl(dialog, 5));
        // Popup items count from 1 in quarter turns: 270 / 90 + 1 is item 4.
        EXPECT_EQ(Value(4), s.angle / 90 + 1);
        EXPECT_EQ(Value(3), s.mirror ? 1 : 0);
        EXPECT_EQ(Icon(), s.icon);
        // Storing after every click shows that the record follows the picture and not just the
        // first or last state.
        ASSERT_TRUE(dialog->StoreDetails());
        EXPECT_EQ(d.rotation, s.angle);
        EXPECT_EQ(d.mirror, s.mirror);
    }
    // The popup and the box turn the picture too.
    ControlOf(4)->SetValue(2);
    // The clicks ended at 0 degrees unmirrored, so item 2 gives 90 degrees and icon 612.
    EXPECT_EQ(Icon(), 612);
    ControlOf(3)->SetValue(1);
    // Ticking the mirror box keeps the angle at 90, and 90 mirrored is icon 617.
    EXPECT_EQ(Icon(), 617);
}

TEST_F(OperateDialogTest, ModifyFirstSeparationJobNameLocksTheDeleteBox)
{
    SOperationDetails d = Record(kOperationTypeModify);
    auto* dialog = OpenFor(&d);
    ASSERT_NE(dialog, nullptr);
    auto* name = fw::GetPane<fw::EditText>(dialog, 1);
    EXPECT_TRUE(Enabled(1));
    EXPECT_TRUE(Enabled(14));
    EXPECT_EQ(Value(14), 0);

    // Typed as the operator types: every edit is heard.
    name->setFocus();
    // Puts the cursor after the last letter, so the X is appended and one backspace restores the
    // name exactly. The byte count serves as a character position because the name is plain ASCII.
    name->setCursorPosition(int(std::strlen(d.jobName)));
    ui_test::TypeText(name, "X");
    EXPECT_EQ(name->GetText(), "BrochureX");
    // A name that differs from the record's ticks the delete-source box and locks it.
    EXPECT_EQ(Value(14), 1);
    EXPECT_FALSE(Enabled(14));

    ui_test::TypeKey(name, Qt::Key_Backspace);
    EXPECT_EQ(name->GetText(), "Brochure");
    // Going back to the record's name releases the lock; whether the tick goes too is not checked
    // here.
    EXPECT_TRUE(Enabled(14));
    // Letter case counts.
    SetText(1, "brochure");
    // The message is passed by hand, so the check does not depend on SetText announcing the
    // change.
    dialog->ListenToMessage(COperateDialog::msg_JobName, nullptr);
    EXPECT_FALSE(Enabled(14));
}

TEST_F(OperateDialogTest, ModifyJobNameOnlyForTheFirstSeparationOfAWholeJob)
{
    struct {
        bool wholeJob;
        int ordinal;
        bool editable;
    } const cases[] = {{true, 0, true}, {false, 0, false}, {true, 1, false}};
    // Both conditions are needed: each of the last two cases breaks just one of them, and either
    // is enough to lock the name.
    for (auto const& c : cases) {
        SOperationDetails d = Record(kOperationTypeModify);
        d.jobNameEditable = c.wholeJob;
        d.sepOrdinal = c.ordinal;
        ASSERT_NE(OpenFor(&d), nullptr);
        EXPECT_EQ(Enabled(1), c.editable) << c.wholeJob << " " << c.ordinal;
    }
}

TEST_F(OperateDialogTest, OverwriteSourceDisablesTheFileAndDeleteAndEnablesOKForAll)
{
    // Merge is left out because its layout has no pane 13 to tick.
    for (int kind : {kOperationTypeModify, kOperationTypeClean, kOperationTypeRotate, kOperationTypeKnockout}) {
        SCOPED_TRACE(kind);
        SOperationDetails d = Record(kind);
        d.deleteOriginal = true;
        ASSERT_NE(OpenFor(&d), nullptr);
        EXPECT_EQ(Value(14), 1);
        EXPECT_TRUE(Enabled(12));
        EXPECT_FALSE(Enabled(17));

        // Nothing is sent to the dialog by hand here, so the box's own value change must reach it
        // and update panes 12, 14 and 17.
        ControlOf(13)->SetValue(1);
        EXPECT_FALSE(Enabled(12));
        EXPECT_FALSE(Enabled(14));
        // Overwriting clears the delete tick as well as disabling it, although the record asked
        // for deletion.
        EXPECT_EQ(Value(14), 0);
        EXPECT_TRUE(Enabled(17));

        ControlOf(13)->SetValue(0);
        EXPECT_TRUE(Enabled(12));
        EXPECT_TRUE(Enabled(14));
        EXPECT_EQ(Value(14), 0); // stays off until ticked again
        EXPECT_FALSE(Enabled(17));
    }
}

TEST_F(OperateDialogTest, OverwriteSourceOnAtTheStart)
{
    SOperationDetails d = Record(kOperationTypeClean);
    d.replaceOriginal = true;
    d.deleteOriginal = true;
    // Loading sends no messages, so SetDetails itself has to bring the dependent panes into line
    // with the overwrite box. The record asks for both overwrite and delete, and overwrite wins.
    ASSERT_NE(OpenFor(&d), nullptr);
    EXPECT_FALSE(Enabled(12));
    EXPECT_FALSE(Enabled(14));
    EXPECT_EQ(Value(14), 0);
    EXPECT_TRUE(Enabled(17));
}

TEST_F(OperateDialogTest, CancelKnockOutOptionAndMerge)
{
    SOperationDetails modify = Record(kOperationTypeModify);
    modify.deleteOriginalLocked = true; // the job's name was changed already
    ASSERT_NE(OpenFor(&modify), nullptr);
    EXPECT_FALSE(Enabled(16));
    EXPECT_FALSE(Enabled(14));
    // The record's deleteOriginal is still false, so the tick comes from the lock alone.
    EXPECT_EQ(Value(14), 1);

    for (int ordinal : {0, 1, 2}) {
        SOperationDetails knock = Record(kOperationTypeKnockout);
        knock.sepOrdinal = ordinal;
        knock.knockoutOption = true;
        ASSERT_NE(OpenFor(&knock), nullptr);
        // Pane 11 is the option box in this layout. From the second separation on it can no longer
        // be changed, but it still shows the value chosen earlier.
        EXPECT_EQ(Enabled(11), ordinal == 0) << ordinal;
        EXPECT_EQ(Value(11), 1);
        EXPECT_TRUE(Enabled(16));
    }

    SOperationDetails merge = Record(kOperationTypeMerge);
    ASSERT_NE(OpenFor(&merge), nullptr);
    // With no overwrite box in the merge layout, nothing turns off the file name or the delete
    // box.
    EXPECT_TRUE(Enabled(14));
    EXPECT_TRUE(Enabled(12));
}

TEST_F(OperateDialogTest, FromTheSecondSeparationOnCancelSaysItDropsTheWholeRun)
{
    for (int kind : {kOperationTypeModify, kOperationTypeMerge, kOperationTypeClean, kOperationTypeRotate,
                     kOperationTypeKnockout}) {
        // The ordinal counts from 0, so 1 and 3 stand for later separations, where the button
        // reads "Cancel All".
        for (int ordinal : {0, 1, 3}) {
            SOperationDetails d = Record(kind);
            d.sepOrdinal = ordinal;
            ASSERT_NE(OpenFor(&d), nullptr);
            auto* cancel = fw::GetPane<fw::PushButton>(m_Window.get(), 16);
            EXPECT_EQ(cancel->text().toStdString(), ordinal == 0 ? "Cancel" : "Cancel All") << kind << " " << ordinal;
        }
    }
}

TEST_F(OperateDialogTest, EmptyFieldsWarnInOrderAndKeepWhatWasStored)
{
    struct {
        int kind;
        fw::PaneIDT emptied;
        char const* warning;
    } const cases[] = {
        {kOperationTypeModify, 1, "Please enter a Job Name."},
        {kOperationTypeModify, 11, "Please enter a Color Name."},
        {kOperationTypeMerge, 11, "Please enter a Color Name."},
        {kOperationTypeModify, 12, "Please enter a File Name."},
        {kOperationTypeRotate, 12, "Please enter a File Name."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " pane " << c.emptied);
        // The recorder lives for the whole test, so warnings from the previous case must be
        // dropped before the exact comparison below.
        alerts.Clear();
        SOperationDetails d = Record(c.kind);
        auto* dialog = OpenFor(&d);
        ASSERT_NE(dialog, nullptr);
        // A new job name makes a partial store visible. StoreDetails can return false after it has
        // already written this name, so a false result does not mean the record is untouched. In
        // the first case the next line empties the same field again.
        if (c.kind == kOperationTypeModify)
            SetText(1, "Leaflet");
        SetText(c.emptied, "");
        EXPECT_FALSE(dialog->StoreDetails());
        EXPECT_EQ(alerts.Texts(), std::vector<std::string>{c.warning});
        // A job name checked before the failing field is stored already; the
        // file name, checked last, is not.
        if (c.kind == kOperationTypeModify && c.emptied != 1)
            EXPECT_STREQ(d.jobName, "Leaflet");
        EXPECT_STREQ(d.sepName, "Brochure_C.tif");
    }
}

TEST_F(OperateDialogTest, NamesTooLongForTheRecordAreRefusedWhole)
{
    // Within the fields' character limits, but past the record's bytes.
    std::string const accented = [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "\xC3\xA9"; // e acute: 40 characters, 80 bytes
        return s;
    }();
    // The color case uses the 80-byte string; the job and file names need 160 bytes to go past
    // their larger arrays.
    std::string const wide = accented + accented; // 80 characters, 160 bytes
    struct {
        fw::PaneIDT pane;
        std::string text;
        char const* warning;
    } const cases[] = {
        {1, wide, "Please enter a shorter Job Name."},
        {11, accented, "Please enter a shorter Color Name."},
        {12, wide, "Please enter a shorter File Name."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pane);
        alerts.Clear();
        SOperationDetails d = Record(kOperationTypeModify);
        auto* dialog = OpenFor(&d);
        ASSERT_NE(dialog, nullptr);
        SetText(c.pane, c.text.c_str());
        // Proves that the field kept the whole text, so the refusal comes from the byte length and
        // not from a cut made by the field.
        ASSERT_EQ(Text(c.pane), c.text);
        EXPECT_FALSE(dialog->StoreDetails());
        EXPECT_EQ(alerts.Texts(), std::vector<std::string>{c.warning});
        // No shortened piece of a refused name may end up in the record. When pane 12 fails, the
        // color may have been stored already, but its field still holds the same "Cyan".
        EXPECT_STREQ(d.colorName, "Cyan");
        EXPECT_STREQ(d.sepName, "Brochure_C.tif");
    }
    // 63 bytes of colour name fit.
    SOperationDetails d = Record(kOperationTypeMerge);
    auto* dialog = OpenFor(&d);
    // Each accented letter takes 2 bytes, so 62 bytes are 31 whole letters and no character is
    // split. The x makes 63, the longest color name that still leaves room for the terminating
    // zero.
    std::string const fits = accented.substr(0, 62) + "x";
    SetText(11, fits.c_str());
    EXPECT_TRUE(dialog->StoreDetails());
    EXPECT_EQ(std::string(d.colorName), fits);
}

TEST_F(OperateDialogTest, StoredRecordOfEachKind)
{
    SOperationDetails modify = Record(kOperationTypeModify);
    ASSERT_NE(OpenFor(&modify), nullptr);
    SetText(1, "Leaflet");
    SetText(11, "Orange");
    SetText(12, "Leaflet_O.tif");
    // Ticked directly, so the stored value does not depend on the new job name having ticked the
    // box.
    ControlOf(14)->SetValue(1);
    ASSERT_TRUE(static_cast<COperateDialog*>(m_Window.get())->StoreDetails());
    EXPECT_STREQ(modify.jobName, "Leaflet");
    EXPECT_STREQ(modify.colorName, "Orange");
    EXPECT_STREQ(modify.sepName, "Leaflet_O.tif");
    EXPECT_FALSE(modify.replaceOriginal);
    EXPECT_TRUE(modify.deleteOriginal);

    SOperationDetails clean = Record(kOperationTypeClean);
    clean.imageType = true;
    ASSERT_NE(OpenFor(&clean), nullptr);
    // The record helper sets cleanType to 1, and the popup shows that number unchanged. Pane 10
    // maps a flag instead: item 1 is imageType true and item 2 is false.
    EXPECT_EQ(Value(2), 1);
    EXPECT_EQ(Value(10), 1);
    ControlOf(2)->SetValue(2);
    ControlOf(10)->SetValue(2);
    ControlOf(13)->SetValue(1);
    ASSERT_TRUE(static_cast<COperateDialog*>(m_Window.get())->StoreDetails());
    EXPECT_EQ(clean.cleanType, 2);
    EXPECT_FALSE(clean.imageType);
    EXPECT_TRUE(clean.replaceOriginal);
    // Overwriting the source excludes deleting it, so the stored flag stays false.
    EXPECT_FALSE(clean.deleteOriginal);

    SOperationDetails merge = Record(kOperationTypeMerge);
    merge.imageType = false;
    merge.replaceOriginal = true; // merge has no such box: left as it was
    ASSERT_NE(OpenFor(&merge), nullptr);
    EXPECT_EQ(Value(10), 2);
    ControlOf(10)->SetValue(1);
    ASSERT_TRUE(static_cast<COperateDialog*>(m_Window.get())->StoreDetails());
    EXPECT_TRUE(merge.imageType);
    EXPECT_TRUE(merge.replaceOriginal);

    SOperationDetails knock = Record(kOperationTypeKnockout);
    ASSERT_NE(OpenFor(&knock), nullptr);
    // The option is false in the zeroed record, so a true value afterwards can only come from this
    // box.
    ControlOf(11)->SetValue(1);
    ASSERT_TRUE(static_cast<COperateDialog*>(m_Window.get())->StoreDetails());
    EXPECT_TRUE(knock.knockoutOption);
}

TEST_F(OperateDialogTest, LoadingSendsNoMessage)
{
    ui_test::RecordingListener heard;
    SOperationDetails d = Record(kOperationTypeRotate);
    d.rotation = 270;
    d.mirror = true;
    d.replaceOriginal = true;
    // Opened without OpenFor, because the listeners have to be attached after the window exists
    // and before SetDetails loads the values.
    auto* dialog = Open<COperateDialog>(COperateDialog::kRotateLayoutID);
    ASSERT_NE(dialog, nullptr);
    for (fw::PaneIDT id : {3, 4, 13, 14})
        ControlOf(id)->AddListener(&heard);
    dialog->SetDetails(&d);
    EXPECT_TRUE(heard.Heard().empty());
    // The values did change, so the silence above is not just a load that did nothing: 270 / 90 +
    // 1 is item 4, and 270 mirrored is icon 613.
    EXPECT_EQ(Value(4), 4);
    EXPECT_EQ(Icon(), 613);
}

} // namespace

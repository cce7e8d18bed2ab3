// The filter wizard's core: the user gives an example file name, marks the
// pieces of it that vary, and the wizard turns the example into a job-name
// pattern in which each marked piece is replaced by its field. The rest of
// the example is copied with the pattern characters escaped, so the pattern
// always matches its own example.
#pragma once

constexpr int kWizardMaxSelections = 32;
constexpr int kWizardNameSize = 32; // filter name, terminator included
constexpr int kWizardFilterSize = 128; // filter string, terminator included
constexpr int kWizardExampleSize = 256; // example job name, terminator included

// Field kinds of a marked piece.
enum FilterField_Type {
    kFilterJobNumber = 0,
    kFilterJobName = 1,
    kFilterPageNumber = 2,
    kFilterPageSide = 3,
    kFilterPageColor = 4,
    kFilterInteger = 5,
    kFilterString = 6,
    kFilterOptionalText = 7
};

// Wizard steps.
enum FilterWizardStep_Type {
    kWizardIntroduction = 0,
    kWizardExample = 1,
    kWizardMarking = 2,
    kWizardName = 3,
    kWizardFinished = 4
};

struct SFilterSelection {
    bool hasWidth = false; // the field has a fixed number of characters
    int width = 0;
    bool optional = false; // the piece may be absent from a name
    int start = 0; // first character in the example
    int end = 0; // one past the last
    int filterStart = 0; // where its text begins in the built filter string
    int filterEnd = 0;
    int order = 0; // pieces marked before it
    int kind = -1; // FilterField_Type; negative: none chosen
};

class CFilterWizardBase {
public:
    CFilterWizardBase();
    virtual ~CFilterWizardBase() = default;

    // Refuse (false, unchanged) a text that does not fit its field. A new
    // example drops the pieces marked in the old one.
    bool SetExampleJobName(char const* name);
    bool SetFilterName(char const* name);
    char const* ExampleJobName() const { return m_Example; }
    char const* FilterName() const { return m_FilterName; }
    char const* FilterString() const { return m_FilterString; }
    int CurrStep() const { return m_Step; }
    int NumberSelections() const { return m_Count; }

    void SetCurrentSelection(SFilterSelection const& selection) { m_Pending = selection; }
    void GetButtonStates(bool* cancel, bool* back, bool* next, bool* done) const;

    // Adds the pending piece. Refused with a warning when 32 are marked, when
    // it overlaps a marked piece or when the pattern would not fit its field;
    // refused silently when its range or kind is not one of the example.
    bool AddSelection();
    void RemoveLastSelection();
    // On the marking step with pieces marked, drops the last one; else one
    // step back.
    void PreviousStep();
    // One step on; leaving the example step and reaching the end rebuild the
    // filter string. Refused (with a warning) when the example's pattern
    // would not fit its field.
    bool NextStep();

    bool SelectionKindUsed(int kind) const;
    // The i-th piece in example order: its range in the example and in the
    // filter string. False when i is not a piece.
    bool GetSelectionRange(int i, int* start, int* end) const;
    bool GetFilterRange(int i, int* start, int* end) const;
    // The example with every space inside a marked piece shown as "_".
    char const* MarkedJobName();
    // Rebuilds the pieces in example order and the filter string. False (the
    // filter string left as it was) when the pattern would not fit.
    bool BuildFilterString();

private:
    bool ValidPending() const;

    int m_Step;
    int m_Count;
    SFilterSelection m_Selections[kWizardMaxSelections];
    SFilterSelection m_Sorted[kWizardMaxSelections];
    char m_FilterName[kWizardNameSize];
    char m_FilterString[kWizardFilterSize];
    char m_Example[kWizardExampleSize];
    char m_Marked[kWizardExampleSize];
    SFilterSelection m_Pending;
};

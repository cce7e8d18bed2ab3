// Job-name patterns: a filter string takes a file name apart into the job
// name, job number, page number, page side, resolution and colour name that
// the scan of a folder input then uses in place of the file header's values.
//
// The language, in short: letters match either case; "\x" is x itself; "?"
// any one character; "*" one or more characters; "[...]" an optional group
// (groups nest); "%" starts a field: an optional count (n, n-, -m, n-m or a
// lone "-"), an optional class ("{...}" of accepted or "~{...}" of refused
// characters, with ranges x-y and "\" for plain members), the letter (C J S T
// text, N P R I number, either case) and, after a text field's letter, an
// optional literal ="..." that the whole captured text must match as a
// pattern of its own. A backslash in the literal keeps the next character in
// it and is itself dropped before the literal is matched: \" puts a quote in
// the literal, and %t="\*" matches any text, the asterisk a wildcard again.
// A text field always grows after the text it holds, also when its literal
// has just replaced that text by a shorter piece of it. A text field takes
// the fewest characters that let the rest match, a number field the most
// digits; the first way through the pattern that matches wins.
//
// The search backtracks: every alternative is an attempt on a copy of the
// whole state, put back when the attempt fails. What a failed way through
// proved is remembered: the pattern position, the text position and the
// part of the state that can still change the outcome from there (the field
// being extended with its counts, and the texts of the text fields that a
// later field specifier goes on with or matches against its literal). A way
// that reaches a remembered point fails at once, so wildcards and fields that
// could be split in many ways cost work in proportion to the points, not to
// the splits. Number values and found bits never change an outcome and are
// left out of the points. Texts that a later literal reads can still take
// many distinct values; for those the attempts stay bounded: after
// kJobNameMatchAttempts attempts (counted over the literals' sub-matches too)
// the match gives up and fails, and the header's values stay in place. The
// recursion descends one level per attempt; texts longer than
// kJobNameMatchTextMax bytes and patterns longer than kJobNamePatternMax
// bytes do not match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kJobNamePatternMax = 127;
constexpr int kJobNameMatchTextMax = 1024;
constexpr long kJobNameMatchAttempts = 200000;

// Bits of SJobNameFields::FoundFields.
enum JobNameFound_Type : uint32_t {
    kFoundColorName = 1,
    kFoundJobName = 2,
    kFoundJobNumber = 4,
    kFoundPageNumber = 8,
    kFoundPageSide = 16,
    kFoundResolution = 32
};

constexpr int kJobNameColorSize = 64;  // terminator included
constexpr int kJobNameJobSize = 128;
constexpr int kJobNameSideSize = 16;
constexpr int kJobNameSpareSize = 64;

// The most a text field takes, in bytes: what the job list holds of the
// field (a separation's colour name, a job's name, a page's side, each one
// byte short of its array), so that whatever a filter finds can be listed;
// the spare text is never listed and takes what its array holds.
constexpr int kJobNameColorMax = kJobNameColorSize - 2;
constexpr int kJobNameJobMax = kJobNameJobSize - 2;
constexpr int kJobNameSideMax = kJobNameSideSize - 2;
constexpr int kJobNameSpareMax = kJobNameSpareSize - 1;

// What a match found. Number fields accumulate value * 10 + digit in 32 bits
// (unsigned arithmetic, so ten digits wrap instead of overflowing).
struct SJobNameFields {
    char ColorName[kJobNameColorSize];  // C
    char JobName[kJobNameJobSize];      // J
    int32_t JobNumber;                  // N
    int32_t PageNumber;                 // P
    char PageSide[kJobNameSideSize];    // S
    int32_t Resolution;                 // R, both directions
    char SpareText[kJobNameSpareSize];  // T, taken and not used
    int32_t SpareNumber;                // I, taken and not used
    uint32_t FoundFields;               // JobNameFound_Type bits; T and I set none
};

// Every field zero or empty.
void ClearJobNameFields(SJobNameFields* fields);

class CJobNameMatcher {
public:
    CJobNameMatcher();
    CJobNameMatcher(CJobNameMatcher const&) = delete;
    CJobNameMatcher& operator=(CJobNameMatcher const&) = delete;

    // Matches the whole text against the whole pattern; on success fills
    // *result, on failure leaves it as it was.
    bool Match(SJobNameFields* result, char const* text, char const* pattern);
    // A field's captured text against its literal, matched as a pattern of
    // its own by a fresh matcher; on success the C, J, N, P, S and R it found
    // replace those of this matcher's result and their bits are added.
    bool MatchLiteral(char const* text, char const* literal);

    // Attempts left of the current budget (tests and diagnostics).
    long AttemptsLeft() const { return m_Budget; }
    // Whether failed points are remembered (on unless a test compares the
    // search with and without them; the outcome must not differ).
    void RememberFailures(bool on) { m_Remember = on; }

private:
    // Where the matcher stands: the result so far and the field being
    // matched. A plain value, copied whole before every attempt.
    struct SState {
        SJobNameFields fields;
        bool pending;         // the next "%" starts a field and its specifier is read afresh
        bool counted;         // the specifier carried a count
        bool hasClass;
        bool refuseClass;     // the class lists the refused characters
        bool hasLiteral;
        int8_t field;         // the result field that receives what is taken (JobNameField order)
        int16_t taken;        // characters of a text field (with what it held), or digits
        int16_t least;
        int16_t most;
        int16_t specLength;   // from "%" through the letter
        int16_t literalStart; // from "%" to the literal's first character
        int16_t literalEnd;   // from "%" past the literal's closing quote
        int16_t classMembers;
        uint8_t classBits[32]; // members, letters a-z stored as A-Z
    };

    // A point of the search on the trail of the current step or among the
    // failed ones: either a plain point (pattern and text position with
    // nothing else in play; length kPlainPoint, offset its index) or the
    // bytes of its key in a byte store.
    struct SPoint {
        uint64_t hash = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t generation = 0; // in the table: the match that stored it
    };

    // A sub-matcher spending its parent's budget.
    explicit CJobNameMatcher(long& budget);

    bool Run(SJobNameFields* result, char const* text, char const* pattern);
    bool Attempt(int p, int t, int depth);
    bool Step(int p, int t, int depth, size_t trailMark, size_t bytesMark, bool checked);
    bool Walk(int p, int t, int depth, bool checked);
    void Touch();
    bool ReadSpec(int p, SState* s, int* least, int* most) const;
    bool StartField(int p);
    bool ReadClass(int* q, SState* s) const;
    bool ReadLiteral(int p, int* q, SState* s) const;
    bool MatchFieldLiteral(int p);

    void PrepareMemo();
    bool KnownToFail(int p, int t);
    void RememberFailed(size_t trailMark);
    bool FindFailed(SPoint const& point, char const* bytes) const;
    void InsertFailed(SPoint const& point, char const* bytes);

    SState m_State;
    char const* m_Text = "";
    char const* m_Pattern = "";
    int m_TextLength = 0;
    int m_PatternLength = 0;
    long m_OwnBudget = kJobNameMatchAttempts;
    long& m_Budget;
    bool m_Remember = true;

    // Text fields (bit per C J S T) whose specifier stands at or after each
    // pattern position, and those among them that carry a literal.
    uint8_t m_LaterField[kJobNamePatternMax + 2] = {};
    uint8_t m_LaterLiteral[kJobNamePatternMax + 2] = {};
    char m_MaskPattern[kJobNamePatternMax + 1] = {}; // the pattern the masks were made for
    bool m_MasksValid = false;
    std::vector<uint64_t> m_FailedPlain;    // bit per (pattern, text) position
    std::vector<SPoint> m_FailedTable;      // open addressing, free unless of this generation
    uint32_t m_Generation = 0;
    std::vector<char> m_FailedBytes;
    size_t m_FailedCount = 0;
    std::vector<SPoint> m_Trail;            // the points of the steps in progress
    std::vector<char> m_TrailBytes;
    // Attempts in progress, each with the copy of the state it puts back on
    // failure (an index into m_Saves, shared by attempts that began from the
    // same state) or none yet; those from m_Unsaved on have none.
    std::vector<int32_t> m_Frames;
    std::vector<SState> m_Saves;
    size_t m_Unsaved = 0;
    std::unique_ptr<CJobNameMatcher> m_Sub; // matches the literals, spending this budget
};

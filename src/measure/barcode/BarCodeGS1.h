// GS1 interpreters: split the working characters of a decoded result (Code 128,
// DataMatrix) into GS1 element strings, an application identifier (AI) and its
// data each. CBarCodeGS1DataInterpreter reports them as name/value pairs
// ("GS1-Data"), CBarCodeGS1Interpreter as the human-readable text
// "(AI)data(AI)data..." ("GS1-128").
#pragma once

#include "measure/barcode/BarCodeInterpreter.h"

// One application identifier: its digits, the data length (minLength ==
// maxLength and !variable for a fixed length), whether one digit (the decimal
// point position of measures and amounts) follows the AI before the data, and
// the name reported for the field.
struct SGS1Identifier {
    char const* ai;
    int minLength;
    int maxLength;
    bool variable;
    bool extraDigit;
    char const* name;
};

class CBarCodeGS1DataInterpreter : public CBarCodeInterpreter {
public:
    bool Interpret(CUIBarCode const& source, CUIBarCode* target) override;
    // Appends one element string to the target; false when that fails.
    virtual bool AddField(CUIBarCode const& source, CUIBarCode* target, int aiStart, int entry,
        int dataStart, int dataLength);
    virtual int GetType() { return kBarCodeGS1Data; }

    // The first table entry whose AI is no longer than remaining and equals the
    // first characters of chars; -1 when none does.
    static int FindEntry(int const* chars, int remaining);
    static int GetEntryCount();
    static SGS1Identifier const& GetEntry(int entry);

    // Longest data a field may hold: it must fit a pair's value with its
    // terminator.
    static constexpr int kMaxDataLength = kBarCodeFieldSize - 1;

protected:
    // The data characters as UTF-8 into out (capacity bytes, terminator
    // included); the byte count, or -1 when they do not fit.
    static int EncodeData(CUIBarCode const& source, int dataStart, int dataLength, char* out, int capacity);
};

class CBarCodeGS1Interpreter : public CBarCodeGS1DataInterpreter {
public:
    bool AddField(CUIBarCode const& source, CUIBarCode* target, int aiStart, int entry, int dataStart,
        int dataLength) override;
    int GetType() override { return kBarCodeGS1_128; }

private:
    int textCount = 0;
};

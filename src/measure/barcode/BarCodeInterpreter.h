// The base of the interpreters that read a decoded result's working characters
// or text as a data structure (GS1 element strings, HIBC) and report it as a
// result of its own. The barcode manager constructs a fresh interpreter and a
// fresh target for every decoded result; a false return leaves the target to
// be discarded.
#pragma once

#include "measure/barcode/BarCodeResult.h"

class CBarCodeInterpreter {
public:
    CBarCodeInterpreter() = default;
    virtual ~CBarCodeInterpreter() = default;
    CBarCodeInterpreter(CBarCodeInterpreter const&) = delete;
    CBarCodeInterpreter& operator=(CBarCodeInterpreter const&) = delete;

    // True when source parses completely; target then holds the
    // interpretation, its type and valid set.
    virtual bool Interpret(CUIBarCode const& source, CUIBarCode* target) = 0;
};

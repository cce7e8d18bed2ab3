// Page operations and Modify run on the decision fixture's job 12 (support/
// DecisionFixture.h), as the operator runs them (header-only; needs
// qv_inputs): the separations chosen by file name, each dialog answered from
// the case (replace, delete, new names, a new ink), and an operation whose
// results are readable pages of the test kind.
//
//     SOperationCase c{"rotate beside its source", kOperationTypeRotate, {"Brochure 1 C.qvt"}};
//     c.newNames = {"Brochure 1 C r.qvt"};
//     SelectFiles(fixture, c);
//     RunOperationCase(fixture, c);
#pragma once

#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "inputs/PageOperation.h"

#include "support/DecisionFixture.h"
#include "support/OperationFakes.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

// A page operation whose results are readable pages of the test kind: the
// source's bytes with "from" in its own header line made "made", so that
// every result differs from its source and from every other file. It writes
// each result through the path it is handed and leaves it as a writer that
// hands its file on unsynced would.
class CPageMakingOperation : public CFakeOperation {
public:
    using CFakeOperation::CFakeOperation;

    bool RunOperation(CCoreHelper*) override
    {
        for (SOperationDetails const& d : added) {
            if (d.operationType == kOperationTypeMerge && d.sepOrdinal > 0)
                continue;
            std::string source;
            if (!PlatformHFSToPOSIX(d.sourcePath, &source))
                return false;
            std::ifstream in(source, std::ios::binary);
            std::stringstream read;
            read << in.rdbuf();
            std::string bytes = read.str();
            size_t const at = bytes.find("\njobutf8 from ");
            if (at == std::string::npos)
                return false;
            bytes.replace(at + 9, 4, "made");
            CFileIO file;
            bool written = file.Open(d.tempPath, kFileWrite | kFileTruncate) &&
                           file.Write(bytes.data(), unsigned(bytes.size())) == int(bytes.size());
            written = file.Close() && written;
            if (!written)
                return false;
        }
        return true;
    }
};

// Not an operation type: the case is a Modify.
constexpr int kModify = 0;

struct SOperationCase {
    char const* name;
    int type; // an operation type, or kModify
    std::vector<std::string> selected; // job 12's files, by their names in the list
    bool replace = false;
    bool drop = false;
    std::vector<std::string> newNames = {}; // one per selected file; none: their own names
    char const* color = nullptr;       // Modify's new ink
};

inline void SelectFiles(CDecisionInput& f, SOperationCase const& c)
{
    f.SelectJob(12);
    CRIPJob* job = f.Job(12);
    for (int p = 0; p < job->GetPageCount(); ++p)
        for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
            CRIPSep* sep = job->GetPage(p)->GetSep(s);
            for (std::string const& name : c.selected)
                if (name == sep->FileName())
                    sep->Select();
        }
}

inline bool RunOperationCase(CDecisionInput& f, SOperationCase const& c)
{
    CScriptedCoreHelper helper;
    for (size_t i = 0; i < c.selected.size(); ++i) {
        SDialogScript& dialog = helper.dialog[int(i)];
        dialog.replaceOriginal = c.replace;
        dialog.deleteOriginal = c.drop;
        if (i < c.newNames.size())
            dialog.sepName = c.newNames[i];
        if (c.color != nullptr)
            dialog.colorName = c.color;
    }
    if (c.type == kModify) {
        bool renamed = false, changed = false;
        return f.jobs->ModifySeparations(&renamed, &changed, &helper);
    }
    CPageMakingOperation op(c.type);
    op.rotation = 90;
    op.cropWidth = 40;
    op.cropHeight = 30;
    return f.jobs->OperateOnPages(&op, &helper);
}

} // namespace qvtest

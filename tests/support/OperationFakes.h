// Test doubles around page operations:
//
// CScriptedCoreHelper records every progress report and plays the operate
// dialog from a script keyed by sepOrdinal (the choices and names of that
// separation's dialog, or a cancel); a separation without a script entry
// gets the dialog's defaults (OK). Every record the dialog was shown is kept.
//
//     CScriptedCoreHelper helper;
//     helper.dialog[1].cancel = true;                  // the second separation's dialog
//     helper.dialog[0].sepName = "New.qvt";            // and its replace/delete choices
//
// CFakeOperation is a page operation (COperationBase) that opens nothing:
// AddSeparation keeps the record (and deletes the page buffer it is given),
// RunOperation writes "result:<sepName>" to each record's tempPath through
// the file layer, and fails on demand: at AddSeparation of the n-th
// separation, or in the run after writing the n-th file (its temporary
// files then deleted, as an operation does).
#pragma once

#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "inputs/PageOperation.h"
#include "inputs/RIPJob.h"
#include "inputs/ScanPaths.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct SDialogScript {
    bool cancel = false;
    std::optional<bool> replaceOriginal;
    std::optional<bool> deleteOriginal;
    std::optional<bool> applyToAll;
    std::optional<bool> knockoutOption;
    std::optional<std::string> sepName;
    std::optional<std::string> colorName;
    std::optional<std::string> jobName;
    // Further answers when the same separation's dialog is shown again
    // (after a name warning): each replaces the one before.
    std::vector<SDialogScript> again;
};

class CScriptedCoreHelper : public CCoreHelper {
public:
    struct SProgress {
        bool indeterminate;
        int value;
        int maximum;
    };

    void Progress(bool indeterminate, int value, int maximum) override
    {
        progress.push_back({indeterminate, value, maximum});
    }

    bool RunOperateDialog(SOperationDetails* d) override
    {
        shown.push_back(*d);
        int const ordinal = d->sepOrdinal;
        int const round = rounds[ordinal]++;
        // A script that keeps giving a refused answer ends as a cancel.
        if (round >= kMaxRounds)
            return false;
        auto it = dialog.find(ordinal);
        if (it == dialog.end())
            return true;
        SDialogScript const* s = &it->second;
        if (round > 0 && !s->again.empty())
            s = &s->again[size_t(std::min<int>(round, int(s->again.size())) - 1)];
        if (s->cancel)
            return false;
        if (s->replaceOriginal)
            d->replaceOriginal = *s->replaceOriginal;
        if (s->deleteOriginal)
            d->deleteOriginal = *s->deleteOriginal;
        if (s->applyToAll)
            d->applyToAll = *s->applyToAll;
        if (s->knockoutOption)
            d->knockoutOption = *s->knockoutOption;
        if (s->sepName)
            CopyField(d->sepName, *s->sepName);
        if (s->colorName)
            CopyField(d->colorName, *s->colorName);
        if (s->jobName)
            CopyField(d->jobName, *s->jobName);
        return true;
    }

    static constexpr int kMaxRounds = 8;
    std::map<int, SDialogScript> dialog;
    std::map<int, int> rounds;
    std::vector<SOperationDetails> shown;
    std::vector<SProgress> progress;

private:
    template <size_t N>
    static void CopyField(char (&field)[N], std::string const& text)
    {
        CopyStringField(field, text.c_str(), int(N));
    }
};

class CFakeOperation : public COperationBase {
public:
    explicit CFakeOperation(int type = kOperationTypeClean) : m_Type(type) {}
    ~CFakeOperation() override { EndOperation(true); }

    char const* GetConfirmationMessage() override { return "Fake first?"; }
    char const* GetFinalConfirmationMessage() override { return "Fake final?"; }
    char const* GetErrorMessage() override { return "Fake error"; }
    char const* GetOperationName() override { return "FakeSelectedSeps"; }
    char const* OperationStartStatus() override { return "Faking..."; }
    char const* OperationEndStatus() override { return "Faked..."; }

    void GetOperationDetails(SOperationDetails* d) override
    {
        std::memset(d, 0, sizeof *d);
        d->operationType = m_Type;
        d->replaceOriginal = m_Type != kOperationTypeMerge;
        d->deleteOriginal = m_Type == kOperationTypeMerge;
        d->rotation = rotation;
        d->cropWidth = cropWidth;
        d->cropHeight = cropHeight;
    }
    bool InitOperation(CConnection*) override { return !failInit; }
    void SetStatusManager(CStatusManager*) override {}
    bool AddSeparation(CPageBuffer* page, SOperationDetails const& details) override
    {
        delete page;
        added.push_back(details);
        m_List.Add(details);
        return int(added.size()) - 1 != failAddAt;
    }
    bool RunOperation(CCoreHelper* helper) override
    {
        ++runs;
        if (duringRun)
            duringRun();
        for (size_t i = 0; i < added.size(); ++i) {
            SOperationDetails const& d = added[i];
            if (m_Type == kOperationTypeMerge && d.sepOrdinal > 0)
                continue;
            if (helper != nullptr)
                helper->Progress(false, int(i), int(added.size()));
            std::string const text = std::string("result:") + d.sepName;
            bool written = CreateEmptyFile(const_cast<char*>(d.tempPath));
            CFileIO file;
            written = written && file.Open(d.tempPath, kFileWrite | kFileTruncate) &&
                      file.Write(text.data(), unsigned(text.size())) == int(text.size());
            written = file.Close() && written;
            if (!written || int(i) == failRunAfter) {
                EndOperation(true);
                return false;
            }
        }
        return true;
    }
    void EndOperation(bool abandon) override
    {
        if (!abandon)
            return;
        for (SOperationDetails const& d : added)
            if (d.tempPath[0] != 0 && FileExists(d.tempPath))
                DeletePath(d.tempPath);
    }
    void FindSeparationDetails(CRIPJob const* job, CRIPSep const* sep, char const* imagePath,
                               SOperationDetails* out) const override
    {
        std::string folder;
        CScanPaths::BuildScanPath(job->Location(), imagePath, &folder);
        std::string const path = folder + sep->FileName();
        for (SOperationDetails const& d : added)
            if (path == d.sourcePath) {
                *out = d;
                return;
            }
    }
    COperationDetailsList const& Details() const override { return m_List; }
    void SetOperatedJob(bool on) override { operatedJob = operatedJob || on; }
    void SetOperatedPages(bool on) override { operatedPages = operatedPages || on; }
    void SetOperatedSeps(bool on) override { operatedSeps = operatedSeps || on; }
    bool OperatedJob() const override { return operatedJob; }
    bool OperatedPages() const override { return operatedPages; }
    bool OperatedSeps() const override { return operatedSeps; }

    std::vector<SOperationDetails> added;
    std::function<void()> duringRun; // called as the run starts
    int failAddAt = -1;
    int failRunAfter = -1;
    bool failInit = false;
    int runs = 0;
    int rotation = 0;
    int cropWidth = 0;
    int cropHeight = 0;
    bool operatedJob = false;
    bool operatedPages = false;
    bool operatedSeps = false;

private:
    int m_Type;
    COperationDetailsList m_List;
};

} // namespace qvtest

#pragma once

#include <string>
#include <vector>

// The commit of a page operation or of Modify: results written under spare
// temporaries of ours go to their names (over their own sources or to new
// names), sources that go are removed, files renamed or copied and their
// headers rewritten. Begin writes an intent record of the transfers' kind
// (in the data root's folder of records) naming every step,
// synced before the first file is touched and held under an open-file-
// description lock while this object lives; End removes it. A commit whose
// program died is completed by CTransferRecovery::RecoverCutShort, never undone:
// a source may already have been replaced by its result. The steps are
// recorded in the order they are taken.
//
//     COperationCommit commit(jobFolder);
//     commit.Add(step); ...               // every result, before anything moves
//     if (!commit.Begin()) fail;          // nothing touched
//     ... the files, as recorded ...
//     commit.End();
class COperationCommit {
public:
    struct SStep {
        std::string job;         // the job's name, for the event log
        std::string temporary;   // the result written ("" when the step writes none)
        std::string destination; // where the result or the renamed or copied file goes ("" none)
        std::string source;
        bool dropSource = false; // the source goes once its result is in place
        bool copy = false;       // the destination is a copy of the source (no temporary)
        bool follows = false;    // the source goes only if the last result before it arrived
        bool rewrite = false;    // the destination's header then takes jobName and colorName
        std::string jobName, colorName;
        int separations = -1;    // >= 0: the destination's header then takes this separation count
    };

    explicit COperationCommit(std::string home) : m_Home(std::move(home)) {}
    ~COperationCommit();
    COperationCommit(COperationCommit const&) = delete;
    COperationCommit& operator=(COperationCommit const&) = delete;

    void Add(SStep step) { m_Steps.push_back(std::move(step)); }
    size_t Count() const { return m_Steps.size(); }
    // Writes, syncs and locks the record; false (nothing written) on failure.
    bool Begin();
    // The commit has ended, whichever way: the record goes (a record that
    // cannot be removed is completed by the next scan, which finds every
    // step done or given up).
    void End();
    std::string const& Record() const { return m_Record; }

private:
    std::vector<SStep> m_Steps;
    std::string m_Home;
    std::string m_Record;
    int m_Fd = -1;
};

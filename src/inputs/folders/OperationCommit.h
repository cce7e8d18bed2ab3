#pragma once

#include <string>
#include <vector>

// The commit of a page operation or of Modify: results written under spare
// temporaries of ours go to their names (over their own sources or to new
// names), sources that go are removed, files renamed or copied and their
// headers rewritten. Begin writes an intent record of the transfers' kind
// (in the data root's folder of records) naming every step and the spare
// each result is written under, before the first spare is made: it is held
// ("H") while the results are made and the operator is asked, and held
// under an open-file-description lock while this object lives. Go makes
// every result durable (its bytes and its spare's name) and then says the
// commit begins ("C"), synced before the first file moves; End removes the
// record. A program that died before Go leaves only spares the record
// names (they go); one that died after it leaves a commit that
// CTransferRecovery::RecoverCutShort completes, never undoes: a source may
// already have been replaced by its result. The steps are recorded in the
// order they are taken. The record goes only once every folder its steps
// name is synced, so that a power cut that keeps its removal keeps the
// renames and removals it covered too.
//
//     COperationCommit commit(jobFolder, connection->SharedFolders());
//     commit.Add(step); ...               // every result, its spare's name chosen
//     if (!commit.Begin()) fail;          // nothing made: RecordRefusal() says why
//     ... the spares made at exactly those names, written, the operator asked ...
//     if (!commit.Go()) fail;             // nothing moved yet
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

    // roots: the folders the steps lie in (the connection's input, output
    // and backup folders), reached as the folder layer reaches them.
    COperationCommit(std::string home, std::vector<std::string> roots)
        : m_Home(std::move(home)), m_Roots(std::move(roots))
    {
    }
    ~COperationCommit();
    COperationCommit(COperationCommit const&) = delete;
    COperationCommit& operator=(COperationCommit const&) = delete;

    void Add(SStep step) { m_Steps.push_back(std::move(step)); }
    size_t Count() const { return m_Steps.size(); }
    // Writes, syncs and locks the record; false (nothing written) on failure.
    bool Begin();
    // The commit begins: every result the steps name (the file each spare's
    // name holds) is synced, then the folders they lie in, and only then is
    // the mark appended and synced, before the first file moves. False
    // (nothing may move) when any of it cannot be; *results then gets the
    // errno value of the result or folder that could not be synced (0: the
    // mark could not be written).
    bool Go(int* results = nullptr);
    // The commit has ended, whichever way: the files whose headers its
    // steps rewrote in place and the folders of its steps are synced, and
    // the record goes (a record that cannot be removed, or whose files or
    // folders cannot be synced, is completed by the next scan, which finds
    // every step done or given up).
    void End();
    std::string const& Record() const { return m_Record; }

private:
    // 0, or the errno value of the first result or folder that could not be synced.
    int MakeResultsDurable() const;

    std::vector<SStep> m_Steps;
    std::string m_Home;
    std::vector<std::string> m_Roots;
    std::string m_Record;
    int m_Fd = -1;
    bool m_Began = false; // Go marked the commit begun
};

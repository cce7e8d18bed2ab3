// The core of the multi-selection dialog: the job manager whose jobs the
// dialog shows and which of them were selected when it opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CJobManager;

class CMultiSelectionBase {
public:
    CMultiSelectionBase() = default;
    virtual ~CMultiSelectionBase() = default;

    // Keeps the job manager (not owned) and the mode, takes a new snapshot
    // (1 per selected job, 0 otherwise) and returns the number of jobs.
    int SetJobManager(CJobManager* jobs, int mode);

    CJobManager* JobManager() const { return m_JobManager; }
    int Mode() const { return m_Mode; }
    // The snapshot, one entry per job; empty without jobs.
    std::vector<int32_t> const& Snapshot() const { return m_Snapshot; }
    // Flags one job (1: to be selected); an index outside the snapshot is ignored.
    void SetSnapshotFlag(int job, int32_t flag)
    {
        if (job >= 0 && job < int(m_Snapshot.size()))
            m_Snapshot[std::size_t(job)] = flag;
    }

private:
    CJobManager* m_JobManager = nullptr;
    int m_Mode = 0;
    std::vector<int32_t> m_Snapshot;
};

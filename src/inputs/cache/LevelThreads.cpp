#include "inputs/cache/LevelThreads.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "inputs/cache/DownSampleManager.h"
#include "inputs/cache/FirstLevelPieces.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sched.h>
#endif

// ---- The ladder's slice on several threads ------------------------------------------------------

CLevelWorkers::CLevelWorkers(int count)
{
    for (int i = 1; i < count; ++i)
        m_Threads.emplace_back([this, i] { Work(i); });
}

CLevelWorkers::~CLevelWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stopping = true;
    }
    m_Start.notify_all();
    for (std::thread& t : m_Threads)
        t.join();
}

bool CLevelWorkers::Run(std::function<bool(int)> const& task)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Task = &task;
        m_Pending = int(m_Threads.size());
        m_Failed = false;
        ++m_Generation;
    }
    m_Start.notify_all();
    bool ok = task(0);
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Done.wait(lock, [this] { return m_Pending == 0; });
    m_Task = nullptr;
    return ok && !m_Failed;
}

void CLevelWorkers::Work(int index)
{
    uint64_t seen = 0;
    for (;;) {
        std::function<bool(int)> const* task;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Start.wait(lock, [&] { return m_Stopping || m_Generation != seen; });
            if (m_Stopping)
                return;
            seen = m_Generation;
            task = m_Task;
        }
        bool ok = (*task)(index);
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Failed = m_Failed || !ok;
        if (--m_Pending == 0)
            m_Done.notify_one();
    }
}

// ---- The pieces' threads --------------------------------------------------------------------------

CFirstLevelPool& CFirstLevelPool::Get()
{
    static CFirstLevelPool pool;
    return pool;
}

CFirstLevelPool::~CFirstLevelPool()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Stopping = true;
    }
    m_Work.notify_all();
    for (auto& w : m_Workers)
        if (w->thread.joinable())
            w->thread.join();
}

void CFirstLevelPool::Add(SFirstLevel* job)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Pid != getpid()) {
        // A forked process has none of its parent's threads: their
        // records are let go unjoined.
        for (auto& w : m_Workers)
            new (std::nothrow) std::thread(std::move(w->thread));
        m_Workers.clear();
        m_Running = 0;
        m_Pid = getpid();
    }
    std::erase_if(m_Workers, [](std::unique_ptr<SWorker>& w) {
        if (!w->exited)
            return false;
        w->thread.join();
        return true;
    });
    m_Jobs.push_back(job);
    const int want = std::min(CDownSampleManager::UsableCores(), int(job->readers.size()) + m_Running);
    while (m_Running < std::max(want, 1)) {
        auto w = std::make_unique<SWorker>();
        SWorker* self = w.get();
        try {
            w->thread = std::thread([this, self] { Work(self); });
        } catch (...) {
            break;
        }
        m_Workers.push_back(std::move(w));
        ++m_Running;
    }
    if (m_Running == 0)
        job->failed = true;
    m_Work.notify_all();
}

void CFirstLevelPool::Remove(SFirstLevel* job)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    job->cancelled = true;
    std::erase(m_Jobs, job);
    m_Progress.wait(hold, [job] { return job->inFlight == 0; });
}

void CFirstLevelPool::Wait(std::vector<SFirstLevel*> const& jobs, int ticks)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    auto made = [&] {
        int n = 0;
        for (SFirstLevel* f : jobs)
            n += f->done + (f->failed ? 1 : 0);
        return n;
    };
    if (ticks <= 0)
        return;
    const int before = made();
    const unsigned deadline = GetTicks() + unsigned(ticks);
    for (;;) {
        bool all = true;
        for (SFirstLevel* f : jobs)
            all = all && (f->failed || (f->done >= f->pieces && f->inFlight == 0));
        if (all || (made() != before && int(GetTicks() - deadline) >= 0))
            return;
        m_Progress.wait_for(hold, std::chrono::milliseconds(4));
    }
}

void CFirstLevelPool::Pause(bool paused)
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Paused = paused;
    }
    m_Work.notify_all();
}

void CFirstLevelPool::Counts(SFirstLevel const* job, int* done, bool* failed)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    *done = job->done;
    *failed = job->failed;
}

void CFirstLevelPool::Work(SWorker* self)
{
    CWarningCatch quiet;
    SPieceScratch scratch;
    std::unique_lock<std::mutex> hold(m_Lock);
    for (;;) {
        SFirstLevel* job = nullptr;
        int piece = -1;
        CPageBuffer* reader = nullptr;
        bool left = false;
        for (size_t j = 0; j < m_Jobs.size() && job == nullptr && !m_Stopping && !m_Paused; ++j) {
            SFirstLevel* f = m_Jobs[(m_Turn + j) % m_Jobs.size()];
            if (f->failed || f->cancelled || f->next >= f->pieces)
                continue;
            left = true;
            if (f->idle.empty())
                continue;
            job = f;
            piece = f->next++;
            reader = f->idle.back();
            f->idle.pop_back();
            ++f->inFlight;
        }
        ++m_Turn;
        if (job == nullptr) {
            if ((left || (m_Paused && !m_Jobs.empty())) && !m_Stopping) {
                m_Work.wait(hold);
                continue;
            }
            self->exited = true;
            --m_Running;
            return;
        }
        hold.unlock();
        int64_t ink = 0;
        const bool ok = ReduceFirstPiece(*job, piece, reader, &scratch, &ink) && WriteMadeBands(*job, piece, &scratch);
        hold.lock();
        job->idle.push_back(reader);
        if (ok) {
            job->ink[size_t(piece)] = ink;
            ++job->done;
        } else {
            job->failed = true;
        }
        --job->inFlight;
        m_Progress.notify_all();
        m_Work.notify_all();
    }
}

// ---- The level a view needs first ------------------------------------------------------------

void CDownSampleManager::PauseFirstLevels(bool paused) { CFirstLevelPool::Get().Pause(paused); }

int CDownSampleManager::FirstLevelIndex() const { return m_First != nullptr ? m_First->target->index : -1; }

int CDownSampleManager::UsableCores()
{
    unsigned hw = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        hw = unsigned(CPU_COUNT(&set));
#endif
    return hw == 0 ? 1 : int(std::min(hw, 64u));
}

bool CDownSampleManager::StartFirstLevel(int index)
{
    if (!PiecesTakeMode() || !m_GeometryKnown || index < 0 || index >= LevelCount()
        || m_LevelFactors[size_t(index)] <= 4 || m_WorkSpace.empty())
        return false;
    m_ViewedIndex = index;
    if (m_First != nullptr) {
        // A level the pieces being made make already is waited for: making
        // it again alone would take longer than what is left of them.
        if (m_First->Makes(index))
            return true;
        // The level the view needs goes ahead of one made for another (the
        // rest of the ladder, or a level the view no longer waits for): one
        // whose pieces are all made is finished as it stands, else it is set
        // aside with its files and made again with the rest after this one.
        if (m_Status == kDownSampleBandsDone) {
            EndDownSample();
        } else {
            FreeTree();
            ReleaseSource();
            m_Status = kDownSampleStarted;
        }
    }
    if (LevelFileCurrent(m_LevelFactors[size_t(index)]))
        return false;
    // The steps the build in its mode takes to the level; a mode that does
    // not make it makes it alone, as DownSampleLevel would. Once the view's
    // first picture is made (its levels made in pieces), a zoom's level is
    // made with the other chains still missing in the same read: the next
    // zoom then finds its level made or being made, instead of dropping
    // this read for one of its own.
    const int wasStatus = m_Status;
    if (PlanFirstLevel(m_Mode, m_Level, index, !m_PieceMade.empty()) || PlanFirstLevel(6, index, index))
        return true;
    // Nothing changed but the build, which starts again as it was.
    FreeTree();
    ReleaseSource();
    if (wasStatus == kDownSampleIdle) {
        m_Status = kDownSampleIdle;
        return false;
    }
    m_Status = kDownSampleStarted;
    BeginStart();
    return false;
}

int CDownSampleManager::StartRestInPieces()
{
    if (!PiecesTakeMode() || !m_GeometryKnown || m_WorkSpace.empty())
        return -1;
    // The rest as the build in its mode plans it, made in pieces (each ladder
    // is a chain below the root): without a level the view asked for, the
    // first chain down to its last level; else the level still missing
    // nearest to the view's, finer before coarser, since the operator's next
    // zoom goes there. The same read of the root makes the rest of that
    // level's chain and the other chains still missing, nearest the view
    // first, as many as the pieces can hold (PlanFirstLevel): the levels
    // either side of the view's come one read after its picture, and the
    // source is read as few times as it can be.
    if (!BuildLevels(m_Mode, m_Level, false)) {
        FreeTree();
        ReleaseSource();
        return -1;
    }
    if (m_Root == nullptr) {
        m_Status = kDownSampleIdle;
        return 0;
    }
    SReductionLevel const* last = m_Root->firstChild.get();
    while (last->firstChild != nullptr)
        last = last->firstChild.get();
    int index = last->wanted && last->step > 0 ? last->index : -1;
    if (m_ViewedIndex >= 0) {
        int nearest = INT_MAX;
        std::function<void(SReductionLevel const*)> visit = [&](SReductionLevel const* n) {
            for (; n != nullptr; n = n->nextSibling.get()) {
                visit(n->firstChild.get());
                if (!n->wanted || n->step <= 0 || n->index < 0 || n->index >= LevelCount()
                    || m_LevelFactors[size_t(n->index)] <= 4)
                    continue;
                const int away = 2 * std::abs(n->index - m_ViewedIndex) + (n->index > m_ViewedIndex ? 1 : 0);
                if (away < nearest) {
                    nearest = away;
                    index = n->index;
                }
            }
        };
        visit(m_Root->firstChild.get());
    }
    FreeTree();
    ReleaseSource();
    if (index < 0 || index >= LevelCount() || m_LevelFactors[size_t(index)] <= 4)
        return -1;
    const int wasStatus = m_Status;
    m_Status = kDownSampleStarted;
    if (PlanFirstLevel(m_Mode, m_Level, index, true))
        return 1;
    FreeTree();
    ReleaseSource();
    m_Status = wasStatus;
    return -1;
}

/*
 * Makes the bands of a reduction build on a separate thread and notices when the settings they are
 * rendered from change. StartBandThread records those settings, opens private copies of the
 * composite's pages and starts a loop over ReduceNextBand. The program's thread then polls with
 * LookInBandThread, which restarts the build after a change or joins a finished thread;
 * WaitBandThread sleeps until there is news, and StopBandThread cancels and joins. The cancel,
 * done and ok flags and the band count pass between the two sides under gCompositeLock.
 */
#include "inputs/cache/CompositeLevels.h"

#include "foundation/Dialogs.h"
#include "inputs/cache/DownSampleManager.h"
#include "raster/BandCacheRegistry.h"
#include "raster/ColorEntry.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

namespace {

// Read when a thread is about to be started; clearing it does not stop one already running.
std::atomic<bool> gBandsOnThread{true};
// The threads' lock: what each thread and the program's thread tell each
// other, and the pause of the tests.
std::mutex gCompositeLock;
std::condition_variable gCompositeWake;
// Tested between bands, so a band in hand is finished before the pause takes hold.
bool gBandsPaused = false;

void AddByte(std::string* key, int v) { key->push_back(char(uint8_t(v))); }

// Four bytes, lowest first: 258 becomes 02 01 00 00.
void AddWord(std::string* key, int v)
{
    for (int k = 0; k < 4; ++k)
        AddByte(key, int(uint32_t(v) >> (8 * k)) & 0xFF);
}

// Which separations are shown, their colours, names, inks and order, and
// the image's polarity, in a few bytes each.
std::string KeyOf(CPageBuffer const* page)
{
    // A null page gives an empty key, while a page gives at least five bytes (count and polarity).
    // Holds relies on this to recognise a missing page.
    std::string key;
    if (page == nullptr)
        return key;
    // A channel takes 17 bytes plus its name, so 24 leaves room for seven letters; a longer name
    // just makes the string grow.
    key.reserve(size_t(page->ChannelCount()) * 24 + 8);
    AddWord(&key, page->ChannelCount());
    AddByte(&key, page->ImageNegate() ? 1 : 0);
    for (int c = 0; c < page->ChannelCount(); ++c) {
        CRIPColorEntry const* entry = page->ColorEntry(c);
        AddByte(&key, page->SeparationShown(c) ? 1 : 0);
        AddByte(&key, entry != nullptr && entry->Invert ? 1 : 0);
        AddByte(&key, page->OpaqueInk(c) ? 1 : 0);
        AddWord(&key, page->InkOrder(c));
        for (bool equivalent : {false, true}) {
            uint8_t const* rgb = page->ColorantRGB(c, equivalent);
            for (int k = 0; k < 3; ++k)
                AddByte(&key, rgb[k]);
        }
        char const* name = page->ColorName(c);
        std::string const text = name != nullptr ? name : "";
        // The length in front keeps a name's bytes from being read as the next channel's fields. A
        // null name and an empty one give the same key.
        AddWord(&key, int(text.size()));
        key += text;
    }
    return key;
}

} // namespace

// ---- View settings ---------------------------------------------------------------------------

SCompositeViewState SCompositeViewState::Of(CPageBuffer const* page)
{
    SCompositeViewState s;
    if (page == nullptr)
        return s;
    s.key = KeyOf(page);
    s.dotGain = page->DotGainEnabled();
    s.dotGainSet = page->DotGainSet();
    s.toneCurves = page->ToneCurvesEnabled();
    s.toneCurveSet = page->ToneCurveSet();
    return s;
}

bool SCompositeViewState::Holds(CPageBuffer const* page) const
{
    if (page == nullptr)
        return key.empty();
    // The key is compared last because it has to be built anew from every channel. A dot-gain or
    // tone-curve set that is switched off is not compared, so editing it does not count as a
    // change.
    return page->DotGainEnabled() == dotGain && page->ToneCurvesEnabled() == toneCurves
           && (!dotGain || page->DotGainSet() == dotGainSet) && (!toneCurves || page->ToneCurveSet() == toneCurveSet)
           && KeyOf(page) == key;
}

bool SCompositeViewState::operator==(SCompositeViewState const& other) const
{
    return key == other.key && dotGain == other.dotGain && toneCurves == other.toneCurves
           && (!dotGain || dotGainSet == other.dotGainSet) && (!toneCurves || toneCurveSet == other.toneCurveSet);
}

bool CopyCompositeViewState(CPageBuffer const* from, CPageBuffer* to)
{
    // Channels are paired by index, so count and depth must agree before anything is written.
    if (from == nullptr || to == nullptr || from->ChannelCount() != to->ChannelCount()
        || from->RasterDepth() != to->RasterDepth())
        return false;
    to->SetImageNegate(from->ImageNegate());
    for (int c = 0; c < from->ChannelCount(); ++c) {
        if (from->SeparationShown(c))
            to->ShowSeparation(c);
        else
            to->HideSeparation(c);
        uint8_t own[3], equivalent[3];
        std::copy_n(from->ColorantRGB(c, false), 3, own);
        std::copy_n(from->ColorantRGB(c, true), 3, equivalent);
        to->SetColorantRGB(c, own, false);
        to->SetColorantRGB(c, equivalent, true);
        // A failure here leaves the target partly changed; StartBandThread discards its copy in
        // that case.
        if (!to->SetColorName(c, from->ColorName(c)))
            return false;
        to->SetOpaqueInk(c, from->OpaqueInk(c));
        to->SetInkOrder(c, from->InkOrder(c));
        if (from->ColorEntry(c) != nullptr && to->ColorEntry(c) != nullptr)
            to->ColorEntry(c)->SetInvert(from->ColorEntry(c)->Invert);
    }
    // Those the render switches for itself too, so that the page is the
    // caller's in everything.
    to->SetViewNegative(from->NegativeView());
    to->SetViewBlack(from->ViewBlack());
    to->SetTrapBlack(from->TrapBlack());
    to->SetTrapColor(from->TrapColor());
    to->SetColorMethod(from->ColorMethod());
    to->SetReductionScale(from->ReductionScale());
    to->SetPixelAspect(from->PixelAspect());
    to->SetDotGain(from->DotGainEnabled(), &from->DotGainSet());
    to->SetToneCurves(from->ToneCurvesEnabled(), &from->ToneCurveSet());
    // Reading both pages back catches a setting that did not take, such as an inversion where the
    // target has no colour entry. View negative, the black and trap settings, colour method, scale
    // and aspect are not part of this comparison.
    return SCompositeViewState::Of(from) == SCompositeViewState::Of(to);
}

// ---- The manager's thread --------------------------------------------------------------------

void CDownSampleManager::SetBandsOnThread(bool on) { gBandsOnThread = on; }

void CDownSampleManager::PauseBandThreads(bool paused)
{
    {
        // Changing the flag under the lock means a thread about to sleep cannot miss the wake-up
        // that follows.
        std::lock_guard<std::mutex> lock(gCompositeLock);
        gBandsPaused = paused;
    }
    gCompositeWake.notify_all();
}

bool CDownSampleManager::StartBandThread(int bandHeight, int bands, bool fromComposite, CPageBuffer* colourSource)
{
    // At least one level must stand below the root, because the first one is taken from the list
    // further down.
    if (!gBandsOnThread || m_Root == nullptr || m_Root->firstChild == nullptr)
        return false;
    // A spectral method without its converter fails in the slice, as it always did.
    const bool spectral = m_ColorMethod >= 3 && m_ColorMethod <= 5;
    if (fromComposite && spectral && m_SpectralConvert == nullptr)
        return false;
    std::unique_ptr<SBandThread> made(new (std::nothrow) SBandThread);
    if (made == nullptr)
        return false;
    // The thread keeps this plain pointer. It stays good when made is moved into m_BandThread,
    // since the move hands over ownership and leaves the object where it is.
    SBandThread* t = made.get();
    t->paper = m_PaperColor;
    t->negative = m_Negative;
    try {
        if (fromComposite) {
            for (CPageBuffer* page : m_CompositeBuffers) {
                // A null page still gets a state and a null buffer, so index i here stays index i
                // in m_CompositeBuffers, as LookInBandThread expects.
                t->states.push_back(SCompositeViewState::Of(page));
                std::unique_ptr<CPageBuffer> own;
                if (page != nullptr) {
                    // A page that does not open again is left to the slices,
                    // which read the caller's and say what fails.
                    CWarningCatch quiet;
                    own.reset(page->NewPageBuffer());
                    if (own == nullptr || !own->Open(nullptr, page->FileName(), page->ModeFlags(), true, true)
                        || !CopyCompositeViewState(page, own.get()))
                        return false;
                }
                // The view takes plain pointers, while owned keeps the pages alive; the pointer
                // must be read before own is moved from.
                t->buffers.push_back(own.get());
                t->owned.push_back(std::move(own));
            }
        }
    } catch (std::bad_alloc const&) {
        return false;
    }

    SCompositeView view;
    // The view points into the thread's own record, so that record has to outlive the thread: it
    // is released only after a join.
    view.buffers = &t->buffers;
    view.paper = &t->paper;
    view.negative = t->negative;
    view.method = m_ColorMethod;
    view.convert = m_SpectralConvert;
    std::vector<SReductionLevel*> tops;
    for (SReductionLevel* level = m_Root->firstChild.get(); level != nullptr; level = level->nextSibling.get())
        tops.push_back(level);
    SReductionLevel* first = tops.front();
    SReductionLevel* progress = ProgressLevel();
    try {
        // The manager, its levels and colourSource are captured as pointers and must stay in place
        // until the thread has ended.
        t->thread = std::thread([this, t, view, tops, first, progress, bandHeight, bands, fromComposite, colourSource] {
            // The band caches are the program's thread's: its bitmaps are
            // had without reclaiming from them.
            AllowReclaimOnThisThread(false);
            bool ok = true;
            // Progress is read from the first level, so a build with some bands already used goes
            // on from there.
            while (ok && first->sourceBandsUsed < bands) {
                {
                    std::unique_lock<std::mutex> lock(gCompositeLock);
                    // Cancelling also ends the wait, so a paused thread can still be stopped. The
                    // flag is looked at once per band, so a stop may have to wait for the band in
                    // hand.
                    gCompositeWake.wait(lock, [t] { return !gBandsPaused || t->cancel; });
                    if (t->cancel) {
                        ok = false;
                        break;
                    }
                }
                try {
                    ok = ReduceNextBand(bandHeight, bands, fromComposite, colourSource, tops, view);
                } catch (std::bad_alloc const&) {
                    ok = false; // as any buffer that cannot be had: the band fails
                }
                SLevelGeometry const& g = progress->geometry;
                // The last band may reach past the image: 16 bands of 64 lines make 1024, cut to a
                // height of 1000. The product is taken in 64 bits so that it cannot overflow.
                t->progressLines = int(std::min<int64_t>(int64_t(progress->bandsWritten) * g.bandHeight, g.height));
                {
                    std::lock_guard<std::mutex> lock(gCompositeLock);
                    // A failed band is counted too.
                    ++t->bandsMade;
                }
                gCompositeWake.notify_all();
            }
            {
                // Both are set under one lock, so whoever sees done also sees the matching ok.
                std::lock_guard<std::mutex> lock(gCompositeLock);
                t->ok = ok;
                t->done = true;
            }
            gCompositeWake.notify_all();
        });
    } catch (std::system_error const&) {
        // Thrown when the system cannot start a thread; made then frees the page copies and
        // m_BandThread stays as it was.
        return false;
    }
    m_BandThread = std::move(made);
    return true;
}

bool CDownSampleManager::LookInBandThread()
{
    // Needs a band thread to be present, unlike WaitBandThread and StopBandThread, which accept
    // none.
    SBandThread& t = *m_BandThread;
    // What the thread renders from changed under it: its bands are of the
    // old settings, so the build is set aside and begun again with the new.
    bool changed = Composite() && (m_PaperColor != t.paper || m_Negative != t.negative);
    // A page that has dropped off the end of the list counts as changed. When the build is not
    // from a composite there are no states, and the loop does nothing.
    for (size_t i = 0; !changed && i < t.states.size(); ++i)
        changed = i >= m_CompositeBuffers.size() || !t.states[i].Holds(m_CompositeBuffers[i]);
    if (changed) {
        FreeTree();
        ReleaseSource();
        m_Status = kDownSampleStarted;
        if (m_BuildForResolution)
            return DownSampleResolution(m_BuildXResolution, m_BuildYResolution);
        // BeginStart runs with the mode and level stored for this build; the present values are
        // put back whether or not it succeeds.
        const int mode = m_Mode, level = m_Level;
        m_Mode = m_BuildMode;
        m_Level = m_BuildLevel;
        const bool ok = BeginStart();
        m_Mode = mode;
        m_Level = level;
        return ok;
    }
    bool done = false, ok = false;
    {
        std::lock_guard<std::mutex> lock(gCompositeLock);
        done = t.done;
        ok = t.ok;
    }
    m_ProgressLines = t.progressLines;
    if (!done) {
        m_Status = kDownSampleRunning;
        return true;
    }
    // The join has to come before the reset, since destroying a std::thread that is still joinable
    // ends the program.
    t.thread.join();
    m_BandThread.reset();
    if (!ok)
        return FailBuild();
    m_Status = kDownSampleBandsDone;
    return true;
}

void CDownSampleManager::WaitBandThread(int ticks)
{
    if (m_BandThread == nullptr || ticks <= 0)
        return;
    SBandThread* t = m_BandThread.get();
    std::unique_lock<std::mutex> lock(gCompositeLock);
    // Comparing with the count at entry ignores wake-ups that bring no new band, such as those
    // from PauseBandThreads. A tick is taken as 17 ms, so 3 ticks wait at most 51 ms.
    const int before = t->bandsMade;
    gCompositeWake.wait_for(lock, std::chrono::milliseconds(17 * int64_t(ticks)),
                            [t, before] { return t->done || t->bandsMade != before; });
}

void CDownSampleManager::StopBandThread()
{
    if (m_BandThread == nullptr)
        return;
    {
        // The lock is held for the flag alone. The thread needs the same lock to count its band
        // and report that it is done, so joining while holding it would deadlock.
        std::lock_guard<std::mutex> lock(gCompositeLock);
        m_BandThread->cancel = true;
    }
    gCompositeWake.notify_all();
    if (m_BandThread->thread.joinable())
        m_BandThread->thread.join();
    // The page copies go with the record, which is why the thread that reads them is joined first.
    m_BandThread.reset();
}

// A composite's levels made on a thread of their own (see
// CDownSampleManager::SetBandsOnThread).
//
// Rendering a composite band changes the page buffers it renders (their view
// settings are switched for the render and back, their band state moves), so
// the thread renders page buffers of its own: opened on the program's thread
// on the same files, in the same mode, and given every view setting the
// render reads. The thread also keeps the paper, the negative and the method
// as they were at its start. Nothing else of the manager is touched by the
// program's thread while it runs but the names of the level files (to tell
// a file being built) and the counts below.
#pragma once

#include "database/Color.h"
#include "database/DotGain.h"
#include "database/ToneCurve.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CPageBuffer;

// The view settings of a page buffer that a composite's render reads (after
// it has switched those it sets itself): which separations are shown, their
// colours, names, inks and order, the image's polarity, dot gain and tone
// curves.
struct SCompositeViewState {
    std::string key;
    bool dotGain = false;
    CDotGainSet dotGainSet;
    bool toneCurves = false;
    CToneCurveSet toneCurveSet;

    static SCompositeViewState Of(CPageBuffer const* page);
    // Whether the page's settings are still these (nothing copied).
    bool Holds(CPageBuffer const* page) const;
    bool operator==(SCompositeViewState const& other) const;
    bool operator!=(SCompositeViewState const& other) const { return !(*this == other); }
};

// Gives `to` (a page buffer opened on the file of `from`) the view settings
// of `from`; false when the two pages differ in their channels.
bool CopyCompositeViewState(CPageBuffer const* from, CPageBuffer* to);

struct SBandThread {
    std::thread thread;
    // The thread's own page buffers (null where the composite has none) and
    // what the caller's were when they were copied.
    std::vector<std::unique_ptr<CPageBuffer>> owned;
    std::vector<CPageBuffer*> buffers;
    std::vector<SCompositeViewState> states;
    CColor paper;
    bool negative = false;

    // Set by the thread as it goes; read by the program's thread.
    std::atomic<int> progressLines{0};
    // Under the threads' lock.
    int bandsMade = 0;
    bool done = false;
    bool ok = false;
    bool cancel = false;
};

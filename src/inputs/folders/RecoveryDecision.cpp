// The decisions of a recovery, from what it read alone (no file call here).
#include "inputs/folders/RecoveryDecision.h"

#include "foundation/Paths.h"

#include <map>

namespace recovery {

std::string LastNameOf(std::string const& hfs)
{
    std::string parent, name;
    return SplitLastName(hfs.c_str(), &parent, &name) ? name : hfs;
}

std::string FolderOf(std::string const& hfs)
{
    std::string parent, name;
    return SplitLastName(hfs.c_str(), &parent, &name) ? parent : "";
}

namespace {

bool Has(SFileRead const& f, Name_Type n)
{
    return f.names[n].stands != kNothing;
}

bool Plain(SFileRead const& f, Name_Type n)
{
    return f.names[n].stands == kPlainFile;
}

bool Within(Bytes_Type b)
{
    // Every byte of it stands in the other: removing it loses nothing.
    return b == kSameBytes || b == kShorter;
}

// Whether the file went (or was going) by copying: a copy, a move to another
// file system, or one whose source was set aside under its back name (which
// only such a move does). Its temporary and destination then hold copies,
// never the page itself.
bool CopyRoute(SFileRead const& f)
{
    return f.copy || !f.sameFileSystem || Has(f, kBack);
}

bool NotesAside(SFileRead const& f)
{
    return f.notes == 'A' || f.notes == 'R';
}

// What stands at the source is the page only while it is the file the
// record found there: a file another put at its name since is not.
bool PageAtSource(SFileRead const& f)
{
    return Has(f, kSource) && !f.sourceChanged;
}

// Another's file at the source's name, where the record says which file the
// page was.
bool NewcomerAtSource(SFileRead const& f)
{
    return Plain(f, kSource) && f.sourceChanged;
}

std::string Quoted(std::string const& text)
{
    return "'" + text + "'";
}

// A name's last part and its folder, as the words show them.
std::string ShownLeaf(SNameRead const& n)
{
    if (n.shown.empty())
        return LastNameOf(n.path);
    size_t const slash = n.shown.find_last_of('/', n.shown.size() > 1 ? n.shown.size() - 2 : 0);
    return slash == std::string::npos ? n.shown : n.shown.substr(slash + 1);
}

std::string ShownFolder(SNameRead const& n)
{
    if (n.shown.empty())
        return FolderOf(n.path);
    size_t const slash = n.shown.rfind('/');
    return slash == std::string::npos ? "" : n.shown.substr(0, slash + 1);
}

// Whether what stands at `at` holds the page whole: the page itself (a move
// within one file system), or a copy holding the bytes of the page's own
// file (a copy's source; a move's source set aside under its back name, and
// with neither left, the copy is the page's only one). A copy whose source
// is gone is whole only where the record shows it made that file: its line
// is written once the copy is whole.
bool Whole(SFileRead const& f, Name_Type at)
{
    if (!Plain(f, at))
        return false;
    if (!CopyRoute(f))
        return true;
    Name_Type const original = f.copy ? kSource : kBack;
    if (!Has(f, original) || (f.copy && f.sourceChanged)) {
        // An earlier form wrote its copy down only after the source went:
        // all it shows of a copy is the page's size (where it gives one),
        // and nothing else holds the page's bytes to compare them with.
        if (!f.copy && !(f.tracked && f.copiesWholeFirst))
            return f.pageSize < 0 || f.names[at].size == f.pageSize;
        return f.tracked && (at == kDestination ? f.destinationMade : at == kTemporary && f.temporaryMade);
    }
    return Compared(f, at, original) == kSameBytes;
}

// Whether the record shows a copy of ours whole, so that it may take a
// page's name: written down whole ("K"), or where its form wrote that down
// only after a move's source went (or says nothing of it), not shown cut
// short.
bool RecordedWhole(SFileRead const& f, Name_Type at)
{
    if (!Plain(f, at))
        return false;
    if (at == kTemporary ? f.temporaryMade : at == kDestination && f.destinationMade)
        return true;
    if (f.tracked && (f.copy || f.copiesWholeFirst))
        return false;
    return Whole(f, at);
}

// Whether a copy of ours may hold the page whole, so that it is never
// removed: shown whole, or one not written down yet as long as the page
// was (a cut between its last byte and its line). Only one shorter or
// longer than the page is surely cut short (or not the page's).
bool MayBeWhole(SFileRead const& f, Name_Type at)
{
    return RecordedWhole(f, at) || (Plain(f, at) && f.tracked && f.pageSize > 0 && f.names[at].size == f.pageSize);
}

// The destination is ours to move back or remove. Where the record says
// which temporaries it made: the file made under ours, there now. Else
// (an earlier form): our temporary is gone, and it is not the older file the
// job was to replace (that one waits aside until the job has arrived).
bool DestinationOurs(SFileRead const& f)
{
    if (!Plain(f, kDestination) || Has(f, kTemporary))
        return false;
    return f.tracked ? f.destinationMade : !f.replaces || Has(f, kAside);
}

// A move by copying whose record shows it never took the page from home
// (no "V": its source neither set aside nor removed by it), the page gone
// from there since: another's decision moved it or removed it.
bool NeverTaken(SFileRead const& f)
{
    return f.notes == 0 && !f.copy && CopyRoute(f) && f.tracked && f.copiesWholeFirst && !f.vacated &&
           !Has(f, kSource) && !Has(f, kBack);
}

// Notes to be removed with the job that another moved away before they
// went aside: not removed, told where they stand.
bool NotesMovedSince(SFileRead const& f)
{
    return f.notes == 'R' && !Has(f, kAside) && !PageAtSource(f) && f.movedTo.stands == kPlainFile;
}

// The page's bytes stand whole where another moved it: a copy of ours
// holding nothing more is not its only instance.
bool WholeWhereMoved(SFileRead const& f, Name_Type at)
{
    return f.movedTo.stands == kPlainFile && Plain(f, at) && Within(f.toMoved[at]);
}

enum Arrival_Type { kNotArrived, kAtDestination, kAtTemporary };

// Where a file arrived. Without the job's mark, only at its destination (the
// older file it replaces still aside, which shows the destination is not
// that file; where the record tells, the file made under our temporary, or
// for a move the page itself, whoever moved it there); said arrived, also
// whole under its temporary with its destination free.
Arrival_Type Arrival(SFileRead const& f, bool said)
{
    if (NotesAside(f))
        return PageAtSource(f) ? kNotArrived : kAtDestination; // gone from their name: they followed
    if (!f.copy && PageAtSource(f))
        return kNotArrived;
    if (Has(f, kDestination) && !Has(f, kTemporary)) {
        bool const ours = f.tracked ? f.destinationMade || (!f.copy && f.destinationIsPage)
                                    : said || !f.replaces || Has(f, kAside);
        return Whole(f, kDestination) && ours ? kAtDestination : kNotArrived;
    }
    if (said && Has(f, kTemporary) && !Has(f, kDestination) && Whole(f, kTemporary))
        return kAtTemporary;
    return kNotArrived;
}

class CTransferPlan {
public:
    CTransferPlan(STransferRead const& read, STransferDecision* out) : m_Read(read), m_Out(out) {}

    void Act(Act_Type act, size_t file, Name_Type from, Name_Type to = kSource, long long length = 0)
    {
        SAct a;
        a.act = act;
        a.file = file;
        a.from = from;
        a.to = to;
        a.length = length;
        m_Out->acts.push_back(a);
    }
    void Stays(size_t file, Name_Type name) { m_Out->stays.push_back(Shown(m_Read.files[file].names[name])); }
    void Tell(std::string clause) { m_Out->told.push_back(std::move(clause)); }
    // A name of ours that stays, told: "<what> stays at '<path>'".
    void Kept(size_t file, Name_Type name, std::string const& what)
    {
        Tell(what + " stays at " + Quoted(Shown(m_Read.files[file].names[name])));
        m_Out->keptOurs.push_back({file, name});
    }

    void Complete(size_t i)
    {
        SFileRead const& f = m_Read.files[i];
        if (NotesAside(f)) {
            // Set aside to be removed, or added to the notes there: they go.
            if (Plain(f, kAside))
                Act(kRemove, i, kAside);
            else if (Has(f, kAside))
                Stays(i, kAside);
            else if (NotesMovedSince(f))
                Tell("the notes of the job were moved since: they stand at " + Quoted(Shown(f.movedTo)));
            return;
        }
        Name_Type arrived = kDestination;
        bool const oursThere = DestinationOurs(f);
        if (Has(f, kTemporary) && !Has(f, kDestination)) {
            Act(kRename, i, kTemporary, kDestination);
            arrived = kTemporary;
        } else if (Has(f, kTemporary)) {
            // Another's copy took the name (the same decision, made while
            // ours was cut short): ours beside it goes where it holds
            // nothing more or was cut short, and is told otherwise.
            std::string const leaf = Quoted(ShownLeaf(f.names[kSource]));
            if (!Plain(f, kTemporary))
                Stays(i, kTemporary);
            else if (Within(Compared(f, kTemporary, kDestination)) || WholeWhereMoved(f, kTemporary) ||
                     !MayBeWhole(f, kTemporary))
                Act(kRemove, i, kTemporary);
            else
                Kept(i, kTemporary, RecordedWhole(f, kTemporary) ? "a copy of " + leaf : "what was copied of " + leaf);
        }
        // A copy of ours at the destination whose page this transfer never
        // took from home: the page is where another's decision put it (or
        // gone), and both stay, told.
        if (NeverTaken(f) && (oursThere || arrived == kTemporary)) {
            SourceGone(f);
            Tell("its copy stays at " + Quoted(Shown(f.names[kDestination])));
        }
        // The older file it replaces goes with the job's arrival.
        if (Has(f, kAside))
            Act(kRemove, i, kAside);
        if (Has(f, kBack)) {
            // The source set aside goes only once its bytes arrived (or a
            // copy back to it cut short: its bytes are the arrival's start).
            if (Plain(f, kBack) && Within(Compared(f, kBack, arrived))) {
                Act(kSyncData, i, kDestination);
                Act(kRemove, i, kBack);
            } else {
                Stays(i, kBack);
            }
        }
    }

    void PutBack(size_t i)
    {
        SFileRead const& f = m_Read.files[i];
        if (NotesAside(f)) {
            bool home = Plain(f, kSource);
            if (Has(f, kAside)) {
                if (NewcomerAtSource(f) && Plain(f, kAside)) {
                    // Other notes took their name since: the job's stay
                    // where they are, told.
                    m_Changed.push_back(ShownLeaf(f.names[kSource]));
                    Tell("the notes of the job stay at " + Quoted(Shown(f.names[kAside])));
                    m_Out->keptOurs.push_back({i, kAside});
                    return;
                }
                if (Has(f, kSource) || !Plain(f, kAside)) {
                    Stays(i, kAside);
                    return;
                }
                Act(kRename, i, kAside, kSource);
                home = true;
            } else if (!Has(f, kSource)) {
                SourceGone(f); // taken by another before they went aside
                return;
            } else if (NewcomerAtSource(f)) {
                m_Changed.push_back(ShownLeaf(f.names[kSource]));
                return; // another's notes: nothing of the job's is there to cut back
            }
            // Added to the notes there: they are cut back to the length the
            // record measured once the job's own are back home, where what
            // stands past it is theirs or nobody's (a cut may have left
            // bytes nobody wrote); text another added since stays.
            SNameRead const& there = f.names[kDestination];
            if (f.notes == 'A' && home && there.stands == kPlainFile && f.notesLength >= 0 &&
                there.size > f.notesLength) {
                if (f.notesTailOurs)
                    Act(kTruncate, i, kDestination, kSource, f.notesLength);
                else
                    Tell("the notes at " + Quoted(Shown(there)) + " hold text added since: they stay as they stand");
            }
            return;
        }
        // The page's own bytes: at its source (while it is the file the
        // record found there), or set aside under its back name.
        Name_Type page = Plain(f, kSource) && !f.sourceChanged ? kSource : kNameCount;
        bool const copyRoute = CopyRoute(f);
        // A copy the move made of the page: under our temporary, or at the
        // destination once it is ours.
        Name_Type const copy = Plain(f, kTemporary) ? kTemporary : DestinationOurs(f) ? kDestination : kNameCount;
        bool pageAside = false; // the page set aside by this transfer, another's file at its name since
        if (Has(f, kBack)) {
            if (!Plain(f, kBack)) {
                Stays(i, kBack);
            } else if (Has(f, kSource)) {
                // A page stands at the source: a copy of it under the back
                // name goes; anything else there stays.
                if (Plain(f, kSource) && Within(Compared(f, kBack, kSource)))
                    Act(kRemove, i, kBack);
                else if (NewcomerAtSource(f))
                    pageAside = true;
                else
                    Stays(i, kBack);
            } else {
                Bytes_Type const b = copy == kNameCount ? kLonger : Compared(f, kBack, copy);
                if (b == kSameBytes || b == kLonger) {
                    // The page itself (or whole as its copy): home again.
                    Act(kRename, i, kBack, kSource);
                    page = kBack;
                    m_PutBack.push_back(ShownLeaf(f.names[kSource]));
                } else if (b == kShorter) {
                    // A copy back to the source cut short: the page is still the copy.
                    Act(kRemove, i, kBack);
                } else {
                    // Neither holds the other: which one is the page is not known.
                    Stays(i, kBack);
                    if (Has(f, kAside))
                        Stays(i, kAside);
                    return;
                }
            }
        }
        bool destinationFree = !Has(f, kDestination);
        bool oursKept = false; // a copy of ours, or the page, stays at the destination
        if (NewcomerAtSource(f)) {
            oursKept = Displaced(i, pageAside, &destinationFree);
        } else if (page != kNameCount || (f.copy && Has(f, kSource))) {
            // The page is home: what stands under our temporary goes when it
            // is a copy, or holds nothing the page does not.
            if (Has(f, kTemporary)) {
                Bytes_Type const b = page == kNameCount ? kUnread : Compared(f, kTemporary, page);
                if (Plain(f, kTemporary) && (copyRoute || Within(b)))
                    Act(kRemove, i, kTemporary);
                else
                    Stays(i, kTemporary);
            }
            // The destination only once it is ours, and a copy of the page
            // (another file than the page: a move that found the folders on
            // one file system may still have had to copy).
            if (DestinationOurs(f) && (copyRoute || !f.destinationIsPage) && page != kNameCount &&
                Within(Compared(f, kDestination, page))) {
                Act(kRemove, i, kDestination);
                destinationFree = true;
            } else {
                TellDestination(f);
            }
        } else if (Has(f, kSource)) {
            // Something else took the source's name: the page cannot go home.
            Stays(i, copy != kNameCount ? copy : kSource);
            if (Has(f, kAside))
                Stays(i, kAside);
            return;
        } else if (f.copy || (copyRoute && f.tracked && f.copiesWholeFirst && !f.vacated)) {
            // A copy's source never moved, and a move by copying whose
            // record does not say it emptied the source's name never took
            // the page from it: the name free, someone removed or moved the
            // page since. Copies that may hold it whole stay where they
            // are; one cut short is ours and goes.
            SourceGone(f);
            // (A move's copy whose record cannot say who emptied the
            // source's name may be all there is of the page: not called a
            // copy; one the record does not show whole is told as what was
            // copied.)
            std::string const leaf = Quoted(ShownLeaf(f.names[kSource]));
            std::string const kept = f.copy || NeverTaken(f) ? "its copy" : leaf;
            if (WholeWhereMoved(f, kTemporary) && MayBeWhole(f, kTemporary)) {
                Act(kRemove, i, kTemporary); // the page stands whole where it was moved
            } else if (Plain(f, kTemporary) && (RecordedWhole(f, kTemporary) || !f.tracked)) {
                Kept(i, kTemporary, kept);
            } else if (MayBeWhole(f, kTemporary)) {
                Kept(i, kTemporary, "what was copied of " + leaf);
            } else if (Plain(f, kTemporary)) {
                Act(kRemove, i, kTemporary);
                Tell(leaf + " was not copied");
            } else if (Has(f, kTemporary)) {
                Stays(i, kTemporary);
            }
            if (DestinationOurs(f) && (RecordedWhole(f, kDestination) || !f.tracked)) {
                Tell(kept + " stays at " + Quoted(Shown(f.names[kDestination])));
                oursKept = true;
            } else if (DestinationOurs(f)) {
                Act(kRemove, i, kDestination);
                destinationFree = true;
            } else {
                TellDestination(f);
            }
        } else if (copy == kNameCount) {
            if (Has(f, kTemporary)) {
                Stays(i, kTemporary);
                if (Has(f, kAside))
                    Stays(i, kAside);
                return; // the older file cannot have its name back while the page may be there
            }
            // Nothing of ours holds the page: another moved or removed it.
            SourceGone(f);
            if (!f.destinationIsPage)
                TellDestination(f);
        } else if (copyRoute && f.tracked && f.copiesWholeFirst && !RecordedWhole(f, copy)) {
            // Written down whole before the source was set aside: a copy
            // that is not cannot be the page.
            Stays(i, copy);
            if (Has(f, kAside))
                Stays(i, kAside);
            return;
        } else if (copyRoute && !Has(f, kBack) && !Whole(f, copy)) {
            // (An earlier form, which says only the page's size.) Not the
            // page's size: a copy cut short, and the source was emptied by
            // another (this transfer let it go only once its copy was whole).
            SourceGone(f);
            Act(kRemove, i, copy);
            destinationFree = destinationFree || copy == kDestination;
            Tell(Quoted(ShownLeaf(f.names[kSource])) + " was not copied");
            if (copy == kTemporary)
                TellDestination(f);
        } else {
            Act(kMoveBack, i, copy);
            m_PutBack.push_back(ShownLeaf(f.names[kSource]));
            destinationFree = destinationFree || copy == kDestination;
            if (copy == kTemporary)
                TellDestination(f);
        }
        if (Has(f, kAside)) {
            if (destinationFree && Plain(f, kAside))
                Act(kRename, i, kAside, kDestination);
            else if (oursKept && Plain(f, kAside))
                Kept(i, kAside, "the file it was to replace");
            else
                Stays(i, kAside);
        }
    }

    // Another file took the source's name since the record was written: the
    // page cannot go home. Whatever may hold its bytes stays (they may be
    // their only instance), under the destination's name where that is free
    // rather than a name of ours, and is told where; a copy cut short is
    // ours and goes, and so does a copy whose every byte the newcomer holds.
    bool Displaced(size_t i, bool pageAside, bool* destinationFree)
    {
        SFileRead const& f = m_Read.files[i];
        bool const copyRoute = CopyRoute(f);
        std::string const leaf = Quoted(ShownLeaf(f.names[kSource]));
        // What a move leaves of the page is the page (its bytes' only
        // instance once the source holds another's file); a copy's is a copy.
        bool const thePage = !f.copy;
        std::vector<Name_Type> kept; // where the page (or a copy) stays once the acts are made
        bool unrecorded = false;     // a copy under our temporary not written down whole, kept (it may be)
        bool cutShort = false, destinationKept = false;
        Name_Type keptAt = kDestination; // what stands at the destination once the acts are made, as read
        // (Or, for the temporary, the bytes another's file at the
        // destination holds whole, or the page set aside where the
        // destination cannot take the copy: no copy of ours stays under a
        // name of ours beside the page's bytes whole.)
        bool const destinationTakes = *destinationFree && !Has(f, kAside);
        auto goes = [&](Name_Type n) {
            if (!copyRoute)
                return false;
            if (Plain(f, kSource) && Within(Compared(f, n, kSource)))
                return true;
            return n == kTemporary && ((Plain(f, kDestination) && !DestinationOurs(f) &&
                                        Within(Compared(f, kTemporary, kDestination))) ||
                                       (pageAside && !destinationTakes && Within(Compared(f, kTemporary, kBack))));
        };
        if (Has(f, kTemporary)) {
            if (!Plain(f, kTemporary)) {
                Stays(i, kTemporary);
            } else if (copyRoute && !MayBeWhole(f, kTemporary)) {
                Act(kRemove, i, kTemporary);
                cutShort = true;
            } else if (goes(kTemporary)) {
                Act(kRemove, i, kTemporary);
            } else if (copyRoute && !RecordedWhole(f, kTemporary)) {
                unrecorded = true;
            } else if (*destinationFree && !Has(f, kAside)) {
                Act(kRename, i, kTemporary, kDestination);
                *destinationFree = false;
                destinationKept = true;
                keptAt = kTemporary;
                kept.push_back(kDestination);
            } else {
                kept.push_back(kTemporary);
            }
        }
        if (DestinationOurs(f)) {
            if (copyRoute && !MayBeWhole(f, kDestination)) {
                Act(kRemove, i, kDestination);
                *destinationFree = true;
                cutShort = true;
            } else if (goes(kDestination)) {
                Act(kRemove, i, kDestination);
                *destinationFree = true;
            } else {
                kept.push_back(kDestination);
                destinationKept = true;
            }
        } else {
            TellDestination(f);
        }
        if (pageAside) {
            // The page set aside goes only where its copy at the destination
            // holds its bytes, on disk first.
            if (destinationKept && Compared(f, kBack, keptAt) == kSameBytes) {
                Act(kSyncData, i, kDestination);
                Act(kRemove, i, kBack);
            } else {
                kept.push_back(kBack);
            }
        }
        m_Changed.push_back(ShownLeaf(f.names[kSource]));
        for (Name_Type n : kept) {
            if (n == kDestination)
                Tell((thePage ? leaf : "a copy of " + leaf) + " stays at " + Quoted(Shown(f.names[n])));
            else
                Kept(i, n, thePage ? leaf : "a copy of " + leaf);
        }
        if (unrecorded)
            Kept(i, kTemporary, "what was copied of " + leaf);
        if (cutShort && kept.empty() && !unrecorded)
            Tell(leaf + " was not copied");
        return destinationKept;
    }

    // The pages another changed since the record was written, and the ones
    // put back as they were: a job two workstations worked on, page by page.
    void TellChanged()
    {
        auto listed = [](std::vector<std::string> const& names) {
            std::string text;
            for (std::string const& name : names)
                text += (text.empty() ? "" : ", ") + Quoted(name);
            return text;
        };
        if (m_Changed.empty())
            return;
        std::vector<std::string> told;
        told.push_back("changed by another since: " + listed(m_Changed));
        if (!m_PutBack.empty())
            told.push_back("put back as they were: " + listed(m_PutBack));
        m_Out->told.insert(m_Out->told.begin(), told.begin(), told.end());
    }

private:
    // The page the record found at the source is not there: where it stands now, or that it is gone.
    void SourceGone(SFileRead const& f)
    {
        SNameRead const& source = f.names[kSource];
        if (f.movedTo.stands == kPlainFile)
            Tell(Quoted(ShownLeaf(source)) + " was moved since: it stands at " + Quoted(Shown(f.movedTo)));
        else
            Tell(Quoted(ShownLeaf(source)) + " is gone from " + Quoted(ShownFolder(source)));
    }

    // What stands at the destination and stays there: never ours to remove
    // (or not a copy of the page); the older file the job was to replace,
    // where it stood, is not told.
    void TellDestination(SFileRead const& f)
    {
        SNameRead const& there = f.names[kDestination];
        if (there.stands == kNothing || (f.replaces && !Has(f, kAside) && !(f.tracked && f.destinationMade)))
            return;
        std::string const path = Quoted(Shown(there));
        if (!f.tracked)
            Tell(path + " stays as it stands");
        else if (f.destinationMade && !CopyRoute(f))
            Tell(Quoted(ShownLeaf(f.names[kSource])) + " stays at " + path); // the page itself
        else if (f.destinationMade)
            Tell("a copy Quarryview made stays at " + path);
        else
            Tell(path + " holds a file this job did not put there; it stays");
    }

    STransferRead const& m_Read;
    STransferDecision* m_Out;
    std::vector<std::string> m_Changed, m_PutBack;
};

} // namespace

Bytes_Type Compared(SFileRead const& file, Name_Type a, Name_Type b)
{
    if (a == b)
        return kSameBytes;
    if (file.bytes[a][b] != kUnread)
        return file.bytes[a][b];
    switch (file.bytes[b][a]) {
    case kShorter: return kLonger;
    case kLonger: return kShorter;
    default: return file.bytes[b][a];
    }
}

std::string JobCutShort(std::string const& decision)
{
    return decision.empty() ? "A job cut short" : "A job cut short (" + decision + ")";
}

std::string OfJob(std::string const& job, std::string const& firstSource)
{
    if (!job.empty())
        return " (job '" + job + "')";
    if (!firstSource.empty())
        return " (from '" + LastNameOf(firstSource) + "')";
    return "";
}

STransferDecision DecideTransfer(STransferRead const& given)
{
    // On one file system the file made under our temporary is the page (or
    // the notes) itself: at its destination it reads as ours whoever moved
    // it there. The notes move only after every page arrived, so notes
    // there while no page of the job is ours anywhere (under our temporary
    // or at its destination as ours) were moved by another's decision: they
    // are not ours to take home.
    STransferRead read = given;
    bool pageOurs = false;
    for (SFileRead const& f : read.files)
        pageOurs = pageOurs || (f.notes == 0 && (Has(f, kTemporary) || DestinationOurs(f)));
    for (SFileRead& f : read.files)
        if (f.notes == 'M' && !pageOurs && !CopyRoute(f) && f.destinationIsPage && f.destinationMade)
            f.destinationMade = false;
    STransferDecision out;
    std::string const what = JobCutShort(read.decision);
    std::string notesHow;
    SNameRead firstSource, firstDestination; // the first page's (empty: none)
    size_t pages = 0;
    for (SFileRead const& f : read.files) {
        if (f.notes != 0) {
            if (notesHow.empty())
                notesHow = f.notes;
            continue;
        }
        if (pages++ == 0) {
            firstSource = f.names[kSource];
            firstDestination = f.names[kDestination];
        }
    }
    if (!read.notesNotOurs.empty()) {
        out.way = kLeftAlone;
        out.failed = what + " could not be put back whole";
        out.stays.push_back(read.notesNotOurs);
        return out;
    }
    // No way is chosen while a folder it names cannot be looked into: what a
    // link or a missing folder hides would read as gone.
    if (!read.linked.empty() || !read.missing.empty()) {
        out.way = kWaits;
        out.waits = what + " waits" + OfJob(read.job, firstSource.path) + ": " +
                    (!read.linked.empty()
                         ? "'" + read.linked + "' is a link, not a folder; nothing is decided until it is a folder again"
                         : "the folder '" + read.missing + "' is missing; nothing is decided until it is there again");
        return out;
    }
    // The way is taken from where each file stands, never from the mark
    // alone: a mark written before the renames it covers were on disk (an
    // earlier build's, or a member's) may outlive them. A completion mark the
    // files belie stays as it is: a job put back in part never reads as
    // arrived again, so the next recovery goes on putting it back.
    bool complete = read.marker == 'C' || (read.marker == 0 && pages > 0);
    for (SFileRead const& f : read.files)
        complete = complete && Arrival(f, read.marker == 'C') != kNotArrived;
    // Another workstation made the same decision meanwhile: every other
    // file stands at its destination, some taken there by the other (the
    // page itself, or on another file system the other's copy, its source
    // gone, with at most a copy of ours beside it under our temporary). A
    // page of ours whole under our temporary goes on to join them rather
    // than back alone, and so do the pages of ours that had arrived.
    // (Read so again under the completion mark: a recovery cut short after
    // it wrote the mark, our copy beside the other's not yet gone, is
    // finished the same way.)
    if (!complete && read.marker != 'R' && pages > 0) {
        // (A copy of ours under our temporary beside the other's, by
        // copying, is no page: it goes or is told as the job completes.)
        auto const besideTheOther = [](SFileRead const& f) {
            return !Has(f, kTemporary) || (CopyRoute(f) && Plain(f, kTemporary));
        };
        auto const withTheOther = [&](SFileRead const& f) {
            return !NotesAside(f) && f.tracked && !f.copy && !f.replaces && !Has(f, kSource) && besideTheOther(f) &&
                   !Has(f, kBack) && Plain(f, kDestination) && !f.destinationMade;
        };
        bool joined = true, byAnother = false, ours = false;
        for (SFileRead const& f : read.files) {
            Arrival_Type const alone = Arrival(f, false);
            bool const other =
                withTheOther(f) || (alone == kAtDestination && f.destinationIsPage && !f.destinationMade);
            joined = joined && (alone != kNotArrived || Arrival(f, true) == kAtTemporary || withTheOther(f));
            byAnother = byAnother || (f.notes == 0 && other);
            ours = ours || (f.notes == 0 && !other && (alone != kNotArrived || Arrival(f, true) == kAtTemporary)) ||
                   (f.notes == 0 && withTheOther(f) && Has(f, kTemporary));
        }
        complete = joined && byAnother && ours;
        // The notes' step is taken only once every file has arrived: with
        // theirs made (set aside under our name, or moved), a page whole
        // under our temporary had arrived too, its last rename lost.
        bool notesTaken = false, allThere = true;
        for (SFileRead const& f : read.files) {
            if (f.notes != 0)
                notesTaken = f.tracked && (NotesAside(f) ? Plain(f, kAside) : f.temporaryMade || f.destinationMade);
            allThere = allThere && Arrival(f, true) != kNotArrived;
        }
        complete = complete || (notesTaken && allThere);
    }
    out.way = complete ? kCompletes : kPutsBack;
    if (read.marker == 0)
        out.mark = complete ? 'C' : 'R';

    CTransferPlan plan(read, &out);
    if (complete) {
        for (size_t i = 0; i < read.files.size(); ++i)
            plan.Complete(i);
    } else {
        // The notes went last: they come back first.
        for (size_t i = read.files.size(); i-- > 0;)
            if (read.files[i].notes != 0)
                plan.PutBack(i);
        for (size_t i = read.files.size(); i-- > 0;)
            if (read.files[i].notes == 0)
                plan.PutBack(i);
        for (size_t k = read.made.size(); k-- > 0;) {
            SAct act;
            act.act = kRemoveEmptyFolder;
            act.folder = read.made[k];
            out.acts.push_back(act);
        }
        plan.TellChanged();
    }

    // What will stand where it was to go, not what the record planned.
    Name_Type const there = complete ? kDestination : kSource;
    auto standsAfter = [&](size_t i) {
        // (At the source, only the file the record found there: another's
        // file at its name is not the job's put back.)
        bool stands = there == kSource ? PageAtSource(read.files[i]) : Has(read.files[i], there);
        for (SAct const& act : out.acts)
            stands = stands || (act.file == i && (act.act == kMoveBack ? there == kSource
                                                  : act.act == kRename ? act.to == there
                                                                       : false));
        for (SAct const& act : out.acts)
            stands = stands && !(act.file == i && act.act == kRemove && act.from == there);
        return stands;
    };
    size_t standing = 0;
    bool notesHome = true;
    for (size_t i = 0; i < read.files.size(); ++i) {
        if (read.files[i].notes == 0)
            standing += standsAfter(i) ? 1 : 0;
        else if (!complete)
            notesHome = notesHome && standsAfter(i);
    }
    // (Files another took away are not counted: the words say where they are.)
    std::string const count = std::to_string(standing) + (standing < pages ? " of " + std::to_string(pages) : "") +
                              " file(s)";
    // (Notes another took away are told where they are instead.)
    std::string notesDone;
    for (SFileRead const& f : read.files)
        notesHome = notesHome && !(complete && NotesMovedSince(f));
    if (!notesHow.empty() && notesHome)
        notesDone = complete && notesHow == "R" ? " (its notes removed)" : " and its notes";
    std::string const which =
        read.job.empty() ? count + notesDone + " from '" + ShownLeaf(firstSource) + "'"
                         : "job '" + read.job + "', " + count + notesDone;
    if (complete) {
        out.done = what + " was completed: " + which + " in '" +
                   ShownFolder(firstDestination) + "'" + out.Told();
        out.failed = what + " could not be completed";
    } else {
        out.done = what + (standing < pages ? " was put back: " : " was put back whole: ") + which + " in '" +
                   ShownFolder(firstSource) + "'" + out.Told();
        out.failed = what + " could not be put back whole";
    }
    return out;
}

std::string STransferDecision::Told() const
{
    std::string text;
    for (std::string const& clause : told)
        text += "; " + clause;
    return text;
}

std::string Shown(SNameRead const& name)
{
    return name.shown.empty() ? name.path : name.shown;
}

// ---- Deletes ------------------------------------------------------------------------------

std::string SDeleteDecision::Told() const
{
    std::string text;
    for (std::string const& clause : told)
        text += "; " + clause;
    return text;
}

SDeleteDecision DecideDelete(SDeleteRead const& read)
{
    SDeleteDecision out;
    std::string const what = JobCutShort("Deleted");
    SNameRead first; // the first page's file
    for (SDeletedRead const& f : read.files)
        if (!f.notes && !f.recount) {
            first = f.at;
            break;
        }
    // What a link hides would read as gone: nothing is decided through it.
    if (!read.linked.empty()) {
        out.way = kWaits;
        out.waits = what + " waits" + OfJob(read.job, first.path) + ": '" + read.linked +
                    "' is a link, not a folder; nothing is decided until it is a folder again";
        return out;
    }
    size_t pages = 0, deleted = 0, recounted = 0;
    bool notes = false, notesGone = false;
    auto act = [&](DeleteAct_Type type, size_t index) { out.acts.push_back(SDeleteAct{type, index}); };
    auto tell = [&](std::string clause) { out.told.push_back(std::move(clause)); };
    for (size_t i = 0; i < read.files.size(); ++i) {
        SDeletedRead const& f = read.files[i];
        bool const plain = f.at.stands == kPlainFile;
        bool const gone = f.at.stands == kNothing;
        bool const moved = gone && f.movedTo.stands == kPlainFile;
        std::string const leaf = Quoted(ShownLeaf(f.at));
        if (f.notes) {
            notes = true;
            if (plain && f.recorded) {
                act(kDeleteFile, i);
                notesGone = true;
            } else if (moved) {
                tell("the notes of the job were moved since: they stand at " + Quoted(Shown(f.movedTo)));
            } else if ((gone && f.removed) || (plain && f.at.size == 0)) {
                notesGone = true; // (an empty file there is nobody's notes: another's lock)
            } else if (gone) {
                tell("the notes of the job were not found, and are not told as deleted: they stand in none of "
                     "the folders this workstation sees");
            } else {
                tell("the notes of the job were changed by another since: they stay at " + Quoted(Shown(f.at)));
            }
            continue;
        }
        if (!f.recount)
            ++pages;
        if (plain && f.recorded) {
            act(f.recount ? kGiveCount : kDeleteFile, i);
            (f.recount ? recounted : deleted) += 1;
        } else if (moved) {
            tell(leaf + " was moved since: it stands at " + Quoted(Shown(f.movedTo)));
        } else if (gone) {
            if (f.recount)
                tell(leaf + " is gone from " + Quoted(ShownFolder(f.at)));
            else if (f.removed)
                ++deleted; // gone with the delete
            else
                tell(leaf + " was not found, and is not told as deleted: it stands in none of the folders "
                            "this workstation sees");
        } else {
            tell(leaf + " was changed by another since: it stays at " + Quoted(Shown(f.at)));
        }
    }
    for (size_t k = 0; k < read.folders.size(); ++k)
        act(kDropEmptyFolder, k);
    std::string const count = std::to_string(deleted) + (deleted < pages ? " of " + std::to_string(pages) : "") +
                              " file(s)" + (notes && notesGone ? " and its notes" : "");
    std::string const which = read.job.empty() ? count + " from '" + ShownLeaf(first) + "'"
                                               : "job '" + read.job + "', " + count;
    out.way = kCompletes;
    out.done = what + " was completed: " + which + " deleted in '" + ShownFolder(first) + "'" +
               (recounted > 0 ? "; " + std::to_string(recounted) + " file(s) that stay given the page's new count" : "") +
               out.Told();
    out.failed = what + " could not be completed";
    return out;
}

// ---- Page operations ----------------------------------------------------------------------

SOperationDecision DecideOperation(SOperationRead const& read)
{
    SOperationDecision out;
    auto act = [&](StepAct_Type type, size_t step) { out.acts.push_back(SStepAct{type, step}); };
    std::string const folder = read.steps.empty() ? "" : ShownFolder(read.steps.front().source);
    if (read.held && read.marker != 'C') {
        // Its results were being made and its commit never began: only the
        // results it names go (plain files), every other file stays as it is.
        size_t removed = 0;
        for (size_t i = 0; i < read.steps.size(); ++i)
            if (read.steps[i].temporary.stands != kNothing) {
                act(kRemoveTemporary, i);
                ++removed;
            }
        if (!read.steps.empty())
            out.lines.push_back("A page operation of job '" + read.steps.front().job +
                                "' cut short before its commit began was given up: " + std::to_string(removed) +
                                " result(s) removed, its pages unchanged in '" + folder + "'");
        return out;
    }
    // Every step is taken again where it was not, in the recorded order. A
    // result whose temporary and destination are both gone, that is not
    // whole, or whose new name another file took, is given up: its source
    // stays (a source goes only once its result is in place).
    // What stands under each name the steps give, as the acts decided so far
    // leave it: a later step (a count written into an earlier step's result)
    // meets what the earlier ones made.
    std::map<std::string, bool> standing;
    for (SStepRead const& step : read.steps)
        for (SNameRead const* name : {&step.temporary, &step.destination, &step.source})
            if (!name->path.empty())
                standing[name->path] = name->stands != kNothing;
    auto stands = [&](SNameRead const& name) { return !name.path.empty() && standing[name.path]; };
    auto set = [&](SNameRead const& name, bool on) {
        if (!name.path.empty())
            standing[name.path] = on;
    };
    std::vector<std::pair<std::string, int>> jobs; // the results that arrived, per job, in order
    std::vector<std::string> given, cutShort;
    std::vector<std::string> givenNames; // names another file holds: no header edit goes there
    bool lastArrived = true;
    auto giveUp = [&](size_t i, bool written) {
        SStepRead const& step = read.steps[i];
        if (!written)
            act(kGiveUp, i);
        if (stands(step.temporary))
            act(kRemoveTemporary, i);
        set(step.temporary, false);
        given.push_back(Shown(step.destination));
        givenNames.push_back(step.destination.path);
    };
    for (size_t i = 0; i < read.steps.size(); ++i) {
        SStepRead const& step = read.steps[i];
        bool const temporaryNamed = !step.temporary.path.empty();
        bool const temporaryStands = stands(step.temporary);
        bool const destinationStands = stands(step.destination);
        bool const sourceStands = stands(step.source);
        bool arrived = false;
        if (temporaryNamed && step.givenUp) {
            giveUp(i, true);
            lastArrived = false;
            continue;
        }
        if (temporaryNamed) {
            if (temporaryStands) {
                if (step.inPlace && step.sourceChanged) {
                    giveUp(i, false); // changed after the crash (another workstation): it stays
                } else if (!step.inPlace && destinationStands) {
                    giveUp(i, false); // another file took the new name: this result gives way
                } else if (step.temporaryCutShort) {
                    giveUp(i, false);
                    cutShort.push_back(Shown(step.temporary));
                    given.pop_back();
                } else {
                    act(kTemporaryIn, i);
                    set(step.temporary, false);
                    set(step.destination, true);
                    arrived = true;
                }
            } else if (destinationStands) {
                arrived = true;
            } else {
                given.push_back(Shown(step.destination));
                givenNames.push_back(step.destination.path);
            }
            lastArrived = arrived;
        } else if (step.copy) {
            if (destinationStands) {
                arrived = true;
            } else if (!sourceStands) {
                given.push_back(Shown(step.destination));
            } else {
                act(kCopyIn, i);
                set(step.destination, true);
                arrived = true;
            }
        } else if (!step.destination.path.empty() && !step.inPlace) {
            // A rename: done when only the new name stands.
            if (sourceStands && !destinationStands) {
                act(kSourceIn, i);
                set(step.source, false);
                set(step.destination, true);
                arrived = true;
            } else if (!sourceStands && destinationStands) {
                arrived = true;
            } else {
                given.push_back(Shown(step.destination));
            }
        } else {
            // In place, or a merge's later source: nothing to move.
            arrived = step.destination.path.empty() || destinationStands;
        }
        if (step.follows)
            arrived = arrived && lastArrived;
        if (!arrived)
            continue;
        if (step.rewrite)
            act(kEditJobAndColor, i);
        bool takenByAnother = false;
        for (std::string const& name : givenNames)
            takenByAnother = takenByAnother || name == step.destination.path;
        if (!step.separations.empty() && !takenByAnother)
            act(kEditSeparations, i);
        // A source changed after its result was made is newer work: it stays.
        if (step.drop && !step.inPlace && !step.sourceChanged && stands(step.source)) {
            act(kRemoveSource, i);
            set(step.source, false);
        }
        if (step.separations.empty() && (temporaryNamed || !step.destination.path.empty())) {
            bool counted = false;
            for (auto& [job, count] : jobs)
                if (job == step.job) {
                    ++count;
                    counted = true;
                }
            if (!counted)
                jobs.push_back({step.job, 1});
        }
    }
    for (auto const& [job, count] : jobs)
        out.lines.push_back("A page operation cut short was completed: " + std::to_string(count) +
                            " result(s) of job '" + job + "' in '" + folder + "'");
    for (std::string const& name : given)
        out.lines.push_back("A page operation cut short could not put '" + name + "' in place; its source stays");
    for (std::string const& name : cutShort)
        out.lines.push_back("A page operation cut short was put back: its result '" + name +
                            "' is not whole; its source stays");
    return out;
}

// ---- Notes files and reserved names -------------------------------------------------------

bool SameFileAsRecorded(SIdentity const& recorded, SIdentity const& read, bool unchanged)
{
    if (recorded.inode.empty() || recorded.inode != read.inode)
        return false;
    bool const sameState = !recorded.size.empty() && recorded.size == read.size && !recorded.modified.empty() &&
                           recorded.modified == read.modified;
    if (unchanged && !sameState)
        return false;
    if (unchanged && !recorded.changed.empty() && recorded.changed != read.changed)
        return false;
    bool const sameSystem = (!recorded.fileSystem.empty() && recorded.fileSystem == read.fileSystem) ||
                            (!recorded.device.empty() && recorded.device == read.device);
    if (!sameSystem)
        return false;
    // An inode is given anew to the next file made where one was removed:
    // its birth tells them apart, or where none is kept, its size and
    // modification to the nanosecond.
    if (!recorded.birth.empty())
        return recorded.birth == read.birth;
    return sameState;
}

bool SameFileOfOurs(SIdentity const& recorded, SIdentity const& read)
{
    if (recorded.device.empty() && recorded.inode.empty())
        return false; // the record never said which file it made
    if (recorded.inode != read.inode)
        return false;
    if (!recorded.given)
        return recorded.device == read.device; // the older form: its device and inode
    // An inode is given anew to the next file made where one was removed:
    // only its birth with it tells the file. A file system with no births
    // cannot tell it.
    if (recorded.birth.empty() || recorded.birth != read.birth)
        return false;
    // A remount may give the file system another device number; its id stays.
    if (!recorded.fileSystem.empty() && recorded.fileSystem == read.fileSystem)
        return true;
    return recorded.device == read.device;
}

SNotesDecision DecideNotes(SNotesRead const& read)
{
    SNotesDecision out;
    // A recovery cut short after it moved a file aside, or a maker cut short
    // before its file took its name: an empty one goes, anything else goes
    // back under the name its spare's is derived from.
    for (size_t i = 0; i < read.spares.size(); ++i) {
        SSpareRead const& spare = read.spares[i];
        if (spare.spare.stands != kPlainFile)
            continue;
        if (spare.spare.size == 0)
            out.acts.push_back({kSpareRemoved, i});
        else if (spare.belongsTo >= 0 && read.files[size_t(spare.belongsTo)].at.stands == kNothing)
            out.acts.push_back({kSpareBack, i});
        else
            out.waits = true;
    }
    if (out.waits)
        return out;
    for (size_t i = 0; i < read.files.size(); ++i) {
        SNotesFileRead const& file = read.files[i];
        // Gone with its job, not a plain file, or not empty: the job's notes
        // or a page, theirs.
        if (file.at.stands != kPlainFile || file.at.size != 0)
            continue;
        if (!SameFileOfOurs(file.recorded, file.read)) {
            out.told.push_back("An empty file at a name Quarryview reserved was left alone: '" + file.posix +
                               "' cannot be shown to be the one Quarryview made");
            continue;
        }
        if (file.held) {
            out.waits = true;
            continue;
        }
        out.acts.push_back({kRemovedThroughSpare, i});
    }
    return out;
}

} // namespace recovery

// The decisions of a recovery, over a table of what the records' writers can
// leave: for each kind of file (a move or a copy, within one file system or
// to another, replacing an older file or not, a job's notes added to others
// or removed) each place the writer (or its undo, or a power cut that lost
// unsynced bytes) can leave a file standing, with what bytes, with and
// without the job's mark. Each row gives what stands before, what stands
// once the acts decided are made (made here on the row's names, as plain
// moves of their contents), which way the job goes and the words.
//
// Contents: p the page, p< a strict prefix of it, 0 empty, o the older file
// at the destination, x another's file, n the job's notes, q the notes the
// destination held before, q+n those with the job's added, q+z those with
// bytes nobody wrote after them, q+n+x the job's added and then another's
// line, p~ another file of the page's size whose last byte differs. Names:
// S source, T our temporary, A the
// older file aside, D destination, B the source set aside (its back name).
#include "inputs/folders/RecoveryDecision.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace recovery;

namespace {

std::string const kNames = "STADB";

std::string Content(std::string const& token)
{
    static std::map<std::string, std::string> const contents = {
        {"p", "the page's bytes"}, {"p<", "the page"},     {"0", ""},
        {"o", "the older file"},   {"x", "another's file"}, {"n", "checked by Anna"},
        {"q", "notes there"},      {"q+n", "notes therechecked by Anna"},
        {"q+z", std::string("notes there\0\0\0\0", 15)}, {"q+n+x", "notes therechecked by Anna, then by Bo"},
        {"p~", "the page's bytez"},
    };
    auto const it = contents.find(token);
    EXPECT_NE(it, contents.end()) << token;
    return it == contents.end() ? "?" : it->second;
}

// A file's names as the row gives them: name letter -> content token.
using Names = std::map<char, std::string>;

struct SFileCase {
    std::string kind; // "M" move, "C" copy, "nA", "nR", "nM" notes
    bool replaces = false;
    Names names;
    // What a record that says which temporaries it made adds: t (tracked)
    // its temporary never made; k made, and the file at T or D the one
    // made; k! made, D another file; P the page itself at D (the source's
    // identity); c another's file at the source since; m the page found
    // elsewhere; w a record whose moves by copying write their copy down
    // whole and give it its destination's name before the source goes; v it
    // says this transfer emptied the source's name; s it gives the page's
    // size (the source's when it was written: p's).
    std::string flags;
};

std::vector<std::string> Split(std::string const& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        parts.push_back(part);
    return parts;
}

Names ParseNames(std::vector<std::string> const& words, size_t from)
{
    Names names;
    for (size_t i = from; i < words.size(); ++i)
        if (words[i].size() > 2 && words[i][1] == '=')
            names[words[i][0]] = words[i].substr(2);
    return names;
}

std::vector<std::string> Words(std::string const& text)
{
    std::vector<std::string> words;
    std::stringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "M+ S=p D=o | nA S=n D=q"
std::vector<SFileCase> ParseFiles(std::string const& text)
{
    std::vector<SFileCase> files;
    for (std::string const& part : Split(text, '|')) {
        std::vector<std::string> const words = Words(part);
        SFileCase file;
        file.kind = words.at(0);
        if (!file.kind.empty() && file.kind.back() == '+') {
            file.replaces = true;
            file.kind.pop_back();
        }
        file.names = ParseNames(words, 1);
        for (size_t w = 1; w < words.size(); ++w)
            if (words[w].size() < 2 || words[w][1] != '=')
                file.flags += words[w] + " ";
        files.push_back(file);
    }
    return files;
}

std::vector<Names> ParseAfter(std::string const& text)
{
    std::vector<Names> after;
    for (std::string const& part : Split(text, '|'))
        after.push_back(ParseNames(Words(part), 0));
    return after;
}

// How a stands to b, written plainly.
Bytes_Type Relation(std::string const& a, std::string const& b)
{
    if (a == b)
        return kSameBytes;
    if (a.size() < b.size() && b.compare(0, a.size(), a) == 0)
        return kShorter;
    if (b.size() < a.size() && a.compare(0, b.size(), b) == 0)
        return kLonger;
    return kOtherBytes;
}

std::string PathOf(size_t file, bool notes, char name)
{
    std::string const stem = notes ? "0000000C" : "Flyer " + std::to_string(file);
    std::string const ext = notes ? ".txt" : ".qvt";
    switch (name) {
    case 'S': return "Vol:In:" + stem + ext;
    case 'T': return "Vol:Out:" + stem + "~qvT.tmp";
    case 'A': return notes ? "Vol:In:" + stem + "~qvA.tmp" : "Vol:Out:" + stem + "~qvA.tmp";
    case 'D': return "Vol:Out:" + stem + ext;
    default: return "Vol:In:" + stem + "~qvB.tmp";
    }
}

STransferRead ReadOf(std::vector<SFileCase> const& files, bool otherFileSystem, char marker)
{
    STransferRead read;
    read.decision = "Output";
    read.job = "Flyer";
    read.marker = marker;
    for (size_t i = 0; i < files.size(); ++i) {
        SFileCase const& file = files[i];
        bool const notes = file.kind[0] == 'n';
        SFileRead f;
        f.notes = notes ? file.kind[1] : 0;
        f.copy = file.kind == "C";
        f.replaces = file.replaces;
        f.sameFileSystem = !otherFileSystem;
        for (size_t n = 0; n < kNames.size(); ++n) {
            char const letter = kNames[n];
            bool const named = file.kind == "nA"   ? letter == 'S' || letter == 'A' || letter == 'D'
                               : file.kind == "nR" ? letter == 'S' || letter == 'A'
                                                   : letter != 'A' || file.replaces;
            if (named)
                f.names[n].path = PathOf(i, notes, letter);
            auto const it = file.names.find(letter);
            if (it == file.names.end())
                continue;
            if (it->second == "dir") {
                f.names[n].stands = kNotPlain;
                continue;
            }
            f.names[n].stands = kPlainFile;
            f.names[n].size = static_cast<long long>(Content(it->second).size());
        }
        if (file.names.count('D') != 0 && file.kind == "nA") {
            f.notesLength = static_cast<long long>(Content("q").size());
            // Past them: each byte the job's notes' own (where they stand:
            // aside, else home) or one nobody wrote.
            std::string const there = Content(file.names.at('D')).substr(Content("q").size());
            auto const own = file.names.count('A') ? file.names.find('A') : file.names.find('S');
            std::string const mine = own != file.names.end() && own->second != "dir" ? Content(own->second) : "";
            f.notesTailOurs = true;
            for (size_t k = 0; k < there.size(); ++k)
                f.notesTailOurs = f.notesTailOurs && (there[k] == '\0' || (k < mine.size() && there[k] == mine[k]));
        }
        auto flag = [&](char const* name) { return file.flags.find(std::string(name) + " ") != std::string::npos; };
        f.tracked = flag("t") || flag("k") || flag("k!");
        f.made = flag("k") || flag("k!");
        f.temporaryMade = f.made && file.names.count('T') != 0;
        f.destinationMade = flag("k") && file.names.count('D') != 0;
        f.destinationIsPage = flag("P");
        f.sourceChanged = flag("c");
        f.copiesWholeFirst = flag("w");
        f.vacated = flag("v");
        if (flag("s"))
            f.pageSize = static_cast<long long>(Content("p").size());
        if (flag("m")) {
            f.movedTo.path = "Vol:In:BKWRejected:Flyer " + std::to_string(i) + ".qvt";
            f.movedTo.stands = kPlainFile;
            // (The page found there whole: p.)
            for (char const name : {'T', 'D', 'B'})
                if (auto const it = file.names.find(name); it != file.names.end() && it->second != "dir")
                    f.toMoved[kNames.find(name)] = Relation(Content(it->second), Content("p"));
        } else if (flag("P")) {
            f.movedTo = f.names[kDestination]; // where a reading finds the page
        }
        // The pairs a reading compares, where both are plain files.
        std::pair<char, char> const pairs[] = {{'T', 'S'}, {'T', 'B'}, {'T', 'D'}, {'D', 'S'}, {'D', 'B'}, {'B', 'S'}};
        for (auto const& [a, b] : pairs) {
            auto const ia = file.names.find(a), ib = file.names.find(b);
            if (ia != file.names.end() && ib != file.names.end() && ia->second != "dir" && ib->second != "dir")
                f.bytes[kNames.find(a)][kNames.find(b)] = Relation(Content(ia->second), Content(ib->second));
        }
        read.files.push_back(f);
    }
    return read;
}

// The acts made on the row's names: each one only where the disk would let
// it be made (a rename where nothing stands), else the row fails.
std::vector<std::map<char, std::string>> Acted(std::vector<SFileCase> const& files, STransferDecision const& decision)
{
    std::vector<std::map<char, std::string>> state;
    for (SFileCase const& file : files) {
        std::map<char, std::string> names;
        for (auto const& [letter, token] : file.names)
            names[letter] = token == "dir" ? "dir" : Content(token);
        state.push_back(names);
    }
    for (SAct const& act : decision.acts) {
        if (act.act == kRemoveEmptyFolder || act.act == kSyncData)
            continue;
        auto& names = state.at(act.file);
        char const from = kNames[act.from], to = act.act == kMoveBack ? 'S' : kNames[act.to];
        if (names.count(from) == 0) {
            ADD_FAILURE() << "an act on " << from << ", where nothing stands";
            continue;
        }
        if (act.act == kRemove) {
            names.erase(from);
        } else if (act.act == kTruncate) {
            names[from].resize(static_cast<size_t>(act.length));
        } else if (names.count(to) != 0) {
            ADD_FAILURE() << from << " renamed to " << to << ", where a file stands";
        } else {
            names[to] = names[from];
            names.erase(from);
        }
    }
    return state;
}

std::string Shown(std::map<char, std::string> const& names)
{
    std::string text;
    for (auto const& [letter, bytes] : names)
        text += std::string(1, letter) + "='" + bytes + "' ";
    return text;
}

struct SRow {
    char const* label;
    bool otherFileSystem;
    char marker;
    char const* before;
    char const* after;
    char way; // 'C' completes, 'R' puts back, 'W' waits, 'L' left alone
    char const* words;
};

char WayLetter(Way_Type way)
{
    return way == kCompletes ? 'C' : way == kPutsBack ? 'R' : way == kWaits ? 'W' : 'L';
}

#define BACK1 "was put back whole: job 'Flyer', 1 file(s) in 'Vol:In:'"
#define BACK2 "was put back whole: job 'Flyer', 2 file(s) in 'Vol:In:'"
#define DONE1 "was completed: job 'Flyer', 1 file(s) in 'Vol:Out:'"
#define DONE2 "was completed: job 'Flyer', 2 file(s) in 'Vol:Out:'"
#define STAYS(name) "could not be put back whole; a file stays at '" name "'"

SRow const kRows[] = {
    // ---- A move within one file system: S, then T (a rename), then D.
    {"move: cut before anything", false, 0, "M S=p", "S=p", 'R', BACK1},
    {"move: at the temporary", false, 0, "M T=p", "S=p", 'R', BACK1},
    {"move: arrived", false, 0, "M D=p", "D=p", 'C', DONE1},
    {"move: arrived, told to go back", false, 'R', "M D=p", "S=p", 'R', BACK1},
    {"move: at the temporary, said arrived", false, 'C', "M T=p", "D=p", 'C', DONE1},
    {"move: never left, said arrived (a mark the files belie)", false, 'C', "M S=p", "S=p", 'R', BACK1},
    {"move: another took the free destination", false, 0, "M T=p D=x", "S=p D=x", 'R', BACK1},
    {"move: another took the free destination, said arrived", false, 'C', "M T=p D=x", "S=p D=x", 'R', BACK1},
    {"move: another took the source's name", false, 0, "M S=x T=p", "S=x T=p", 'R',
     STAYS("Vol:Out:Flyer 0~qvT.tmp")},
    {"move: an empty temporary beside the page", false, 0, "M S=p T=0", "S=p", 'R', BACK1},
    {"move: a folder at the temporary's name", false, 0, "M S=p T=dir", "S=p T=dir", 'R',
     STAYS("Vol:Out:Flyer 0~qvT.tmp")},
    {"move: found nowhere (another took it, or removed it)", false, 0, "M", "", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' is gone from 'Vol:In:'"},
    // ---- The same, replacing an older file: it waits aside until the job has arrived.
    {"move, replacing: cut before anything", false, 0, "M+ S=p D=o", "S=p D=o", 'R', BACK1},
    {"move, replacing: at the temporary", false, 0, "M+ T=p D=o", "S=p D=o", 'R', BACK1},
    {"move, replacing: the older file aside", false, 0, "M+ T=p A=o", "S=p D=o", 'R', BACK1},
    {"move, replacing: arrived", false, 0, "M+ D=p A=o", "D=p", 'C', DONE1},
    {"move, replacing: arrived, told to go back", false, 'R', "M+ D=p A=o", "S=p D=o", 'R', BACK1},
    {"move, replacing: said arrived, the older file gone", false, 'C', "M+ D=p", "D=p", 'C', DONE1},
    {"move, replacing: said arrived, the older file aside", false, 'C', "M+ D=p A=o", "D=p", 'C', DONE1},
    {"move, replacing: said arrived at the temporary", false, 'C', "M+ T=p A=o", "D=p", 'C', DONE1},
    {"move, replacing: another took the freed name", false, 0, "M+ T=p A=o D=x", "S=p A=o D=x", 'R',
     STAYS("Vol:Out:Flyer 0~qvA.tmp")},
    // ---- A move to another file system: copied to T, the source set aside
    // under B, compared, removed; T to D. Its undo copies back (to B, or
    // unnamed) and takes the source's name.
    {"move across: copy cut short", true, 0, "M S=p T=p<", "S=p", 'R', BACK1},
    {"move across: copy made empty", true, 0, "M S=p T=0", "S=p", 'R', BACK1},
    {"move across: copied whole", true, 0, "M S=p T=p", "S=p", 'R', BACK1},
    {"move across: the source changed after its copy", true, 0, "M S=x T=p", "S=x", 'R', BACK1},
    {"move across: the source set aside", true, 0, "M B=p T=p", "S=p", 'R', BACK1},
    {"move across: set aside, its copy's last bytes lost", true, 0, "M B=p T=p<", "S=p", 'R', BACK1},
    {"move across: at the temporary alone", true, 0, "M T=p", "S=p", 'R', BACK1},
    {"move across: arrived", true, 0, "M D=p", "D=p", 'C', DONE1},
    {"move across: arrived, the source set aside still there", true, 0, "M B=p D=p", "D=p", 'C', DONE1},
    {"move across: arrived short, the source set aside", true, 0, "M B=p D=p<", "S=p", 'R', BACK1},
    {"move across: arrived, told to go back", true, 'R', "M D=p", "S=p", 'R', BACK1},
    {"move across: at the temporary, said arrived", true, 'C', "M T=p", "D=p", 'C', DONE1},
    {"move across: copying back cut short", true, 'R', "M T=p B=p<", "S=p", 'R', BACK1},
    {"move across: copied back, the copy still there", true, 'R', "M S=p T=p", "S=p", 'R', BACK1},
    {"move across: copied back from the destination", true, 'R', "M S=p D=p", "S=p", 'R', BACK1},
    {"move across: another took the source's name, the page aside", true, 0, "M S=x B=p T=p", "S=x B=p", 'R',
     STAYS("Vol:In:Flyer 0~qvB.tmp")},
    {"move across: said arrived, the destination another's", true, 'C', "M B=p D=x", "B=p D=x", 'R',
     STAYS("Vol:In:Flyer 0~qvB.tmp")},
    {"move across, replacing: copy cut short", true, 0, "M+ S=p T=p< D=o", "S=p D=o", 'R', BACK1},
    {"move across, replacing: the older file aside", true, 0, "M+ T=p A=o", "S=p D=o", 'R', BACK1},
    {"move across, replacing: arrived", true, 0, "M+ D=p A=o", "D=p", 'C', DONE1},
    {"move across, replacing: arrived, told to go back", true, 'R', "M+ D=p A=o", "S=p D=o", 'R', BACK1},
    {"move across, replacing: another took the freed name", true, 0, "M+ T=p A=o D=x", "S=p A=o D=x", 'R',
     STAYS("Vol:Out:Flyer 0~qvA.tmp")},
    // ---- A copy (a backup): S stays; copied to T, then T to D.
    {"copy: copy cut short", false, 0, "C S=p T=p<", "S=p", 'R', BACK1},
    {"copy: copied whole", false, 0, "C S=p T=p", "S=p", 'R', BACK1},
    {"copy: arrived", false, 0, "C S=p D=p", "S=p D=p", 'C', DONE1},
    {"copy: arrived short (its bytes lost)", false, 0, "C S=p D=p<", "S=p", 'R', BACK1},
    {"copy: arrived empty", false, 0, "C S=p D=0", "S=p", 'R', BACK1},
    {"copy: at the temporary, said arrived", false, 'C', "C S=p T=p", "S=p D=p", 'C', DONE1},
    {"copy: at the temporary cut short, said arrived", false, 'C', "C S=p T=p<", "S=p", 'R', BACK1},
    {"copy: arrived, told to go back", false, 'R', "C S=p D=p", "S=p", 'R', BACK1},
    {"copy: another's file took the free name", false, 0, "C S=p D=x", "S=p D=x", 'R', BACK1},
    {"copy: another's backup in the free name", false, 0, "C S=p T=p D=p", "S=p D=p", 'R', BACK1},
    {"copy, replacing: copy cut short", false, 0, "C+ S=p T=p< D=o", "S=p D=o", 'R', BACK1},
    {"copy, replacing: the older file aside", false, 0, "C+ S=p T=p A=o", "S=p D=o", 'R', BACK1},
    {"copy, replacing: arrived", false, 0, "C+ S=p D=p A=o", "S=p D=p", 'C', DONE1},
    {"copy, replacing: arrived, told to go back", false, 'R', "C+ S=p D=p A=o", "S=p D=o", 'R', BACK1},
    {"copy, replacing: said arrived at the temporary", false, 'C', "C+ S=p T=p A=o", "S=p D=p", 'C', DONE1},
    {"copy, replacing: another workstation's backup in the freed name", false, 0, "C+ S=p T=p< A=o D=p",
     "S=p A=o D=p", 'R', STAYS("Vol:Out:Flyer 0~qvA.tmp")},
    {"copy, replacing: another's whole backup while ours stood whole", false, 0, "C+ S=p T=p A=o D=p",
     "S=p A=o D=p", 'R', STAYS("Vol:Out:Flyer 0~qvA.tmp")},
    {"copy across: copy cut short", true, 0, "C S=p T=p<", "S=p", 'R', BACK1},
    {"copy across: arrived", true, 0, "C S=p D=p", "S=p D=p", 'C', DONE1},
    {"copy across, replacing: another workstation's backup in the freed name", true, 0, "C+ S=p T=p< A=o D=p",
     "S=p A=o D=p", 'R', STAYS("Vol:Out:Flyer 0~qvA.tmp")},
    // ---- A copy whose source another removed after the cut: a copy never
    // takes the source's name (an earlier form's record too).
    {"copy: the source removed since, the copy whole at the temporary", false, 0, "C T=p", "T=p", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' is gone from 'Vol:In:'; its copy stays "
     "at 'Vol:Out:Flyer 0~qvT.tmp'"},
    {"copy: the source removed since, two files, one arrived, one empty", false, 0, "C D=p | C T=0", "D=p | T=0", 'R',
     "0 of 2 file(s) in 'Vol:In:'; 'Flyer 1.qvt' is gone from 'Vol:In:'; its copy stays at 'Vol:Out:Flyer "
     "1~qvT.tmp'; 'Flyer 0.qvt' is gone from 'Vol:In:'; its copy stays at 'Vol:Out:Flyer 0.qvt'"},
    // ---- A record that says which temporaries it made: only the file made
    // under ours is ours at the destination.
    {"tracked copy: arrived", false, 0, "C k S=p D=p", "S=p D=p", 'C', DONE1},
    {"tracked copy: another's backup in the free name, ours never made", false, 0, "C t S=p D=p", "S=p D=p", 'R',
     BACK1 "; 'Vol:Out:Flyer 0.qvt' holds a file this job did not put there; it stays"},
    {"tracked copy: another's backup in the name ours left", false, 0, "C k! S=p D=p", "S=p D=p", 'R',
     BACK1 "; 'Vol:Out:Flyer 0.qvt' holds a file this job did not put there; it stays"},
    {"tracked copy: our copy whole, the source changed since", false, 0, "C k c S=x D=p", "S=x D=p", 'C', DONE1},
    {"tracked copy: arrived whole, the source removed since", false, 0, "C k D=p", "D=p", 'C',
     "was completed: job 'Flyer', 1 file(s) in 'Vol:Out:'"},
    {"tracked copy: cut while copying, the source removed since", false, 0, "C t T=p<", "", 'R',
     "0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' is gone from 'Vol:In:'; 'Flyer 0.qvt' was not copied"},
    {"tracked copy: an empty copy, the source removed since", false, 0, "C t T=0", "", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' is gone from 'Vol:In:'; 'Flyer "
     "0.qvt' was not copied"},
    {"tracked copy: made whole at the temporary, the source moved since (whole there)", false, 0, "C k m T=p", "",
     'R', "0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' was moved since: it stands at 'Vol:In:BKWRejected:Flyer 0.qvt'"},
    {"tracked copy across: another's backup in the free name", true, 0, "C t S=p D=p", "S=p D=p", 'R',
     BACK1 "; 'Vol:Out:Flyer 0.qvt' holds a file this job did not put there; it stays"},
    {"tracked move: arrived", false, 0, "M k D=p", "D=p", 'C', DONE1},
    {"tracked move: at the temporary", false, 0, "M k T=p", "S=p", 'R', BACK1},
    {"tracked move: the page moved to its destination by another", false, 0, "M t P D=p", "D=p", 'C', DONE1},
    {"tracked move: never made, another moved the page elsewhere", false, 0, "M t m", "", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' was moved since: it stands at "
     "'Vol:In:BKWRejected:Flyer 0.qvt'"},
    {"tracked move: never made, the page gone, another's file at the destination", false, 0, "M t D=x", "D=x", 'R',
     "'Flyer 0.qvt' is gone from 'Vol:In:'; 'Vol:Out:Flyer 0.qvt' holds a file this job did not put there; it "
     "stays"},
    {"tracked move across: another's file at the destination, ours at the temporary", true, 0, "M k! S=p T=p D=x",
     "S=p D=x", 'R', BACK1 "; 'Vol:Out:Flyer 0.qvt' holds a file this job did not put there; it stays"},
    // ---- Jobs of two files: the job goes one way whole.
    {"two: the first arrived, the second at its temporary", false, 0, "M D=p | M T=p", "S=p | S=p", 'R', BACK2},
    {"two: both arrived", false, 0, "M D=p | M D=p", "D=p | D=p", 'C', DONE2},
    {"two: said arrived, the second at its temporary", false, 'C', "M D=p | M T=p", "D=p | D=p", 'C', DONE2},
    {"two: said arrived, the second never left", false, 'C', "M D=p | M S=p", "S=p | S=p", 'R', BACK2},
    {"two across: the first arrived, the second's copy cut short", true, 0, "M D=p | M S=p T=p<", "S=p | S=p", 'R',
     BACK2},
    // ---- Two workstations on one input, each with its own records: the other
    // decided the rest of the job while this one was cut short.
    {"two, tracked: ours arrived, the other rejected the second", false, 0, "M k D=p | M t m", "S=p | .", 'R',
     "was put back: job 'Flyer', 1 of 2 file(s) in 'Vol:In:'; 'Flyer 1.qvt' was moved since: it stands at "
     "'Vol:In:BKWRejected:Flyer 1.qvt'"},
    {"two, tracked: ours at its temporary, the other approved the second: ours joins it", false, 0,
     "M k T=p | M t P D=p", "D=p | D=p", 'C', DONE2},
    {"two across, tracked: our copy whole under its temporary, the other output the second", true, 0,
     "M k w T=p | M t w D=p", "D=p | D=p", 'C', DONE2},
    // (Pages of one geometry are of one size: only their bytes tell a copy
    // of the page from another's file.)
    {"two across, tracked: our copy whole under its temporary, the other's copy of it at its name", true, 0,
     "M k! w T=p D=p | M t w D=p", "D=p | D=p", 'C', DONE2},
    {"two across, tracked: our copy whole under its temporary, another's of the page's size at its name", true, 0,
     "M k! w T=p D=p~ | M t w D=p", "T=p D=p~ | D=p", 'C',
     DONE2 "; a copy of 'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0~qvT.tmp'"},
    {"move across: copied whole, the source changed since, another's of the page's size at its name", true, 0,
     "M k! w c S=x T=p D=p~", "S=x T=p D=p~", 'R',
     "changed by another since: 'Flyer 0.qvt'; 'Vol:Out:Flyer 0.qvt' holds a file this job did not put there; it "
     "stays; 'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0~qvT.tmp'"},
    {"two across, tracked: our copy whole under its temporary, the other's file at the second's name", true, 0,
     "M k w S=p T=p | M t w S=p D=x", "S=p | S=p D=x", 'R', "was put back whole: job 'Flyer', 2 file(s)"},
    {"two, tracked: ours at its temporary, the other approved the second, marked to go back", false, 'R',
     "M k T=p | M t P D=p", "S=p | D=p", 'R',
     "was put back: job 'Flyer', 1 of 2 file(s) in 'Vol:In:'; 'Flyer 1.qvt' was moved since: it stands at "
     "'Vol:Out:Flyer 1.qvt'"},
    {"two, tracked: ours at its temporary, the other approved the second, a third still home", false, 0,
     "M k T=p | M t P D=p | M t S=p", "S=p | D=p | S=p", 'R',
     "was put back: job 'Flyer', 2 of 3 file(s) in 'Vol:In:'; 'Flyer 1.qvt' was moved since: it stands at "
     "'Vol:Out:Flyer 1.qvt'"},
    {"two, tracked: both at their destinations, the second by the other", false, 0, "M k D=p | M t P D=p",
     "D=p | D=p", 'C', DONE2},
    {"two, tracked: ours at its temporary, the other rotated the second", false, 0, "M k T=p | M t c S=x",
     "S=p | S=x", 'R',
     "was put back: job 'Flyer', 1 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 1.qvt'; put back "
     "as they were: 'Flyer 0.qvt'"},
    // ---- What a record shows of each file, not the name it stands at: another's
    // file at a source is not the page, a copy takes a page's name only
    // written down whole, and goes back only where this transfer emptied it.
    {"new job at the source, the page arrived on the same file system", false, 0, "M k c S=x D=p", "S=x D=p",
     'C', DONE1},
    {"new job at the source, the page arrived, another page still home", false, 0, "M k c S=x D=p | M t S=p",
     "S=x D=p | S=p", 'R',
     "was put back: job 'Flyer', 1 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 0.qvt'; 'Flyer "
     "0.qvt' stays at 'Vol:Out:Flyer 0.qvt'"},
    {"new job at the source, the page under our temporary goes on to its destination", false, 0,
     "M k c S=x T=p | M t S=p", "S=x D=p | S=p", 'R',
     "1 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 0.qvt'; 'Flyer 0.qvt' stays at "
     "'Vol:Out:Flyer 0.qvt'"},
    {"new job at the source, the page under our temporary, its destination another's", false, 0,
     "M k! c S=x T=p D=x | M t S=p", "S=x T=p D=x | S=p", 'R',
     "'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0~qvT.tmp'"},
    {"across, new job at the source, the copy arrived whole", true, 0, "M k w v c S=x D=p", "S=x D=p", 'C', DONE1},
    {"across, new job at every source, our whole copy under the temporary", true, 0,
     "M k w v c S=x D=p | M k w c S=x T=p", "S=x D=p | S=x D=p", 'R',
     "was put back: job 'Flyer', 0 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 1.qvt', 'Flyer "
     "0.qvt'; 'Flyer 1.qvt' stays at 'Vol:Out:Flyer 1.qvt'; 'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0.qvt'"},
    {"across, new job at the source, our copy cut short", true, 0, "M t w c S=x T=p< | M t w S=p",
     "S=x | S=p", 'R',
     "1 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 0.qvt'; 'Flyer 0.qvt' was not copied"},
    {"across, the same job sent again: its copy's bytes stand at the source", true, 0,
     "M k w c S=p D=p | M t w S=p", "S=p | S=p", 'R',
     "1 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 0.qvt'"},
    {"across, new job at the source, the page set aside, its copy whole under the temporary", true, 0,
     "M k w c S=x B=p T=p | M t w S=p", "S=x D=p | S=p", 'R',
     "1 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 0.qvt'; 'Flyer 0.qvt' stays at "
     "'Vol:Out:Flyer 0.qvt'"},
    {"across, new job at the source, the page set aside, its copy whole at the destination", true, 0,
     "M k w c S=x B=p D=p | M t w S=p", "S=x D=p | S=p", 'R',
     "1 of 2 file(s) in 'Vol:In:'; changed by another since: 'Flyer 0.qvt'; 'Flyer 0.qvt' stays at "
     "'Vol:Out:Flyer 0.qvt'"},
    {"copy, new job at the source: our whole copy goes on to its destination", false, 0, "C k c S=x T=p",
     "S=x D=p", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; changed by another since: 'Flyer 0.qvt'; a copy "
     "of 'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0.qvt'"},
    {"across, an empty copy, the job deleted by another", true, 0, "M t w T=0", "", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' is gone from 'Vol:In:'; 'Flyer "
     "0.qvt' was not copied"},
    {"across, a copy as long as the page not yet written down, the job deleted by another", true, 0,
     "M t w s T=p", "T=p", 'R',
     "'Flyer 0.qvt' is gone from 'Vol:In:'; what was copied of 'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0~qvT.tmp'"},
    {"across, a copy shorter than the page, the job deleted by another", true, 0, "M t w s T=p<", "", 'R',
     "'Flyer 0.qvt' is gone from 'Vol:In:'; 'Flyer 0.qvt' was not copied"},
    {"across, new job at the source, a copy as long as the page not yet written down", true, 0,
     "M t w s c S=x T=p | M t w S=p", "S=x T=p | S=p", 'R',
     "changed by another since: 'Flyer 0.qvt'; what was copied of 'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0~qvT.tmp'"},
    {"copy: as long as the page, not yet written down, the source removed since", false, 0, "C t s T=p", "T=p", 'R',
     "'Flyer 0.qvt' is gone from 'Vol:In:'; what was copied of 'Flyer 0.qvt' stays at 'Vol:Out:Flyer 0~qvT.tmp'"},
    {"across, a copy cut short, the job approved by another", true, 0, "M t w m T=p<", "", 'R',
     "'Flyer 0.qvt' was moved since: it stands at 'Vol:In:BKWRejected:Flyer 0.qvt'; 'Flyer 0.qvt' was not "
     "copied"},
    {"across, a whole copy, the page deleted by another before it was set aside", true, 0, "M k w D=p | M t w",
     "D=p | .", 'R',
     "was put back: job 'Flyer', 0 of 2 file(s) in 'Vol:In:'; 'Flyer 1.qvt' is gone from 'Vol:In:'; 'Flyer "
     "0.qvt' is gone from 'Vol:In:'; its copy stays at 'Vol:Out:Flyer 0.qvt'"},
    {"across, a whole copy under the temporary, the page deleted by another", true, 0, "M k w T=p | M t w S=p",
     "T=p | S=p", 'R',
     "1 of 2 file(s) in 'Vol:In:'; 'Flyer 0.qvt' is gone from 'Vol:In:'; its copy stays at 'Vol:Out:Flyer "
     "0~qvT.tmp'"},
    {"across, a whole copy under the temporary, the page moved whole by another", true, 0,
     "M k w m T=p | M t w S=p", ". | S=p", 'R',
     "1 of 2 file(s) in 'Vol:In:'; 'Flyer 0.qvt' was moved since: it stands at 'Vol:In:BKWRejected:Flyer 0.qvt'"},
    // ---- A copy at its destination whose source this transfer never set
    // aside (no "V"): the page gone from home since, moved whole by
    // another's decision or deleted. Both stay, told, the job completing
    // or going back as the rest of it stands.
    {"across, the copy at its name, the page then approved by another", true, 0, "M k w m D=p", "D=p", 'C',
     DONE1 "; 'Flyer 0.qvt' was moved since: it stands at 'Vol:In:BKWRejected:Flyer 0.qvt'; its copy stays at "
     "'Vol:Out:Flyer 0.qvt'"},
    {"across, the copy at its name, the page then deleted by another", true, 0, "M k w D=p", "D=p", 'C',
     DONE1 "; 'Flyer 0.qvt' is gone from 'Vol:In:'; its copy stays at 'Vol:Out:Flyer 0.qvt'"},
    {"across, the first arrived, the second's copy at its name, the second then approved by another", true, 0,
     "M k w v D=p | M k w m D=p", "D=p | D=p", 'C',
     DONE2 "; 'Flyer 1.qvt' was moved since: it stands at 'Vol:In:BKWRejected:Flyer 1.qvt'; its copy stays at "
     "'Vol:Out:Flyer 1.qvt'"},
    // ---- Another workstation output the rest while ours was cut short: every
    // page stands at the destination, so the job completes there; our copy
    // beside the other's goes when cut short or the same, and is told else.
    {"two across: ours arrived, our copy of the second cut short beside the other's", true, 0,
     "M k w v D=p | M t w s T=p< D=p", "D=p | D=p", 'C', DONE2},
    {"two across: ours arrived, our empty copy of the second beside the other's", true, 0,
     "M k w v D=p | M t w s T=0 D=p", "D=p | D=p", 'C', DONE2},
    {"two across: ours arrived, our whole copy of the second beside the other's", true, 0,
     "M k w v D=p | M k! w s T=p D=p", "D=p | D=p", 'C', DONE2},
    {"two across: the same, the mark written before a recovery was cut", true, 'C',
     "M k w v D=p | M k! w s T=p D=p", "D=p | D=p", 'C', DONE2},
    {"two across: ours arrived, our whole copy of the second beside another file", true, 0,
     "M k w v D=p | M k! w s T=p D=x", "D=p | T=p D=x", 'C',
     DONE2 "; a copy of 'Flyer 1.qvt' stays at 'Vol:Out:Flyer 1~qvT.tmp'"},
    {"two across: ours arrived, a copy as long as the second's not written down beside another file", true, 0,
     "M k w v D=p | M t w s T=p D=x", "D=p | T=p D=x", 'C',
     DONE2 "; what was copied of 'Flyer 1.qvt' stays at 'Vol:Out:Flyer 1~qvT.tmp'"},
    {"two across: ours arrived, our copy of the second cut short beside another file", true, 0,
     "M k w v D=p | M t w s T=p< D=x", "D=p | D=x", 'C', DONE2},
    // ---- A record of the earlier form (no "W") knows a copy only by the
    // page's size its "O" line gives.
    {"earlier form across: an empty copy under the temporary, the page gone", true, 0, "M t s T=0", "", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; 'Flyer 0.qvt' is gone from 'Vol:In:'; 'Flyer "
     "0.qvt' was not copied"},
    {"earlier form across: a copy of the page's size under the temporary, the page gone", true, 0, "M t s T=p",
     "S=p", 'R', BACK1},
    {"earlier form across: a copy moved elsewhere since, ours empty at the temporary", true, 0, "M t s m T=0", "",
     'R', "'Flyer 0.qvt' was moved since: it stands at 'Vol:In:BKWRejected:Flyer 0.qvt'; 'Flyer 0.qvt' was not "
     "copied"},
    {"across, the source this transfer emptied: its whole copy goes back", true, 0, "M k w v D=p | M t w S=p",
     "S=p | S=p", 'R', BACK2},
    {"across, the source this transfer set aside", true, 0, "M k w B=p D=p | M t w S=p", "S=p | S=p", 'R',
     BACK2},
    {"across, the page home, its copy at the destination", true, 0, "M k w S=p D=p | M t w S=p",
     "S=p | S=p", 'R', BACK2},
    {"notes set aside, then a new job with notes at their names: the job arrived", true, 0,
     "M k w v c S=x D=p | nR c S=x A=n", "S=x D=p | S=x", 'C',
     "was completed: job 'Flyer', 1 file(s) (its notes removed) in 'Vol:Out:'"},
    {"notes set aside, then a new job with notes at their names, marked to go back", true, 'R',
     "M k w v c S=x D=p | nR c S=x A=n", "S=x D=p | S=x A=n", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; changed by another since: '0000000C.txt', "
     "'Flyer 0.qvt'; the notes of the job stay at 'Vol:In:0000000C~qvA.tmp'; 'Flyer 0.qvt' stays at "
     "'Vol:Out:Flyer 0.qvt'"},
    // ---- The job's notes, after its last file: added to the notes at the
    // destination (q+n) and then set aside, or set aside to be removed.
    {"notes added, cut before they went aside", false, 0, "M D=p | nA S=n D=q+n", "S=p | S=n D=q", 'R',
     "was put back whole: job 'Flyer', 1 file(s) and its notes in 'Vol:In:'"},
    {"notes added, bytes nobody wrote past them", false, 0, "M D=p | nA S=n D=q+z", "S=p | S=n D=q", 'R',
     "was put back whole: job 'Flyer', 1 file(s) and its notes"},
    {"notes added, cut before they went aside, another's line after them since", false, 0,
     "M D=p | nA S=n D=q+n+x", "S=p | S=n D=q+n+x", 'R',
     "was put back whole: job 'Flyer', 1 file(s) and its notes in 'Vol:In:'; the notes at 'Vol:Out:0000000C.txt' "
     "hold text added since: they stay as they stand"},
    {"notes added and aside", false, 0, "M D=p | nA A=n D=q+n", "D=p | D=q+n", 'C',
     "was completed: job 'Flyer', 1 file(s) and its notes in 'Vol:Out:'"},
    {"notes added and aside, told to go back", false, 'R', "M D=p | nA A=n D=q+n", "S=p | S=n D=q", 'R',
     "was put back whole: job 'Flyer', 1 file(s) and its notes"},
    {"notes aside while another took their name", false, 'R', "M D=p | nA S=x A=n D=q+n",
     "S=p | S=x A=n D=q+n", 'R', STAYS("Vol:In:0000000C~qvA.tmp")},
    {"notes to be removed, aside", false, 0, "M D=p | nR A=n", "D=p | .", 'C',
     "was completed: job 'Flyer', 1 file(s) (its notes removed)"},
    {"notes to be removed, moved by another before they went aside", true, 0, "M k w v D=p | nR m", "D=p | .", 'C',
     DONE1 "; the notes of the job were moved since: they stand at 'Vol:In:BKWRejected:Flyer 1.qvt'"},
    {"tracked: notes to be removed aside, the page whole under its temporary: it had arrived", true, 0,
     "M k w T=p | nR t A=n", "D=p | .", 'C', "was completed: job 'Flyer', 1 file(s) (its notes removed)"},
    {"tracked: the notes at home, the page whole under its temporary", true, 0, "M k w S=p T=p | nR t S=n",
     "S=p | S=n", 'R', "was put back whole: job 'Flyer', 1 file(s) and its notes"},
    {"notes to be removed, aside, the page not arrived", false, 0, "M T=p | nR A=n", "S=p | S=n", 'R',
     "was put back whole: job 'Flyer', 1 file(s) and its notes"},
    // (On one file system the notes made under our temporary are the notes
    // themselves: where no page of the job is ours anywhere, another's
    // decision moved them.)
    {"tracked: another changed and moved the page, and moved the notes with it", false, 0, "M t D=x | nM k P D=n",
     "D=x | D=n", 'R',
     "was put back: job 'Flyer', 0 of 1 file(s) in 'Vol:In:'; '0000000C.txt' was moved since: it stands at "
     "'Vol:Out:0000000C.txt'; 'Flyer 0.qvt' is gone from 'Vol:In:'; 'Vol:Out:Flyer 0.qvt' holds a file this job did "
     "not put there; it stays"},
    {"tracked: ours arrived, and the notes after it", false, 0, "M k P D=p | nM k P D=n", "D=p | D=n", 'C',
     "was completed: job 'Flyer', 1 file(s) and its notes"},
    {"notes moved, cut at their temporary", false, 0, "M D=p | nM T=n", "S=p | S=n", 'R',
     "was put back whole: job 'Flyer', 1 file(s) and its notes"},
    {"notes moved, arrived", false, 0, "M D=p | nM D=n", "D=p | D=n", 'C',
     "was completed: job 'Flyer', 1 file(s) and its notes"},
};

} // namespace

TEST(RecoveryDecisionTable, EachStateAWriterCanLeaveGoesOneWayWithItsWords)
{
    for (SRow const& row : kRows) {
        SCOPED_TRACE(std::string(row.label) + ": " + row.before + (row.marker ? std::string(" marked ") + row.marker : ""));
        std::vector<SFileCase> const files = ParseFiles(row.before);
        STransferDecision const decision = DecideTransfer(ReadOf(files, row.otherFileSystem, row.marker));
        EXPECT_EQ(WayLetter(decision.way), row.way);
        // The way is written down before anything moves, when the record did not say it.
        EXPECT_EQ(decision.mark, row.marker != 0 ? 0 : row.way);
        std::string const told = decision.stays.empty() ? decision.done
                                                        : decision.failed + "; a file stays at '" +
                                                              decision.stays.front() + "'" + decision.Told();
        EXPECT_NE(told.find(row.words), std::string::npos) << told;
        EXPECT_EQ(told.rfind("A job cut short (Output) ", 0), 0u) << told;
        std::vector<std::map<char, std::string>> const after = Acted(files, decision);
        std::vector<Names> const expected = ParseAfter(row.after);
        ASSERT_EQ(after.size(), std::max<size_t>(expected.size(), 1));
        for (size_t i = 0; i < after.size(); ++i) {
            std::map<char, std::string> wanted;
            if (i < expected.size())
                for (auto const& [letter, token] : expected[i])
                    wanted[letter] = token == "dir" ? "dir" : Content(token);
            EXPECT_EQ(Shown(after[i]), Shown(wanted)) << "file " << i;
        }
        // Every name of ours left standing once the record goes is one the
        // words told, marked so, and only those: no later start tells it again.
        if (!decision.stays.empty() || decision.way == kWaits || decision.way == kLeftAlone)
            continue;
        std::set<std::pair<size_t, char>> left, marked;
        for (size_t i = 0; i < after.size(); ++i)
            for (char const name : {'T', 'A', 'B'})
                if (after[i].count(name) != 0)
                    left.insert({i, name});
        for (auto const& [file, name] : decision.keptOurs)
            marked.insert({file, kNames[name]});
        EXPECT_EQ(marked, left);
    }
}

// A folder the record names that cannot be looked into decides nothing; a
// notes step whose names of ours are not its own is not acted on.
TEST(RecoveryDecisionTable, NothingIsDecidedWhileAFolderCannotBeLookedInto)
{
    std::vector<SFileCase> const files = ParseFiles("M D=p | M S=p");
    struct SCase {
        char const* linked;
        char const* missing;
        char const* notOurs;
        Way_Type way;
        char const* words;
    } const cases[] = {
        {"Vol:Out:", "", "", kWaits,
         "A job cut short (Output) waits (job 'Flyer'): 'Vol:Out:' is a link, not a folder; nothing is decided "
         "until it is a folder again"},
        {"", "Vol:Out:Press", "", kWaits,
         "A job cut short (Output) waits (job 'Flyer'): the folder 'Vol:Out:Press' is missing; nothing is decided "
         "until it is there again"},
        {"", "", "Vol:In:0000000C.txt", kLeftAlone,
         "A job cut short (Output) could not be put back whole; a file stays at 'Vol:In:0000000C.txt'"},
    };
    for (SCase const& c : cases) {
        STransferRead read = ReadOf(files, false, 0);
        read.linked = c.linked;
        read.missing = c.missing;
        read.notesNotOurs = c.notOurs;
        STransferDecision const decision = DecideTransfer(read);
        EXPECT_EQ(decision.way, c.way);
        EXPECT_EQ(decision.mark, 0) << "no way written down";
        EXPECT_TRUE(decision.acts.empty());
        std::string const told = c.way == kWaits ? decision.waits
                                                 : decision.failed + "; a file stays at '" + decision.stays.front() + "'";
        EXPECT_EQ(told, c.words);
    }
}

// ---- A page operation's commit ------------------------------------------------------------------------

namespace {

// One step: "R" a result over its own source (in place), "N" a result under
// a new name dropping its source, "L" a merge's later source (it goes with
// the result before it), "K" a copy, "V" a rename, "#" a count edit of the
// destination, "=" one of the step before's destination; then what stands: t the result (t0 empty, t< cut
// short), d the destination, s the source; "g" given up, "c" the source
// changed after its result, "f" follows.
SStepRead Step(std::string const& text, size_t index)
{
    std::vector<std::string> const words = Words(text);
    SStepRead s;
    char const kind = words.at(0)[0];
    std::string const stem = "Vol:In:P" + std::to_string(index);
    s.job = "Cards";
    s.source.path = stem + ".qvt";
    if (kind == '=')
        s.source.path = "Vol:In:P" + std::to_string(index - 1) + " new.qvt";
    s.destination.path = kind == 'R' || kind == '#' || kind == '=' ? s.source.path : kind == 'L' ? "" : stem + " new.qvt";
    s.inPlace = s.destination.path == s.source.path;
    if (kind == 'R' || kind == 'N')
        s.temporary.path = stem + "~qvs.tmp";
    s.drop = kind == 'N' || kind == 'L';
    s.copy = kind == 'K';
    if (kind == '#' || kind == '=')
        s.separations = "2";
    for (size_t i = 1; i < words.size(); ++i) {
        std::string const& w = words[i];
        if (w[0] == 't') {
            s.temporary.stands = kPlainFile;
            s.temporary.size = w == "t0" ? 0 : 10;
            s.temporaryCutShort = w == "t0" || w == "t<";
        } else if (w == "d") {
            s.destination.stands = kPlainFile;
        } else if (w == "s") {
            s.source.stands = kPlainFile;
        } else if (w == "g") {
            s.givenUp = true;
        } else if (w == "c") {
            s.sourceChanged = true;
        } else if (w == "f") {
            s.follows = true;
        }
    }
    if (s.inPlace && (s.source.stands == kPlainFile || s.destination.stands == kPlainFile))
        s.source.stands = s.destination.stands = kPlainFile; // one name, read once
    return s;
}

std::string ActsShown(SOperationDecision const& decision)
{
    static char const* const names[] = {"G", "-t", "-s", "t>", "copy", "s>", "edit", "count"};
    std::string text;
    for (SStepAct const& act : decision.acts)
        text += std::string(text.empty() ? "" : " ") + names[act.act] + std::to_string(act.step);
    return text;
}

} // namespace

TEST(RecoveryDecisionTable, EachStepOfACommitArrivesOrIsGivenUpWithItsSourceKept)
{
    struct SCase {
        char const* label;
        bool held;
        char marker;
        std::vector<char const*> steps;
        char const* acts;
        std::vector<char const*> lines;
    } const cases[] = {
        {"held, never begun", true, 0, {"R t s", "R s"}, "-t0",
         {"A page operation of job 'Cards' cut short before its commit began was given up: 1 result(s) removed, its "
          "pages unchanged in 'Vol:In:'"}},
        {"rotated in place, one still under its spare", false, 'C', {"R s", "R t s"}, "t>1",
         {"A page operation cut short was completed: 2 result(s) of job 'Cards' in 'Vol:In:'"}},
        {"a result cut short is not put in place", false, 'C', {"R t< s", "R t s"}, "G0 -t0 t>1",
         {"A page operation cut short was completed: 1 result(s) of job 'Cards' in 'Vol:In:'",
          "A page operation cut short was put back: its result 'Vol:In:P0~qvs.tmp' is not whole; its source stays"}},
        {"an empty result where its source was not", false, 'C', {"R t0 s"}, "G0 -t0",
         {"A page operation cut short was put back: its result 'Vol:In:P0~qvs.tmp' is not whole; its source stays"}},
        {"the source changed after its result", false, 'C', {"R t s c"}, "G0 -t0",
         {"A page operation cut short could not put 'Vol:In:P0.qvt' in place; its source stays"}},
        {"new names, one taken by another", false, 'C', {"N t s", "N t s d"}, "t>0 -s0 G1 -t1",
         {"A page operation cut short was completed: 1 result(s) of job 'Cards' in 'Vol:In:'",
          "A page operation cut short could not put 'Vol:In:P1 new.qvt' in place; its source stays"}},
        {"given up before", false, 'C', {"N t s g"}, "-t0",
         {"A page operation cut short could not put 'Vol:In:P0 new.qvt' in place; its source stays"}},
        {"a result gone, its destination never made", false, 'C', {"N s"}, "",
         {"A page operation cut short could not put 'Vol:In:P0 new.qvt' in place; its source stays"}},
        {"a merge's later source goes once its result arrived", false, 'C', {"N t s", "L s f"}, "t>0 -s0 -s1",
         {"A page operation cut short was completed: 1 result(s) of job 'Cards' in 'Vol:In:'"}},
        {"a merge's result cut short keeps its later source", false, 'C', {"N t< s", "L s f"}, "G0 -t0",
         {"A page operation cut short was put back: its result 'Vol:In:P0~qvs.tmp' is not whole; its source stays"}},
        {"a rename", false, 'C', {"V s"}, "s>0",
         {"A page operation cut short was completed: 1 result(s) of job 'Cards' in 'Vol:In:'"}},
        {"a count written into a result this recovery puts in place", false, 'C', {"N t s", "="}, "t>0 -s0 count1",
         {"A page operation cut short was completed: 1 result(s) of job 'Cards' in 'Vol:In:'"}},
        {"a count written into a result given up", false, 'C', {"N t s d", "= d"}, "G0 -t0",
         {"A page operation cut short could not put 'Vol:In:P0 new.qvt' in place; its source stays"}},
        {"a copy and a count", false, 'C', {"K s", "# s"}, "copy0 count1",
         {"A page operation cut short was completed: 1 result(s) of job 'Cards' in 'Vol:In:'"}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        SOperationRead read;
        read.held = c.held;
        read.marker = c.marker;
        for (size_t i = 0; i < c.steps.size(); ++i)
            read.steps.push_back(Step(c.steps[i], i));
        SOperationDecision const decision = DecideOperation(read);
        EXPECT_EQ(ActsShown(decision), c.acts);
        EXPECT_EQ(decision.lines, std::vector<std::string>(c.lines.begin(), c.lines.end()));
    }
}

// ---- Files made only to lock a job or reserve a name ----------------------------------------------------

TEST(RecoveryDecisionTable, AFileOfOursIsKnownByItsFileSystemInodeAndBirth)
{
    SIdentity made;
    made.device = "2049";
    made.inode = "1234";
    made.fileSystem = "62967c4cd10be373";
    made.birth = "1700000000.5";
    made.given = true;
    auto with = [&](char const* device, char const* inode, char const* fileSystem, char const* birth) {
        SIdentity read = made;
        read.device = device;
        read.inode = inode;
        read.fileSystem = fileSystem;
        read.birth = birth;
        return read;
    };
    SIdentity older; // a record of the earlier form: device and inode alone
    older.device = "2049";
    older.inode = "1234";
    SIdentity unborn = made; // made where the file system keeps no birth
    unborn.birth = "";
    SIdentity noId = made; // made where the system gives the file system no id
    noId.fileSystem = "";
    SIdentity nothingSaid;
    struct SCase {
        char const* label;
        SIdentity recorded, read;
        bool ours;
    } const cases[] = {
        {"the file made", made, with("2049", "1234", "62967c4cd10be373", "1700000000.5"), true},
        {"after a remount under another device number", made, with("64768", "1234", "62967c4cd10be373", "1700000000.5"),
         true},
        {"a later file given the same inode", made, with("2049", "1234", "62967c4cd10be373", "1700000100.25"), false},
        {"another file system with the same device number", made, with("2049", "1234", "0badc0de0badc0de", "1700000000.5"),
         true},
        {"another inode", made, with("2049", "1235", "62967c4cd10be373", "1700000000.5"), false},
        {"a file system giving no id: its device", noId, with("2049", "1234", "", "1700000000.5"), true},
        {"a file system giving no id, another device", noId, with("64768", "1234", "", "1700000000.5"), false},
        {"a file system keeping no births", unborn, with("2049", "1234", "62967c4cd10be373", ""), false},
        {"the earlier form", older, with("2049", "1234", "62967c4cd10be373", "1700000000.5"), true},
        {"the earlier form, another device", older, with("64768", "1234", "62967c4cd10be373", "1700000000.5"), false},
        {"the record never said", nothingSaid, with("2049", "1234", "62967c4cd10be373", "1700000000.5"), false},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(SameFileOfOurs(c.recorded, c.read), c.ours) << c.label;
}

TEST(RecoveryDecisionTable, ANotesFileOfOursGoesOnlyEmptyShownOursAndFree)
{
    SIdentity made;
    made.device = "2049";
    made.inode = "1234";
    made.fileSystem = "62967c4cd10be373";
    made.birth = "1700000000.5";
    made.given = true;
    SIdentity reused = made;
    reused.birth = "1700000100.25";
    struct SCase {
        char const* label;
        Stands_Type stands;
        long long size;
        SIdentity read;
        bool held;
        std::vector<NotesAct_Type> acts;
        bool waits, told;
    } const cases[] = {
        {"ours, empty, free", kPlainFile, 0, made, false, {kRemovedThroughSpare}, false, false},
        {"ours, held by another", kPlainFile, 0, made, true, {}, true, false},
        {"written since: the job's notes", kPlainFile, 12, made, false, {}, false, false},
        {"an empty file given the inode again", kPlainFile, 0, reused, false, {}, false, true},
        {"gone", kNothing, 0, made, false, {}, false, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        SNotesRead read;
        SNotesFileRead file;
        file.at.path = "Vol:In:00000007.txt";
        file.at.stands = c.stands;
        file.at.size = c.size;
        file.recorded = made;
        file.read = c.read;
        file.held = c.held;
        file.posix = "/in/00000007.txt";
        read.files.push_back(file);
        SNotesDecision const decision = DecideNotes(read);
        std::vector<NotesAct_Type> acts;
        for (SNotesAct const& act : decision.acts)
            acts.push_back(act.act);
        EXPECT_EQ(acts, c.acts);
        EXPECT_EQ(decision.waits, c.waits);
        EXPECT_EQ(decision.told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(decision.told.front(), "An empty file at a name Quarryview reserved was left alone: "
                                             "'/in/00000007.txt' cannot be shown to be the one Quarryview made");
        }
    }
    // A spare of ours: an empty one goes, a written one back under its free name, else the record waits.
    for (long long size : {0LL, 5LL}) {
        for (bool nameFree : {true, false}) {
            SNotesRead read;
            SNotesFileRead file;
            file.at.stands = nameFree ? kNothing : kPlainFile;
            file.at.size = 3;
            file.recorded = made;
            read.files.push_back(file);
            SSpareRead spare;
            spare.spare.stands = kPlainFile;
            spare.spare.size = size;
            spare.belongsTo = 0;
            read.spares.push_back(spare);
            SNotesDecision const decision = DecideNotes(read);
            bool const removed = size == 0, back = size != 0 && nameFree;
            ASSERT_EQ(decision.acts.size(), removed || back ? 1u : 0u) << size << nameFree;
            if (!decision.acts.empty()) {
                EXPECT_EQ(decision.acts.front().act, removed ? kSpareRemoved : kSpareBack);
            }
            EXPECT_EQ(decision.waits, !removed && !back);
        }
    }
}

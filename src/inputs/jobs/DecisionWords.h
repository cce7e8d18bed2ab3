// Private to the decision files (JobDecisions.cpp, JobDeletes.cpp): the
// pieces of the words they show, and the notes lock each decision holds.
#pragma once

#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/RIPJob.h"

#include <string>

namespace decision_words {

inline constexpr char kCR[] = "\r";
inline constexpr char kIndent[] = "\r  ";

inline std::string T(char const* text)
{
    return TranslateMessage(text != nullptr ? text : "");
}

inline std::string Quoted(std::string const& text)
{
    return "'" + text + "'";
}

inline bool Warn(std::string const& text)
{
    return CWarningDialog::DisplayWarning(text.c_str());
}

inline std::string FolderOf(std::string const& path)
{
    std::string folder, name;
    if (!SplitLastName(path.c_str(), &folder, &name))
        return path;
    return folder;
}

// Whether a delete takes the separation: all of a job, a chosen page, or a
// chosen separation of a file of one channel.
inline bool Deleted(bool wholeJobs, CRIPPage const* page, CRIPSep const* sep)
{
    return wholeJobs || page->Selected() || (sep->Selected() && page->ChannelsPerFile() == 1);
}

// A job's notes: whether the file was there before the decision locked it.
struct SNotes {
    std::string path;
    bool existed = false;
    CFileIO lock;
};

} // namespace decision_words

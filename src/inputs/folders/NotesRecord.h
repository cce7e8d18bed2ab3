// The record of a job's notes file made only to lock the job.
#pragma once

#include <string>

class CNotesRecord {
public:
    // A job's notes file (HFS path) this process made only to lock the job,
    // open as fd: a record of it stands until it is released (fd still
    // open), so that one a crash leaves is removed by the next recovery,
    // while it is still that file, empty and held by nobody.
    static void LockOnlyNotesHeld(std::string const& path, int fd);
    static void LockOnlyNotesReleased(int fd);
};

// A file handed to a header edit as the folder layer hands it: open for
// reading and writing, by its descriptor (-1 when it cannot be opened),
// closed when this goes.
//
//     EXPECT_TRUE(CRIPHeaderEdits::ChangeSepnCount(nullptr, COpenedForEdit(hfs), 3));
#pragma once

#include "platform/Volumes.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qvtest {

class COpenedForEdit {
public:
    explicit COpenedForEdit(std::string const& hfs)
    {
        std::string posix;
        if (PlatformHFSToPOSIX(hfs.c_str(), &posix))
            m_Fd = open(posix.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    }
    ~COpenedForEdit()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    COpenedForEdit(COpenedForEdit const&) = delete;
    COpenedForEdit& operator=(COpenedForEdit const&) = delete;

    operator int() const { return m_Fd; }

private:
    int m_Fd = -1;
};

} // namespace qvtest

// The hand-work files ("BKWDelete.ps", "BKWOutput.ps") a request falls back
// on when the RIP cannot be reached lie in the RIP's page-buffer folder,
// which others may write. A FIFO, a link to a file elsewhere or a folder a
// stranger put at such a name is refused at once: the request fails, the
// warning names the file and its folder, and the planted thing (and a link's
// target) stays as it was. Each request runs in a child process with a
// bound: one that opened the FIFO would wait for a reader for good. The
// fake RIP runs in the child too, so the fork happens beside no thread.
#include "inputs/rip/RIPControl.h"

#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FilesTestSupport.h"
#include "support/RIPFolder.h"

#include "BoundedChild.h"
#include "PlantedThings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

namespace {

using qvtest::Plant;

struct SCase {
    char const* name;
    RIPRequest_Type kind;
    Plant plant;
};

void PrintTo(SCase const& c, std::ostream* os)
{
    *os << c.name;
}

class HandWorkFiles : public testing::TestWithParam<SCase> {};

TEST_P(HandWorkFiles, AStrangersThingAtTheNameIsRefusedAtOnceWithTheName)
{
    SCase const& c = GetParam();
    qvtest::CScratchFolder scratch;
    qvtest::CRIPFolder folder(scratch.Posix("PageBuffers"));
    folder.Control();
    bool const output = c.kind == kRIPOutputJobs;
    std::string const file = output ? "BKWOutput.ps" : "BKWDelete.ps";
    std::string const planted = folder.Posix(file);
    std::string const target = scratch.Posix("Operator.ps");
    qvtest::WriteWholeFile(target, "% the operator's own job\n");
    ASSERT_TRUE(qvtest::PlantAt(planted, c.plant, target));

    std::string said;
    bool const ended = qvtest::RunBounded(
        20,
        [&](std::string* text) {
            qvtest::SFakeRIPSetup setup;
            setup.control = qvtest::FakeRIPFault::Refused;
            qvtest::CFakeRIP rip(setup);
            if (rip.Port() == 0) {
                *text = "no port for the fake RIP\n";
                return;
            }
            CRecordingDialogs dialogs;
            dialogs.SetDefaultAnswer(true); // yes, by hand
            CRIPRequest request(c.kind, "127.0.0.1", rip.Port(), folder.HFS().c_str());
            bool const opened = request.Open();
            bool const named = request.AddName("0000002A.PGB");
            bool const finished = request.Finish();
            *text = std::string(opened && named ? "asked" : "not asked") + (finished ? " written" : " refused") + "\n";
            for (std::string const& warning : dialogs.Texts(AlertKind_Type::kWarning))
                *text += warning + "\n";
            *text += "connections: " + std::to_string(rip.Connections().size()) + "\n";
        },
        &said);
    ASSERT_TRUE(ended) << "the request hung or died; it said: " << said;

    char const* first = output ? "Error in Outputting Job."
                               : c.kind == kRIPDeleteJobs ? "Error in Deleting Job." : "Error in Deleting Pages/Separations.";
    char const* last = output ? "Can't manually load Job in RIP.\rJob will load when RIP next starts."
                              : c.kind == kRIPDeleteJobs ? "Can't manually delete Job in RIP."
                                                         : "Can't manually delete Pages/Separations in RIP.";
    EXPECT_EQ(said, "asked refused\n" + std::string(first) + "\r" + qvtest::PlantedWords(c.plant) + "\r  '" + file +
                        "'\rin the Folder:\r  '" + folder.Posix() + "/'\r" + last + "\nconnections: 0\n");
    EXPECT_TRUE(qvtest::StillPlanted(planted, c.plant, target));
    EXPECT_EQ(qvtest::ReadWholeFile(target), "% the operator's own job\n");
}

SCase const kCases[] = {
    {"DeletePagesFifo", kRIPDeletePages, Plant::Fifo},   {"DeleteJobsLink", kRIPDeleteJobs, Plant::Link},
    {"DeletePagesFolder", kRIPDeletePages, Plant::Folder}, {"OutputFifo", kRIPOutputJobs, Plant::Fifo},
    {"OutputLink", kRIPOutputJobs, Plant::Link},         {"OutputFolder", kRIPOutputJobs, Plant::Folder},
};

INSTANTIATE_TEST_SUITE_P(Planted, HandWorkFiles, testing::ValuesIn(kCases),
                         [](testing::TestParamInfo<SCase> const& info) { return std::string(info.param.name); });

} // namespace

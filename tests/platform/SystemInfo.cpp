/*
 * Tests for memory sizes and the tick counter. The two parsers get literal text, while
 * InstalledMemoryBytes and AvailableMemoryBytes get paths into a fake tree written by FakeSystem,
 * where the meminfo figures are tightened by the cgroup limits along the process's path. In the
 * memory functions -1 stands for unknown or no limit, so a real 0 stays distinct. The last tests
 * ask the running system and hold the ticks against the steady clock.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kGiB = 1024 * kMiB;

// 16777216 kB times 1024 is 16 GiB and 10485760 kB is 10 GiB, the figures expected below wherever
// no cgroup limit is tighter.
char const* const kMeminfo =
    "MemTotal:       16777216 kB\n"
    "MemFree:         1048576 kB\n"
    "MemAvailable:   10485760 kB\n"
    "Buffers:          123456 kB\n"
    "HugePages_Total:       0\n";

struct SFieldCase {
    char const* text;
    char const* key;
    int64_t expected;
};

class MeminfoFields : public testing::TestWithParam<SFieldCase> {};

TEST_P(MeminfoFields, ReadTheNamedLineInBytes)
{
    EXPECT_EQ(ParseMeminfoField(GetParam().text, GetParam().key), GetParam().expected);
}

// Zero is a value, not a failure. 9007199254740993 is 2^53 + 1 and fits in int64_t, but times 1024
// it is 2^63 + 1024, so the range check has to cover the multiplication as well as the digits.
INSTANTIATE_TEST_SUITE_P(Table, MeminfoFields,
    testing::Values(SFieldCase{kMeminfo, "MemTotal", 16 * kGiB},
        SFieldCase{kMeminfo, "MemAvailable", 10 * kGiB},
        SFieldCase{kMeminfo, "HugePages_Total", 0},
        SFieldCase{kMeminfo, "Mem", -1}, // a prefix of a key is no key
        SFieldCase{kMeminfo, "SwapTotal", -1},
        SFieldCase{"MemTotal: lots kB\n", "MemTotal", -1},
        SFieldCase{"MemTotal: 99999999999999999999 kB\n", "MemTotal", -1},
        SFieldCase{"MemTotal: 9007199254740993 kB\n", "MemTotal", -1}, // overflows in bytes
        SFieldCase{"", "MemTotal", -1}, SFieldCase{nullptr, "MemTotal", -1}));

struct SLimitCase {
    char const* text;
    int64_t expected;
};

class CgroupLimits : public testing::TestWithParam<SLimitCase> {};

TEST_P(CgroupLimits, ReadBytesOrNoLimit)
{
    EXPECT_EQ(ParseCgroupLimit(GetParam().text), GetParam().expected);
}

// 9223372036854771712 is 2^63 - 4096, a valid int64_t, so it must become -1 because of its size
// and not through a parse error. Trailing letters spoil the whole number: "12abc" is not 12.
INSTANTIATE_TEST_SUITE_P(Table, CgroupLimits,
    testing::Values(SLimitCase{"536870912\n", 512 * kMiB}, SLimitCase{"max\n", -1},
        SLimitCase{"9223372036854771712\n", -1}, // cgroup v1's "unlimited"
        SLimitCase{"12abc\n", -1}, SLimitCase{"-5\n", -1}, SLimitCase{"", -1},
        SLimitCase{nullptr, -1}));

// A fake /proc and /sys/fs/cgroup under a temporary folder.
class FakeSystem : public testing::Test {
protected:
    void SetUp() override
    {
        // Names of parameterized tests contain a slash, so each case gets a nested folder of its
        // own, and create_directories makes both levels.
        m_Root = fs::path(std::getenv("QUARRYVIEW_HOME")) /
            ("sysinfo-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(m_Root);
        m_Paths.meminfo = (m_Root / "meminfo").string();
        m_Paths.selfCgroup = (m_Root / "cgroup").string();
        m_Paths.cgroupRoot = (m_Root / "sys").string();
        Write("meminfo", kMeminfo);
    }

    void Write(std::string const& relative, std::string const& text)
    {
        fs::path path = m_Root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    fs::path m_Root;
    SSystemInfoPaths m_Paths;
};

std::string Bytes(int64_t n)
{
    return std::to_string(n) + "\n";
}

struct SCgroupCase {
    char const* name;
    char const* table; // /proc/self/cgroup
    std::vector<std::pair<std::string, std::string>> files; // under the cgroup root
    int64_t installed;
    int64_t available;
};

// Uses WithParamInterface because FakeSystem is already a testing::Test; TestWithParam would bring
// in a second one.
class FakeCgroups : public FakeSystem, public testing::WithParamInterface<SCgroupCase> {};

TEST_P(FakeCgroups, LimitInstalledAndAvailableMemory)
{
    Write("cgroup", GetParam().table);
    for (auto const& [path, text] : GetParam().files)
        Write("sys/" + path, text);
    EXPECT_EQ(InstalledMemoryBytes(m_Paths), GetParam().installed);
    EXPECT_EQ(AvailableMemoryBytes(m_Paths), GetParam().available);
}

// Available memory comes out as the smallest of MemAvailable and limit minus usage at each level.
// In the v2 case box leaves 2048 - 512 = 1536 MiB and machine 1024 - 900 = 124 MiB, so 124 wins.
// In the v1 case the "memory" line picks the path, and 3 - 1 = 2 GiB remain. Using 101 MiB of 100
// gives 0, because -1 would read as unknown.
INSTANTIATE_TEST_SUITE_P(Trees, FakeCgroups,
    testing::Values(
        SCgroupCase{"NoLimitLeavesMemTotal", "0::/user.slice\n",
            {{"user.slice/memory.max", "max\n"}}, 16 * kGiB, 10 * kGiB},
        // Every level up the path limits us: the tightest counts.
        SCgroupCase{"TightestV2LevelCounts", "0::/machine/box\n",
            {{"machine/box/memory.max", Bytes(2 * kGiB)},
                {"machine/box/memory.current", Bytes(512 * kMiB)},
                {"machine/memory.max", Bytes(1 * kGiB)},
                {"machine/memory.current", Bytes(900 * kMiB)}},
            1 * kGiB, 124 * kMiB},
        SCgroupCase{"V1MemoryControllerCounts",
            "12:cpu,cpuacct:/docker/abc\n5:memory:/docker/abc\n0::/\n",
            {{"memory/docker/abc/memory.limit_in_bytes", Bytes(3 * kGiB)},
                {"memory/docker/abc/memory.usage_in_bytes", Bytes(1 * kGiB)},
                {"memory/memory.limit_in_bytes", "9223372036854771712\n"}},
            3 * kGiB, 2 * kGiB},
        SCgroupCase{"UsagePastTheLimitLeavesNothing", "0::/tight\n",
            {{"tight/memory.max", Bytes(100 * kMiB)}, {"tight/memory.current", Bytes(101 * kMiB)}},
            100 * kMiB, 0}),
    [](testing::TestParamInfo<SCgroupCase> const& info) { return std::string(info.param.name); });

TEST_F(FakeSystem, AMalformedCgroupTableIsIgnored)
{
    Write("cgroup", "garbage without colons\n0::relative/path\n");
    EXPECT_EQ(InstalledMemoryBytes(m_Paths), 16 * kGiB);
    // This path would climb above the cgroup root, so it is dropped and MemTotal stands.
    Write("cgroup", "0::/../../etc\n");
    EXPECT_EQ(InstalledMemoryBytes(m_Paths), 16 * kGiB);
}

TEST_F(FakeSystem, NothingReadableGivesUnknown)
{
    m_Paths.meminfo = (m_Root / "missing").string();
    m_Paths.selfCgroup = (m_Root / "missing-too").string();
    EXPECT_EQ(InstalledMemoryBytes(m_Paths), -1);
    EXPECT_EQ(AvailableMemoryBytes(m_Paths), -1);
}

TEST(RealSystem, ReportsMemoryFigures)
{
    int64_t installed = InstalledMemoryBytes();
    EXPECT_GT(installed, 64 * kMiB);
    int64_t available = AvailableMemoryBytes();
    EXPECT_GE(available, 0);
}

TEST(RealSystem, TicksAreSixtiethsOfASecondAndNeverGoBack)
{
    // The ticks between two readings are held against the clock read just
    // outside and just inside them, so a machine that lets the sleep run
    // long moves both alike.
    using Clock = std::chrono::steady_clock;
    auto const outerStart = Clock::now();
    uint32_t const start = MonotonicTicks();
    auto const innerStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto const innerEnd = Clock::now();
    uint32_t const end = MonotonicTicks();
    auto const outerEnd = Clock::now();
    auto sixtieths = [](Clock::duration d) { return std::chrono::duration<double>(d).count() * 60.0; };
    // Unsigned subtraction gives the right count even if the counter wraps between the two
    // readings.
    double const elapsed = double(end - start);
    // Each reading may fall anywhere within a tick, so the difference can be off by up to one
    // either way.
    EXPECT_GE(elapsed, sixtieths(innerEnd - innerStart) - 1.0);
    EXPECT_LE(elapsed, sixtieths(outerEnd - outerStart) + 1.0);
    // 200 ms are 12 ticks, less the one of tolerance.
    EXPECT_GE(elapsed, 11.0);
}

} // namespace

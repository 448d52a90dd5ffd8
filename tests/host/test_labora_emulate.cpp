// `labora --emulate run`: the host starts canbusd, rbm-emu and rbx200-emu, the option installs
// without bSimulating against them, measures, and no emulator outlives the run, whether the
// sequence succeeds, fails or labora is interrupted. The clock runs 20 times faster.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/LaboraEmulateFixture.h"

namespace {

using namespace labora_emulate;

std::vector<std::string> Fields(const std::string& row) { return ts::SplitFields(row); }

// The search for emulators left behind reads every process's files while processes come and go; a
// read that fails (ESRCH for a process that is ending, EISDIR here) gives what was read, never an
// exception that ends the test.
TEST(EmulatorSearch, AFileThatCannotBeReadIsReadAsEmpty) {
    ts::TempDir dir;
    std::string text = "unset";
    EXPECT_NO_THROW(text = ReadProc(dir.Path()));
    EXPECT_EQ(text, "");
}

TEST_F(LaboraEmulate, InstallsWithTheEmulatedModuleAndMeasuresThreeChannels) {
    const std::string data = m_tmp.Path() + "/HdFjord/Data/emu.dat";
    ChildResult result = Run("VDPDF " + data + " 0\nVDPRE 3 1 100 0 1 100 0 1 100 0\n");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err << Log();
    EXPECT_TRUE(Contains(result.out, "Host error log:\n  none\n")) << result.out;
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "Initializing RBM module")) << log;
    EXPECT_TRUE(Contains(log, "Reading RBM module SROM data, please wait...")) << log;
    EXPECT_TRUE(Contains(log, "  Serial No.  : RBM-0421")) << log;
    EXPECT_FALSE(Contains(log, "Simulating CAN controller board")) << log;

    const std::string made = m_tmp.Path() + "/HdFjord/Data/emu_00001.dat";
    const std::vector<std::string> rows = ts::DataRows(made);
    ASSERT_EQ(rows.size(), 1u) << ts::ReadFile(made);
    const std::vector<std::string> f = Fields(rows[0]);
    ASSERT_GT(f.size(), 24u);
    for (size_t block : {6u, 15u, 24u}) EXPECT_NE(f[block], "") << block << " in " << rows[0];

    // The tree's settings file is left as it was: the switch box came from the overlay.
    EXPECT_FALSE(Contains(ts::ReadFile(m_tmp.Path() + "/HdFjord/Resistra/system/Resistra.ini"), "Live=1"));
    EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
}

// The module answers a drive of 0 uA with its no-reading value: channel 1 has failed readings and no
// result, channel 2 its result; the error log counts the failures and the exit status says so.
TEST_F(LaboraEmulate, AChannelDrivenAtZeroGivesFailedReadingsAndTheOthersTheirResults) {
    const std::string data = m_tmp.Path() + "/HdFjord/Data/zero.dat";
    ChildResult result = Run("VDPDF " + data + " 1\nVDPRE 3 1 0 0 1 100 0 0 100 0\n");
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "  Ch  rho (ohm-cm)  +/-  ")) << result.out;
    EXPECT_TRUE(Contains(result.out, "\u00B1 u (k = 1, ohm-cm)\n  1   no result\n  2   ")) << result.out;
    EXPECT_TRUE(Contains(result.out,
                         "Host error log:\n"
                         "  error CResMeas::TakeReadings: Channel 1, switch configuration 1: 3 of 3 "
                         "readings failed\n"
                         "  error CResMeas::TakeReadings: Channel 1, switch configuration 3: 3 of 3 "
                         "readings failed\n"))
        << result.out;

    const std::vector<std::string> rows = ts::DataRows(data);
    ASSERT_EQ(rows.size(), 1u) << ts::ReadFile(data);
    const std::vector<std::string> f = Fields(rows[0]);
    ASSERT_GT(f.size(), 24u);
    EXPECT_EQ(f[2], "300") << rows[0];  // the run's temperature, from channel 2's readings
    for (size_t c = 6; c < 10; ++c) EXPECT_EQ(f[c], "") << c << " in " << rows[0];
    EXPECT_EQ(f[11], "0") << rows[0];
    EXPECT_NE(f[15], "") << rows[0];
    EXPECT_EQ(f[20], "6") << rows[0];

    // The raw summary rows: channel 1's configurations counted no reading, and no row shows the
    // module's value.
    std::vector<std::string> counts;
    for (const std::string& line : ts::ReadLines(m_tmp.Path() + "/HdFjord/Data/zero.raw")) {
        if (line.rfind("0x", 0) != 0) continue;
        EXPECT_FALSE(Contains(line, "e+08")) << line;
        counts.push_back(Fields(line)[7]);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"0", "0", "3", "3"}));
}

TEST_F(LaboraEmulate, StopsTheEmulatorsAfterAFailingSequence) {
    ChildResult result = Run("VDPRE 3 1 100 0 1 100 0 1 100 0\nNOSUCH 1\n");
    EXPECT_NE(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Contains(Log(), "Initializing RBM module")) << Log();
    EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
}

TEST_F(LaboraEmulate, StopsTheEmulatorsWhenInterrupted) {
    ChildProcess child({LABORA_PATH, "--platform", "fjord", "--emulate", "--model", m_model, "--speed", "20", "--root",
                        m_tmp.Path(), "console"},
                       Environment(), "", true);
    ASSERT_TRUE(child.Started());
    // Once the option is installed the emulators are up; then Ctrl-C.
    const std::string log = m_tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt";
    for (int i = 0; i < 2000 && !Contains(ts::ReadFile(log), "Resistra Option Ready"); ++i) ::usleep(10000);
    ASSERT_FALSE(ProcessesNaming(m_tmp.Path()).empty());
    ::kill(child.Pid(), SIGINT);
    ChildResult result = child.Finish();
    EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
    EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
}

// The run folder of a labora: where the state file its rbx200-emu was started with lies
// ("--state-file DIR/relays.state").
std::string RunFolderOf(pid_t labora) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string stat = ts::ReadFile(e.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long ppid = 0;
        if (!(fields >> state >> ppid) || ppid != labora) continue;
        std::string cmdline = ts::ReadFile(e.path().string() + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        const size_t at = cmdline.find("/relays.state");
        if (at == std::string::npos) continue;
        const size_t from = cmdline.rfind(' ', at);
        return cmdline.substr(from + 1, at - from - 1);
    }
    return std::string();
}

// A labora that was killed cannot remove its run's folder; the next start removes it, and leaves
// the folders of runs still going (and any without an owner) alone.
TEST_F(LaboraEmulate, TheFolderOfAKilledRunIsRemovedByTheNextStart) {
    ChildProcess child({LABORA_PATH, "--platform", "fjord", "--emulate", "--model", m_model, "--speed", "20", "--root",
                        m_tmp.Path(), "console"},
                       Environment(), "", true);
    ASSERT_TRUE(child.Started());
    const std::string log = m_tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt";
    for (int i = 0; i < 2000 && !Contains(ts::ReadFile(log), "Resistra Option Ready"); ++i) ::usleep(10000);
    const std::string killed = RunFolderOf(child.Pid());
    ASSERT_FALSE(killed.empty());
    ::kill(child.Pid(), SIGKILL);
    child.Finish();
    ASSERT_TRUE(fs::is_directory(killed));

    // A run still going (this test stands in for its labora) and a folder without an owner, beside it.
    const std::string pattern = fs::path(killed).parent_path().string() + "/labora-emulate-XXXXXX";
    std::string living = pattern, unowned = pattern;
    ASSERT_TRUE(::mkdtemp(living.data()) && ::mkdtemp(unowned.data()));
    std::istringstream self(ts::ReadFile("/proc/self/stat").substr(ts::ReadFile("/proc/self/stat").rfind(')') + 2));
    std::string started;
    for (int i = 3; i <= 22; ++i) self >> started;
    ts::WriteFile(living + "/owner", std::to_string(::getpid()) + " " + started + "\n");

    // The next start, here one that ends at once for want of emulators.
    const std::string bin = m_tmp.Path() + "/bin";
    fs::create_directories(bin);
    const ChildResult result = Run("VDPRE 3 1 100 0 1 100 0 1 100 0\n", {{"LABORA_EMULATOR_DIR", bin}});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_FALSE(fs::exists(killed)) << killed;
    EXPECT_TRUE(fs::is_directory(living));
    EXPECT_TRUE(fs::is_directory(unowned));
    fs::remove_all(living);
    fs::remove_all(unowned);
    EXPECT_EQ(ProcessesNaming(killed), std::vector<std::string>{});
}

// An emulator that is missing or ends at once ends the run before Install, with a message that
// says which and why, and leaves none of the others running.
TEST_F(LaboraEmulate, AnEmulatorThatDoesNotStartEndsTheRun) {
    struct stCASE {
        const char* what;
        const char* rbx200;  // the script standing in for rbx200-emu, or none
        std::string expected;
    };
    const std::string bin = m_tmp.Path() + "/bin";
    for (const stCASE& c : {stCASE{"missing", nullptr, "labora: no emulator " + bin + "/rbx200-emu to start; build "},
                            stCASE{"ending", "#!/bin/sh\necho no pseudo-terminal here\nexit 1\n",
                                   "rbx200-emu.out: the emulator ended; its output:\nno pseudo-terminal here\n"}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(bin);
        fs::create_directories(bin);
        fs::copy_file(fs::path(LABORA_PATH).parent_path() / "canbusd", bin + "/canbusd");
        if (c.rbx200) {
            ts::WriteFile(bin + "/rbx200-emu", c.rbx200);
            fs::permissions(bin + "/rbx200-emu", fs::perms::owner_all);
        }
        const ChildResult result = Run("VDPRE 3 1 100 0 1 100 0 1 100 0\n", {{"LABORA_EMULATOR_DIR", bin}});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_TRUE(Contains(result.err, c.expected)) << result.err;
        EXPECT_FALSE(Contains(Log(), "Initializing RBM module"));
        EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
    }
}

}  // namespace

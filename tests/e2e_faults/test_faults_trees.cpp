// Hosts on as many install trees started at once, sharing the per-user registry: each registers its
// tree's option library and creates the option, and must run that library, not the one another
// host registered a moment later. The real host and option.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
namespace ts = testing_support;

namespace {

// One host per tree: a second host on a tree is refused before it registers anything.
constexpr int kTrees = 16;

// The option libraries mapped into a process.
std::vector<std::string> MappedOptionLibraries(int pid) {
    std::vector<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos || line.find("libResistra.so") == std::string::npos) continue;
        const std::string path = line.substr(slash);
        bool seen = false;
        for (const std::string& f : found) seen = seen || f == path;
        if (!seen) found.push_back(path);
    }
    return found;
}

TEST(HostTrees, EveryHostRunsTheOptionLibraryOfItsOwnTree) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
    ts::TempDir tmp;
    const std::map<std::string, std::optional<std::string>> env = {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                                                                   {"RESISTRA_ROOT", std::nullopt},
                                                                   {"LABORA_REEXEC", std::nullopt},
                                                                   {"LABORA_TREE_LOCK_FD", std::nullopt}};
    std::vector<std::string> trees;
    for (int t = 0; t < kTrees; ++t) trees.push_back(tmp.Path() + "/tree-" + std::to_string(t));
    ts::WriteFile(tmp.Path() + "/wait.seq", "host wait 600\n");

    struct stHOST {
        int tree;
        std::unique_ptr<ChildProcess> child;
    };
    std::vector<stHOST> hosts;
    for (int t = 0; t < kTrees; ++t)
        hosts.push_back({t, std::make_unique<ChildProcess>(std::vector<std::string>{LABORA_PATH, "--simulate", "--root",
                                                                                    trees[static_cast<size_t>(t)],
                                                                                    "run", tmp.Path() + "/wait.seq"},
                                                           env, "")});
    int wrong = 0;
    for (stHOST& h : hosts) {
        ASSERT_TRUE(h.child->Started());
        ASSERT_TRUE(h.child->WaitForOutput("host wait 600")) << "the host did not reach its line";
        const std::vector<std::string> mapped = MappedOptionLibraries(h.child->Pid());
        EXPECT_FALSE(mapped.empty()) << "no option library in the host's memory";
        for (const std::string& path : mapped) {
            const bool own = path.rfind(fs::canonical(trees[static_cast<size_t>(h.tree)]).string() + "/", 0) == 0;
            const bool built = path == fs::canonical(RESISTRA_LIBRARY_PATH).string();
            if (!own && !built) {
                ++wrong;
                ADD_FAILURE() << "a host of " << trees[static_cast<size_t>(h.tree)] << " runs " << path;
            }
        }
    }
    for (stHOST& h : hosts) h.child->Signal(SIGINT);
    for (stHOST& h : hosts) h.child->Finish();
    EXPECT_EQ(wrong, 0);
}

// True when a process waits for a flock on the file with this inode (a "->" line of /proc/locks).
bool SomeoneWaitsFor(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string suffix = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
            (line + " ").find(suffix) != std::string::npos)
            return true;
    return false;
}

// While another host has its turn (registered, not yet created), a starting host registers
// nothing; once the turn is given up it registers and creates in one step.
TEST(HostTrees, AHostWaitsForTheTurnOfAnotherBeforeItRegisters) {
    if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
    ts::TempDir tmp;
    const std::map<std::string, std::optional<std::string>> env = {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                                                                   {"RESISTRA_ROOT", std::nullopt},
                                                                   {"LABORA_REEXEC", std::nullopt},
                                                                   {"LABORA_TREE_LOCK_FD", std::nullopt}};
    const std::string tree = tmp.Path() + "/tree";
    const std::string registry = tmp.Path() + "/config/resistra/registry";
    ts::WriteFile(tmp.Path() + "/none.seq", "; nothing\n");
    ts::WriteFile(tmp.Path() + "/wait.seq", "host wait 600\n");
    {
        ChildProcess first({LABORA_PATH, "--simulate", "--root", tree, "run", tmp.Path() + "/none.seq"}, env, "");
        ASSERT_EQ(first.Finish().exitCode, 0);
    }

    // The turn of a host on another tree.
    const int turn = ::open((registry + ".creation.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(turn, &st), 0);
    ts::WriteFile(registry, "");  // what the host registers shows in a file it had emptied

    ChildProcess host({LABORA_PATH, "--simulate", "--root", tree, "run", tmp.Path() + "/wait.seq"}, env, "");
    ASSERT_TRUE(host.Started());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool waits = false;
    while (!waits && std::chrono::steady_clock::now() < limit) {
        waits = SomeoneWaitsFor(st.st_ino);
        if (!ts::ReadFile(registry).empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(waits) << "the host did not wait for the turn";
    EXPECT_EQ(ts::ReadFile(registry), "") << "the host registered while another host had the turn";
    ::close(turn);

    ASSERT_TRUE(host.WaitForOutput("host wait 600"));
    EXPECT_NE(ts::ReadFile(registry).find(fs::canonical(tree).string()), std::string::npos);
    host.Signal(SIGINT);
    host.Finish();
}

}  // namespace

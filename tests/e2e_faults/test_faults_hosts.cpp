// Faults around the host: several hosts started on one install root, and the per-user registry
// truncated or large. Each case runs the real host and option; a holder host writes comment rows
// and then waits until the test ends it. For every case: the data files hold whole rows only,
// every row a sequence produced is in exactly one data file, a host that was refused produced
// none and says who holds the tree, and the host's error log says why.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/ChildProcess.h"
#include "tests/host/TextChecks.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

enum class Registry { Fresh, Truncated, Huge };

struct stCASE {
    const char* name;
    int hosts;  // started on the root; one of them holds it
    bool startTogether;  // all at once on a fresh root, or the others once the first holds the tree
    int endSignal;  // how the holder is ended
    Registry registry;
};

const stCASE kCases[] = {
    {"TwoHostsTheHolderInterrupted", 2, false, SIGINT, Registry::Fresh},
    {"TwoHostsTheHolderKilled", 2, false, SIGKILL, Registry::Fresh},
    {"EightHostsAtOnceOnAFreshRoot", 8, true, SIGINT, Registry::Fresh},
    {"ATruncatedRegistry", 1, false, SIGINT, Registry::Truncated},
    {"AHugeRegistry", 1, false, SIGINT, Registry::Huge},
};

constexpr int kRowsBeforeTheWait = 3;
constexpr int kForeignKeys = 20000;

std::string RowText(const std::string& tag, int i) { return tag + " row " + std::to_string(i); }

// Comment rows, a wait the test ends, and a row that only a host never ended would write.
std::string HolderSequence(const std::string& tag) {
    std::string seq;
    for (int i = 1; i <= kRowsBeforeTheWait; ++i) seq += "VDPCO " + RowText(tag, i) + "\n";
    return seq + "host wait 600\nVDPCO " + RowText(tag, kRowsBeforeTheWait + 1) + "\n";
}

// Other programs' keys, in the store's own format.
std::string ForeignKeys(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "key \"Software\\\\Kestrel Works\\\\Survey Suite\\\\Projects\\\\P" + n + "\"\n";
        text += "value \"Path\" \"/srv/kestrel/survey/projects/p" + n + "/archive/current/records.db\"\n";
    }
    return text;
}

// The rows a run's progress reports as written.
std::vector<std::string> ProducedRows(const std::string& out) {
    std::vector<std::string> rows;
    const std::string mark = "Datafile Comment: \"";
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
        const size_t start = at + mark.size();
        const size_t end = out.find('"', start);
        if (end != std::string::npos && out.compare(end, 10, "\" finished") == 0)
            rows.push_back(out.substr(start, end - start));
    }
    return rows;
}

class HostFaults : public ::testing::TestWithParam<stCASE> {
protected:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH))
            GTEST_SKIP() << "libResistra.so is not built (" << RESISTRA_LIBRARY_PATH << "); build the Resistra target";
    }

    std::map<std::string, std::optional<std::string>> Env() const {
        return {{"XDG_CONFIG_HOME", m_tmp.Path() + "/config"},
                {"RESISTRA_ROOT", std::nullopt},
                {"LABORA_REEXEC", std::nullopt},
                {"LABORA_TREE_LOCK_FD", std::nullopt}};
    }
    std::string Registry() const { return m_tmp.Path() + "/config/resistra/registry"; }
    std::string Base() const { return m_tmp.Path() + "/HdFjord"; }

    std::unique_ptr<ChildProcess> Start(const std::string& tag) {
        const std::string seq = m_tmp.Path() + "/" + tag + ".seq";
        testing_support::WriteFile(seq, HolderSequence(tag));
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{LABORA_PATH, "--simulate", "--root", m_tmp.Path(), "run", seq}, Env(), "");
    }

    // Every data file under the data folder: whole CR LF lines only. Returns each line's count.
    std::map<std::string, int> RowsInDataFiles() {
        std::map<std::string, int> rows;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Base() + "/Data", ec)) {
            if (!e.is_regular_file()) continue;
            const std::string text = testing_support::ReadFile(e.path().string());
            if (text.empty()) continue;
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << e.path() << " ends inside a row";
            size_t start = 0;
            for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
                EXPECT_TRUE(nl > start && text[nl - 1] == '\r') << e.path() << ": a line without CR at " << nl;
                const std::string line = text.substr(start, nl > start ? nl - start - 1 : 0);
                EXPECT_EQ(line.find('\r'), std::string::npos) << e.path() << ": a bare CR in \"" << line << "\"";
                ++rows[line];
                start = nl + 1;
            }
        }
        return rows;
    }

    testing_support::TempDir m_tmp;
};

TEST_P(HostFaults, OneHostOnATreeAndEveryRowInExactlyOneFile) {
    const stCASE& c = GetParam();
    std::string foreign;
    std::string truncated;
    if (c.registry != Registry::Fresh) {
        foreign = ForeignKeys(c.registry == Registry::Huge ? kForeignKeys : 12);
        const std::string whole = "resistra-registry 1\n" + foreign + "end\n";
        // Cut inside the last value line: that value is lost, every key before it stays.
        truncated = whole.substr(0, whole.size() - 30);
        fs::create_directories(fs::path(Registry()).parent_path());
        testing_support::WriteFile(Registry(), c.registry == Registry::Truncated ? truncated : whole);
    }

    // The hosts, "h1" ... "hN"; which one holds the tree is only known once the others gave up.
    std::vector<std::unique_ptr<ChildProcess>> hosts;
    std::vector<std::string> tags;
    for (int i = 1; i <= c.hosts; ++i) tags.push_back("h" + std::to_string(i));
    const auto started = std::chrono::steady_clock::now();
    hosts.push_back(Start(tags[0]));
    if (!c.startTogether) {
        ASSERT_TRUE(hosts[0]->WaitForOutput("host wait 600", 60000)) << "the first host never ran";
    }
    const double toTheWait_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (int i = 1; i < c.hosts; ++i) hosts.push_back(Start(tags[static_cast<size_t>(i)]));

    std::vector<ChildResult> results(hosts.size());
    int holder = -1;
    if (c.startTogether) {
        // Every host but one is refused at once; the one left holds the tree.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (holder < 0 && std::chrono::steady_clock::now() < end) {
            for (size_t i = 0; i < hosts.size() && holder < 0; ++i)
                if (hosts[i]->WaitForOutput("host wait 600", 100)) holder = static_cast<int>(i);
        }
    } else {
        holder = 0;
    }
    ASSERT_GE(holder, 0) << "no host reached its wait";
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (static_cast<int>(i) == holder) continue;
        results[i] = hosts[i]->Finish(60000);
    }
    ASSERT_TRUE(hosts[static_cast<size_t>(holder)]->WaitForOutput("host wait 600", 60000));
    hosts[static_cast<size_t>(holder)]->Signal(c.endSignal);
    results[static_cast<size_t>(holder)] = hosts[static_cast<size_t>(holder)]->Finish(60000);

    const pid_t holderPid = hosts[static_cast<size_t>(holder)]->Pid();
    for (size_t i = 0; i < hosts.size(); ++i) {
        const ChildResult& r = results[i];
        if (static_cast<int>(i) == holder) {
            EXPECT_EQ(r.exitCode, c.endSignal == SIGINT ? 130 : 128 + SIGKILL) << r.out << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << tags[i] << "\n" << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "labora: the install tree " + Base() + " is in use by the host with process id " +
                                        std::to_string(holderPid)))
            << tags[i] << "\n"
            << r.err;
        EXPECT_TRUE(ProducedRows(r.out).empty()) << tags[i] << "\n" << r.out;
    }

    // The lock went with the holder, however it ended: the next host runs.
    testing_support::WriteFile(m_tmp.Path() + "/after.seq", "VDPCO after row\n");
    ChildProcess after({LABORA_PATH, "--simulate", "--root", m_tmp.Path(), "run", m_tmp.Path() + "/after.seq"}, Env(),
                       "");
    ChildResult afterResult = after.Finish(60000);
    EXPECT_EQ(afterResult.exitCode, 0) << afterResult.out << afterResult.err;

    // Rows: the holder's up to its wait (the progress says so unless it was killed), the later
    // host's one, none of a refused host's, nothing twice.
    std::map<std::string, int> inFiles = RowsInDataFiles();
    const std::string& holderTag = tags[static_cast<size_t>(holder)];
    for (int i = 1; i <= kRowsBeforeTheWait; ++i) EXPECT_EQ(inFiles[RowText(holderTag, i)], 1) << RowText(holderTag, i);
    EXPECT_EQ(inFiles[RowText(holderTag, kRowsBeforeTheWait + 1)], 0);
    EXPECT_EQ(inFiles["after row"], 1);
    if (c.endSignal == SIGINT) {
        EXPECT_EQ(ProducedRows(results[static_cast<size_t>(holder)].out).size(), size_t(kRowsBeforeTheWait));
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        if (static_cast<int>(i) == holder) continue;
        for (int r = 1; r <= kRowsBeforeTheWait + 1; ++r) EXPECT_EQ(inFiles[RowText(tags[i], r)], 0) << tags[i];
    }

    // The tree holds no temporary file of a layout.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(Base(), ec))
        EXPECT_FALSE(Contains(e.path().filename().string(), ".tmp-")) << e.path();

    // The registry: nothing of other programs' keys lost; a damaged file kept and named.
    const std::string registry = testing_support::ReadFile(Registry());
    const std::string holderOut = results[static_cast<size_t>(holder)].out + results[static_cast<size_t>(holder)].err;
    switch (c.registry) {
        case Registry::Fresh: EXPECT_FALSE(Contains(holderOut, "registry")) << holderOut; break;
        case Registry::Truncated: {
            EXPECT_EQ(testing_support::ReadFile(Registry() + ".damaged"), truncated);
            const std::string kept = foreign.substr(0, foreign.rfind("value "));
            EXPECT_TRUE(Contains(registry, kept)) << registry;
            EXPECT_TRUE(Contains(registry, "Software\\\\Halden\\\\Resistra")) << registry;
            EXPECT_EQ(registry.substr(registry.size() - 4), "end\n");
            // The host's error log (the run's summary) and its standard error say why.
            EXPECT_TRUE(Contains(holderOut, "warning labora registry: " + Registry() +
                                                " did not parse (line 25: the file ends inside this line"))
                << holderOut;
            EXPECT_TRUE(Contains(holderOut, "the damaged file is kept as " + Registry() + ".damaged")) << holderOut;
            break;
        }
        case Registry::Huge:
            // Compared as a truth value: a diff of 2.7 MB would outlast the test.
            EXPECT_TRUE(registry.find(foreign) != std::string::npos) << "foreign keys lost";
            EXPECT_FALSE(fs::exists(Registry() + ".damaged"));
            EXPECT_FALSE(Contains(holderOut, "registry")) << holderOut;
            // A start on this file took minutes when every registry call parsed it anew.
            EXPECT_LT(toTheWait_s, 30.0);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<stCASE>& info) { return std::string(info.param.name); });

}  // namespace

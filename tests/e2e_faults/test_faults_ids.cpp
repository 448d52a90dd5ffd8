// Measure ids after a run the user or the system ended between its raw rows and its data row: the
// next run appending to the same file takes an id above every one the files hold, so that no id
// names two measurements. The real host and option on a real file system.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
namespace ts = testing_support;

namespace {

// The id field (from 1) of the rows after the "[Data]" line and the title line that follows it.
std::vector<int> Ids(const std::string& path, int field) {
    std::vector<int> ids;
    if (!fs::exists(path)) return ids;
    bool data = false, titles = false;
    for (const std::string& line : ts::ReadLines(path)) {
        if (titles) {
            size_t at = 0;
            for (int i = 1; i < field && at != std::string::npos; ++i) {
                at = line.find(',', at);
                if (at != std::string::npos) ++at;
            }
            if (at != std::string::npos) ids.push_back(std::atoi(line.c_str() + at));
        } else if (data) {
            titles = true;
        } else if (line == "[Data]" || line == "[Data]\r") {
            data = true;
        }
    }
    return ids;
}

class MeasureIds : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
        fs::create_directories(tmp.Path() + "/HdFjord/Data");
    }
    std::string Data() const { return tmp.Path() + "/HdFjord/Data/ids.dat"; }
    std::string Raw() const { return tmp.Path() + "/HdFjord/Data/ids.raw"; }
    std::map<std::string, std::optional<std::string>> Env() const {
        return {{"XDG_CONFIG_HOME", tmp.Path() + "/config"},
                {"RESISTRA_ROOT", std::nullopt},
                {"LABORA_REEXEC", std::nullopt}};
    }
    std::vector<std::string> Args(const std::string& seq, const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        ts::WriteFile(tmp.Path() + "/" + seq, text);
        return {LABORA_PATH, "--simulate", "--speed", "10", "--root", tmp.Path(), "run", tmp.Path() + "/" + seq};
    }
    // A run of the lines to its end.
    void Run(const std::string& seq, const std::vector<std::string>& lines) {
        ChildProcess child(Args(seq, lines), Env(), "");
        ASSERT_TRUE(child.Started());
        const ChildResult result = child.Finish();
        ASSERT_NE(result.out.find("Host error log:"), std::string::npos) << result.out << result.err;
    }
    ts::TempDir tmp;
};

TEST_P(MeasureIds, ARunEndedAfterItsRawRowsLeavesAnIdTheNextRunDoesNotTakeAgain) {
    Run("make.seq", {"VDPDF \"" + Data() + "\" 0"});
    ASSERT_TRUE(fs::exists(Data()));
    // Two whole measurements first, so that the data file has ids of its own.
    const std::string change = "VDPDF \"" + Data() + "\" 1";
    Run("first.seq", {change, "VDPRE 2 1 100 0 0 100 0 0 100 0", "VDPRE 2 1 100 0 0 100 0 0 100 0"});
    ASSERT_EQ(Ids(Data(), 6), (std::vector<int>{1, 2}));

    // A long measurement, ended once its first raw row is there: its data row is never written.
    {
        ChildProcess child(Args("long.seq", {change, "VDPRE 50 1 100 0 1 100 0 1 100 0"}), Env(), "");
        ASSERT_TRUE(child.Started());
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls the file the child writes (its output is small enough for the pipe meanwhile).
        while (Ids(Raw(), 3).size() <= 2 * 2 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        child.Signal(GetParam());
        child.Finish();
    }
    ASSERT_EQ(Ids(Data(), 6), (std::vector<int>{1, 2})) << "the long run wrote its data row before the signal";
    const std::vector<int> rawBefore = Ids(Raw(), 3);
    ASSERT_GT(rawBefore.size(), 4u);
    ASSERT_EQ(rawBefore.back(), 3);

    Run("next.seq", {change, "VDPRE 2 1 100 0 0 100 0 0 100 0"});
    const std::vector<int> data = Ids(Data(), 6);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data.back(), 4) << "the id of the ended run was taken again";
    const std::vector<int> raw = Ids(Raw(), 3);
    ASSERT_GT(raw.size(), rawBefore.size());
    for (size_t i = rawBefore.size(); i < raw.size(); ++i) EXPECT_EQ(raw[i], 4) << "raw row " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, MeasureIds, ::testing::Values(SIGINT, SIGTERM, SIGKILL), [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == SIGINT ? "Interrupted" : info.param == SIGTERM ? "Terminated" : "Killed");
    });

// IV rows take the id of the run that follows them, and the id the IV raw file holds counts when
// the file is selected again: a study ended after its IV rows leaves that id behind it.
TEST_F(MeasureIds, AnIdLeftInTheIvRawFileIsNotTakenAgain) {
    Run("make.seq", {"VDPDF \"" + Data() + "\" 0"});
    const std::string change = "VDPDF \"" + Data() + "\" 1";
    Run("first.seq", {change, "VDPRE 2 1 100 0 0 100 0 0 100 0"});
    ASSERT_EQ(Ids(Data(), 6), (std::vector<int>{1}));
    // As a study ended after its IV curves leaves it: IV rows of id 2, no data row of it.
    const std::string ivRaw = tmp.Path() + "/HdFjord/Data/ids.ivraw";
    ts::WriteFile(ivRaw, "[Header]\r\n[Data]\r\nTime (sec),Measure ID,Channel\r\n1.0,2,1\r\n1.1,2,1\r\n");
    Run("next.seq", {change, "VDPRE 2 1 100 0 0 100 0 0 100 0"});
    EXPECT_EQ(Ids(Data(), 6), (std::vector<int>{1, 3}));
}

}  // namespace

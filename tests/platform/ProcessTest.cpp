#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Process.h"
#include "platform/Strings.h"

namespace plat {
namespace {

TEST(Process, NamesMatchIgnoringCaseAndAnOptionalExe) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        {"Fjord.exe", "fjord.EXE", true},  {"Fjord.exe", "Fjord", true}, {"fjord", "FJORD.exe", true},
        {"Fjord", "Fjord", true},          {"Fjord.exe", "Fjor", false}, {"Fjord.exe.exe", "Fjord", false},
        {"Taiga.exe", "Fjord.exe", false}, {"Fjordexe", "Fjord", false}, {"", ".exe", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessNameMatches(c.a, c.b), c.match) << c.a << " / " << c.b;
        EXPECT_EQ(ProcessNameMatches(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
}

TEST(Process, SystemInfoSeesThisProgram) {
    SystemProcessInfo info;
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    ASSERT_GT(n, 0);
    std::string exe(buf, static_cast<size_t>(n));
    EXPECT_EQ(info.ExecutablePath(), exe);
    auto names = info.ProcessNames();
    EXPECT_NE(std::find(names.begin(), names.end(), FileNamePart(exe)), names.end());
    // Kernel threads have no executable and are no programs.
    EXPECT_EQ(std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("kworker", 0) == 0; }),
              names.end());
}

class FakeInfo : public ProcessInfo {
public:
    std::string ExecutablePath() override { return "/opt/HdFjord/Labora/Fjord.exe"; }
    std::vector<std::string> ProcessNames() override { return {"Fjord.exe", "init"}; }
};

TEST(Process, InstalledInfoAnswersUntilTheSystemOneIsRestored) {
    SetProcessInfo(std::make_shared<FakeInfo>());
    EXPECT_EQ(OwnExecutablePath(), "/opt/HdFjord/Labora/Fjord.exe");
    EXPECT_EQ(RunningProcessNames(), (std::vector<std::string>{"Fjord.exe", "init"}));
    SetProcessInfo(nullptr);
    EXPECT_NE(OwnExecutablePath(), "/opt/HdFjord/Labora/Fjord.exe");
    EXPECT_NE(dynamic_cast<SystemProcessInfo*>(&GetProcessInfo()), nullptr);
}

}  // namespace
}  // namespace plat

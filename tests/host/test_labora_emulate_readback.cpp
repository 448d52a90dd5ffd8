// The switch box's relay read-back through `labora --emulate run`: with [Switch Box] Verify=1 a box
// that stops obeying once channel 1 is measured fails the configurations whose relays it did not
// set (no readings, the channel without a result, the failure in the option log, the host's error
// log and the exit status); without the setting the same box goes unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "switchbox/SwitchConfigurations.h"
#include "switchbox/SwitchProtocol.h"
#include "tests/host/LaboraEmulateFixture.h"

namespace {

using namespace labora_emulate;

// The sequence's run: 2 readings, each channel in van der Pauw mode 0 (configurations 1 and 3).
constexpr const char* kSequence = "VDPDF readback.dat 0\nVDPRE 2 1 100 0 1 100 0 1 100 0\n";
constexpr int kConfigurations[] = {1, 3};

struct stREADBACK_CASE {
    const char* name;
    bool verify;
    bool disobeys;  // after channel 1's configurations
    int exitCode;
    std::vector<int> readings;  // of the six configurations, in their order
};

const stREADBACK_CASE kCases[] = {
    {"VerifiedBoxThatObeys", true, false, 0, {2, 2, 2, 2, 2, 2}},
    // Channels 2 and 3 keep their relays off: configuration 1 (all off) reads back as set, 3 does not.
    {"VerifiedBoxThatStopsObeying", true, true, 1, {2, 2, 2, 0, 2, 0}},
    {"UnverifiedBoxThatStopsObeying", false, true, 0, {2, 2, 2, 2, 2, 2}},
};

void PrintTo(const stREADBACK_CASE& c, std::ostream* os) { *os << c.name; }

// What the option sends for a channel's configurations: the letters, and with the read-back the
// channel's four monitor-state queries after each configuration.
std::string ChannelBytes(int channel, bool verify) {
    std::string bytes;
    for (int configuration : kConfigurations) {
        bytes += switchbox::ConfigurationLetters(channel, configuration, false);
        for (int kind = 0; verify && kind < switchbox::kRelayKindCount; ++kind)
            bytes += switchbox::RelayMonitorStateQuery(kind, channel);
    }
    return bytes;
}

class RelayReadBack : public LaboraEmulate, public testing::WithParamInterface<stREADBACK_CASE> {
protected:
    // A folder for LABORA_EMULATOR_DIR: canbusd and rbm-emu themselves, rbx200-emu with a byte log
    // and, for a box that stops obeying, --disobey-after.
    std::string Emulators(const stREADBACK_CASE& c) {
        const fs::path real = fs::path(LABORA_PATH).parent_path();
        const std::string bin = m_tmp.Path() + "/bin";
        fs::create_directories(bin);
        for (const char* name : {"canbusd", "rbm-emu"}) fs::create_symlink(real / name, bin + "/" + name);
        std::string script = "#!/bin/sh\nexec '" + (real / "rbx200-emu").string() + "' \"$@\" --log '" + BoxLog() + "'";
        if (c.disobeys) script += " --disobey-after " + std::to_string(ChannelBytes(1, c.verify).size());
        ts::WriteFile(bin + "/rbx200-emu", script + "\n");
        fs::permissions(bin + "/rbx200-emu", fs::perms::owner_all);
        return bin;
    }
    std::string BoxLog() const { return m_tmp.Path() + "/box.log"; }
    // The bytes the box received, from its log's "seconds.microseconds 0xHH c" lines.
    std::string BoxBytes() const {
        std::string bytes;
        for (const std::string& line : ts::ReadLines(BoxLog())) {
            const size_t hex = line.find(" 0x");
            if (hex != std::string::npos) bytes += static_cast<char>(std::stoi(line.substr(hex + 3, 2), nullptr, 16));
        }
        return bytes;
    }
};

TEST_P(RelayReadBack, FailsTheConfigurationsTheBoxDidNotSet) {
    const stREADBACK_CASE& c = GetParam();
    fs::create_directories(fs::path(SettingsFile()).parent_path());
    if (c.verify) ts::WriteFile(SettingsFile(), "[Switch Box]\r\nVerify=1\r\n");
    const ChildResult result = Run(kSequence, {{"LABORA_EMULATOR_DIR", Emulators(c)}});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err << Log();

    // The queries follow each configuration's letters only with the read-back; the run ends with "Z".
    EXPECT_EQ(BoxBytes(), ChannelBytes(1, c.verify) + ChannelBytes(2, c.verify) + ChannelBytes(3, c.verify) + "Z");

    const std::string raw = DataFolder() + "/readback_00001.raw";
    std::vector<int> readings;
    for (const std::string& line : ts::ReadLines(raw))
        if (line.rfind("0x", 0) == 0) readings.push_back(std::stoi(ts::SplitFields(line)[7]));
    EXPECT_EQ(readings, c.readings) << ts::ReadFile(raw);

    const std::vector<std::string> data = ts::ReadLines(DataFolder() + "/readback_00001.dat");
    ASSERT_FALSE(data.empty());
    const std::vector<std::string> row = ts::SplitFields(data.back());
    ASSERT_GT(row.size(), 24u) << data.back();
    // The resistivities of channels 1, 2 and 3: a channel the box failed has none.
    EXPECT_NE(row[6], "") << data.back();
    EXPECT_EQ(row[15] == "", c.readings[3] == 0) << data.back();
    EXPECT_EQ(row[24] == "", c.readings[5] == 0) << data.back();

    for (int channel : {2, 3}) {
        const std::string line = "Channel " + std::to_string(channel) +
                                 ", switch configuration 3: the switch box reads back relays 0x0 (none), expected 0x2 "
                                 "(90 deg pattern)";
        const bool failed = c.exitCode != 0;
        EXPECT_EQ(Contains(Log(), line), failed) << Log();
        const size_t errors = result.out.find("Host error log:");
        ASSERT_NE(errors, std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(line + "; no readings taken", errors) != std::string::npos, failed) << result.out;
    }
    EXPECT_EQ(ProcessesNaming(m_tmp.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(SwitchBox, RelayReadBack, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<stREADBACK_CASE>& info) { return info.param.name; });

}  // namespace

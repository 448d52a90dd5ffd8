// Editing Resistra.ini: values found as the option reads them, changes written in place with
// everything else kept byte for byte, refusals that name the key, the value and the range and change
// nothing, and a save that replaces the whole file or leaves it as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "platform/Profile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// A hand-edited file: a header comment, odd spacing and case, a quoted value, a commented-out key,
// an unknown key and an unknown section, a key given twice, LF lines among CR LF ones, and no line
// end after the last line.
const std::string kHandEdited =
    "; Lab 3's settings\r\n"
    "\r\n"
    "[can]\r\n"
    "  node = 12\r\n"
    "Node=40\r\n"
    "Bitrate=500\r\n"
    "\r\n"
    "[Switch Box]\n"
    "; the box on the left bench\n"
    "Port=\"/dev/ttyUSB1\"\n"
    "\n"
    "[Vendor]\r\n"
    "Colour=blue\r\n"
    "\r\n"
    "[Quality]\r\n"
    ";Noise=0.5\r\n"
    "Reciprocity=0.05";

class SettingsFileTest : public ::testing::Test {
protected:
    std::string Path() const { return dir.Path() + "/Resistra.ini"; }
    CSettingsFile Loaded(const std::string& text) {
        WriteFile(Path(), text);
        CSettingsFile file;
        std::string error;
        EXPECT_TRUE(file.Load(Path(), &error)) << error;
        return file;
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
        return names;
    }
    testing_support::TempDir dir;
};

TEST_F(SettingsFileTest, ValuesAreWhatTheOptionsReaderFinds) {
    CSettingsFile file = Loaded(kHandEdited);
    for (const stSETTING_KEY& key : AllSettingKeys()) {
        const std::string section(key.section), name(key.key);
        EXPECT_EQ(file.Value(key), plat::GetPrivateProfileString(section, name, SettingDefaultText(key), 999, Path()))
            << section << "/" << name;
    }
    EXPECT_EQ(file.Value(kKeyCanNode), "12");  // the first of the two lines
    EXPECT_EQ(file.Value(kKeySwitchBoxPort), "/dev/ttyUSB1");
    EXPECT_FALSE(file.Holds(kKeyQualityNoise));  // commented out
    EXPECT_EQ(file.Value(kKeyQualityNoise), "0.01");
    EXPECT_TRUE(file.Changed().empty());
    EXPECT_EQ(file.Text(), kHandEdited);
}

TEST_F(SettingsFileTest, AChangeRewritesOnlyItsValue) {
    CSettingsFile file = Loaded(kHandEdited);
    ASSERT_EQ(file.Set(kKeyCanNode, " 33 "), "");
    ASSERT_EQ(file.Set(kKeySwitchBoxPort, "/dev/ttyACM0"), "");
    ASSERT_EQ(file.Set(kKeyQualityReciprocity, "0.04"), "");
    std::string expected = kHandEdited;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"  node = 12", "  node = 33"},
                                   {"Port=\"/dev/ttyUSB1\"", "Port=/dev/ttyACM0"},
                                   {"Reciprocity=0.05", "Reciprocity=0.04"}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(file.Text(), expected);
    ASSERT_EQ(file.Changed().size(), 3u);
    EXPECT_EQ(file.Changed()[0]->key, "Node");
    EXPECT_EQ(file.Changed()[1]->key, "Port");
    EXPECT_EQ(file.Changed()[2]->key, "Reciprocity");
    // Back to the loaded value: no change left to save.
    ASSERT_EQ(file.Set(kKeyCanNode, "12"), "");
    EXPECT_EQ(file.Changed().size(), 2u);
}

TEST_F(SettingsFileTest, AMissingKeyJoinsItsSectionAndAMissingSectionComesLast) {
    CSettingsFile file = Loaded(kHandEdited);
    ASSERT_EQ(file.Set(kKeyQualityNoise, "0.02"), "");  // after the section's last line, no line end there
    ASSERT_EQ(file.Set(kKeySwitchBoxLive, "1"), "");  // before the blank line that ends the section
    ASSERT_EQ(file.Set(kKeyDatafileUom, "1"), "");  // no such section yet
    std::string expected = kHandEdited;
    expected.insert(expected.find("\n\n[Vendor]") + 1, "Live=1\n");  // the section's own line ends
    expected += "\r\nNoise=0.02\r\n\r\n[Datafile]\r\nUOM=1\r\n";
    EXPECT_EQ(file.Text(), expected);
    EXPECT_EQ(file.Value(kKeyQualityNoise), "0.02");
    EXPECT_EQ(file.Value(kKeySwitchBoxLive), "1");
}

TEST_F(SettingsFileTest, ADefaultForAnAbsentKeyAddsNothing) {
    CSettingsFile file = Loaded("[CAN]\r\nNode=5\r\n");
    EXPECT_EQ(file.Set(kKeyDatafileUom, "0"), "");
    EXPECT_EQ(file.Set(kKeyQualityNoise, "0.01"), "");
    EXPECT_EQ(file.Text(), "[CAN]\r\nNode=5\r\n");
    EXPECT_TRUE(file.Changed().empty());
}

TEST_F(SettingsFileTest, ARefusedValueNamesKeyValueAndRangeAndChangesNothing) {
    const std::string longPort(100, 'x');
    const struct {
        const stSETTING_KEY& key;
        const char* text;
        const char* message;
    } cases[] = {
        {kKeyCanNode, "64", "[CAN] Node=64 is not allowed: 1 to 63"},
        {kKeyCanNode, "0", "[CAN] Node=0 is not allowed: 1 to 63"},
        {kKeyCanNode, "2.5", "[CAN] Node=2.5 is not allowed: 1 to 63"},
        {kKeyCanNode, "0x10", "[CAN] Node=0x10 is not allowed: 1 to 63"},
        {kKeyDatafileUom, "2", "[Datafile] UOM=2 is not allowed: 0 (CGS) or 1 (SI)"},
        {kKeySwitchBoxLive, "yes", "[Switch Box] Live=yes is not allowed: 0 (off) or 1 (on)"},
        {kKeyMeasureRawDataMode, "8", "[Measure] RawDataMode=8 is not allowed: 0 to 7"},
        {kKeyQualityNoise, "abc", "[Quality] Noise=abc is not allowed: a number of 0 or more"},
        {kKeyQualityNoise, "-0.1", "[Quality] Noise=-0.1 is not allowed: a number of 0 or more"},
        {kKeyQualityNoise, "inf", "[Quality] Noise=inf is not allowed: a number of 0 or more"},
        {kKeyQualityNoise, "0,01", "[Quality] Noise=0,01 is not allowed: a number of 0 or more"},
        {kKeyQualityIvLinearity, "1.5", "[Quality] IvLinearity=1.5 is not allowed: a number from 0 to 1"},
        {kKeyUncertaintyField, "", "[Uncertainty] Field= is not allowed: a number from 0 to 1"},
        {kKeySwitchBoxPort, "", "[Switch Box] Port= is not allowed: 1 to 99 characters"},
        {kKeySwitchBoxPort, longPort.c_str(), nullptr},
        {kKeySwitchBoxPort, "a\tb", "[Switch Box] Port=a\tb is not allowed: 1 to 99 characters"},
        {kKeySwitchBoxPort, "\"COM4\"", "[Switch Box] Port=\"COM4\" is not allowed: 1 to 99 characters"},
    };
    CSettingsFile file = Loaded(kHandEdited);
    for (const auto& c : cases) {
        const std::string refusal = file.Set(c.key, c.text);
        if (c.message) {
            EXPECT_EQ(refusal, c.message);
        } else {
            EXPECT_NE(refusal.find("is not allowed: 1 to 99 characters"), std::string::npos) << refusal;
        }
        EXPECT_EQ(CheckSettingValue(c.key, c.text), refusal);
    }
    EXPECT_EQ(file.Text(), kHandEdited);
    EXPECT_TRUE(file.Changed().empty());
    // The edges of the ranges are allowed.
    for (const auto& [key, text] : {std::pair<const stSETTING_KEY&, const char*>{kKeyCanNode, "63"},
                                    {kKeyCanNode, "+1"},
                                    {kKeyMeasureRawDataMode, "7"},
                                    {kKeyQualityIvLinearity, "1"},
                                    {kKeyQualityNoise, "0"},
                                    {kKeyQualityNoise, "1e-3"},
                                    {kKeySwitchBoxPort, "COM1"}})
        EXPECT_EQ(CheckSettingValue(key, text), "") << key.key << "=" << text;
}

TEST_F(SettingsFileTest, SaveReplacesTheWholeFileAndKeepsItsMode) {
    CSettingsFile file = Loaded(kHandEdited);
    ::chmod(Path().c_str(), 0640);
    ASSERT_EQ(file.Set(kKeyCanNode, "7"), "");
    std::string error;
    ASSERT_TRUE(file.Save(&error)) << error;
    EXPECT_EQ(ReadFile(Path()), file.Text());
    EXPECT_EQ(plat::GetPrivateProfileInt("CAN", "Node", 0, Path()), 7);
    EXPECT_EQ(plat::GetPrivateProfileString("Vendor", "Colour", "", 99, Path()), "blue");
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(file.Changed().empty());
    EXPECT_EQ(file.LoadedValue(kKeyCanNode), "7");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Resistra.ini"});
    // The next change saves on top of this one.
    ASSERT_EQ(file.Set(kKeyCanNode, "8"), "");
    ASSERT_TRUE(file.Save(&error)) << error;
    EXPECT_EQ(plat::GetPrivateProfileInt("CAN", "Node", 0, Path()), 8);
}

TEST_F(SettingsFileTest, AMissingFileIsCreatedWithCrLfLines) {
    CSettingsFile file;
    std::string error;
    ASSERT_TRUE(file.Load(Path(), &error)) << error;
    EXPECT_EQ(file.Value(kKeyCanNode), "21");
    ASSERT_EQ(file.Set(kKeyCanNode, "9"), "");
    ASSERT_EQ(file.Set(kKeyDatafileUom, "1"), "");
    ASSERT_TRUE(file.Save(&error)) << error;
    EXPECT_EQ(ReadFile(Path()), "[CAN]\r\nNode=9\r\n\r\n[Datafile]\r\nUOM=1\r\n");
}

TEST_F(SettingsFileTest, ALinkStaysALinkToTheSavedFile) {
    const std::string real = dir.Path() + "/real.ini";
    WriteFile(real, "[CAN]\r\nNode=5\r\n");
    fs::create_symlink(real, Path());
    CSettingsFile file;
    std::string error;
    ASSERT_TRUE(file.Load(Path(), &error)) << error;
    ASSERT_EQ(file.Set(kKeyCanNode, "6"), "");
    ASSERT_TRUE(file.Save(&error)) << error;
    EXPECT_TRUE(fs::is_symlink(Path()));
    EXPECT_EQ(ReadFile(real), "[CAN]\r\nNode=6\r\n");
}

TEST_F(SettingsFileTest, AFileChangedSinceLoadIsNotOverwritten) {
    CSettingsFile file = Loaded(kHandEdited);
    ASSERT_EQ(file.Set(kKeyCanNode, "7"), "");
    const std::string other = kHandEdited + "\r\n[Mine]\r\nKey=1\r\n";
    WriteFile(Path(), other);
    std::string error;
    EXPECT_FALSE(file.Save(&error));
    EXPECT_EQ(error, "The file was changed by another program since it was opened; \"" + Path() + "\" is unchanged.");
    EXPECT_EQ(ReadFile(Path()), other);
}

// The write itself fails part way (the file size limit stops the temporary file): the old file
// stays whole and no temporary file is left.
TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole) {
    std::string big = kHandEdited + "\r\n[Notes]\r\n";
    for (int i = 0; i < 200; ++i) big += "Line" + std::to_string(i) + "=a note long enough to fill the file\r\n";
    CSettingsFile file = Loaded(big);
    ASSERT_EQ(file.Set(kKeyCanNode, "7"), "");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool saved = file.Save(&error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.rfind("Cannot write \"" + Path() + "\": ", 0), 0u) << error;
    EXPECT_NE(error.find("is unchanged."), std::string::npos) << error;
    EXPECT_EQ(ReadFile(Path()), big);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Resistra.ini"});
    EXPECT_EQ(file.Changed().size(), 1u) << "the change is still there to save again";
}

TEST_F(SettingsFileTest, APathThatIsNoFileIsRefusedAtLoad) {
    fs::create_directory(Path());
    CSettingsFile file;
    std::string error;
    EXPECT_FALSE(file.Load(Path(), &error));
    EXPECT_EQ(error.rfind("Cannot read \"" + Path() + "\": ", 0), 0u) << error;
}

// The documentation's table of the keys is this table.
TEST(SettingsDocs, TheTableInTheDocsMatchesTheKeys) {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/settings.md");
    ASSERT_TRUE(in) << "docs/settings.md";
    std::stringstream page;
    page << in.rdbuf();
    std::string missing;
    for (const stSETTING_KEY& key : AllSettingKeys()) {
        const std::string def = key.hasDefault ? "`" + SettingDefaultText(key) + "`" : "the module's level";
        const std::string row = "| " + std::string(key.section) + " | `" + std::string(key.key) + "` | " +
                                (SettingDefaultText(key).empty() && key.hasDefault ? "empty" : def) + " | " +
                                SettingAllowedText(key) + " | " + std::string(SettingEffectText(key.effect)) + " | " +
                                std::string(key.help) + " |";
        if (page.str().find(row) == std::string::npos) missing += row + "\n";
    }
    EXPECT_EQ(missing, "") << "rows docs/settings.md lacks (or words differently)";
}

TEST(SettingsDocs, TheExampleFileHoldsOnlyAllowedValues) {
    CSettingsFile file;
    std::string error;
    ASSERT_TRUE(file.Load(std::string(SOURCE_DIR) + "/examples/Resistra.ini", &error)) << error;
    for (const stSETTING_KEY& key : AllSettingKeys()) {
        if (!file.Holds(key) || !key.inWindow) continue;
        EXPECT_EQ(CheckSettingValue(key, file.Value(key)), "");
    }
}

}  // namespace

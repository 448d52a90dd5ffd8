#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/Registry.h"
#include "tests/platform/PlatformTestSupport.h"

namespace plat {
namespace {

using plat_test::ReadFile;
using plat_test::WriteFile;

class Registry : public plat_test::ConfigHomeTest {};

TEST_F(Registry, UserStoreLivesUnderTheConfigHomeAndCreatesItsFolder) {
    RegistryStore store = RegistryStore::User();
    EXPECT_EQ(store.FilePath(), RegistryFile());
    EXPECT_FALSE(std::filesystem::exists(m_home.Path() + "/resistra"));
    ASSERT_TRUE(store.SetString("Software\\Halden\\Resistra", "DataDir", "/data"));
    struct stat st {};
    ASSERT_EQ(::stat((m_home.Path() + "/resistra").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Nothing but the file and its lock is left behind (no temporary files).
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(m_home.Path() + "/resistra"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry", "registry.lock"}));
}

TEST_F(Registry, HomeConfigFolderWhenTheConfigHomeIsUnset) {
    plat_test::TempFolder home;
    plat_test::ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    plat_test::ScopedEnv homeVar("HOME", home.Path());
    EXPECT_EQ(RegistryStore::User().FilePath(), home.Path() + "/.config/resistra/registry");
    plat_test::ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/dir"));  // not absolute: ignored
    EXPECT_EQ(RegistryStore::User().FilePath(), home.Path() + "/.config/resistra/registry");
}

TEST_F(Registry, AnyBytesRoundTripThroughTheFile) {
    const std::vector<std::string> values = {
        "",
        "plain",
        "C:\\HdTaiga\\Labora\\",
        "\"quoted\" and \\\" mixed",
        "line1\nline2\r\nline3",
        "tab\there",
        std::string("nul\0inside", 10),
        "\xB2\xB3\xA0\xBD\xFF Windows-1252",
        "value = with \"equals\" ]",
        std::string(3000, 'x'),
    };
    RegistryStore store(RegistryFile());
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(store.SetString("Software\\Test", "v" + std::to_string(i), values[i]));
    ASSERT_TRUE(store.SetString("Software\\Test", "name \"odd\"\n\\", "x"));
    RegistryStore again(RegistryFile());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.GetString("Software\\Test", "v" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(again.GetString("Software\\Test", "name \"odd\"\n\\"), "x");
}

TEST_F(Registry, KeysAndNamesMatchWithoutCaseAndKeepTheirStoredCase) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("Software\\Halden\\Resistra", "DataDir", "/a"));
    EXPECT_EQ(store.GetString("SOFTWARE\\halden\\RESISTRA", "datadir"), "/a");
    ASSERT_TRUE(store.SetString("software\\HALDEN\\resistra", "DATADIR", "/b"));
    auto values = store.Values("Software\\Halden\\Resistra");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"DataDir", "/b"}));
    EXPECT_EQ(store.SubKeys("software"), std::vector<std::string>{"Halden"});
    EXPECT_TRUE(store.KeyExists("\\Software\\Halden\\"));  // stray separators are ignored
    EXPECT_EQ(store.GetString("Software\\Halden\\Resistra", "Missing"), std::nullopt);
    EXPECT_EQ(store.GetString("Software\\Nowhere", "DataDir"), std::nullopt);
}

TEST_F(Registry, DeleteKeyTreeTakesSubkeysButNotSiblingsWithTheSamePrefix) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("S\\A\\deep\\er", "v", "1"));
    ASSERT_TRUE(store.SetString("S\\A", "", "default"));
    ASSERT_TRUE(store.SetString("S\\AB", "v", "2"));
    EXPECT_EQ(store.SubKeys("S"), (std::vector<std::string>{"A", "AB"}));
    EXPECT_EQ(store.GetString("S\\A", ""), "default");
    EXPECT_TRUE(store.DeleteKeyTree("s\\a"));
    EXPECT_FALSE(store.KeyExists("S\\A"));
    EXPECT_FALSE(store.KeyExists("S\\A\\deep\\er"));
    EXPECT_EQ(store.GetString("S\\AB", "v"), "2");
    EXPECT_FALSE(store.DeleteKeyTree("S\\A"));  // gone already
    EXPECT_FALSE(store.DeleteKeyTree(""));  // the root is never deleted
    EXPECT_TRUE(store.DeleteValue("S\\AB", "V"));
    EXPECT_FALSE(store.DeleteValue("S\\AB", "v"));
    EXPECT_TRUE(store.KeyExists("S\\AB"));
}

TEST_F(Registry, DamagedFilesReadAsEmptyAndAreReplacedByTheNextWrite) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("Software\\Good", "a", "1"));
    ASSERT_TRUE(store.SetString("Software\\Good", "b", "2"));
    const std::string good = ReadFile(RegistryFile());
    const std::string cases[] = {
        "",
        good.substr(0, good.size() / 2),  // truncated
        good.substr(0, good.size() - 4),  // lost its end line
        std::string("\x7F"
                    "ELF\x02\x01\x01\0\0\0",
                    10) +
            std::string(200, '\xFF'),
        "[HKEY_CURRENT_USER\\Software]\n\"x\"=\"y\"\n",
        "resistra-registry 1\nkey \"unterminated\nend\n",
        "resistra-registry 1\nvalue \"before\" \"any key\"\nend\n",
        "resistra-registry 1\nkey \"bad\\q escape\"\nend\n",
    };
    for (const auto& bytes : cases) {
        WriteFile(RegistryFile(), bytes);
        EXPECT_FALSE(store.KeyExists("Software\\Good"));
        EXPECT_EQ(store.GetString("Software\\Good", "a"), std::nullopt);
        EXPECT_TRUE(store.SubKeys("").empty());
        ASSERT_TRUE(store.SetString("Software\\New", "n", "v"));
        RegistryStore fresh(RegistryFile());
        EXPECT_EQ(fresh.GetString("Software\\New", "n"), "v");
        EXPECT_FALSE(fresh.KeyExists("Software\\Good"));
    }
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
    RegistryStore store(RegistryFile());
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            RegistryStore own(RegistryFile());
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(
                    own.SetString("Software\\T" + std::to_string(t), "v" + std::to_string(i), std::to_string(i)));
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(store.Values("Software\\T" + std::to_string(t)).size(), size_t(kEach));
}

TEST_F(Registry, UnusableLocationFailsWithoutCrashing) {
    WriteFile(m_home.Path() + "/resistra", "a file where the folder should be");
    RegistryStore store = RegistryStore::User();
    EXPECT_FALSE(store.SetString("Software\\X", "a", "b"));
    EXPECT_FALSE(store.CreateKey("Software\\X"));
    EXPECT_EQ(store.GetString("Software\\X", "a"), std::nullopt);
    RegistryKey key = RegistryKey::Open("Software\\X", store);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.SetString("a", "b"));
}

TEST_F(Registry, OpenedKeyIsCreatedAndWorksUntilClosed) {
    RegistryKey key = RegistryKey::Open("Software\\Halden\\Resistra");
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(RegistryStore::User().KeyExists("Software\\Halden\\Resistra"));
    EXPECT_EQ(key.GetString("DataDir"), std::nullopt);
    EXPECT_TRUE(key.SetString("DataDir", "/data"));
    EXPECT_EQ(key.GetString("DataDir"), "/data");
    key.Close();
    EXPECT_FALSE(key.SetString("DataDir", "/other"));
    EXPECT_EQ(key.GetString("DataDir"), std::nullopt);
    EXPECT_EQ(RegistryStore::User().GetString("Software\\Halden\\Resistra", "DataDir"), "/data");
    EXPECT_FALSE(RegistryKey().IsOpen());
}

}  // namespace
}  // namespace plat

// The install tree the host runs from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Paths.h"
#include "host/InstallLayout.h"
#include "interfaces/SettingsKeys.h"
#include "platform/Profile.h"
#include "tests/host/TextChecks.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Each test gets a fake build output under build/ and a separate root/ beside it. SetUp writes
// only the build side; m_paths is just computed names, so whatever exists under root/ was put
// there by EnsureInstallTree or by the test itself.
class InstallLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Src("bin"));
        fs::create_directories(Src("lib"));
        WriteFile(Src("bin/labora"), "program v1");
        // The installed copy is later checked for the owner's execute bit, so the source program
        // has to carry it.
        fs::permissions(Src("bin/labora"), fs::perms::owner_all);
        WriteFile(Src("lib/libResistra.so"), "option v1");
        // libNodelink.so is left out on purpose of this base set: one test relies on its absence,
        // another adds it.
        WriteFile(Src("lib/libport.so"), "port v1");
        m_sources.program = Src("bin/labora");
        m_sources.libraryDir = Src("lib");
    }
    std::string Src(const std::string& rel) const { return m_tmp.Path() + "/build/" + rel; }

    TempDir m_tmp;
    // Members initialise in declaration order, so m_tmp has to stay above m_paths, which reads its
    // path. The tree for this platform lies in root/HdSteppe.
    stINSTALL_PATHS m_paths = InstallPaths(m_tmp.Path() + "/root", *FindPlatform("steppe"));
    stLAYOUT_SOURCES m_sources;
};

TEST(InstallPaths, FollowThePlatformsFolderAndExecutable) {
    struct Row {
        const char* key;
        const char* executable;
        const char* library;
    };
    // Whole paths are spelled out because the executable can't be derived from the folder: HdTaiga
    // holds TaigaLBu, while the other three use the folder name without Hd.
    const Row rows[] = {{"taiga", "/r/HdTaiga/Labora/TaigaLBu", "/r/HdTaiga/Resistra/system/libResistra.so"},
                        {"fjord", "/r/HdFjord/Labora/Fjord", "/r/HdFjord/Resistra/system/libResistra.so"},
                        {"steppe", "/r/HdSteppe/Labora/Steppe", "/r/HdSteppe/Resistra/system/libResistra.so"},
                        {"tundra", "/r/HdTundra/Labora/Tundra", "/r/HdTundra/Resistra/system/libResistra.so"}};
    for (const Row& r : rows) {
        stINSTALL_PATHS p = InstallPaths("/r", *FindPlatform(r.key));
        EXPECT_EQ(p.executable, r.executable);
        EXPECT_EQ(p.optionLibrary, r.library);
    }
    stINSTALL_PATHS p = InstallPaths("/r", *FindPlatform("fjord"));
    EXPECT_EQ(p.settingsFile, "/r/HdFjord/Resistra/system/Resistra.ini");
    EXPECT_EQ(p.logDir, "/r/HdFjord/Resistra/logfiles");
    EXPECT_EQ(p.dataDir, "/r/HdFjord/Data");
}

// The option derives its fixed folders from the same root and names as the tree the host lays out,
// with the root's trailing slashes dropped on both sides.
TEST(InstallPaths, AreWhereTheOptionLooks) {
    for (const char* root : {"/r", "/r/", "/r//"}) {
        // The option's functions below take only a platform number, so the root reaches them
        // through this variable. It has to stay set for the whole inner loop.
        ScopedEnv env(kInstallRootVariable, root);
        ASSERT_EQ(InstallRoot(), "/r") << root;
        for (const stLABORA_PLATFORM& p : kLaboraPlatforms) {
            stINSTALL_PATHS paths = InstallPaths(InstallRoot(), p);
            EXPECT_EQ(FixedLbDirectory(p.number), paths.laboraDir) << p.key;
            EXPECT_EQ(OptionLibraryPath(p.number), paths.optionLibrary) << p.key;
        }
    }
    // An empty value counts as no value: both it and null fall back to a Resistra folder under
    // HOME.
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(InstallRootFrom(""), "/home/someone/Resistra");
    EXPECT_EQ(InstallRootFrom(nullptr), "/home/someone/Resistra");
}

TEST_F(InstallLayoutTest, MakesTheTreeOnceAndThenNothing) {
    stLAYOUT_RESULT first = EnsureInstallTree(m_paths, m_sources);
    ASSERT_TRUE(first.ok) << (first.problems.empty() ? "" : first.problems[0]);
    for (const std::string& dir : {m_paths.laboraDir, m_paths.systemDir, m_paths.logDir, m_paths.dataDir})
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(ReadFile(m_paths.executable), "program v1");
    // The contents alone would not show that the copy can be run, so the permission bit is tested
    // as well.
    EXPECT_NE(fs::status(m_paths.executable).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadFile(m_paths.optionLibrary), "option v1");
    EXPECT_EQ(ReadFile(m_paths.systemDir + "/libport.so"), "port v1");
    EXPECT_FALSE(fs::exists(m_paths.laboraDir + "/libNodelink.so"));  // not built: not installed
    EXPECT_EQ(ReadFile(m_paths.settingsFile), DefaultSettingsText());
    EXPECT_FALSE(first.created.empty());

    stLAYOUT_RESULT second = EnsureInstallTree(m_paths, m_sources);
    EXPECT_TRUE(second.ok);
    // The streamed front() is evaluated only when the expectation fails, which means the list has
    // an entry; on success the empty vector is not touched.
    EXPECT_TRUE(second.created.empty()) << second.created.front();
    // No temporary files are left behind.
    for (const auto& entry : fs::recursive_directory_iterator(m_paths.base))
        EXPECT_FALSE(Contains(entry.path().string(), ".tmp-")) << entry.path();
}

TEST_F(InstallLayoutTest, NeverOverwritesTheSettingsFile) {
    fs::create_directories(m_paths.systemDir);
    // The file is there before the first layout, with a value that differs from the default
    // Simulation=0, so any rewrite with defaults would show.
    WriteFile(m_paths.settingsFile, "[CAN]\r\nSimulation=1\r\n");
    EXPECT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    // The second layout has real work to do: the library must be replaced while the settings
    // beside it keep their bytes. The new text is 18 bytes against 9, so the change shows in the
    // size too.
    WriteFile(Src("lib/libResistra.so"), "option v2, rebuilt");
    EXPECT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    EXPECT_EQ(ReadFile(m_paths.settingsFile), "[CAN]\r\nSimulation=1\r\n");
    EXPECT_EQ(ReadFile(m_paths.optionLibrary), "option v2, rebuilt");
}

TEST_F(InstallLayoutTest, RefreshesWhatWasRebuilt) {
    ASSERT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    // A build writes a new file in place of the old one.
    WriteFile(Src("lib/new"), "port v2 with more bytes");
    // The rename puts a different file under the old name instead of rewriting the old one in
    // place, so the file's identity changes along with its contents.
    fs::rename(Src("lib/new"), Src("lib/libport.so"));
    // Same length as "program v1", 10 bytes each, so a comparison by size alone would miss this
    // rebuild.
    WriteFile(Src("bin/new"), "program v2");
    fs::permissions(Src("bin/new"), fs::perms::owner_all);
    fs::rename(Src("bin/new"), Src("bin/labora"));
    stLAYOUT_RESULT r = EnsureInstallTree(m_paths, m_sources);
    ASSERT_TRUE(r.ok);
    // Replaced files are reported in created just like new ones. Here that is the port library and
    // the program; the option library and the settings did not change and must not be counted.
    EXPECT_EQ(r.created.size(), 2u);
    EXPECT_EQ(ReadFile(m_paths.systemDir + "/libport.so"), "port v2 with more bytes");
    EXPECT_EQ(ReadFile(m_paths.executable), "program v2");
    EXPECT_EQ(ReadFile(m_paths.optionLibrary), "option v1");
}

TEST_F(InstallLayoutTest, CanLibraryGoesBesideTheProgramWhereTheDriverLooksFirst) {
    WriteFile(Src("lib/libNodelink.so"), "can v1");
    ASSERT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    EXPECT_EQ(ReadFile(m_paths.laboraDir + "/libNodelink.so"), "can v1");
    // Unlike the other libraries, which go to systemDir, this one must exist in laboraDir only.
    EXPECT_FALSE(fs::exists(m_paths.systemDir + "/libNodelink.so"));
}

TEST_F(InstallLayoutTest, AnOptionLibraryGivenByNameReplacesTheBuiltOne) {
    WriteFile(m_tmp.Path() + "/other.so", "another option");
    m_sources.optionLibrary = m_tmp.Path() + "/other.so";
    ASSERT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    EXPECT_EQ(ReadFile(m_paths.optionLibrary), "another option");

    // lib/libResistra.so still exists in the build folder, yet a named library that is missing
    // must be reported as a problem, not silently replaced by the built one.
    m_sources.optionLibrary = m_tmp.Path() + "/missing.so";
    stLAYOUT_RESULT r = EnsureInstallTree(m_paths, m_sources);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_TRUE(Contains(r.problems[0], "missing.so"));
}

TEST_F(InstallLayoutTest, ReportsAFolderItCannotMake) {
    fs::create_directories(m_tmp.Path() + "/root");
    // A regular file takes the name of the platform's base folder, so no directory below it can be
    // made. The failure has to come back in the result, not as an exception.
    WriteFile(m_tmp.Path() + "/root/HdSteppe", "a file where the folder belongs");
    stLAYOUT_RESULT r = EnsureInstallTree(m_paths, m_sources);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.problems.empty());
}

// Temporary files of a host that ended between writing and renaming them go with the next layout;
// files of other names stay.
TEST_F(InstallLayoutTest, TemporaryFilesOfAnEndedLayoutAreRemoved) {
    ASSERT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    // These match the pattern that is cleaned up: the name of an installed file, then .tmp- and
    // digits only.
    const std::vector<std::string> stale = {m_paths.systemDir + "/libResistra.so.tmp-4242",
                                            m_paths.systemDir + "/Resistra.ini.tmp-7",
                                            m_paths.executable + ".tmp-99999"};
    // Each of these misses the pattern in one way: a suffix that is not all digits, or a name in
    // front of .tmp- that the layout does not install.
    const std::vector<std::string> others = {m_paths.systemDir + "/libResistra.so.tmp-x1",
                                             m_paths.dataDir + "/run.dat.tmp-12", m_paths.systemDir + "/notes.tmp-3"};
    for (const std::string& f : stale) WriteFile(f, "stale");
    for (const std::string& f : others) WriteFile(f, "keep");
    ASSERT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    for (const std::string& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
    for (const std::string& f : others) EXPECT_TRUE(fs::exists(f)) << f;
}

class TreeLockTest : public ::testing::Test {
protected:
    TempDir m_tmp;
    // The folder is not created here, since Acquire is expected to make it.
    std::string m_base = m_tmp.Path() + "/root/HdFjord";
};

TEST_F(TreeLockTest, OneHolderAtATimeAndTheOtherLearnsItsProcessId) {
    {
        CTreeLock first;
        ASSERT_EQ(first.Acquire(m_base), TreeLockResult::Held);
        EXPECT_TRUE(fs::is_directory(m_base));
        EXPECT_EQ(ReadFile(CTreeLock::LockFile(m_base)), std::to_string(::getpid()) + "\n");
        // Both locks belong to one process, and the second must still be refused. A lock owned by
        // the process, such as fcntl with F_SETLK, would be granted here.
        CTreeLock second;
        EXPECT_EQ(second.Acquire(m_base), TreeLockResult::InUse);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.HolderPid(), ::getpid());
        EXPECT_EQ(TreeInUseMessage(m_base, second.HolderPid()),
                  "the install tree " + m_base + " is in use by the host with process id " +
                      std::to_string(::getpid()) + "; one host runs on a platform's tree at a time");
        // Another platform's tree is another instrument.
        CTreeLock other;
        EXPECT_EQ(other.Acquire(m_tmp.Path() + "/root/HdTaiga"), TreeLockResult::Held);
    }
    // The end of the block destroyed the first lock, and that alone must free the tree; no release
    // is called.
    CTreeLock later;
    EXPECT_EQ(later.Acquire(m_base), TreeLockResult::Held);
}

TEST_F(TreeLockTest, OnlyTheHeldDescriptorIsAdopted) {
    CTreeLock holder;
    ASSERT_EQ(holder.Acquire(m_base), TreeLockResult::Held);
    // The descriptor must come back with close-on-exec cleared, or it would be closed before the
    // next program could adopt it.
    const int kept = holder.KeepAcrossExec();
    EXPECT_EQ(::fcntl(kept, F_GETFD) & FD_CLOEXEC, 0);

    // The same open file (what an exec hands on) is taken over and closed on the next exec again.
    CTreeLock adopted;
    // dup gives a second number for the same open file, as a program started by exec would see it.
    // The copy starts without close-on-exec, so the flag checked below must have been set by
    // Adopt.
    const int same = ::dup(kept);
    ASSERT_TRUE(adopted.Adopt(m_base, same));
    EXPECT_NE(::fcntl(same, F_GETFD) & FD_CLOEXEC, 0);

    // Another open of the lock file, an unrelated file, a closed number, another tree: refused.
    const int again = ::open(CTreeLock::LockFile(m_base).c_str(), O_RDONLY | O_CLOEXEC);
    WriteFile(m_tmp.Path() + "/unrelated", "x");
    const int unrelated = ::open((m_tmp.Path() + "/unrelated").c_str(), O_RDONLY | O_CLOEXEC);
    // One object is tried with all four, so a refusal must leave it unheld and usable. The test
    // closes its own two descriptors afterwards: a refused one stays with the caller.
    CTreeLock refused;
    EXPECT_FALSE(refused.Adopt(m_base, again));
    EXPECT_FALSE(refused.Adopt(m_base, unrelated));
    EXPECT_FALSE(refused.Adopt(m_base, 987));
    // This descriptor is valid for HdFjord, so only the comparison with the other tree's lock file
    // can refuse it.
    EXPECT_FALSE(refused.Adopt(m_tmp.Path() + "/root/HdTaiga", same));
    EXPECT_FALSE(refused.Held());
    ::close(again);
    ::close(unrelated);
}

TEST_F(TreeLockTest, ALockFileThatIsNotARegularFileIsAFailureNotAHang) {
    fs::create_directories(m_base);
    // A plain open of a FIFO can block until its other end is opened, so Acquire has to return
    // here without waiting for a writer.
    ASSERT_EQ(::mkfifo(CTreeLock::LockFile(m_base).c_str(), 0600), 0);
    CTreeLock lock;
    EXPECT_EQ(lock.Acquire(m_base), TreeLockResult::Failed);
    EXPECT_TRUE(Contains(lock.Problem(), "not a regular file")) << lock.Problem();
}

// Read back the way the option reads it: every key holds its default, NewFW is left to the hardware.
TEST_F(InstallLayoutTest, DefaultSettingsHoldEveryKeyWithItsDefault) {
    ASSERT_TRUE(EnsureInstallTree(m_paths, m_sources).ok);
    const std::string& ini = m_paths.settingsFile;
    struct IntKey {
        const char* section;
        const char* key;
        int value;
    };
    for (const IntKey& k :
         {IntKey{"CAN", "Simulation", 0}, IntKey{"CAN", "Node", 21}, IntKey{"CAN", "MemNode", 0},
          IntKey{"DEBUG", "trace", 0}, IntKey{"DEBUG", "retro", 0}, IntKey{"Switch Box", "Live", 0},
          IntKey{"Switch Box", "Verify", 0}, IntKey{"Datafile", "UOM", 0}, IntKey{"Measure", "RawDataMode", 0}}) {
        // A sentinel default shows that the key is present, not merely defaulted.
        EXPECT_EQ(plat::GetPrivateProfileInt(k.section, k.key, -777, ini), k.value) << k.section << "/" << k.key;
    }
    // The fallback "?" would come back for a missing key, so a match shows that the key is in the
    // file.
    EXPECT_EQ(plat::GetPrivateProfileString("Switch Box", "Port", "?", 99, ini), "COM3");
    EXPECT_EQ(plat::GetPrivateProfileString("Data Map", "File", "?", 999, ini), "");
    EXPECT_EQ(plat::GetPrivateProfileString("Data Map", "Checked", "?", 999, ini), "");
    EXPECT_EQ(plat::GetPrivateProfileInt("Debug", "NewFW", 16, ini), 16);
    // Every key of the option's table is there with the table's default.
    for (const stSETTING_KEY& key : AllSettingKeys()) {
        // Without a default in the table there is no expected text to compare.
        if (!key.hasDefault) continue;
        const std::string section(key.section), name(key.key);
        EXPECT_EQ(plat::GetPrivateProfileString(section, name, "?", 999, ini), SettingDefaultText(key)) << name;
    }
    std::string text = ReadFile(ini);
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ++lf;
            // The index check keeps a line feed at the very start from reading before the text.
            // For "a\r\nb\n" the counts are lf 2 and crlf 1, which would fail the test.
            if (i > 0 && text[i - 1] == '\r') ++crlf;
        }
    // An empty file would pass the comparison below as 0 == 0, so at least one line end is
    // required.
    EXPECT_GT(lf, 0u);
    EXPECT_EQ(lf, crlf);
}

}  // namespace

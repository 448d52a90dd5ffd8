/*
 * Tests RegistryStore, which keeps a tree of keys and named string values in one text file, and
 * RegistryKey, a handle to one key of a store. Tests work on the file from both sides: some write
 * through a store and read back through a second one on the same path, others put hand-made bytes
 * in place and look at what the store reads, reports and sets aside. KeyLine and ValueLine build
 * those bytes, and ReportingStore collects the store's messages. Later tests cover writers in
 * several threads and changes made behind a store's back. What is compared is mostly the state on
 * disk, so a second store object stands in for another program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "tests/platform/PlatformTestSupport.h"

namespace plat {
namespace {

using plat_test::ReadFile;
using plat_test::WriteFile;

// Gives the suite its name; m_home, the folder the tests build their paths on, is inherited.
class Registry : public plat_test::ConfigHomeTest {};

TEST_F(Registry, UserStoreLivesUnderTheConfigHomeAndCreatesItsFolder) {
    RegistryStore store = RegistryStore::User();
    EXPECT_EQ(store.FilePath(), RegistryFile());
    // Making a store and asking for its path must leave the disk alone; the folder first appears
    // with the first write.
    EXPECT_FALSE(std::filesystem::exists(m_home.Path() + "/resistra"));
    ASSERT_TRUE(store.SetString("Software\\Halden\\Resistra", "DataDir", "/data"));
    struct stat st {};
    ASSERT_EQ(::stat((m_home.Path() + "/resistra").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Nothing but the file and its lock is left behind (no temporary files).
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(m_home.Path() + "/resistra"))
        names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry", "registry.lock"}));
}

TEST_F(Registry, HomeConfigFolderWhenTheConfigHomeIsUnset) {
    plat_test::TempFolder home;
    plat_test::ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    // HOME points to a temporary folder, so the expected fallback path is known and the real home
    // of whoever runs the test stays out of it.
    plat_test::ScopedEnv homeVar("HOME", home.Path());
    EXPECT_EQ(RegistryStore::User().FilePath(), home.Path() + "/.config/resistra/registry");
    plat_test::ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/dir"));  // not absolute: ignored
    EXPECT_EQ(RegistryStore::User().FilePath(), home.Path() + "/.config/resistra/registry");
}

TEST_F(Registry, AnyBytesRoundTripThroughTheFile) {
    // The values hold what a quoted, line-based text file could trip over: quotes, backslashes,
    // line ends, a NUL, bytes that are not valid UTF-8, and a long run. The NUL row needs its
    // explicit length of 10 (3 + 1 + 6), because a plain C string would end after "nul".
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
    // Value names go through the same quoting as the data, so a quote, a line feed and a backslash
    // must survive in a name too.
    ASSERT_TRUE(store.SetString("Software\\Test", "name \"odd\"\n\\", "x"));
    // A second store on the same path has nothing in memory from the writes, so what it returns
    // must have come from the file.
    RegistryStore again(RegistryFile());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.GetString("Software\\Test", "v" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(again.GetString("Software\\Test", "name \"odd\"\n\\"), "x");
}

TEST_F(Registry, KeysAndNamesMatchWithoutCaseAndKeepTheirStoredCase) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("Software\\Halden\\Resistra", "DataDir", "/a"));
    EXPECT_EQ(store.GetString("SOFTWARE\\halden\\RESISTRA", "datadir"), "/a");
    // Writing in another case hits the entry that is already there: the data becomes "/b", while
    // key and value name keep the spelling of the first write. A second entry would make the size
    // check below fail.
    ASSERT_TRUE(store.SetString("software\\HALDEN\\resistra", "DATADIR", "/b"));
    auto values = store.Values("Software\\Halden\\Resistra");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"DataDir", "/b"}));
    // The parent is found in any case and its child comes back as stored. "Software" was never
    // written by itself; it exists because a key lies below it.
    EXPECT_EQ(store.SubKeys("software"), std::vector<std::string>{"Halden"});
    EXPECT_TRUE(store.KeyExists("\\Software\\Halden\\"));  // stray separators are ignored
    // A missing value in a key that exists and a missing key give the same answer, nullopt.
    EXPECT_EQ(store.GetString("Software\\Halden\\Resistra", "Missing"), std::nullopt);
    EXPECT_EQ(store.GetString("Software\\Nowhere", "DataDir"), std::nullopt);
}

TEST_F(Registry, DeleteKeyTreeTakesSubkeysButNotSiblingsWithTheSamePrefix) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("S\\A\\deep\\er", "v", "1"));
    // An empty value name is a real name, the key's default value, and is read back with "" as
    // well.
    ASSERT_TRUE(store.SetString("S\\A", "", "default"));
    ASSERT_TRUE(store.SetString("S\\AB", "v", "2"));
    // Only direct children are listed: "deep" and "er" lie further down and do not show up, and
    // "A" appears once although two writes went through it.
    EXPECT_EQ(store.SubKeys("S"), (std::vector<std::string>{"A", "AB"}));
    EXPECT_EQ(store.GetString("S\\A", ""), "default");
    // "S\AB" begins with the same bytes as "S\A", so a match has to end at a separator or at the
    // end of the path; a plain prefix test would delete the sibling too.
    EXPECT_TRUE(store.DeleteKeyTree("s\\a"));
    EXPECT_FALSE(store.KeyExists("S\\A"));
    EXPECT_FALSE(store.KeyExists("S\\A\\deep\\er"));
    EXPECT_EQ(store.GetString("S\\AB", "v"), "2");
    EXPECT_FALSE(store.DeleteKeyTree("S\\A"));  // gone already
    EXPECT_FALSE(store.DeleteKeyTree(""));  // the root is never deleted
    // The value was stored as "v" and is deleted as "V". The second call finds nothing and returns
    // false.
    EXPECT_TRUE(store.DeleteValue("S\\AB", "V"));
    EXPECT_FALSE(store.DeleteValue("S\\AB", "v"));
    // A key outlives its last value; deleting values does not remove the key.
    EXPECT_TRUE(store.KeyExists("S\\AB"));
}

// A store whose reports are kept for the test.
struct ReportingStore {
    // The callback captures this, so the object has to stay where it was built: a copy would carry
    // a callback that still adds to the reports of the first object.
    explicit ReportingStore(const std::string& file)
        : store(file, [this](const std::string& m) { reports.push_back(m); }) {}
    // Declared before the store because members are built in this order and destroyed in reverse:
    // the list is there before the store can report and outlives it.
    std::vector<std::string> reports;
    RegistryStore store;
};

// The text goes between the quotes as it is, so callers pass the file's own spelling.
// Software\\Other in the file, with two backslashes, names the key Software\Other.
std::string KeyLine(const std::string& key) { return "key \"" + key + "\"\n"; }
std::string ValueLine(const std::string& name, const std::string& value) {
    return "value \"" + name + "\" \"" + value + "\"\n";
}

// A file that does not parse is never replaced unseen: what parsed stays (other programs' keys
// among it), the damaged bytes are kept beside it, and the store says where and why.
TEST_F(Registry, DamagedFilesKeepWhatParsedAndAreSetAsideBeforeTheNextWrite) {
    const std::string header = "resistra-registry 1\n";
    const std::string other = KeyLine("Software\\\\Other") + ValueLine("a", "1") + ValueLine("b", "2");
    const std::string later = KeyLine("Software\\\\Later") + ValueLine("c", "3");
    // One kind of damage: the file's bytes, the keys that must survive it, and a piece of text the
    // report has to contain.
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> kept;  // keys that stay, besides the one the write adds
        const char* reason;
    };
    // The intact file, from which the first row is cut.
    const std::string whole = header + other + later + "end\n";
    const Row rows[] = {
        {"cut inside a line",
         whole.substr(0, whole.find("\"3\"") + 2),
         {"Software\\Other", "Software\\Later"},
         "ends inside this line"},
        {"lost its end line", header + other + later, {"Software\\Other", "Software\\Later"}, "no end line"},
        {"a binary file",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             std::string(200, '\xFF'),
         {},
         "not a registry file"},
        {"another program's format", "[HKEY_CURRENT_USER\\Software]\n\"x\"=\"y\"\n", {}, "not a registry file"},
        {"a damaged key line drops its values",
         header + KeyLine("Software\\\\Bad").substr(0, 15) + "\n" + ValueLine("lost", "x") + later + "end\n",
         {"Software\\Later"},
         "line 2: a damaged key line"},
        {"a value before any key",
         header + ValueLine("before", "any key") + other + "end\n",
         {"Software\\Other"},
         "a value line outside any key"},
        {"a bad escape", header + KeyLine("bad\\q escape") + later + "end\n", {"Software\\Later"}, "damaged key line"},
        {"text after the end line",
         header + other + "end\n" + later,
         {"Software\\Other", "Software\\Later"},
         "text after the end line"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Also removes the ".damaged" file of the row before. If it stayed, this row's copy would
        // have to take another name and the checks below would look at the wrong file.
        std::filesystem::remove_all(m_home.Path() + "/resistra");
        WriteFile(RegistryFile(), r.bytes);
        ReportingStore s(RegistryFile());
        // Reading alone changes nothing.
        for (const std::string& key : r.kept) EXPECT_TRUE(s.store.KeyExists(key)) << key;
        EXPECT_FALSE(std::filesystem::exists(RegistryFile() + ".damaged"));

        ASSERT_TRUE(s.store.SetString("Software\\New", "n", "v"));
        // The copy holds the whole file as it was, byte for byte, not just the lines that did not
        // parse.
        EXPECT_EQ(ReadFile(RegistryFile() + ".damaged"), r.bytes);
        // One report in all: the reads above and the write that set the file aside must not each
        // add one about the same damage.
        ASSERT_EQ(s.reports.size(), 1u);
        EXPECT_NE(s.reports[0].find(r.reason), std::string::npos) << s.reports[0];
        EXPECT_NE(s.reports[0].find(RegistryFile() + ".damaged"), std::string::npos) << s.reports[0];

        // A new store sees only what the write left on disk. That must be a well-formed file, with
        // nothing more to report.
        ReportingStore fresh(RegistryFile());
        EXPECT_EQ(fresh.store.Check().state, RegistryState::Intact);
        EXPECT_EQ(fresh.store.GetString("Software\\New", "n"), "v");
        for (const std::string& key : r.kept) EXPECT_TRUE(fresh.store.KeyExists(key)) << key;
        // The survivors plus the key just written, so 2 + 1 = 3 for the first row and 0 + 1 = 1
        // for the binary file. A higher count would mean that a damaged line had been taken for a
        // key.
        EXPECT_EQ(fresh.store.SubKeys("Software").size(), r.kept.size() + 1);
        EXPECT_FALSE(fresh.store.KeyExists("Software\\Bad"));
        EXPECT_TRUE(fresh.reports.empty());
    }
}

TEST_F(Registry, EachDamageIsKeptUnderANameOfItsOwn) {
    ReportingStore s(RegistryFile());
    WriteFile(RegistryFile(), "first damage");
    // Check does more than look: it sets the damaged file aside and puts a good one in place, with
    // no write asked for by the caller.
    stREGISTRY_CHECK check = s.store.Check();
    EXPECT_EQ(check.state, RegistryState::Repaired);
    EXPECT_NE(check.message.find(RegistryFile() + ".damaged"), std::string::npos) << check.message;
    WriteFile(RegistryFile(), "second damage");
    // The same store has to notice that the file was replaced by bad bytes again. Since ".damaged"
    // is taken, the new copy gets ".damaged.2" and the first copy stays untouched.
    check = s.store.Check();
    EXPECT_EQ(check.state, RegistryState::Repaired);
    EXPECT_NE(check.message.find(RegistryFile() + ".damaged.2"), std::string::npos) << check.message;
    EXPECT_EQ(ReadFile(RegistryFile() + ".damaged"), "first damage");
    EXPECT_EQ(ReadFile(RegistryFile() + ".damaged.2"), "second damage");
    // After the repair there is nothing left to mend, so this call adds no report and the count
    // stays at two.
    EXPECT_EQ(s.store.Check().state, RegistryState::Intact);
    EXPECT_EQ(s.reports.size(), 2u);
}

TEST_F(Registry, AnEmptyFileIsAnEmptyStore) {
    WriteFile(RegistryFile(), "");
    ReportingStore s(RegistryFile());
    // Zero bytes count as an empty store, although the header and end line are missing; other
    // content without the header is damage. The write that follows therefore sets nothing aside.
    EXPECT_EQ(s.store.Check().state, RegistryState::Intact);
    ASSERT_TRUE(s.store.SetString("Software\\X", "a", "b"));
    EXPECT_FALSE(std::filesystem::exists(RegistryFile() + ".damaged"));
    EXPECT_TRUE(s.reports.empty());
}

// Something other than a regular file in the registry's place is left alone, without hanging.
TEST_F(Registry, ANonRegularFileIsNeitherReadNorReplaced) {
    std::filesystem::create_directories(m_home.Path() + "/resistra");
    for (const char* kind : {"fifo", "folder"}) {
        SCOPED_TRACE(kind);
        // Clears the FIFO of the first round, since a folder cannot be created under a name that
        // is in use.
        std::filesystem::remove_all(RegistryFile());
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(RegistryFile().c_str(), 0600), 0);
        else
            std::filesystem::create_directory(RegistryFile());
        // Opening a FIFO to read normally blocks until someone opens it for writing, so the store
        // must find out what it has in front of it without waiting. A test that never ends here
        // means that this was lost.
        ReportingStore s(RegistryFile());
        EXPECT_EQ(s.store.GetString("Software\\X", "a"), std::nullopt);
        // The write has to fail rather than put a regular file in this place, and nothing may be
        // set aside as damage either.
        EXPECT_FALSE(s.store.SetString("Software\\X", "a", "b"));
        EXPECT_EQ(s.store.Check().state, RegistryState::Unusable);
        ASSERT_FALSE(s.reports.empty());
        EXPECT_NE(s.reports[0].find("is not a regular file"), std::string::npos) << s.reports[0];
        EXPECT_EQ(std::filesystem::is_fifo(RegistryFile()), std::string(kind) == "fifo");
        EXPECT_FALSE(std::filesystem::exists(RegistryFile() + ".damaged"));
    }
}

// A write that changes nothing leaves the file as it is (a host start re-registers the same values).
TEST_F(Registry, AnUnchangedValueIsNotWrittenAgain) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("Software\\X", "a", "b"));
    // The inode number shows whether a write took place: a write puts a new file under the name,
    // so an equal number before and after means the file was left alone.
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(RegistryFile().c_str(), &before), 0);
    // Names that differ only in case still mean the same entry with the same data, so there is
    // nothing to write, and the call still reports success.
    EXPECT_TRUE(store.SetString("software\\x", "A", "b"));
    EXPECT_TRUE(store.CreateKey("Software\\X"));
    EXPECT_TRUE(store.SetStrings({{"SOFTWARE\\X", "a", "b"}}));
    ASSERT_EQ(::stat(RegistryFile().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    // One value of a set not held: the whole set goes in with one write.
    EXPECT_TRUE(store.SetStrings({{"Software\\X", "a", "b"}, {"Software\\Y", "", "new"}}));
    ASSERT_EQ(::stat(RegistryFile().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(store.GetString("Software\\Y", ""), "new");
    // Compare with the file just before this write, not with the first one: once a file is
    // replaced, its inode number is free and could be given out again.
    before = after;
    EXPECT_TRUE(store.SetString("Software\\X", "a", "c"));
    ASSERT_EQ(::stat(RegistryFile().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
}

// A large file of other programs' keys comes back whole, in its order, after a change.
TEST_F(Registry, TwentyThousandForeignKeysSurviveAWrite) {
    // Built in the file's own format so that it can be searched for as one block afterwards.
    // Finding it whole shows that neither the order nor the spelling of these lines changed.
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body +=
            KeyLine("Software\\\\Kestrel\\\\P" + std::to_string(i)) + ValueLine("Path", "/srv/p" + std::to_string(i));
    WriteFile(RegistryFile(), "resistra-registry 1\n" + body + "end\n");
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("Software\\Halden\\Resistra", "DataDir", "/data"));
    // Compared as a truth value: a diff of two such texts would take longer than the test.
    EXPECT_TRUE(ReadFile(RegistryFile()).find(body) != std::string::npos);
    // The last key is asked for with a lower-case value name, so the lookup without case is
    // covered at this size too.
    EXPECT_EQ(store.GetString("Software\\Kestrel\\P19999", "path"), "/srv/p19999");
    EXPECT_EQ(store.SubKeys("Software\\Kestrel").size(), 20000u);
}

// The lock is held from the read to the write: a second writer waits and then sees the first's
// changes, all of them made in one update.
TEST_F(Registry, AnUpdateHoldsTheStoreFromItsReadToItsWrite) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.SetString("Software\\X", "count", "0"));
    // Stays 0 until the second thread has stored its id, which the wait below uses to watch that
    // thread.
    std::atomic<pid_t> secondTid{0};
    std::thread second;
    bool secondWaited = false;
    // The count starts at "0", becomes "1" here, and the second update appends to what it reads,
    // so the right end is "1+2". Had the second one read too early, it would have built "0+2"
    // instead.
    ASSERT_TRUE(store.Update([&](RegistryTree& t) {
        second = std::thread([&] {
            secondTid = gettid();
            // Uses a store object of its own, so the waiting must come from a lock tied to the
            // file, and that lock must also work between two threads of one process.
            EXPECT_TRUE(RegistryStore(RegistryFile()).Update([](RegistryTree& t2) {
                auto count = t2.GetString("Software\\X", "count");
                return count && t2.SetString("Software\\X", "count", *count + "+2");
            }));
        });
        // Done before the changes below, so that the second writer is already asking for the store
        // while this update still has everything to write.
        secondWaited = plat_test::WaitUntilBlocked(secondTid);
        t.SetString("Software\\X", "count", "1");
        t.SetString("Software\\Y", "", "also");
        return true;
    }));
    // Must come after Update has returned. Joining inside the callback would hang: the second
    // thread waits for the lock that the callback's update is holding.
    second.join();
    EXPECT_TRUE(secondWaited);
    EXPECT_EQ(store.GetString("Software\\X", "count"), "1+2");
    EXPECT_EQ(store.GetString("Software\\Y", ""), "also");
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
    RegistryStore store(RegistryFile());
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own store, so no object is shared that could keep the writers
            // apart; they meet only at the file.
            RegistryStore own(RegistryFile());
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(
                    own.SetString("Software\\T" + std::to_string(t), "v" + std::to_string(i), std::to_string(i)));
        });
    for (auto& th : threads) th.join();
    // The threads write to separate keys but to one file, 4 x 15 = 60 changes in all. A write
    // based on an old read would drop another thread's values, and that key would then hold fewer
    // than 15.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(store.Values("Software\\T" + std::to_string(t)).size(), size_t(kEach));
}

TEST_F(Registry, UnusableLocationFailsWithoutCrashing) {
    // With a regular file in the folder's place, the folder cannot be created, and so neither can
    // the registry in it.
    WriteFile(m_home.Path() + "/resistra", "a file where the folder should be");
    RegistryStore store = RegistryStore::User();
    EXPECT_FALSE(store.SetString("Software\\X", "a", "b"));
    EXPECT_FALSE(store.CreateKey("Software\\X"));
    EXPECT_EQ(store.GetString("Software\\X", "a"), std::nullopt);
    // Opening a key creates it, so here it fails and leaves a closed key. Calls on a closed key
    // return false and do nothing else.
    RegistryKey key = RegistryKey::Open("Software\\X", store);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.SetString("a", "b"));
}

TEST_F(Registry, OpenedKeyIsCreatedAndWorksUntilClosed) {
    RegistryKey key = RegistryKey::Open("Software\\Halden\\Resistra");
    ASSERT_TRUE(key.IsOpen());
    // The key is there before any value is set, so Open itself wrote it. Without a store argument
    // it goes to the user's store.
    EXPECT_TRUE(RegistryStore::User().KeyExists("Software\\Halden\\Resistra"));
    EXPECT_EQ(key.GetString("DataDir"), std::nullopt);
    EXPECT_TRUE(key.SetString("DataDir", "/data"));
    EXPECT_EQ(key.GetString("DataDir"), "/data");
    key.Close();
    // Closing ends only the handle's use: writes are refused and reads give nullopt, while the
    // stored value stays, as the fresh store shows below.
    EXPECT_FALSE(key.SetString("DataDir", "/other"));
    EXPECT_EQ(key.GetString("DataDir"), std::nullopt);
    EXPECT_EQ(RegistryStore::User().GetString("Software\\Halden\\Resistra", "DataDir"), "/data");
    EXPECT_FALSE(RegistryKey().IsOpen());
}

// However a key line spells its path (escaped separators, \x5C, stray separators), a read finds
// its values (the last of a name wins) and its parents.
TEST_F(Registry, EverySpellingOfAKeyPathIsTheSameKey) {
    // The first three lines all name Software\Maker\Tool: plainly, in lower case with \x5C, and
    // with separators at the start, doubled and at the end. Their values merge, so "b" comes from
    // the second line and "a" is "3" from the third, not "1". The fourth holds an escaped quote,
    // so its last component is Ma"ker.
    WriteFile(RegistryFile(), "resistra-registry 1\n" + KeyLine("Software\\\\Maker\\\\Tool") + ValueLine("a", "1") +
                                  KeyLine("software\\x5Cmaker\\x5Ctool") + ValueLine("b", "2") +
                                  KeyLine("\\\\Software\\\\\\\\Maker\\\\Tool\\\\") + ValueLine("a", "3") +
                                  KeyLine("Software\\\\Ma\\\"ker") + ValueLine("q", "quoted") + "end\n");
    RegistryStore store(RegistryFile());
    EXPECT_EQ(store.GetString("Software\\Maker\\Tool", "a"), "3");
    EXPECT_EQ(store.GetString("SOFTWARE\\MAKER\\TOOL", "B"), "2");
    EXPECT_EQ(store.GetString("Software\\Ma\"ker", "q"), "quoted");
    for (const char* key : {"Software", "Software\\Maker", "\\software\\maker\\tool\\", "Software\\Ma\"ker"})
        EXPECT_TRUE(store.KeyExists(key)) << key;
    // These must miss: a component cut short, a component without its parent, a child that does
    // not exist, and the file's spelling used as a path. In that last one the backslash is a
    // separator, which gives Ma and then "ker.
    for (const char* key : {"Software\\Make", "Maker", "Software\\Maker\\Tool\\More", "Software\\Ma\\\"ker"})
        EXPECT_FALSE(store.KeyExists(key)) << key;
    // Unusual spellings are valid, not damage, so there is nothing to repair.
    EXPECT_EQ(store.Check().state, RegistryState::Intact);
}

// Key lines spelled every way the file allows, with paths and texts of every length around the
// read's chunks: each key is found under its path in any case, its parents exist, a key one byte
// longer does not, and each value reads back as it was written.
TEST_F(Registry, RandomSpellingsReadBackAsWritten) {
    // The fixed seed lets a failing run be repeated with the same build.
    std::mt19937 rng(25);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Bytes that stand for themselves in the file. The quote and the tab are added separately
    // because they need an escape, and there is no q, which the last check of the test relies on.
    const std::string letters = "aBcDxYz09 _.-{}~\x7F\xE9";
    struct stKEY {
        std::vector<std::string> components;
        std::string name, value;
    };
    std::vector<stKEY> keys;
    std::string file = "resistra-registry 1\n";
    for (int k = 0; k < 400; ++k) {
        // Two things grow side by side: key holds the decoded components to expect, line holds one
        // way of spelling them in the file.
        stKEY key;
        std::string line;  // between the quotes
        if (pick(8) == 0) line += "\\\\";  // a separator at the start
        const int parts = 1 + pick(5);
        for (int c = 0; c < parts; ++c) {
            std::string component;
            const int length = 1 + pick(k % 2 == 0 ? 40 : 12);
            for (int i = 0; i < length; ++i) {
                // An escape is ten times as likely in one key out of four (2 in 30 against 2 in
                // 300 characters), so there are both crowded lines and long runs without any.
                const int kind = pick(k % 4 == 0 ? 30 : 300);
                if (kind == 0) {
                    component += '"';
                    line += "\\\"";
                } else if (kind == 1) {
                    component += '\t';
                    line += "\\t";
                } else {
                    const char ch = letters[static_cast<size_t>(pick(static_cast<int>(letters.size())))];
                    component += ch;
                    line += ch;
                }
            }
            key.components.push_back(component);
            if (c + 1 < parts) {
                const int separator = pick(10);
                // One time in ten the separator is written \x5C and one time in ten it is doubled.
                // The doubled one adds nothing to components, because the empty part between the
                // two is ignored.
                line += separator == 0 ? "\\x5C" : separator == 1 ? "\\\\\\\\" : "\\\\";  // an empty component
            }
        }
        if (pick(8) == 0) line += "\\\\";  // and at the end
        // The name is unique in the file, so two keys that happen to get the same path cannot
        // overwrite each other's value.
        key.name = "n" + std::to_string(k);
        // Up to 69 times v, in one case out of four a quote, a q and a backslash, and then the
        // number, as in vvv"q\12 for key 12. The backslash checks that an escape near the end is
        // not mistaken for the closing quote.
        key.value = std::string(static_cast<size_t>(pick(70)), 'v') + (pick(4) == 0 ? "\"q\\" : "") + std::to_string(k);
        std::string quotedValue;
        for (char ch : key.value) quotedValue += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
        file += KeyLine(line) + ValueLine(key.name, quotedValue);
        keys.push_back(key);
    }
    // Every spelling of a separator and an escape at every place around the chunks the read scans.
    for (size_t at = 0; at < 140; ++at) {
        for (size_t after : {1, 2, 17}) {
            // In the file these are one separator, one separator as \x5C, two in a row, a tab, and
            // three in a row. With at = 2 and after = 1, the separator forms all mean aa\b, while
            // the tab stays inside a single component.
            const struct {
                const char* spelled;
                std::vector<std::string> components;
            } forms[] = {
                {"\\\\", {std::string(at, 'a'), std::string(after, 'b')}},
                {"\\x5C", {std::string(at, 'a'), std::string(after, 'b')}},
                {"\\\\\\\\", {std::string(at, 'a'), std::string(after, 'b')}},
                {"\\t", {std::string(at, 'a') + "\t" + std::string(after, 'b')}},
                {"\\\\\\\\\\\\", {std::string(at, 'a'), std::string(after, 'b')}},
            };
            for (const auto& f : forms) {
                stKEY key{f.components, "m" + std::to_string(keys.size()), std::to_string(at) + f.spelled};
                std::string quotedValue;
                // The value contains the spelling itself, so its backslashes are doubled: 12\x5C
                // is written as 12\\x5C and must come back as text, not as an escape.
                for (char ch : key.value) quotedValue += ch == '\\' ? "\\\\" : std::string(1, ch);
                // With at = 0 the separator opens the line and is ignored, so the empty first
                // component is not expected. The tab form has a single component and is left
                // alone.
                if (at == 0 && key.components.size() > 1) key.components.erase(key.components.begin());
                file += KeyLine(std::string(at, 'a') + f.spelled + std::string(after, 'b')) +
                        ValueLine(key.name, quotedValue);
                keys.push_back(key);
            }
        }
    }
    file += "end\n";
    WriteFile(RegistryFile(), file);
    RegistryStore store(RegistryFile());
    for (const stKEY& key : keys) {
        // The path is joined with single separators, whatever the line in the file used, and each
        // step on the way is checked as a parent.
        std::string path, upper;
        for (const std::string& c : key.components) {
            path += (path.empty() ? "" : "\\") + c;
            ASSERT_TRUE(store.KeyExists(path)) << path;
        }
        // Upper case for a to z only (a is 97, A is 65). Other bytes, such as \xE9, stay as they
        // are, which toupper would not promise in some locales.
        for (char ch : path) upper += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
        EXPECT_EQ(store.GetString(upper, key.name), key.value) << path;
        // No component in this test contains a q, so the longer path cannot be another key by
        // chance.
        EXPECT_FALSE(store.KeyExists(path + "q")) << path;
    }
    EXPECT_EQ(store.Check().state, RegistryState::Intact);
}

// The store keeps what it read while the file stays as it was; a change by another program is seen
// at the next read, whether it replaced the file or wrote it in place and put its time back.
TEST_F(Registry, AChangeByAnotherProcessBetweenTwoReadsIsSeen) {
    // "one" and "two" are equally long, so the file's size does not give the change away.
    const std::string before = "resistra-registry 1\n" + KeyLine("Software\\\\X") + ValueLine("v", "one") + "end\n";
    const std::string after = "resistra-registry 1\n" + KeyLine("Software\\\\X") + ValueLine("v", "two") + "end\n";
    const std::string file = RegistryFile(), staged = m_home.Path() + "/staged";
    // The mv renames a new file into place. The other command gives the staged file the old time,
    // overwrites the bytes in the same file and copies the time back, so inode, size and
    // modification time all look unchanged; the status change time is one thing touch cannot put
    // back.
    const struct {
        const char* how;
        std::string command;
    } writers[] = {
        {"replaces the file", "mv '" + staged + "' '" + file + "'"},
        {"writes in place and puts the time back", "touch -r '" + file + "' '" + staged + "' && dd if='" + staged +
                                                       "' of='" + file + "' conv=notrunc status=none && touch -r '" +
                                                       staged + "' '" + file + "'"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.how);
        WriteFile(file, before);
        RegistryStore store(file);
        // A read is kept only once the file is older than the file system's time grain.
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        ASSERT_EQ(store.GetString("Software\\X", "v"), "one");
        // The second read can be answered from what the first one kept, so there is a kept state
        // that the change below has to make stale.
        ASSERT_EQ(store.GetString("Software\\X", "v"), "one");
        WriteFile(staged, after);
        // The call returns when the command has finished, so the next read comes after the whole
        // change.
        ASSERT_EQ(std::system(w.command.c_str()), 0) << w.command;
        EXPECT_EQ(store.GetString("Software\\X", "v"), "two");
        // And a change right after that one, within the same time grain.
        ASSERT_TRUE(RegistryStore(file).SetString("Software\\X", "v", "six"));
        // Three letters again, and written at once by another store object: a matching size or a
        // time in the same grain must not make the store answer "two" from memory.
        EXPECT_EQ(store.GetString("Software\\X", "v"), "six");
    }
}

}  // namespace
}  // namespace plat

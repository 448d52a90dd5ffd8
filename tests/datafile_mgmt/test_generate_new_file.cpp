// Numbered new file names: the free name, the next free number, the five-digit rule, the folder
// fallback and the 100000 limit.
#include <filesystem>
#include <set>

#include "tests/datafile_mgmt/OptionFixture.h"

namespace {

namespace fs = std::filesystem;
using dm_test::OptionTest;
using testing_support::WriteFile;

// Lets the case tables name the data folder without its path, which comes from the fixture's tree.
class GenerateNewFile : public OptionTest {
protected:
    // "<D>" stands for the data folder.
    std::string Expand(std::string text) const {
        // Each search starts again from the front, so the loop ends only if the data folder's own
        // path does not contain the placeholder.
        for (size_t at; (at = text.find("<D>")) != std::string::npos;) text.replace(at, 3, tree.DataDir());
        return text;
    }
};

TEST_F(GenerateNewFile, FindsTheFreeNameOrTheNextFreeNumber) {
    fs::create_directories(tree.Root() + "/runs");
    WriteFile(tree.Root() + "/runs/plain.txt", "");
    struct Case {
        const char* what;
        std::vector<std::string> existing;  // in the data folder
        std::string request;
        std::string expected;
    };
    // The five digits after an underscore are a number, any other count is part of the name. So
    // run_00007 with 7 and 8 taken counts on to run_00009, while a_123 gets a number of its own
    // and becomes a_123_00001. The extension is dropped before the name is tried, which is why
    // run.txt asks for run.dat.
    const std::vector<Case> cases = {
        {"free name", {}, "<D>/run.dat", "<D>/run.dat"},
        {"taken name gets number 1", {"run.dat"}, "<D>/run.dat", "<D>/run_00001.dat"},
        {"first gap after the taken numbers",
         {"run.dat", "run_00001.dat", "run_00003.dat"},
         "<D>/run.dat",
         "<D>/run_00002.dat"},
        {"free numbered name is kept", {}, "<D>/run_00007.dat", "<D>/run_00007.dat"},
        {"taken numbered name counts on", {"run_00007.dat", "run_00008.dat"}, "<D>/run_00007.dat", "<D>/run_00009.dat"},
        {"numbers below the request are not tried", {"run_00007.dat"}, "<D>/run_00007.dat", "<D>/run_00008.dat"},
        {"three digits belong to the base", {}, "<D>/a_123.dat", "<D>/a_123.dat"},
        {"three digits, taken", {"a_123.dat"}, "<D>/a_123.dat", "<D>/a_123_00001.dat"},
        {"six digits belong to the base", {"x_123456.dat"}, "<D>/x_123456.dat", "<D>/x_123456_00001.dat"},
        {"five digits without underscore", {"x12345.dat"}, "<D>/x12345.dat", "<D>/x12345_00001.dat"},
        {"any extension becomes .dat", {}, "<D>/run.txt", "<D>/run.dat"},
        {"only the last extension goes", {"run.b.dat"}, "<D>/run.b.dat", "<D>/run.b_00001.dat"},
        {"no extension", {}, "<D>/run", "<D>/run.dat"},
        {"number 99999 then the six-digit 100000", {"z_99999.dat"}, "<D>/z_99999.dat", "<D>/z_100000.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the case before would count as taken names and shift the expected number, and
        // they would spoil the count of files below.
        for (const auto& item : fs::directory_iterator(tree.DataDir())) fs::remove_all(item.path());
        for (const std::string& name : c.existing) WriteFile(Data(name), "");
        host->ClearCalls();
        EXPECT_EQ(opt->GenerateNewFile(Expand(c.request)), Expand(c.expected));
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        // Nothing is created: the caller creates the file.
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(tree.DataDir()), fs::directory_iterator())),
                  c.existing.size());
    }
}

// The folder is judged before the name: once the request's folder turns out not to be a usable
// one, only x.dat is kept, and the search for a free name starts over in the data folder.
TEST_F(GenerateNewFile, AMissingFolderMovesTheNameIntoTheDataFolder) {
    WriteFile(tree.Root() + "/plain.txt", "");
    struct Case {
        const char* what;
        std::string request, folder;
        bool taken;  // x.dat exists in the data folder
        std::string expected;
    };
    const std::string missing = tree.Root() + "/no/such";
    const std::vector<Case> cases = {
        {"missing folder", missing + "/x.dat", missing, false, "<D>/x.dat"},
        {"missing folder, name taken in the data folder", missing + "/x.dat", missing, true, "<D>/x_00001.dat"},
        {"the folder is a file", tree.Root() + "/plain.txt/x.dat", tree.Root() + "/plain.txt", false, "<D>/x.dat"},
        {"no folder at all", "x.dat", "", false, "<D>/x.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one data folder, so the file a taken case leaves behind has to go before
        // the next one.
        fs::remove(Data("x.dat"));
        if (c.taken) WriteFile(Data("x.dat"), "");
        host->ClearCalls();
        EXPECT_EQ(opt->GenerateNewFile(c.request), Expand(c.expected));
        // The message names x.dat in the data folder even in the taken case, where the returned
        // name is x_00001.dat. It tells where the name moved to, not which number was chosen.
        EXPECT_EQ(Errors(),
                  (std::vector<std::string>{"2|CResistOption::GenerateNewFile|Folder \"" + c.folder +
                                            "\" does not exist, creating file at default folder: " + Data("x.dat")}));
    }
}

// Numbers 1 to 99998 are free here, yet they are not tried: the search starts at the requested
// 99999, goes on to 100000 and stops there. The caller still gets a usable path, that of an
// existing file, and only the error entry tells it apart from a new one.
TEST_F(GenerateNewFile, AllNumbersTakenAppendsToTheLastAndSaysSo) {
    WriteFile(Data("z_99999.dat"), "");
    WriteFile(Data("z_100000.dat"), "");
    EXPECT_EQ(opt->GenerateNewFile(Data("z_99999.dat")), Data("z_100000.dat"));
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"2|CResistOption::GenerateNewFile|Could not find a new file. Appending to " +
                                        Data("z_100000.dat")}));
}

TEST(NextFreeNumber, TriesEveryNumberUpToAndIncluding100000) {
    std::set<std::string> asked;
    // Reports each name as taken and records it. As a set keeps one copy of a repeated name, a
    // size of 100000 means that many different names were asked for.
    auto all = [&](const std::string& p) {
        asked.insert(p);
        return true;
    };
    CResistOption::stNUMBERED_NAME r = CResistOption::NextFreeNumber("/d/run", 1, all);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.path, "/d/run_100000.dat");
    EXPECT_EQ(asked.size(), 100000u);
    EXPECT_TRUE(asked.count("/d/run_00001.dat"));
    EXPECT_TRUE(asked.count("/d/run_99999.dat"));
    EXPECT_FALSE(asked.count("/d/run_100001.dat"));

    // Here the path is the same as in the exhausted search above, so only the found flag separates
    // a free last number from none at all.
    auto onlyLastFree = [](const std::string& p) { return p != "/d/run_100000.dat"; };
    r = CResistOption::NextFreeNumber("/d/run", 1, onlyLastFree);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.path, "/d/run_100000.dat");
}

}  // namespace

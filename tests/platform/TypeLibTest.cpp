/*
 * Checks the text form of type libraries: writing, parsing, listing, and reading it out of a
 * module file. Most tests start from SampleLib, serialize it, and then either parse it back or
 * damage the text first. Same compares two descriptions field by field, so a round trip counts
 * only if nothing was lost. Accepted text must survive another round trip, while broken text must
 * give an empty result and no crash.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/Automation.h"

namespace plat {
namespace {

// A description chosen to strain the format: quotes and a backslash in the help string, gaps
// between ids, an alias, an empty parameter list, a void result and out parameters. The tests for
// broken text search for fragments of its serialized form, so a change here may need one there.
TypeLibDesc SampleLib() {
    TypeLibDesc lib;
    lib.name = "OPTIONLib";
    lib.helpString = "Option OLE Control module \"quoted\" \\ back";
    lib.libid = *GUID::Parse("{11111111-2222-3333-4444-555555555555}");
    lib.major = 1;
    lib.minor = 0;
    lib.iface.name = "IOption";
    lib.iface.iid = *GUID::Parse("{11111111-2222-3333-4444-666666666666}");
    lib.iface.methods = {
        {1, "SubmitDatafile", {{"szDatafilePath", ParamType::Text}, {"mode", ParamType::Int}}, ResultType::Int, {}},
        {4, "UnInstall", {}, ResultType::Bool, {}},
        {9,
         "DestroySeqCmd",
         {{"hMeasure", ParamType::Int}, {"HSeqCmd", ParamType::Int}},
         ResultType::Int,
         {"DestroySeqCommand"}},
        {11, "GetEditorString", {{"hMeasure", ParamType::Int}, {"HSeqCmd", ParamType::Int}}, ResultType::Text, {}},
        {20,
         "Measure",
         {{"x", ParamType::Double},
          {"on", ParamType::Bool},
          {"r", ParamType::OutDouble},
          {"n", ParamType::OutInt},
          {"t", ParamType::OutText}},
         ResultType::Void,
         {}},
    };
    lib.coclassName = "OPTION";
    lib.clsid = *GUID::Parse("{11111111-2222-3333-4444-777777777777}");
    return lib;
}

bool Same(const TypeLibDesc& a, const TypeLibDesc& b) {
    // The method counts are compared here, and the parameter counts further down, before the loops
    // index both sides with one counter.
    if (a.name != b.name || a.helpString != b.helpString || a.libid != b.libid || a.major != b.major ||
        a.minor != b.minor || a.iface.name != b.iface.name || a.iface.iid != b.iface.iid ||
        a.coclassName != b.coclassName || a.clsid != b.clsid || a.iface.methods.size() != b.iface.methods.size())
        return false;
    for (size_t i = 0; i < a.iface.methods.size(); ++i) {
        const auto &x = a.iface.methods[i], &y = b.iface.methods[i];
        if (x.id != y.id || x.name != y.name || x.result != y.result || x.aliases != y.aliases ||
            x.params.size() != y.params.size())
            return false;
        for (size_t p = 0; p < x.params.size(); ++p)
            if (x.params[p].name != y.params[p].name || x.params[p].type != y.params[p].type) return false;
    }
    return true;
}

TEST(TypeLib, TextFormRoundTrips) {
    TypeLibDesc lib = SampleLib();
    auto back = TypeLibDesc::Parse(lib.Serialize());
    ASSERT_TRUE(back.has_value()) << lib.Serialize();
    EXPECT_TRUE(Same(lib, *back));
    // 0x12 is 18, a two-digit version part that shows up a mix of number bases, and 65535 is the
    // largest value 16 bits can hold.
    lib.major = 0x12;
    lib.minor = 65535;
    // The format is line based, so a raw line break inside the help string would cut the library
    // line in two; it must be escaped when written and restored when read.
    lib.helpString = "multi\nline\r";
    back = TypeLibDesc::Parse(lib.Serialize());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(Same(lib, *back));
}

TEST(TypeLib, HandWrittenTextWithCommentsCrLfAndTrailingNul) {
    std::string text =
        "# the option's library\r\n"
        "typelib 1\r\n"
        "\r\n"
        "library L {11111111-2222-3333-4444-555555555555} 2.5 \"help\"\r\n"
        "interface I {11111111-2222-3333-4444-666666666666}\r\n"
        "   method  -3  Neg  int  ( int   a ,int b )   alias  Minus  alias Negative\r\n"
        "method 7 NoArgs void()\r\n"
        "class C {11111111-2222-3333-4444-777777777777}\r\n"
        "end\r\n";
    // The explicit length of 30 keeps the two leading NUL characters and the 28 after them.
    // Without it the string would end at the first NUL and nothing would be appended.
    text += std::string("\0\0garbage after the terminator", 30);
    auto lib = TypeLibDesc::Parse(text);
    ASSERT_TRUE(lib.has_value());
    EXPECT_EQ(lib->major, 2);
    EXPECT_EQ(lib->minor, 5);
    ASSERT_EQ(lib->iface.methods.size(), 2u);
    // Ids may be negative, and the extra blanks around the parts of that line make no difference.
    EXPECT_EQ(lib->iface.methods[0].id, -3);
    EXPECT_EQ(lib->iface.methods[0].aliases, (std::vector<std::string>{"Minus", "Negative"}));
    EXPECT_EQ(lib->iface.methods[0].params[1].name, "b");
    // Lookup by name ignores case and covers aliases. It returns a pointer to the stored method
    // itself, so the addresses can be compared.
    EXPECT_EQ(lib->iface.Find("NEGATIVE"), &lib->iface.methods[0]);
    EXPECT_EQ(lib->iface.Find(7), &lib->iface.methods[1]);
    EXPECT_EQ(lib->iface.Find("Neg2"), nullptr);
    EXPECT_EQ(lib->iface.Find(8), nullptr);
}

TEST(TypeLib, BrokenTextsAreRejected) {
    const std::string good = SampleLib().Serialize();
    // Changes the first occurrence of a fragment in a fresh copy of the good text, so each case
    // holds a single fault. A fragment that is not found is reported, since the case would then
    // test nothing.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t p = s.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        return s.replace(p, from.size(), to);
    };
    // Apart from the first two, each entry is the good text with one defect. The duplicate name is
    // written in lower case, because two methods whose names differ only in case still collide.
    const std::vector<std::string> broken = {
        "",
        "typelib 1\n",
        good.substr(0, good.size() - 4),  // no end
        replace("typelib 1", "typelib 2"),  // unknown format
        replace("end\n", "end\nmethod 99 Late int ()\n"),  // after the end
        replace("method 4 UnInstall", "method 1 UnInstall"),  // duplicate id
        replace("method 4 UnInstall", "method 4 submitdatafile"),  // duplicate name
        replace("alias DestroySeqCommand", "alias UnInstall"),  // alias taken
        replace("bool ()", "boolean ()"),  // unknown result type
        replace("int mode", "integer mode"),  // unknown parameter type
        replace("int mode", "int 9mode"),  // not an identifier
        replace("int mode", "int mode,"),  // dangling comma
        replace("(int hMeasure, int HSeqCmd) alias", "(int a, int a) alias"),  // duplicate parameter
        replace("{11111111-2222-3333-4444-555555555555}", "{1111}"),  // bad GUID
        replace(" 1.0 ", " 1 "),  // bad version
        replace(" 1.0 ", " 70000.0 "),  // version out of range
        replace("\"Option", "Option"),  // unquoted help
        replace("class OPTION", "klass OPTION"),
        replace("interface IOption", "interface"),
        replace("method 20", "method 99999999999"),  // id out of range
        replace(")\n", "\n"),  // unclosed list
    };
    // The printed index counts from 0 and points to the entry in the list above.
    for (size_t i = 0; i < broken.size(); ++i) EXPECT_EQ(TypeLibDesc::Parse(broken[i]), std::nullopt) << i;
}

TEST(TypeLib, RandomDamageNeverCrashesTheParser) {
    const std::string good = SampleLib().Serialize();
    // A fixed seed gives the same sequence of damage on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string s = good;
        // Between 1 and 4 edits per round, each replacing, removing or inserting at a random
        // place.
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t pos = rng() % s.size();
            switch (rng() % 3) {
                case 0: s[pos] = static_cast<char>(rng() & 0xFF); break;
                // Removes 1 to 8 characters; near the end erase simply stops at the last one.
                case 1: s.erase(pos, 1 + rng() % 8); break;
                // The literal has 10 characters plus its terminating NUL, so indexes 0 to 10 are
                // valid and NUL can come from two of them. The others are mostly characters with a
                // meaning in the format.
                default: s.insert(pos, 1, "{}()\",\\\n\0x"[rng() % 11]); break;
            }
            // Keeps at least one character, because the next edit takes a remainder by the size
            // and would divide by zero.
            if (s.empty()) s = "x";
        }
        if (auto lib = TypeLibDesc::Parse(s)) {
            ++parsed;
            // Whatever was accepted must serialize into text that parses again the same way.
            auto again = TypeLibDesc::Parse(lib->Serialize());
            // Damage may still leave valid text, for example a changed letter in a name. Such a
            // description must then be one the writer can express.
            ASSERT_TRUE(again.has_value()) << s;
            EXPECT_TRUE(Same(*lib, *again));
        }
    }
    // At least one damaged text must have been refused; a parser that accepted everything would
    // pass the loop alone.
    EXPECT_LT(parsed, 3000);
}

TEST(TypeLib, ListingShowsLibraryInterfaceClassAndEveryMethod) {
    TypeLibDesc lib = SampleLib();
    lib.helpString = "Option OLE Control module";
    // Keeps the first three methods, with ids 1, 4 and 9. They cover a list with parameters, an
    // empty one and an alias.
    lib.iface.methods.resize(3);
    const std::string expected =
        "Library OPTIONLib, version 1.0\n"
        "    help string: \"Option OLE Control module\"\n"
        "    LIBID: {11111111-2222-3333-4444-555555555555}\n"
        "Dispatch interface IOption\n"
        "    IID: {11111111-2222-3333-4444-666666666666}\n"
        "    methods: 3\n"
        "    [id 1] int SubmitDatafile(text szDatafilePath, int mode)\n"
        "    [id 4] bool UnInstall()\n"
        "    [id 9] int DestroySeqCmd(int hMeasure, int HSeqCmd)  also named DestroySeqCommand\n"
        "Class OPTION\n"
        "    CLSID: {11111111-2222-3333-4444-777777777777}\n"
        "    default interface: IOption\n";
    EXPECT_EQ(lib.Listing(), expected);
}

TEST(TypeLib, LoadedFromTheModuleFileWithoutLoadingIt) {
    // The path is that of the built test server, whose embedded text is read from the file, so
    // none of its code needs to run.
    auto lib = LoadTypeLibFromFile(TEST_SERVER_PATH);
    ASSERT_TRUE(lib.has_value());
    EXPECT_EQ(lib->name, "TESTSERVERLib");
    // The embedded text holds the quotes in escaped form, and the parser has to return them plain.
    EXPECT_EQ(lib->helpString, "Test server \"calc\"");
    EXPECT_EQ(lib->major, 1);
    EXPECT_EQ(lib->minor, 2);
    EXPECT_EQ(lib->coclassName, "CALC");
    ASSERT_NE(lib->iface.Find("join"), nullptr);
    // The alias leads to the method with id 2, whose declared name is Concat.
    EXPECT_EQ(lib->iface.Find("join")->id, 2);
    // A module without a type library and a path that does not exist both give an empty result, so
    // a caller cannot tell them apart from the return value.
    EXPECT_EQ(LoadTypeLibFromFile(NO_ENTRY_MODULE_PATH), std::nullopt);
    EXPECT_EQ(LoadTypeLibFromFile("/nonexistent/lib.so"), std::nullopt);
}

}  // namespace
}  // namespace plat

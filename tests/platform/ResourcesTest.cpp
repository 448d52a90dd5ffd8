/*
 * Tests reading data that is embedded in ELF files: whole sections by name, version strings looked
 * up inside a section, and the path of the module that holds an address. BuildElf puts together
 * small files in memory for both ELF classes and byte orders; the tests write them to a temporary
 * folder, some with bytes damaged on purpose, and read them back. The last tests use modules from
 * the build, so that files made by a real linker are covered too.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "platform/Strings.h"
#include "tests/platform/PlatformTestSupport.h"

namespace plat {
namespace {

const std::string kVersionQuery = "\\StringFileInfo\\040904b0\\FileVersion";

// Builds a minimal ELF file: header, the named sections, a section-name table, section headers.
std::string BuildElf(bool is64, bool bigEndian, const std::vector<std::pair<std::string, std::string>>& sections) {
    std::string out;
    // Writes the low n bytes of v at off in the chosen byte order and grows the string with zeros
    // if needed. The value 0x0102 in two bytes becomes 01 02 when big-endian and 02 01 otherwise.
    auto put = [&](std::string& s, size_t off, uint64_t v, size_t n) {
        if (s.size() < off + n) s.resize(off + n, '\0');
        for (size_t i = 0; i < n; ++i) {
            size_t shift = 8 * (bigEndian ? n - 1 - i : i);
            s[off + i] = static_cast<char>((v >> shift) & 0xFF);
        }
    };
    const size_t ehsize = is64 ? 64 : 52, shentsize = is64 ? 64 : 40;
    out.resize(ehsize, '\0');
    out[0] = 0x7F, out[1] = 'E', out[2] = 'L', out[3] = 'F';
    out[4] = is64 ? 2 : 1;
    out[5] = bigEndian ? 2 : 1;
    out[6] = 1;
    // The table starts with a NUL, so name offset 0 is the empty name, which the null section at
    // index 0 refers to.
    std::string names(1, '\0');
    std::vector<std::pair<uint64_t, uint64_t>> placed;  // offset, size
    std::vector<uint32_t> nameOffsets;
    for (const auto& [name, bytes] : sections) {
        nameOffsets.push_back(static_cast<uint32_t>(names.size()));
        names += name + '\0';
        placed.push_back({out.size(), bytes.size()});
        out += bytes;
    }
    uint32_t shstrName = static_cast<uint32_t>(names.size());
    names += ".shstrtab";
    names += '\0';
    uint64_t namesOffset = out.size();
    out += names;
    while (out.size() % 8) out += '\0';
    const uint64_t shoff = out.size();
    // Three sections give a count of 5: the null section at 0, the sections at 1 to 3 and the name
    // table at 4.
    const size_t count = sections.size() + 2;  // null section, sections, names
    std::string table(count * shentsize, '\0');
    // Fills in only these four fields; the others stay zero from the table's construction. The
    // 64-bit layout has wider fields, hence the two sets of offsets.
    auto header = [&](size_t index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        size_t b = index * shentsize;
        put(table, b + 0, name, 4);
        put(table, b + 4, type, 4);
        if (is64) {
            put(table, b + 0x18, offset, 8);
            put(table, b + 0x20, size, 8);
        } else {
            put(table, b + 0x10, offset, 4);
            put(table, b + 0x14, size, 4);
        }
    };
    for (size_t i = 0; i < sections.size(); ++i) header(i + 1, nameOffsets[i], 1, placed[i].first, placed[i].second);
    header(count - 1, shstrName, 3, namesOffset, names.size());
    out += table;
    if (is64) {
        put(out, 0x28, shoff, 8);
        put(out, 0x3A, shentsize, 2);
        put(out, 0x3C, count, 2);
        put(out, 0x3E, count - 1, 2);
    } else {
        put(out, 0x20, shoff, 4);
        put(out, 0x2E, shentsize, 2);
        put(out, 0x30, count, 2);
        put(out, 0x32, count - 1, 2);
    }
    return out;
}

TEST(Resources, SectionsAreFoundInEveryElfClassAndByteOrder) {
    plat_test::TempFolder dir;
    // The length is given so that the NUL stays inside: a section is bytes, and a reader that
    // stopped at the NUL would return "pay".
    const std::string payload = std::string("pay\0load", 8);
    for (bool is64 : {false, true})
        for (bool big : {false, true}) {
            std::string file = dir / Format("m%d%d.so", is64, big);
            plat_test::WriteFile(file, BuildElf(is64, big, {{".text", "code"}, {".typelib", payload}, {".x", ""}}));
            SCOPED_TRACE(file);
            EXPECT_EQ(ReadFileSection(file, ".typelib"), payload);
            EXPECT_EQ(ReadFileSection(file, ".text"), "code");
            // An empty section gives an empty string, while a missing one gives nullopt. The
            // shortened ".typeli" must miss as well: the whole name counts, not its beginning.
            EXPECT_EQ(ReadFileSection(file, ".x"), "");
            EXPECT_EQ(ReadFileSection(file, ".typeli"), std::nullopt);
            EXPECT_EQ(ReadFileSection(file, ".fileversion"), std::nullopt);
        }
}

TEST(Resources, DamagedFilesYieldNothing) {
    plat_test::TempFolder dir;
    // 64-bit and little-endian, which the fixed header offsets patched below depend on.
    const std::string good = BuildElf(true, false, {{".typelib", "abc"}});
    std::vector<std::string> damaged = {
        "", "not an elf file at all", good.substr(0, 20),  // header cut short
        good.substr(0, good.size() - 10),  // section table cut short
    };
    std::string hugeOffset = good;
    for (int i = 0; i < 8; ++i) hugeOffset[0x28 + i] = '\x7F';  // section table far beyond the end
    damaged.push_back(hugeOffset);
    // Neither of the two class values, 1 and 2, so the layout of the rest is unknown.
    std::string badClass = good;
    badClass[4] = 9;
    damaged.push_back(badClass);
    std::string badNames = good;
    // The file has three section headers, so index 64 lies well past the table.
    badNames[0x3E] = 0x40;  // name table index out of range
    damaged.push_back(badNames);
    for (size_t i = 0; i < damaged.size(); ++i) {
        std::string file = dir / ("d" + std::to_string(i));
        plat_test::WriteFile(file, damaged[i]);
        EXPECT_EQ(ReadFileSection(file, ".typelib"), std::nullopt) << i;
    }
    EXPECT_EQ(ReadFileSection(dir / "missing", ".typelib"), std::nullopt);
    EXPECT_EQ(ReadFileSection(dir.Path(), ".typelib"), std::nullopt);
}

TEST(Resources, VersionPairsAreLookedUpByQueryIgnoringCase) {
    plat_test::TempFolder dir;
    // Each pair is a query, a NUL, a value and a NUL. The first one has an empty value: 33
    // characters and two NULs make 35. The five further NULs are padding that a reader has to skip
    // to reach the next pair.
    std::string pairs = std::string("\\StringFileInfo\\040904b0\\Comments\0\0", 35) + std::string(5, '\0') +
                        kVersionQuery + '\0' + "2.0.0 Build 1" + '\0' + '\0';
    std::string file = dir / "v.so";
    plat_test::WriteFile(file, BuildElf(true, false, {{".fileversion", pairs}}));
    EXPECT_EQ(QueryFileVersionString(file, kVersionQuery), "2.0.0 Build 1");
    EXPECT_EQ(QueryFileVersionString(file, ToUpper(kVersionQuery)), "2.0.0 Build 1");
    // Found with an empty value, unlike the next query, which is not in the section and gives
    // nullopt.
    EXPECT_EQ(QueryFileVersionString(file, "\\StringFileInfo\\040904b0\\Comments"), "");
    EXPECT_EQ(QueryFileVersionString(file, "\\StringFileInfo\\040904b0\\ProductName"), std::nullopt);
    EXPECT_EQ(QueryFileVersionString(dir / "none", kVersionQuery), std::nullopt);
}

TEST(Resources, EmbeddedVersionAndTypeLibraryOfABuiltModule) {
    EXPECT_EQ(QueryFileVersionString(TEST_SERVER_PATH, kVersionQuery), "3.1.4 Build 15");
    auto lib = ReadFileSection(TEST_SERVER_PATH, ".typelib");
    ASSERT_TRUE(lib.has_value());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the section begins with that line.
    EXPECT_EQ(lib->rfind("typelib 1\n", 0), 0u);
    EXPECT_EQ(ReadFileSection(NO_ENTRY_MODULE_PATH, ".typelib"), std::nullopt);
}

// Exists for its address, which lies in the test program itself.
void LocalFunction() {}

TEST(Resources, ModulePathOfNamesTheFileHoldingTheAddress) {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    ASSERT_GT(n, 0);
    // Since readlink adds no NUL, the string is built from the length it returned.
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&LocalFunction)), std::string(exe, static_cast<size_t>(n)));
    // Format is code of the shared library, so its address must lead to that file and not to the
    // running program.
    EXPECT_EQ(FileNamePart(ModulePathOf(reinterpret_cast<const void*>(&Format))), "libplatform.so");

    void* h = ::dlopen(TEST_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << ::dlerror();
    void* sym = ::dlsym(h, "DllGetClassObject");
    ASSERT_NE(sym, nullptr);
    char real[4096];
    // The expected path is resolved first, because the configured one may contain links or
    // relative parts.
    ASSERT_NE(::realpath(TEST_SERVER_PATH, real), nullptr);
    // Asked while the module is still loaded; after dlclose the address may no longer belong to
    // any file.
    EXPECT_EQ(ModulePathOf(sym), real);
    ::dlclose(h);
    EXPECT_EQ(ModulePathOf(nullptr), "");
}

}  // namespace
}  // namespace plat

// Feeds every file of the fuzz corpus to the fuzz entry points in the normal build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/FuzzEntries.h"
#include "tests/fuzz/FuzzInputEntries.h"
#include "tests/fuzz/FuzzSeqCmdEntries.h"

#ifndef RESISTRA_FUZZ_CORPUS_DIR
#error "RESISTRA_FUZZ_CORPUS_DIR must name tests/fuzz/corpus"
#endif

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

// Ties one corpus subfolder to the entry point that reads its files. The folder name also becomes
// the last part of the test's name, so it has to be unique in the table and made of letters,
// digits and underscores.
struct Target {
    const char* folder;
    Entry entry;
};

constexpr Target kTargets[] = {
    {"signature_check", datafile::fuzz::FuzzSignatureCheck},
    {"sample_extraction", datafile::fuzz::FuzzSampleExtraction},
    {"last_measure_id", datafile::fuzz::FuzzLastMeasureId},
    {"last_measure_id_from_end", datafile::fuzz::FuzzLastMeasureIdFromEnd},
    {"data_map", datafile::fuzz::FuzzDataMap},
    {"vdpdf_parser", datafile::fuzz::FuzzChangeDatafileParser},
    {"vdpco_parser", datafile::fuzz::FuzzDatafileCommentParser},
    {"measure_line", datafile::fuzz::FuzzMeasureLine},
    {"host_line", datafile::fuzz::FuzzHostLine},
    {"can_text", datafile::fuzz::FuzzCanText},
    {"sdo_client", datafile::fuzz::FuzzSdoClient},
    {"sample_model", datafile::fuzz::FuzzSampleModel},
    {"settings_file", datafile::fuzz::FuzzSettingsFile},
    {"registry_file", datafile::fuzz::FuzzRegistryFile},
    {"export_reader", datafile::fuzz::FuzzExportReader},
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryCorpusFileRunsClean) {
    const std::filesystem::path folder = std::filesystem::path(RESISTRA_FUZZ_CORPUS_DIR) / GetParam().folder;
    // Stops here on a missing folder, because the directory iterator below would throw instead of
    // naming it.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. Binary mode
        // passes line-end bytes on unchanged.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(item.path().string());
        // An empty file is passed on as size 0 with a pointer that may be null. A nonzero result
        // lets the remaining files run, while an entry that aborts ends the whole test program
        // before the trace is printed.
        EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), 0);
        ++files;
    }
    EXPECT_GT(files, 0) << "an empty corpus replays nothing";
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.folder); });

}  // namespace

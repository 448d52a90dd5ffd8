/*
 * Stands in for the host when the data file code is tested. FakeEnv answers the code's queries
 * from fixed texts or from public members that a test sets before the call, and it records errors,
 * unit switches and title prompts for checks after the call. The byte helpers work in binary mode
 * so that line ends and odd bytes reach the disk and come back unchanged, and SplitLines cuts such
 * bytes into lines. UtcEnvironment has to be registered with GoogleTest before the tests run to
 * take effect.
 */
#pragma once
// Fixtures shared by the data file tests: a recording environment and a fresh temp folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/ColumnTitles.h"
#include "datafile/DataFileEnv.h"
#include "tests/support/TempDir.h"

namespace datafile::test {

struct LoggedError {
    int level;
    std::string source;
    std::string message;
};

class FakeEnv : public IDataFileEnv {
public:
    void LogError(int level, const std::string& source, const std::string& message) override {
        errors.push_back({level, source, message});
    }
    std::string ModuleName() const override { return "RBM-3"; }
    std::string HwVersion() const override { return "HW 1.4"; }
    std::string SwVersion() const override { return "SW 2.7"; }
    std::string SerialNumber() const override { return "000123"; }
    std::string VersionText() const override { return "Resistra 2.0.0 Build 1"; }
    int UnitSystemIndex() const override { return unit_index; }
    std::string UnitSystemText() const override { return unit_index == 1 ? "SI" : "CGS"; }
    void SetUnitSystem(int index) override {
        unit_index = index;
        unit_switches.push_back(index);
    }
    MapTitles DataMapTitles() const override { return map_titles; }
    // Records the incoming title before it can be overwritten. The caller's string changes for Ok
    // alone; after NoTitle or Cancel it keeps its old text.
    TitleDialogResult AskTitle(std::string& title) override {
        ++title_asks;
        shown_title = title;
        if (title_answer == TitleDialogResult::Ok) title = entered_title;
        return title_answer;
    }
    std::time_t Now() const override { return now; }

    std::vector<LoggedError> errors;
    std::vector<int> unit_switches;
    int unit_index = 0;
    MapTitles map_titles = DefaultMapTitles();
    TitleDialogResult title_answer = TitleDialogResult::Ok;
    std::string entered_title;
    std::string shown_title;
    int title_asks = 0;
    std::time_t now = 1709845500;  // 2024-03-07 21:05:00 UTC
};

// A fresh folder per test, removed afterwards.
using testing_support::TempDir;

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Splits a file's bytes at CR LF (and LF) into lines.
inline std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : bytes) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Keeps a last line that has no LF, while bytes ending in LF add no empty line: "a\r\nb" gives
    // "a" and "b", "a\r\n" gives just "a".
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Local time in these tests is UTC, so that file-open times are the same everywhere.
class UtcEnvironment : public ::testing::Environment {
public:
    // tzset makes the C library reread TZ; the setting holds for the whole process and is not put
    // back.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

}  // namespace datafile::test

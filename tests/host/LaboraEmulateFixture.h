#pragma once
// What the `labora --emulate` end-to-end tests share: a tree in a temporary root, labora run on a
// sequence there with the test's mark in its environment, and the emulators still carrying that
// mark afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace labora_emulate {

namespace fs = std::filesystem;
namespace ts = testing_support;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A process may end while its files are read (the read then fails with ESRCH): whatever was read
// counts, never an exception, which an iterator over the file's buffer would throw.
inline std::string ReadProc(const fs::path& file) {
    std::string text = ts::ReadFile(file.string());
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

// The emulators that inherited this test's mark from the labora it started.
inline std::vector<std::string> ProcessesNaming(const std::string& marker) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmd = ReadProc(entry.path() / "cmdline");
        if (Contains(cmd, "-emu ") || Contains(cmd, "canbusd "))
            if (Contains(ReadProc(entry.path() / "environ"), "LABORA_TEST_MARK=" + marker + " "))
                found.push_back(name + ": " + cmd);
    }
    return found;
}

using EnvChanges = std::map<std::string, std::optional<std::string>>;

class LaboraEmulate : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(RESISTRA_LIBRARY_PATH)) GTEST_SKIP() << "libResistra.so is not built";
        m_model = m_tmp.Path() + "/model.txt";
        fs::copy_file(SAMPLE_MODEL_PATH, m_model);
    }

    // labora --emulate run on the sequence file `path`; `env` changes the fixture's environment further.
    ChildResult RunFile(const std::string& platform, const std::string& model, const std::string& path,
                        const EnvChanges& env = {}) {
        EnvChanges all = Environment();
        for (const auto& [k, v] : env) all[k] = v;
        ChildProcess child({LABORA_PATH, "--platform", platform, "--emulate", "--model", model, "--speed", "20",
                            "--root", m_tmp.Path(), "run", path},
                           all, "");
        EXPECT_TRUE(child.Started());
        return child.Finish(300000);
    }
    // The same on Fjord with the example model, the sequence given as text.
    ChildResult Run(const std::string& sequence, const EnvChanges& env = {}) {
        ts::WriteFile(m_tmp.Path() + "/run.seq", sequence);
        return RunFile("fjord", m_model, m_tmp.Path() + "/run.seq", env);
    }
    // A folder for LABORA_EMULATOR_DIR: the real canbusd and rbx200-emu, and as rbm-emu the shell
    // script `rbmEmu`, in which REAL names the real one.
    std::string EmulatorFolder(const std::string& rbmEmu) {
        const fs::path real = fs::path(LABORA_PATH).parent_path();
        const std::string bin = m_tmp.Path() + "/bin";
        fs::create_directories(bin);
        for (const char* name : {"canbusd", "rbx200-emu"}) fs::create_symlink(real / name, bin + "/" + name);
        ts::WriteFile(bin + "/rbm-emu", "#!/bin/sh\nREAL='" + (real / "rbm-emu").string() + "'\n" + rbmEmu);
        fs::permissions(bin + "/rbm-emu", fs::perms::owner_all);
        return bin;
    }
    EnvChanges Environment() {
        return {{"XDG_CONFIG_HOME", m_tmp.Path() + "/config"},
                {"RESISTRA_ROOT", std::nullopt},
                {"LABORA_REEXEC", std::nullopt},
                {"LABORA_EMULATOR_DIR", std::nullopt},
                {"NODELINK_BUS", std::nullopt},
                {"RESISTRA_SETTINGS_OVERLAY", std::nullopt},
                {"NODELINK_SDO_TIMEOUT_MS", std::nullopt},
                {"LABORA_TEST_MARK", m_tmp.Path()}};
    }
    std::string Log() { return ts::ReadFile(m_tmp.Path() + "/HdFjord/Resistra/logfiles/ResistraLog.txt"); }
    std::string SettingsFile() { return m_tmp.Path() + "/HdFjord/Resistra/system/Resistra.ini"; }
    std::string DataFolder(std::string platform = "fjord") {
        platform[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(platform[0])));
        return m_tmp.Path() + "/Hd" + platform + "/Data";
    }

    ts::TempDir m_tmp;
    std::string m_model;
};

}  // namespace labora_emulate

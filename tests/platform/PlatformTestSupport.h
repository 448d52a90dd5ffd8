#pragma once
// Fixtures for the platform tests: a temporary folder and a temporary per-user configuration home.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace plat_test {

using TempFolder = testing_support::TempDir;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Every test that touches the registry gets its own configuration home.
class ConfigHomeTest : public ::testing::Test {
protected:
    TempFolder m_home;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_home.Path()};
    std::string RegistryFile() const { return m_home.Path() + "/resistra/registry"; }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Scheduler state of a thread of this process ('R' running, 'S' asleep in the kernel, ...), or
// '\0' once it has ended.
inline char ThreadState(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '\0' : stat[paren + 2];
}

// Waits (in real time, bounded) until the thread has published its id in `tid` and sleeps in the
// kernel. A thread that publishes its id just before the call under test and then blocks is blocked
// in that call. False when it ended instead, or never blocked.
inline bool WaitUntilBlocked(const std::atomic<pid_t>& tid,
                             std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const pid_t id = tid.load(); id != 0) {
            const char state = ThreadState(id);
            if (state == '\0') return false;
            if (state == 'S' || state == 'D') return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

}  // namespace plat_test

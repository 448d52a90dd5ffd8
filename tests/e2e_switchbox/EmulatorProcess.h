// Test helpers: the rbx200-emu program in a temporary folder, and libport.so loaded by path.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace e2e {

// A fresh folder, removed with everything in it.
using testing_support::TempDir;

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes of the emulator's log, one per line "seconds.microseconds 0xHH c".
inline std::string LoggedBytes(const std::filesystem::path& log) {
    std::string bytes;
    std::istringstream lines(ReadText(log));
    std::string stamp, hex;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields >> stamp >> hex;
        bytes.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
    }
    return bytes;
}

// rbx200-emu run to its end with these arguments: exit status and standard output.
struct stRUN {
    int status = -1;
    std::string out;
};
inline stRUN RunEmulator(std::vector<std::string> args) {
    args.insert(args.begin(), EMULATOR_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    stRUN run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, EMULATOR_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    close(out[0]);
    return run;
}

// rbx200-emu started with a log, a state file and a link in its own temporary folder.
class EmulatorProcess {
public:
    explicit EmulatorProcess(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {EMULATOR_PATH,  "--link",       link().string(),     "--log",
                                         log().string(), "--state-file", stateFile().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const int rc = posix_spawn(&m_pid, EMULATOR_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            m_pid = -1;
            close(out[0]);
            return;
        }
        // The first line is the terminal's device path.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        if (text.find('\n') != std::string::npos) m_device = text.substr(0, text.find('\n'));
    }
    ~EmulatorProcess() { Stop(SIGTERM); }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    bool started() const { return m_pid > 0 && !m_device.empty(); }
    const std::string& device() const { return m_device; }
    std::filesystem::path link() const { return std::filesystem::path(m_dir.Path()) / "rbx200"; }
    std::filesystem::path log() const { return std::filesystem::path(m_dir.Path()) / "bytes.log"; }
    std::filesystem::path stateFile() const { return std::filesystem::path(m_dir.Path()) / "relays.state"; }
    std::string state() const { return ReadText(stateFile()); }
    std::string loggedBytes() const { return LoggedBytes(log()); }

    // Waits (bounded) for the program to end by itself; its exit status, or -1 if it did not end.
    int WaitForExit(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_pid > 0 ? -1 : m_status;
    }

    int Stop(int signal_number) {
        if (m_pid > 0) kill(m_pid, signal_number);
        const int status = WaitForExit();
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        return status;
    }

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_device;
};

// libport.so's four entry points, looked up by name as the option does.
struct PortLibrary {
    void* handle = nullptr;
    int (*OPENCOM)(const char*) = nullptr;
    int (*CLOSECOM)() = nullptr;
    int (*SENDBYTE)(int) = nullptr;
    int (*READBYTE)() = nullptr;

    static PortLibrary& Get() {
        static PortLibrary library = [] {
            PortLibrary l;
            l.handle = dlopen(PORT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
            if (l.handle) {
                l.OPENCOM = reinterpret_cast<int (*)(const char*)>(dlsym(l.handle, "OPENCOM"));
                l.CLOSECOM = reinterpret_cast<int (*)()>(dlsym(l.handle, "CLOSECOM"));
                l.SENDBYTE = reinterpret_cast<int (*)(int)>(dlsym(l.handle, "SENDBYTE"));
                l.READBYTE = reinterpret_cast<int (*)()>(dlsym(l.handle, "READBYTE"));
            }
            return l;
        }();
        return library;
    }
    bool ok() const { return handle && OPENCOM && CLOSECOM && SENDBYTE && READBYTE; }

    // Up to `count` characters. Before the first one arrives it allows `patience` read time-outs in a
    // row (a loaded machine may take a while, a muted box never answers); after it, one quiet
    // time-out ends the reply.
    std::string ReadChars(std::size_t count, int patience = 20) const {
        std::string text;
        for (int quiet = 0; text.size() < count && quiet < (text.empty() ? patience : 1);) {
            const int b = READBYTE();
            if (b < 0) {
                ++quiet;
            } else {
                quiet = 0;
                text.push_back(static_cast<char>(b));
            }
        }
        return text;
    }
};

}  // namespace e2e

#pragma once
// Runs a program with its own environment, feeds its standard input and collects its output.
// The time limits only guard the test against a program that hangs; nothing waits for them.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

struct ChildResult {
    int exitCode = -1;  // the signal number + 128 when a signal ended it
    std::string out, err;
};

class ChildProcess {
public:
    // `env` entries replace or (with an empty optional) remove variables of the test's environment.
    // With `keepInputOpen` the standard input stays open for Write until Finish.
    ChildProcess(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env,
                 const std::string& input, bool keepInputOpen = false) {
        int in[2], out[2], err[2];
        if (::pipe(in) || ::pipe(out) || ::pipe(err)) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);

        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            size_t eq = kv.find('=');
            if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v)
                vars[k] = *v;
            else
                vars.erase(k);
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (std::string& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argsCopy = args;
        for (std::string& s : argsCopy) argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        m_in = in[1];
        Write(input);
        if (!keepInputOpen) CloseInput();
    }

    void Write(const std::string& text) {
        if (m_in >= 0 && !text.empty()) {
            [[maybe_unused]] ssize_t n = ::write(m_in, text.data(), text.size());
        }
    }
    void CloseInput() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }

    ~ChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        CloseInput();
        if (m_out >= 0) ::close(m_out);
        if (m_err >= 0) ::close(m_err);
    }

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // True once `text` has appeared on standard output.
    bool WaitForOutput(const std::string& text, int limit_ms = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (m_result.out.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !Pump(100))
                return m_result.out.find(text) != std::string::npos;
        }
        return true;
    }

    void Signal(int sig) {
        if (m_pid > 0) ::kill(m_pid, sig);
    }

    // Reads to the end and reaps the process; kills it when it outlives the limit. Closes the
    // standard input first unless `closeInput` is false for an input kept open.
    ChildResult Finish(int limit_ms = 60000, bool closeInput = true) {
        if (closeInput) CloseInput();
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (Pump(100)) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                m_result.err += "\n[killed by the test: still running after the time limit]\n";
                break;
            }
        }
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_reaped = true;
            m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_result;
    }

private:
    // False once both pipes are at their end.
    bool Pump(int wait_ms) {
        if (m_out < 0 && m_err < 0) return false;
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (::poll(fds, 2, wait_ms) <= 0) return true;
        int* fdsOwned[2] = {&m_out, &m_err};
        std::string* sinks[2] = {&m_result.out, &m_result.err};
        for (int i = 0; i < 2; ++i) {
            if (*fdsOwned[i] < 0 || !fds[i].revents) continue;
            char buf[4096];
            ssize_t n = ::read(*fdsOwned[i], buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(*fdsOwned[i]);
                *fdsOwned[i] = -1;
            }
        }
        return m_out >= 0 || m_err >= 0;
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_in = -1, m_out = -1, m_err = -1;
    ChildResult m_result;
};

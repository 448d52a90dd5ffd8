#pragma once
// Runs a program with its own environment, feeds its standard input and collects its output.
// The time limits only guard the test against a program that hangs; nothing waits for them.
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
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
        if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        in_ = in[1];
        Write(input);
        if (!keepInputOpen) CloseInput();
    }

    void Write(const std::string& text) {
        if (in_ >= 0 && !text.empty()) {
            [[maybe_unused]] ssize_t n = ::write(in_, text.data(), text.size());
        }
    }
    void CloseInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    ~ChildProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }

    bool Started() const { return pid_ > 0; }

    // True once `text` has appeared on standard output.
    bool WaitForOutput(const std::string& text, int limit_ms = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (result_.out.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !Pump(100)) return result_.out.find(text) != std::string::npos;
        }
        return true;
    }

    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    // Reads to the end and reaps the process; kills it when it outlives the limit. Closes the
    // standard input first unless `closeInput` is false for an input kept open.
    ChildResult Finish(int limit_ms = 60000, bool closeInput = true) {
        if (closeInput) CloseInput();
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (Pump(100)) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                result_.err += "\n[killed by the test: still running after the time limit]\n";
                break;
            }
        }
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
            reaped_ = true;
            result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return result_;
    }

private:
    // False once both pipes are at their end.
    bool Pump(int wait_ms) {
        if (out_ < 0 && err_ < 0) return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(fds, 2, wait_ms) <= 0) return true;
        int* fdsOwned[2] = {&out_, &err_};
        std::string* sinks[2] = {&result_.out, &result_.err};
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
        return out_ >= 0 || err_ >= 0;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int in_ = -1, out_ = -1, err_ = -1;
    ChildResult result_;
};

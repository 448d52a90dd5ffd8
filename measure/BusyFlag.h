#pragma once
// The option's busy flag: the one mutual exclusion between the measurements that drive the
// hardware (sequence runs, the mobility study's IV curves, the quick measure and IV dialogs).
// Taking it is one step that fails while another holder has it; the holder gets a token, and the
// flag is clear again when the token ends, however its holder ends. Only a token clears it.
#include <mutex>

class CBusyFlag;

class CBusyToken {
public:
    // Holds nothing.
    CBusyToken() = default;
    CBusyToken(CBusyToken&& other) noexcept : m_flag(other.m_flag) { other.m_flag = nullptr; }
    CBusyToken& operator=(CBusyToken&& other) noexcept;
    CBusyToken(const CBusyToken&) = delete;
    CBusyToken& operator=(const CBusyToken&) = delete;
    ~CBusyToken() { Release(); }

    bool Held() const { return m_flag != nullptr; }
    explicit operator bool() const { return Held(); }
    // Gives the flag back now rather than at the token's end; nothing when it holds none.
    void Release();

private:
    friend class CBusyFlag;
    explicit CBusyToken(CBusyFlag* flag) : m_flag(flag) {}
    CBusyFlag* m_flag = nullptr;
};

class CBusyFlag {
public:
    CBusyFlag() = default;
    CBusyFlag(const CBusyFlag&) = delete;
    CBusyFlag& operator=(const CBusyFlag&) = delete;

    // The flag for the caller, or an empty token when someone holds it. Every token must end
    // before the flag does.
    CBusyToken TryTake();
    bool IsHeld() const;

private:
    friend class CBusyToken;
    void Give();

    mutable std::mutex m_lock;
    bool m_held = false;
};

#pragma once
// The option's connection to the RBX200 switch box through the serial helper library libport.so.
// It sets relays: it sends single command bytes (with one retry) and, unless asked to verify, never
// reads. Every wait goes through the platform clock. What reaches the box goes into the relay shadow
// it is given (switchbox/RelayState.h), which readers are given instead of the link.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/DynamicLibrary.h"
#include "switchbox/RelayState.h"

class CSwitchBoxLink {
public:
    // Waits the box needs, since it acknowledges nothing.
    static constexpr uint32_t kOpenWait_ms = 2000;
    static constexpr uint32_t kCloseWait_ms = 1000;
    static constexpr uint32_t kCommandWait_ms = 1000;
    // SetSwitchConfiguration with the read-back on: the relays did not read back as set.
    static constexpr int kNotVerified = -2;

    // A simulated link never touches a port. Otherwise the library is loaded from `libraryPath`;
    // when it or one of its four entry points is missing a message box says so (caption: the path).
    // `relays` outlives the link and may be shared with other links and readers.
    CSwitchBoxLink(bool simulate, const std::string& libraryPath, switchbox::CRelayShadow& relays);
    ~CSwitchBoxLink();
    CSwitchBoxLink(const CSwitchBoxLink&) = delete;
    CSwitchBoxLink& operator=(const CSwitchBoxLink&) = delete;

    // 0 when open; -1 without a library or when the port would not open (LastOpenError then holds
    // the system error). Waits 2000 ms after a successful open.
    int OpenSwitchBox(const std::string& portName);
    int OpenSwitchBox() { return OpenSwitchBox(m_portName); }
    // 0; -1 without a library. Waits 1000 ms after closing an open port.
    int CloseSwitchBox();
    // Sends the byte (closing, reopening and resending once when the write fails), updates the
    // shadow and waits 1000 ms. 0, or -1 when the byte could not be sent or there is no library;
    // the shadow then stays as it was.
    int SendSwitchCommand(int byte);
    // "Z", the channel's Hall letter in a Hall run, then the configuration's letters, each followed
    // by a 1000 ms wait (also when simulated). -1 at once for a channel outside 1 to 3 or a
    // configuration outside 1 to 8, and -1 at the first byte that could not be sent. With the
    // read-back on (and a link that is not simulated) the channel's relays are then read back:
    // kNotVerified when they differ from the configuration's or cannot be read (logged, and
    // LastProblem names channel, configuration, expected and read relays). Else 0.
    int SetSwitchConfiguration(int channel, int configuration, bool hall);

    // The read-back after each configuration; off unless the settings file turns it on.
    void SetVerify(bool verify) { m_verify = verify; }
    bool Verifies() const { return m_verify.load(); }
    // The channel's four relays as the box reads their contacts back (its monitor-state queries,
    // polarity, 90°, 180°, Hall), as the channel's nibble of the relay state word. Each answer is
    // waited for until it comes, at most the protocol's query wait (on the clock). -1 when a query
    // could not be sent or got no "0" or "1" (LastProblem says which); a simulated link reads the
    // shadow's nibble.
    int ReadBackRelays(int channel);

    // The relay shadow's word (relay state word layout).
    int GetRelayState() const { return static_cast<int>(m_relays.RelayWord()); }

    bool IsSimulated() const { return m_simulate; }
    // A simulated link counts as having its library.
    bool HasLibrary() const { return m_simulate || m_library != nullptr; }
    bool IsOpen() const { return m_open.load(); }
    const std::string& LibraryPath() const { return m_libraryPath; }
    const std::string& PortName() const { return m_portName; }
    void SetPortName(const std::string& portName) { m_portName = portName; }
    int LastOpenError() const { return m_lastOpenError.load(); }
    // LastOpenError for a message: "16 (in use by another program)" when another program holds the
    // port (the serial library's lock), else the system's words.
    std::string LastOpenErrorText() const { return OpenErrorText(LastOpenError()); }
    static std::string OpenErrorText(int error);

    // What the link last failed at, in words that name the port ("The switch box port COM3 is in
    // use by another program", "'C' could not be sent to the switch box on COM3"); "" until
    // something failed, and again after a successful open.
    std::string LastProblem() const;

    // "COM3: " and the box's line settings (switchbox::LineSettingsText).
    static std::string OpenText(const std::string& portName);

private:
    using OpenFn = int (*)(const char*);
    using CloseFn = int (*)();
    using SendFn = int (*)(int);
    using ReadFn = int (*)();

    bool m_simulate;
    std::string m_libraryPath;
    switchbox::CRelayShadow& m_relays;
    std::string m_portName;
    plat::LibraryHandle m_library = nullptr;
    OpenFn m_open_com = nullptr;
    CloseFn m_close_com = nullptr;
    SendFn m_send_byte = nullptr;
    ReadFn m_read_byte = nullptr;  // called by the read-back only
    void SetProblem(std::string text);
    std::string NoLibraryText() const;
    // One answer character (NULs dropped, as the box's line discards them), or -1 when none came
    // within the query wait.
    int ReadAnswer();
    // Drops what a late or unexpected answer left on the line.
    void DrainLine();

    std::atomic<bool> m_open{false};
    std::atomic<int> m_lastOpenError{0};
    std::atomic<bool> m_verify{false};
    // A query went unanswered or got something else: what it left may still arrive.
    std::atomic<bool> m_lineUnsure{false};
    mutable std::mutex m_problemLock;
    std::string m_problem;
};

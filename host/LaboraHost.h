#pragma once
// The host application's automation object: every method of HostInterfaceDesc() answered by name,
// every call recorded with its arguments, the error log, the registered measurement kinds and their
// prototypes, the menus, the macro and hold-off states, the plot requests and the platform model.
// The option calls it from its automation thread and from its worker threads.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/PlatformModel.h"
#include "interfaces/InstallTree.h"
#include "platform/Automation.h"
#include "platform/Sync.h"

// One host call: the method and its arguments; out-arguments hold the values the host returned.
struct stHOST_CALL {
    std::string method;
    std::vector<plat::Variant> args;
    int32_t result = 0;
    std::string Describe() const;  // "GetField(&0, &1) = 0"
};

struct stHOST_ERROR {
    int level = 0;  // 1 warning, 2 error
    std::string source, message;
    int value = 0;
};

struct stMEASUREMENT_KIND {
    int id = 0;
    std::string mnemonic, group;
    int kind = 0;
    int prototype = 0;  // handle given with SetSeqCmdItem, 0 when none
};

struct stMENU_ITEM {
    int id = 0;
    std::string path;
    bool enabled = true;  // an item starts enabled, as a host's menu item does
};

// A host method's arguments by the names HostInterfaceDesc() gives them.
class HostArgs;

class CLaboraHost : public plat::DispatchObject {
public:
    static constexpr int kFirstCommandId = 101;
    static constexpr int kFirstMenuId = 32001;
    // Calls kept for `host calls`; the oldest are dropped beyond this (the option polls readings).
    // A quick measurement makes about four, so the history is full within the first 1,500 lines
    // of a long run and costs no more after that.
    static constexpr size_t kMaxCalls = 5000;

    static plat::ComPtr<CLaboraHost> Create(const stLABORA_PLATFORM& platform);

    const stLABORA_PLATFORM& Platform() const { return m_platform; }
    CPlatformModel& Model() { return m_model; }

    std::vector<stHOST_CALL> Calls() const;
    uint64_t CallCount() const;  // including dropped ones
    void ClearCalls();
    std::vector<stHOST_ERROR> Errors() const;
    size_t ErrorCount() const;
    std::vector<stMEASUREMENT_KIND> Kinds() const;
    // Command id of the registered kind with this mnemonic (case-insensitive).
    std::optional<int> FindKind(const std::string& mnemonic) const;
    std::optional<stMEASUREMENT_KIND> KindById(int id) const;
    std::vector<stMENU_ITEM> Menus() const;
    std::vector<std::string> GraphRequests() const;  // DisplayGraph paths, in order
    std::string StatusText() const;  // last DisplayStatus text
    // The DisplayStatus texts not taken yet, oldest first, for the sequence runner's display.
    // Beyond kMaxStatusTexts the oldest are dropped (a runner that stopped taking them).
    static constexpr size_t kMaxStatusTexts = 256;
    std::vector<std::string> TakeStatusTexts();
    // Set by every DisplayStatus; TakeStatusTexts resets it.
    plat::Event& StatusPosted() { return m_statusPosted; }

    int MacroState() const;
    void SetMacroState(int state);

    // Hold-off: 1 held, -1 released, 0 never set. The host holds it before a sequence line runs;
    // the option releases it when the line's work ends (SetHoldoffState(-1) or, on Taiga,
    // "HOLDOFF -1" through SendTaigaCommand).
    int HoldoffState() const;
    uint64_t HoldoffReleases() const;
    void HoldHoldoff();
    void ReleaseHoldoff() { SetHoldoff(-1); }
    // Set by every release; HoldHoldoff resets it.
    plat::Event& HoldoffReleased() { return m_released; }

    // Called after every recorded call, outside the host's lock (tests hook the sequence here).
    void SetCallObserver(std::function<void(const stHOST_CALL&)> observer);

protected:
    ~CLaboraHost() override;

private:
    explicit CLaboraHost(const stLABORA_PLATFORM& platform);
    using Handler = std::function<int32_t(const HostArgs& args)>;
    void On(const char* method, Handler handler);
    void SetHoldoff(int state);
    void BindAll();
    stMEASUREMENT_KIND* KindLocked(int id);  // m_ held

    const stLABORA_PLATFORM& m_platform;
    CPlatformModel m_model;
    plat::Event m_released{true, false};
    plat::Event m_statusPosted{true, false};

    mutable std::mutex m_;
    std::vector<stHOST_CALL> m_calls;
    size_t m_callsStart = 0;  // m_calls is a ring once it is full
    uint64_t m_callCount = 0;
    std::vector<stHOST_ERROR> m_errors;
    std::vector<stMEASUREMENT_KIND> m_kinds;
    std::vector<stMENU_ITEM> m_menus;
    std::vector<std::string> m_graphs;
    std::string m_status;
    std::deque<std::string> m_statusTexts;
    int m_nextCommandId = kFirstCommandId, m_nextMenuId = kFirstMenuId;
    int m_macroState = 0, m_holdoff = 0;
    uint64_t m_releases = 0;
    std::function<void(const stHOST_CALL&)> m_observer;
};

#pragma once
// Option-wide singletons and flags, one per process. Install creates the singletons and UnInstall
// destroys them; worker threads only start after Install has set them.
#include <atomic>

class CHostApp;
class CHW_Base;
class CDlgMain;
class CVdpLog;

extern CHostApp* g_pHostApp;
extern CHW_Base* g_pHardware;
extern CDlgMain* g_pDlgMain;
extern CVdpLog* g_pLogWindow;

struct OptionFlags {
    std::atomic<int> traceLevel{0};    // DEBUG/trace bit set: 1 basic, 2 detailed runs, 4 mobility and IV
    std::atomic<int> retro{0};         // bit 0 when DEBUG/retro is exactly 1
    std::atomic<int> uninstalling{0};  // 1 from the start of UnInstall
    std::atomic<int> canNode{21};      // CAN/Node when 1 to 63
    std::atomic<int> memNode{0};       // CAN/MemNode
    std::atomic<int> unitIndex{0};     // 0 CGS, 1 SI
};

OptionFlags& Flags();
// True when the trace level has any of the bits of `mask`.
inline bool Tracing(int mask = 1) { return (Flags().traceLevel.load() & mask) != 0; }

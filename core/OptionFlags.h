#pragma once
// The option flags: one set per process, read by every thread. Install sets them from the
// settings file; UnInstall raises `uninstalling` first.
#include <atomic>

struct OptionFlags {
    std::atomic<int> traceLevel{0};  // DEBUG/trace bit set: 1 basic, 2 detailed runs, 4 mobility and IV
    std::atomic<int> retro{0};  // bit 0 when DEBUG/retro is exactly 1
    std::atomic<int> uninstalling{0};  // 1 from the start of UnInstall
    std::atomic<int> canNode{21};  // CAN/Node when 1 to 63
    std::atomic<int> memNode{0};  // CAN/MemNode
    std::atomic<int> unitIndex{0};  // 0 CGS, 1 SI
};

OptionFlags& Flags();
// True when the trace level has any of the bits of `mask`.
inline bool Tracing(int mask = 1) { return (Flags().traceLevel.load() & mask) != 0; }

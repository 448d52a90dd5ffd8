/*
 * Keeps the lock count and the installer's address in two independent atomics, so threads can call
 * these functions without a mutex.
 */
#include "option/ModuleLock.h"

#include <atomic>

namespace {
struct stMODULE_STATE {
    std::atomic<int32_t> locks{0};
    std::atomic<const void*> installer{nullptr};
};
stMODULE_STATE g_module;
}  // namespace

void LockModule() { g_module.locks.fetch_add(1); }
void UnlockModule() { g_module.locks.fetch_sub(1); }
int32_t ModuleLockCount() { return g_module.locks.load(); }

bool ClaimInstallation(const void* owner) {
    const void* expected = nullptr;
    // A failed exchange writes the present holder into expected, so a repeated claim by the same
    // owner still succeeds.
    return g_module.installer.compare_exchange_strong(expected, owner) || expected == owner;
}

bool HoldsInstallation(const void* owner) { return g_module.installer.load() == owner; }

void ReleaseInstallation(const void* owner) {
    const void* expected = owner;
    g_module.installer.compare_exchange_strong(expected, nullptr);
}

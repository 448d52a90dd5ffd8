#include "option/ModuleLock.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_locks{0};
}

void LockModule() { g_locks.fetch_add(1); }
void UnlockModule() { g_locks.fetch_sub(1); }
int32_t ModuleLockCount() { return g_locks.load(); }

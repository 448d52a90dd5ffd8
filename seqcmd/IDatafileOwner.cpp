/*
 * Holds one process-wide data file owner pointer, read and replaced atomically; it does not own
 * the object.
 */
#include "seqcmd/IDatafileOwner.h"

#include <atomic>

namespace {
std::atomic<IDatafileOwner*> g_owner{nullptr};
}  // namespace

IDatafileOwner* GetDatafileOwner() { return g_owner.load(std::memory_order_acquire); }

void SetDatafileOwner(IDatafileOwner* owner) { g_owner.store(owner, std::memory_order_release); }

void ClearDatafileOwner(IDatafileOwner* owner) {
    // Clears only if this owner is still registered, so a late clear cannot remove its successor.
    IDatafileOwner* expected = owner;
    g_owner.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

/*
 * Keeps one process-wide abort event behind a mutex, shared by every caller until CloseAbortEvent
 * drops it; holders of the old pointer keep their event, and the next create makes a new one.
 */
#include "core/AbortEvent.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<plat::Event> g_event;
}  // namespace

std::shared_ptr<plat::Event> CreateAbortEvent() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_event) g_event = std::make_shared<plat::Event>(true, false);
    return g_event;
}

void CloseAbortEvent() {
    // Declared outside the inner block, so the reference is released after the mutex is unlocked.
    std::shared_ptr<plat::Event> old;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        old = std::move(g_event);
        g_event.reset();
    }
}

std::shared_ptr<plat::Event> AbortEvent() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_event;
}

bool SetAbortEventIfExists() {
    std::shared_ptr<plat::Event> event = AbortEvent();
    if (!event) return false;
    event->Set();
    return true;
}

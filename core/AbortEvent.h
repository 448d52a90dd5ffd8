#pragma once
// The process-wide measurement abort event (manual reset). The measurement engine creates it with
// itself and closes it when it is destroyed; outside that time there is none. AbortMeasurement and
// QueryAbort set it when it exists; runs poll it.
#include <memory>

#include "platform/Sync.h"

// Creates the event (not signalled) when there is none; returns it either way.
std::shared_ptr<plat::Event> CreateAbortEvent();
// Drops the process-wide reference; holders of the event keep theirs.
void CloseAbortEvent();
// The event, or null when none exists.
std::shared_ptr<plat::Event> AbortEvent();
// Sets the event; false when none exists.
bool SetAbortEventIfExists();

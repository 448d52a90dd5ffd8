/*
 * Holds the process-wide window port, with the headless port as the default; the slot is never
 * freed, so it outlasts static destruction.
 */
#include "option/WindowPort.h"

#include "platform/detail/ServiceSlot.h"

namespace {
plat::detail::ServiceSlot<IOptionWindowPort>& Slot() {
    static auto* slot =
        new plat::detail::ServiceSlot<IOptionWindowPort>([] { return std::make_shared<CHeadlessWindowPort>(); });
    return *slot;
}
}  // namespace

std::shared_ptr<IOptionWindowPort> GetOptionWindowPort() { return Slot().Current(); }

void SetOptionWindowPort(std::shared_ptr<IOptionWindowPort> port) { Slot().Set(std::move(port)); }

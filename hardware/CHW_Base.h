#pragma once
// The option's one hardware object: the bridge module's channels, the platform's quantities and the
// module's objects, plus the state the option keeps on it. Callers take the piece they use.
#include "hardware/IBridgeChannels.h"
#include "hardware/IModuleObjects.h"
#include "hardware/IPlatformQuantities.h"

class CSwitchBoxLink;

class CHW_Base : public IBridgeChannels, public IPlatformReadings, public IPlatformSetPoints, public IModuleObjects {
public:
    CHW_Base() = default;
    CHW_Base(const CHW_Base&) = delete;
    CHW_Base& operator=(const CHW_Base&) = delete;
    virtual ~CHW_Base() = default;

    // Start-up after construction: 0 = success; a failure leaves ErrorCode non-zero.
    virtual int Initialize(int reserved) = 0;

    bool KnowsDriveMode() const final { return ModuleLevel >= 16; }

    int ErrorCode = 0;  // 0 = usable
    CSwitchBoxLink* SwitchBox = nullptr;  // not owned
    // Entries of the module's first channel object; 16 or more: the module knows the drive mode.
    int ModuleLevel = 0;
};

#pragma once
// The library's process state. The lock count: every live option object and every LockServer(true)
// holds one; DllCanUnloadNow answers S_OK only at zero. The installation claim: one option object
// at a time may install, since what an installation drives (the option log and its file, the
// abort event, the CAN library) exists once per process.
#include <cstdint>

void LockModule();
void UnlockModule();
int32_t ModuleLockCount();

// True when `owner` holds the claim now (it may have held it already).
bool ClaimInstallation(const void* owner);
bool HoldsInstallation(const void* owner);
// Only the holder gives the claim up; anyone else's call does nothing.
void ReleaseInstallation(const void* owner);

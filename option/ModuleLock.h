#pragma once
// The library's lock count: every live option object and every LockServer(true) holds one.
// DllCanUnloadNow answers S_OK only at zero.
#include <cstdint>

void LockModule();
void UnlockModule();
int32_t ModuleLockCount();

#pragma once
// The host application's automation methods as the option calls them: names, argument order and
// types. The host stand-in builds its dispatch object from this description, and the option's host
// link calls by these names.
//
//   RegisterMeasurement(opt, mnemonic, group, kind) -> command id
//   SetSeqCmdItem(opt, id, handle)  ClrSeqCmdItem(opt, id, handle)  UnRegisterMeasurement(opt, id)
//   AddMenuItem(opt, path, &id)  DeleteMenuItem(opt, path, id)  EnableMenuItem(opt, id, flag)
//   LogError(opt, level, source, message, value)
//   GetMacroState() -> state        SetHoldoffState(state)
//   SendTaigaCommand(command, &reply, &error, retries, timeout)
//   DisplayGraph(opt, path)  DisplayStatus(opt, text)
//   GetTemperature(&K, &status)  GetField(&Oe, &status)  GetPosition(name, &deg, &status)
//   GetPressure(&value, &status)  GetChamber(&status)
//   GetTemperatureSetpoints(&setpoint, &rate, &approach)
//   SetTemperature(K, rate, approach)  SetField(Oe, rate, mode, driven)  SetPosition(deg, mode, speed)
//   SetChamber(code)
//   RegisterRedirectEx(opt, a, b, c, d)  UnregisterRedirect(opt, a)
//   GetMagnetLimits(&maxField, &other, &rate)
// Every method returns a 32-bit status.
#include <string>

#include "platform/Automation.h"

// The interface description (ids 1..n in the order above).
const plat::InterfaceDesc& HostInterfaceDesc();

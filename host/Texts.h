#pragma once
// Small text forms the command line, the console and the sequence runner share.
#include <optional>
#include <string>

#include "platform/Automation.h"

// "0x80020006", as the option's log shows its results.
std::string HresultHex(plat::HRESULT hr);
// A whole word as a finite number ("12", "1.5", "2e3"); nothing for "", "12x", "inf", "nan".
std::optional<double> ParseFiniteNumber(const std::string& word);
// Why the option library's DllRegisterServer failed, as a sentence: the per-user registry file it
// writes cannot be made where $XDG_CONFIG_HOME points at a file, say.
std::string RegistrationFailure(const std::string& library, plat::HRESULT hr);

#pragma once
// The raw, IV raw and IV curve files as the option places them, and the data map values read
// from the hardware object.
#include <string>

#include "datafile/DataMap.h"
#include "datafile/RawFiles.h"

class CHostApp;
class CHW_Base;
class CResistOption;
class IModuleObjects;

// Beside the selected data file, or beside GetDataDirectory() + "/VPDdefault.dat" when none is
// selected (the option's AppendRawRows and AppendIvRawRows write them).
std::string RawFilePathFor(const CResistOption& option);
std::string IvRawFilePathFor(const CResistOption& option);

// GetOptionDirectory() + "/logfiles/IV_curve.dat", beside the option log.
std::string IvCurveFile(CHostApp* host);
// Starts a new IV curve file (and drops its ".gph" companion): 0 or the errno of the failure.
int CreateIvCurveFile(CHostApp* host);

// Reads a map entry's object through `objects` (the option's hardware object); fails when it is
// null.
datafile::MapObjectReader HardwareMapReader(IModuleObjects* objects);
// The option's data map values (its map, its column mask) appended to a row.
void AppendMapValues(const CResistOption& option, std::string& row, const datafile::MapReadReport& report = {});

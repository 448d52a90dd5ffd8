#pragma once
// What the host's windows show of the platform: each reading with its state, read from the
// platform model (whose lock is held only while a reading is copied, never while a line runs or
// waits, so the window thread can read it at any time).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/LineEstimate.h"
#include "host/PlatformModel.h"

struct stPLATFORM_READOUT {
    double temperature_K = 0.0, temperatureSetpoint_K = 0.0, temperatureRate_KPerMin = 0.0;
    int temperatureStatus = 0;
    double field_Oe = 0.0, fieldSetpoint_Oe = 0.0;
    int fieldStatus = 0;
    uint32_t fieldArrival_ms = 0;
    double position_deg = 0.0;
    int positionStatus = 0;
    int chamber = 0;
    double pressure_torr = 0.0;
};
stPLATFORM_READOUT ReadPlatform(CPlatformModel& model);

// One shown reading: "Field", "1250.0 Oe", "rising to 5000.0 Oe".
struct stREADOUT_ROW {
    std::string name, value, state;
};
// Temperature, field, position and chamber, in that order (UTF-8).
std::vector<stREADOUT_ROW> ReadoutRows(const stPLATFORM_READOUT& readout);

// The field's ramp while it moves to its set point, for the line's estimate.
std::optional<stFIELD_RAMP> FieldRampOf(const stPLATFORM_READOUT& readout);

/*
 * Copies the model's readings into a plain struct, then makes display rows and a field ramp from
 * that copy. Only ReadPlatform calls on a model object, so rows and ramp made from one readout
 * rest on the same values.
 */
#include "host/PlatformReadout.h"

#include "platform/Strings.h"

stPLATFORM_READOUT ReadPlatform(CPlatformModel& model) {
    stPLATFORM_READOUT r;
    int approach = 0, pressureStatus = 0;
    model.GetTemperature(&r.temperature_K, &r.temperatureStatus);
    model.GetTemperatureSetpoints(&r.temperatureSetpoint_K, &r.temperatureRate_KPerMin, &approach);
    model.GetField(&r.field_Oe, &r.fieldStatus);
    r.fieldSetpoint_Oe = model.FieldSetpoint();
    // The clock may run on between these calls, so the arrival can be 0 while fieldStatus, read
    // earlier, still says rising or falling.
    r.fieldArrival_ms = model.FieldArrival_ms();
    model.GetPosition(CPlatformModel::kRotatorName, &r.position_deg, &r.positionStatus);
    model.GetChamber(&r.chamber);
    model.GetPressure(&r.pressure_torr, &pressureStatus);
    return r;
}

std::vector<stREADOUT_ROW> ReadoutRows(const stPLATFORM_READOUT& r) {
    // Shows a code that has no words of its own, such as the 0 of a readout that was never filled,
    // as "status 0".
    auto code = [](int status) { return plat::Format("status %d", status); };
    std::vector<stREADOUT_ROW> rows;
    std::string state;
    switch (r.temperatureStatus) {
        case CPlatformModel::kStable: state = "stable"; break;
        case CPlatformModel::kTemperatureTracking:
            state = plat::Format("moving to %.3f K at %g K/min", r.temperatureSetpoint_K, r.temperatureRate_KPerMin);
            break;
        default: state = code(r.temperatureStatus);
    }
    rows.push_back({"Temperature", plat::Format("%.3f K", r.temperature_K), state});
    switch (r.fieldStatus) {
        case CPlatformModel::kStable: state = "stable"; break;
        case CPlatformModel::kFieldRising: state = plat::Format("rising to %.1f Oe", r.fieldSetpoint_Oe); break;
        case CPlatformModel::kFieldFalling: state = plat::Format("falling to %.1f Oe", r.fieldSetpoint_Oe); break;
        default: state = code(r.fieldStatus);
    }
    rows.push_back({"Field", plat::Format("%.1f Oe", r.field_Oe), state});
    switch (r.positionStatus) {
        case CPlatformModel::kStable: state = "stable"; break;
        case CPlatformModel::kPositionMoving: state = "moving"; break;
        default: state = code(r.positionStatus);
    }
    rows.push_back({"Position", plat::Format("%.2f\u00B0", r.position_deg), state});
    // The range test relies on the chamber codes being consecutive, 1 to 5. This row's state
    // column carries the pressure.
    const bool known =
        r.chamber >= CPlatformModel::kChamberPurgedSealed && r.chamber <= CPlatformModel::kChamberVentContinuous;
    rows.push_back({"Chamber", known ? CPlatformModel::ChamberText(r.chamber) : code(r.chamber),
                    plat::Format("%g torr", r.pressure_torr)});
    return rows;
}

std::optional<stFIELD_RAMP> FieldRampOf(const stPLATFORM_READOUT& r) {
    // A field at its set point has no ramp, and neither has an unfilled readout, whose status is
    // 0.
    if (r.fieldStatus != CPlatformModel::kFieldRising && r.fieldStatus != CPlatformModel::kFieldFalling)
        return std::nullopt;
    return stFIELD_RAMP{r.fieldSetpoint_Oe, r.fieldArrival_ms};
}

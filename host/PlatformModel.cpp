/*
 * Simulates a temperature, a field and a rotator angle that move linearly towards their set
 * points, and a chamber whose code and pressure change at once. Nothing runs in the background: a
 * call that reads or redirects a moving value first catches up with the tick counter, under the
 * mutex. The observer is called from that same catch-up, so it hears of a movement before the
 * caller does.
 */
#include "host/PlatformModel.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Strings.h"

namespace {
// Moves value towards target by at most step; true when it arrived.
bool StepTowards(double& value, double target, double step) {
    // The last step assigns the target instead of adding to the value, so the status checks can
    // compare with ==. With step 0.5 and target 300, 299.8 becomes exactly 300, while 290 becomes
    // 290.5.
    if (std::fabs(target - value) <= step) {
        value = target;
        return true;
    }
    value += target > value ? step : -step;
    return false;
}

double ChamberPressure_torr(int code, double current) {
    switch (code) {
        case CPlatformModel::kChamberPurgedSealed: return 5.0;
        case CPlatformModel::kChamberVentedSealed:
        case CPlatformModel::kChamberVentContinuous: return 760.0;
        case CPlatformModel::kChamberPumpContinuous: return 0.01;
        default: return current;  // sealed: keeps what it had
    }
}
}  // namespace

CPlatformModel::CPlatformModel(double maxField_Oe, double fieldRate_OePerSec)
    : m_lastTick(plat::GetTickCount()),
      maxField_Oe_(maxField_Oe),
      magnetRate_OePerSec_(fieldRate_OePerSec),
      fieldRate_OePerSec_(fieldRate_OePerSec) {
    // The chamber starts purged and sealed, so the pressure starts at 5 torr.
    pressure_torr_ = ChamberPressure_torr(m_chamber, 0.0);
}

void CPlatformModel::AdvanceLocked() {
    uint32_t now = plat::GetTickCount();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    uint32_t elapsed_ms = now - m_lastTick;
    // Stored before the check below, so that after a step back the model carries on from the new
    // clock's time.
    m_lastTick = now;
    // A clock replaced by an earlier one looks like a step back: ignore it rather than jump.
    if (elapsed_ms > 0x7FFFFFFFu) return;
    double seconds = elapsed_ms / 1000.0;
    const stSTATE before = StateLocked();
    // The temperature rate is per minute, the other two per second: 10 K/min over 3000 ms is a
    // step of 0.5 K.
    StepTowards(temperature_K_, temperatureSetpoint_K_, temperatureRate_KPerMin_ / 60.0 * seconds);
    StepTowards(field_Oe_, fieldSetpoint_Oe_, fieldRate_OePerSec_ * seconds);
    StepTowards(position_deg_, positionSetpoint_deg_, kRotatorRate_DegPerSec * seconds);
    const stSTATE after = StateLocked();
    const bool moved = after.temperature_K != before.temperature_K || after.field_Oe != before.field_Oe ||
                       after.position_deg != before.position_deg;
    // A new set point alone is not reported, only a changed reading. A settled value is assigned
    // its target again and so compares equal.
    if (moved && m_observer) m_observer(after);
}

CPlatformModel::stSTATE CPlatformModel::StateLocked() const { return {temperature_K_, field_Oe_, position_deg_}; }

void CPlatformModel::SetStateObserver(std::function<void(const stSTATE&)> observer) {
    std::lock_guard<std::mutex> lock(m_);
    // Catching up before the swap gives the movement so far to the old observer; the new one
    // starts from the present state.
    AdvanceLocked();
    m_observer = std::move(observer);
    if (m_observer) m_observer(StateLocked());
}

void CPlatformModel::Advance() {
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
}

void CPlatformModel::GetTemperature(double* kelvin, int* status) {
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
    if (kelvin) *kelvin = temperature_K_;
    // The status is worked out from the values at each call, not stored, so it cannot disagree
    // with them.
    if (status) *status = temperature_K_ == temperatureSetpoint_K_ ? kStable : kTemperatureTracking;
}

// Needs no catch-up, since set point, rate and approach do not change with time.
void CPlatformModel::GetTemperatureSetpoints(double* setpoint_K, double* rate_KPerMin, int* approach) {
    std::lock_guard<std::mutex> lock(m_);
    if (setpoint_K) *setpoint_K = temperatureSetpoint_K_;
    if (rate_KPerMin) *rate_KPerMin = temperatureRate_KPerMin_;
    if (approach) *approach = m_approach;
}

int CPlatformModel::SetTemperature(double kelvin, double rate_KPerMin, int approach) {
    std::lock_guard<std::mutex> lock(m_);
    // The time already passed must be spent on the old set point and rate; without this call it
    // would count towards the new ramp.
    AdvanceLocked();
    // Refused with nothing changed, whereas a clamped set point also returns 1 but takes effect. A
    // NaN would pass through the clamp and never be reached.
    if (!std::isfinite(kelvin)) return 1;
    double clamped = std::clamp(kelvin, kMinTemperature_K, kMaxTemperature_K);
    temperatureSetpoint_K_ = clamped;
    if (rate_KPerMin > 0.0 && std::isfinite(rate_KPerMin)) temperatureRate_KPerMin_ = rate_KPerMin;
    m_approach = approach;
    return clamped == kelvin ? 0 : 1;
}

void CPlatformModel::GetField(double* oersted, int* status) {
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
    if (oersted) *oersted = field_Oe_;
    if (status) {
        // The direction is that of the remaining way, not of the field's size: going from -5000 to
        // 0 Oe is rising.
        if (field_Oe_ == fieldSetpoint_Oe_)
            *status = kStable;
        else
            *status = fieldSetpoint_Oe_ > field_Oe_ ? kFieldRising : kFieldFalling;
    }
}

int CPlatformModel::SetField(double oersted, double rate_OePerSec) {
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
    if (!std::isfinite(oersted)) return 1;
    double clamped = std::clamp(oersted, -maxField_Oe_, maxField_Oe_);
    fieldSetpoint_Oe_ = clamped;
    // Unlike the temperature's, a rate that cannot be used does not keep the current one. With a
    // magnet rate of 250, asking for 100 gives 100, but 0, 300 or NaN gives 250.
    fieldRate_OePerSec_ =
        (rate_OePerSec > 0.0 && rate_OePerSec <= magnetRate_OePerSec_) ? rate_OePerSec : magnetRate_OePerSec_;
    return clamped == oersted ? 0 : 1;
}

void CPlatformModel::GetMagnetLimits(double* maxField_Oe, double* other, double* rate_OePerSec) const {
    std::lock_guard<std::mutex> lock(m_);
    if (maxField_Oe) *maxField_Oe = maxField_Oe_;
    if (other) *other = 1.0;
    if (rate_OePerSec) *rate_OePerSec = magnetRate_OePerSec_;
}

double CPlatformModel::FieldSetpoint() {
    std::lock_guard<std::mutex> lock(m_);
    return fieldSetpoint_Oe_;
}

double CPlatformModel::FieldRate() {
    std::lock_guard<std::mutex> lock(m_);
    return fieldRate_OePerSec_;
}

namespace {
uint32_t Arrival_ms(double distance, double ratePerSecond) {
    if (distance <= 0.0) return 0;
    // 1000 Oe at 300 Oe/s is 3333.3 ms, returned as 3334. The cap of 4e9 keeps the cast within
    // uint32_t and also serves as the answer when there is no rate.
    double ms = ratePerSecond > 0.0 ? std::ceil(distance / ratePerSecond * 1000.0) : 4e9;
    return static_cast<uint32_t>(std::min(ms, 4e9));
}
}  // namespace

uint32_t CPlatformModel::FieldArrival_ms() {
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
    return Arrival_ms(std::fabs(fieldSetpoint_Oe_ - field_Oe_), fieldRate_OePerSec_);
}

uint32_t CPlatformModel::TemperatureArrival_ms() {
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
    return Arrival_ms(std::fabs(temperatureSetpoint_K_ - temperature_K_), temperatureRate_KPerMin_ / 60.0);
}

bool CPlatformModel::GetPosition(const std::string& device, double* degrees, int* status) {
    // Another device's name returns before the lock is taken and leaves the outputs untouched.
    if (!plat::EqualsNoCase(plat::Trim(device), kRotatorName)) return false;
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
    if (degrees) *degrees = position_deg_;
    if (status) *status = position_deg_ == positionSetpoint_deg_ ? kStable : kPositionMoving;
    return true;
}

int CPlatformModel::SetPosition(double degrees) {
    std::lock_guard<std::mutex> lock(m_);
    AdvanceLocked();
    if (!std::isfinite(degrees)) return 1;
    // The angle is neither limited nor wrapped: from 350 to 10 degrees the rotator turns back
    // through 340 degrees, which takes 34 s.
    positionSetpoint_deg_ = degrees;
    return 0;
}

void CPlatformModel::GetChamber(int* status) {
    std::lock_guard<std::mutex> lock(m_);
    if (status) *status = m_chamber;
}

int CPlatformModel::SetChamber(int code) {
    if (code < kChamberPurgedSealed || code > kChamberVentContinuous) return 1;
    std::lock_guard<std::mutex> lock(m_);
    m_chamber = code;
    // The old pressure is passed in because sealing keeps it: a chamber vented and then set to
    // sealed stays at 760 torr.
    pressure_torr_ = ChamberPressure_torr(code, pressure_torr_);
    return 0;
}

void CPlatformModel::GetPressure(double* value, int* status) {
    std::lock_guard<std::mutex> lock(m_);
    if (value) *value = pressure_torr_;
    if (status) *status = kStable;
}

const char* CPlatformModel::ChamberText(int code) {
    switch (code) {
        case kChamberPurgedSealed: return "purged and sealed";
        case kChamberVentedSealed: return "vented and sealed";
        case kChamberSealed: return "sealed";
        case kChamberPumpContinuous: return "pumping continuously";
        case kChamberVentContinuous: return "venting continuously";
        default: return "unknown";
    }
}

std::string CPlatformModel::Describe() {
    double t = 0, f = 0, p = 0;
    int ts = 0, fs = 0, ps = 0, chamber = 0;
    // These getters each lock the mutex, which is not recursive, so Describe may take it only
    // after the last of them.
    GetTemperature(&t, &ts);
    GetField(&f, &fs);
    GetPosition(kRotatorName, &p, &ps);
    GetChamber(&chamber);
    std::lock_guard<std::mutex> lock(m_);
    std::string text;
    text += plat::Format("temperature %.3f K (status %d), set point %.3f K at %g K/min, approach %d\n", t, ts,
                         temperatureSetpoint_K_, temperatureRate_KPerMin_, m_approach);
    text += plat::Format("field %.1f Oe (status %d), set point %.1f Oe at %g Oe/s, limit %g Oe\n", f, fs,
                         fieldSetpoint_Oe_, fieldRate_OePerSec_, maxField_Oe_);
    text += plat::Format("%s %.3f deg (status %d), set point %.3f deg\n", kRotatorName, p, ps, positionSetpoint_deg_);
    text += plat::Format("chamber %d (%s), pressure %g torr\n", chamber, ChamberText(chamber), pressure_torr_);
    return text;
}

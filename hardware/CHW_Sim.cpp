#include "hardware/CHW_Sim.h"

#include <algorithm>
#include <cmath>

#include "core/CHostApp.h"
#include "platform/Clock.h"
#include "switchbox/RelayState.h"
#include "switchbox/SwitchRelays.h"

namespace {

// Chamber command -> state; 0 leaves the state.
int ChamberStateFor(int command) {
    switch (command) {
        case 0: return 3;
        case 1: return 4;
        case 2: return 5;
        case 3: return 8;
        case 4: return 9;
        case 5: return 6;
        default: return 0;
    }
}

}  // namespace

CHW_Sim::CHW_Sim(CHostApp* host, const switchbox::IRelayState* relays) : m_host(host), m_relays(relays) {
    if (m_host) {
        m_host->m_moduleName = "Simulation";
        m_host->m_hwVersion = "Simulation";
        m_host->m_swVersion = "Simulation";
        m_host->m_serialNumber = "Simulation";
    }
    // Last, so that the first tick never sees a half-built object.
    m_clock = &plat::GetClock();
    m_timerId = m_clock->AddTimer(kTickPeriod_ms, [this] { Tick(); });
}

CHW_Sim::~CHW_Sim() {
    // Not under m_lock: RemoveTimer waits for a running tick, which takes the lock.
    m_clock->RemoveTimer(m_timerId);
}

void CHW_Sim::Tick() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fieldSetpoint_Oe > m_field_Oe) {
        m_field_Oe = std::min(m_field_Oe + kFieldStep_Oe, m_fieldSetpoint_Oe);
        m_fieldStatus = 6;
    } else if (m_field_Oe > m_fieldSetpoint_Oe) {
        m_field_Oe = std::max(m_field_Oe - kFieldStep_Oe, m_fieldSetpoint_Oe);
        m_fieldStatus = 7;
    }
    if (m_field_Oe != m_fieldSetpoint_Oe) {
        m_fieldSettle = 0;
    } else {
        // The count starts on the tick that reaches the set point, so the magnet reports stable on
        // the fifth tick at the set point.
        m_fieldSettle = m_fieldSettle == 0 ? kFieldSettleTicks : m_fieldSettle - 1;
        if (m_fieldSettle == 1) m_fieldStatus = 1;
    }

    m_position_deg = m_positionTarget_deg;
    m_aux1 = 1.234;
    m_aux2 = 678.9;

    if (m_chamberCountdown == 1) {
        if (m_chamberState == 4)
            m_chamberState = 1;
        else if (m_chamberState == 5)
            m_chamberState = 2;
        else if (m_chamberState == 6)
            m_chamberState = 7;
    }
    if (m_chamberCountdown > 0) --m_chamberCountdown;
}

int CHW_Sim::Initialize(int) { return 0; }

double CHW_Sim::SimulatedField() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_field_Oe;
}

int CHW_Sim::ReadChamberStatus() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_chamberState;
}

double CHW_Sim::ReadPressure() { return 0.001; }

void CHW_Sim::SetChamber(int command) {
    int state = ChamberStateFor(command);
    if (state == 0) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_chamberState = state;
    if (state == 4 || state == 5 || state == 6) m_chamberCountdown = kChamberTransitionTicks;
}

void CHW_Sim::GetAuxState(int* on, double* a, double* b, int* c, double* d) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (on) *on = m_auxOn;
    if (a) *a = m_auxA;
    if (b) *b = m_auxB;
    if (c) *c = m_auxC;
    if (d) *d = m_auxD;
}

int CHW_Sim::SetAuxState(int on, double a, double b, int c, double d) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_auxOn = on;
    m_auxA = a;
    m_auxB = b;
    m_auxC = c;
    m_auxD = d;
    return 0;
}

double CHW_Sim::ReadPosition() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_position_deg;
}

int CHW_Sim::ReadPositionStatus() { return 1; }

void CHW_Sim::SetPosition(double degrees) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_positionTarget_deg = degrees;
}

void CHW_Sim::GetChannelConfig(int channel, double* currentLimit_uA, double* powerLimit_uW, int* driveMode,
                               int* calibrationMode, double* voltageLimit_mV) {
    if (!ValidChannel(channel)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    const Channel& c = m_channels[channel];
    if (currentLimit_uA) *currentLimit_uA = c.current_uA;
    if (powerLimit_uW) *powerLimit_uW = c.powerLimit_uW;
    if (driveMode) *driveMode = c.driveMode;
    if (calibrationMode) *calibrationMode = c.calibrationMode;
    if (voltageLimit_mV) *voltageLimit_mV = c.voltageLimit_mV;
}

void CHW_Sim::SetChannelConfig(int channel, double currentLimit_uA, double powerLimit_uW, int driveMode,
                               int calibrationMode, double voltageLimit_mV) {
    if (!ValidChannel(channel)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    Channel& c = m_channels[channel];
    c.current_uA = currentLimit_uA;
    c.powerLimit_uW = powerLimit_uW;
    c.driveMode = driveMode;
    c.calibrationMode = calibrationMode;
    c.voltageLimit_mV = voltageLimit_mV;
}

int CHW_Sim::ReadTemperatureStatus() {
    double value = 0.0;
    int status = 0;
    if (m_host) m_host->GetTemperature(&value, &status);
    return status;
}

double CHW_Sim::ReadTemperature() {
    double value = 0.0;
    int status = 0;
    if (m_host) m_host->GetTemperature(&value, &status);
    return value;
}

double CHW_Sim::ReadField() {
    double value = 0.0;
    int status = 0;
    if (m_host) m_host->GetField(&value, &status);
    return value;
}

int CHW_Sim::ReadFieldStatus() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fieldStatus;
}

double CHW_Sim::ReadAuxValue1() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aux1;
}

double CHW_Sim::ReadAuxValue2() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aux2;
}

void CHW_Sim::SetTemperature(double, double, int) {}
void CHW_Sim::SetTemperatureAndRate(double, double) {}
void CHW_Sim::SetTemperatureSetpoint(double) {}

void CHW_Sim::SetField(double field_Oe, double rate) {
    (void)rate;
    std::lock_guard<std::mutex> lock(m_lock);
    m_fieldSetpoint_Oe = field_Oe;
    m_fieldStatus = field_Oe > m_field_Oe ? 6 : 7;
}

int CHW_Sim::ReadObject(int node, int index, int subindex, uint16_t* length, uint8_t* data, uint32_t* errorInfo) {
    (void)node;
    (void)index;
    (void)subindex;
    (void)data;
    (void)errorInfo;
    if (length) *length = 0;
    return 99;
}

double CHW_Sim::ReadResistance(int channel, double* voltsPlus_uV, double* voltsMinus_uV, int reserved) {
    (void)reserved;
    plat::Sleep(kReadingWait_ms);
    if (voltsPlus_uV) *voltsPlus_uV = 0.0;
    if (voltsMinus_uV) *voltsMinus_uV = 0.0;
    if (!ValidChannel(channel)) return 0.0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const Channel& c = m_channels[channel];
        if (!c.driveOn || c.current_uA == 0.0) return 0.0;
    }

    const std::uint32_t relays = m_relays ? m_relays->RelayWord() : 0;
    const double field_Oe = ReadField();
    const double temperature_K = ReadTemperature();
    const bool polarityReversed = switchbox::RelayIsOn(relays, switchbox::kPolarityReverse, channel);
    const bool hall = switchbox::RelayIsOn(relays, switchbox::kHall, channel);

    double m = (10.0 / std::sqrt(static_cast<double>(channel))) * std::fabs(field_Oe) / 30000.0 + 1.0;
    if (field_Oe < 0.0 && hall) m = -m;
    const double g = std::sqrt(temperature_K) * 0.05 + 0.3;
    const double r0 = (5 + channel) * m * g;

    auto [u1, u2] = m_noise.NextPair();
    double r1 = (u1 * 0.001 / CSimRandom::kRandMax + 0.9995) * r0;
    double r2 = (u2 * 0.001 / CSimRandom::kRandMax + 0.9995) * r0;
    double r = (r1 + r2) * 0.5;
    if (polarityReversed) {
        r2 = -r2;
        r = -r;
    } else {
        r1 = -r1;
    }
    const double current_uA = ReadCurrent(channel);
    if (voltsPlus_uV) *voltsPlus_uV = current_uA * r2;
    if (voltsMinus_uV) *voltsMinus_uV = current_uA * r1;
    return r;
}

double CHW_Sim::ReadCurrent(int channel) {
    if (!ValidChannel(channel)) return 0.0;
    std::lock_guard<std::mutex> lock(m_lock);
    const Channel& c = m_channels[channel];
    return c.driveOn ? 0.999 * c.current_uA : 0.0;
}

double CHW_Sim::ReadCurrentLimit(int channel) {
    if (!ValidChannel(channel)) return 0.0;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels[channel].current_uA;
}

void CHW_Sim::DisableChannel(int) {}
void CHW_Sim::EnableChannel(int) {}
void CHW_Sim::Calibrate(int) {}

void CHW_Sim::SetCurrent(int channel, float current_uA) {
    if (!ValidChannel(channel)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_channels[channel].current_uA = current_uA;
}

void CHW_Sim::SetCurrentLimit(int channel, float current_uA) { SetCurrent(channel, current_uA); }

void CHW_Sim::SetDriveMode(int channel, int mode) {
    if (!ValidChannel(channel)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_channels[channel].driveMode = mode;
}

void CHW_Sim::DriveOn(int channel) {
    if (!ValidChannel(channel)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_channels[channel].driveOn = true;
}

void CHW_Sim::DriveOff(int channel) {
    if (!ValidChannel(channel)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_channels[channel].driveOn = false;
}

bool CHW_Sim::ReadDriveState(int channel) { return IsDriveOn(channel); }

bool CHW_Sim::IsDriveOn(int channel) {
    if (!ValidChannel(channel)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels[channel].driveOn;
}

void CHW_Sim::ResetChannel(int channel) {
    SetChannelConfig(channel, 0, 0, 0, 1, 0);
    DriveOff(channel);
}

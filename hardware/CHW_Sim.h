#pragma once
// The simulated bridge module and platform: plausible, slightly noisy readings that follow the
// channel, the field, the temperature and the switch box relays, plus a simulated chamber, rotator
// and magnet status, so that every measurement, dialog and data file works without hardware.
// Temperature and field still come from the host, as with the real module. The host link and the
// relay state are given to the constructor; the option hands in its installation's relay shadow before
// any switch box link exists, and the link fills it later.
//
// A 100 ms clock timer runs the tick on its own thread (or, on the instant clock, on whichever
// thread advances time) while measurement and dialog threads call the operations, so all state
// sits behind one lock. The lock is never held across a host call, a clock wait or a virtual call.
#include <mutex>

#include "hardware/CHW_Base.h"
#include "hardware/SimRandom.h"

class CHostApp;

namespace plat {
class Clock;
}
namespace switchbox {
class IRelayState;
}

class CHW_Sim : public CHW_Base {
public:
    static constexpr uint32_t kTickPeriod_ms = 100;
    static constexpr uint32_t kReadingWait_ms = 50;
    static constexpr int kChamberTransitionTicks = 100;
    static constexpr double kFieldStep_Oe = 100.0;
    static constexpr int kFieldSettleTicks = 5;

    // Sets the host link's four module texts to "Simulation" (when there is a host link) and starts
    // the tick on the process clock. Either may be null: no host means zero temperature and field,
    // no relay state means all relays off. Both must outlive the simulator.
    CHW_Sim(CHostApp* host, const switchbox::IRelayState* relays);
    // Stops the tick; returns after a running tick has finished.
    ~CHW_Sim() override;

    // Nothing to start: 0.
    int Initialize(int reserved) override;

    // ---- the bridge channels (always enabled; a calibration has nothing to do) ----
    int ChannelCount() const override { return 0; }
    void GetChannelConfig(int channel, double* currentLimit_uA, double* powerLimit_uW, int* driveMode,
                          int* calibrationMode, double* voltageLimit_mV) override;
    void SetChannelConfig(int channel, double currentLimit_uA, double powerLimit_uW, int driveMode, int calibrationMode,
                          double voltageLimit_mV) override;
    double ReadResistance(int channel, double* voltsPlus_uV, double* voltsMinus_uV, int reserved) override;
    double ReadCurrent(int channel) override;
    double ReadCurrentLimit(int channel) override;
    void DisableChannel(int channel) override;
    void EnableChannel(int channel) override;
    void SetCurrent(int channel, float current_uA) override;
    void SetCurrentLimit(int channel, float current_uA) override;
    void SetDriveMode(int channel, int mode) override;
    void Calibrate(int channel) override;
    void DriveOn(int channel) override;
    void DriveOff(int channel) override;
    bool ReadDriveState(int channel) override;
    bool IsDriveOn(int channel) override;
    void ResetChannel(int channel) override;

    // ---- the platform (temperature and field from the host; the temperature set points do nothing) ----
    double ReadTemperature() override;
    int ReadTemperatureStatus() override;
    double ReadField() override;
    int ReadFieldStatus() override;
    double ReadPosition() override;
    int ReadPositionStatus() override;
    int ReadChamberStatus() override;
    double ReadPressure() override;
    void SetTemperature(double setpoint_K, double rate, int mode) override;
    void SetTemperatureAndRate(double setpoint_K, double rate) override;
    void SetTemperatureSetpoint(double setpoint_K) override;
    void SetField(double field_Oe, double rate) override;
    void SetPosition(double degrees) override;
    void SetChamber(int command) override;

    // There are no module objects: every read fails.
    int ReadObject(int node, int index, int subindex, uint16_t* length, uint8_t* data, uint32_t* errorInfo) override;

    // The simulator's own: the auxiliary state as last set, and two auxiliary values.
    void GetAuxState(int* on, double* a, double* b, int* c, double* d);
    int SetAuxState(int on, double a, double b, int c, double d);
    double ReadAuxValue1();
    double ReadAuxValue2();

    // One tick of the simulated platform (the timer's procedure; public for tests that step it).
    void Tick();

    // The simulated field itself (the host's field is what ReadField reports).
    double SimulatedField() const;
    // The noise generator of the readings (tests seed it to check a reading exactly).
    CSimRandom& Noise() { return m_noise; }

private:
    struct Channel {
        double current_uA = 0.0;  // shared by SetCurrent, SetCurrentLimit and the configured limit
        double powerLimit_uW = 0.0;
        double voltageLimit_mV = 0.0;
        int driveMode = 0;
        int calibrationMode = 0;
        bool driveOn = false;
    };
    static bool ValidChannel(int channel) { return channel >= 1 && channel <= 3; }

    CSimRandom m_noise;
    mutable std::mutex m_lock;
    int m_chamberState = 1;
    int m_chamberCountdown = 0;
    double m_fieldSetpoint_Oe = 0.0;
    double m_field_Oe = 0.0;
    int m_fieldStatus = 1;
    int m_fieldSettle = 0;
    double m_position_deg = 0.0;
    double m_positionTarget_deg = 0.0;
    double m_aux1 = 0.0, m_aux2 = 0.0;
    int m_auxOn = 0, m_auxC = 0;
    double m_auxA = 0.0, m_auxB = 0.0, m_auxD = 0.0;
    Channel m_channels[4];  // index 1..3

    CHostApp* const m_host;
    const switchbox::IRelayState* const m_relays;
    plat::Clock* m_clock = nullptr;  // the clock the timer was added to (clocks live until exit)
    int m_timerId = 0;
};

#pragma once
// The simulated cryostat and magnet behind the host's readings: temperature moving to its set point
// at its rate, field sweeping to its set point at the field rate, chamber, pressure and the rotator.
// The state advances with the clock service's tick counter, so an instant or scaled clock moves it.
// All members are safe to call from several threads.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CPlatformModel {
public:
    // Status codes. The field codes follow the option's own simulator: 6 while the field rises,
    // 7 while it falls, 1 once it holds its set point.
    static constexpr int kStable = 1;
    static constexpr int kTemperatureTracking = 2;
    static constexpr int kFieldRising = 6;
    static constexpr int kFieldFalling = 7;
    static constexpr int kPositionMoving = 5;
    // Chamber codes set with SetChamber and reported by GetChamber.
    static constexpr int kChamberPurgedSealed = 1;
    static constexpr int kChamberVentedSealed = 2;
    static constexpr int kChamberSealed = 3;
    static constexpr int kChamberPumpContinuous = 4;
    static constexpr int kChamberVentContinuous = 5;

    static constexpr double kMinTemperature_K = 1.8;
    static constexpr double kMaxTemperature_K = 400.0;
    static constexpr double kRotatorRate_DegPerSec = 10.0;

    CPlatformModel(double maxField_Oe, double fieldRate_OePerSec);

    // What the platform's instruments read, as handed to whoever plays them (rbm-emu).
    struct stSTATE {
        double temperature_K = 0.0;
        double field_Oe = 0.0;
        double position_deg = 0.0;
    };
    // `observer` gets the state now and then every time the temperature, field or rotator moves,
    // inside the call that moved it (under the model's lock, so it must not call the model): a
    // caller told a value, or that it is stable, learns it only after the observer has it.
    // An empty function removes the observer, after any running call of it has returned.
    void SetStateObserver(std::function<void(const stSTATE&)> observer);
    // Brings the state up to the clock's present time.
    void Advance();

    // ---- temperature (rate in K/min) ----
    void GetTemperature(double* kelvin, int* status);
    void GetTemperatureSetpoints(double* setpoint_K, double* rate_KPerMin, int* approach);
    // A set point outside the cryostat's range is clamped; returns 1 then, else 0. A rate <= 0
    // keeps the current rate.
    int SetTemperature(double kelvin, double rate_KPerMin, int approach);

    // ---- field ----
    void GetField(double* oersted, int* status);
    // A set point beyond the magnet limit is clamped to it; returns 1 then, else 0. A rate <= 0
    // or above the magnet's rate uses the magnet's rate.
    int SetField(double oersted, double rate_OePerSec);
    void GetMagnetLimits(double* maxField_Oe, double* other, double* rate_OePerSec) const;
    double FieldSetpoint();
    double FieldRate();  // the rate the field sweeps at, after SetField's limit

    // Clock milliseconds until the field or the temperature reaches its set point at its present
    // rate (0 when it is there), rounded up.
    uint32_t FieldArrival_ms();
    uint32_t TemperatureArrival_ms();

    // ---- rotator ----
    static constexpr const char* kRotatorName = "Horizontal Rotator";
    // False for a device name other than the rotator's (case-insensitive).
    bool GetPosition(const std::string& device, double* degrees, int* status);
    int SetPosition(double degrees);

    // ---- chamber and pressure (torr) ----
    void GetChamber(int* status);
    // Codes 1 to 5; any other code is refused with 1.
    int SetChamber(int code);
    void GetPressure(double* value, int* status);
    static const char* ChamberText(int code);

    // Several lines describing the whole state, for the console.
    std::string Describe();

private:
    void AdvanceLocked();
    stSTATE StateLocked() const;

    mutable std::mutex m_;
    std::function<void(const stSTATE&)> m_observer;
    uint32_t m_lastTick = 0;
    double maxField_Oe_, magnetRate_OePerSec_;
    double temperature_K_ = 300.0, temperatureSetpoint_K_ = 300.0, temperatureRate_KPerMin_ = 10.0;
    int m_approach = 0;
    double field_Oe_ = 0.0, fieldSetpoint_Oe_ = 0.0, fieldRate_OePerSec_;
    double position_deg_ = 0.0, positionSetpoint_deg_ = 0.0;
    int m_chamber = kChamberPurgedSealed;
    double pressure_torr_ = 0.0;
};

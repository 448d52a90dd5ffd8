#pragma once
// The platform quantities a measurement records, and their set points. Pure, like the channels'
// operations: a missing one is a compile error, not a zero reading.

class IPlatformReadings {
public:
    virtual double ReadTemperature() = 0;  // K
    virtual int ReadTemperatureStatus() = 0;
    virtual double ReadField() = 0;  // Oe
    virtual int ReadFieldStatus() = 0;
    virtual double ReadPosition() = 0;  // rotator, degrees
    virtual int ReadPositionStatus() = 0;
    virtual int ReadChamberStatus() = 0;
    virtual double ReadPressure() = 0;

protected:
    ~IPlatformReadings() = default;
};

class IPlatformSetPoints {
public:
    virtual void SetTemperature(double setpoint_K, double rate, int mode) = 0;
    // The set point and rate; the approach mode stays.
    virtual void SetTemperatureAndRate(double setpoint_K, double rate) = 0;
    // The set point; rate and mode stay.
    virtual void SetTemperatureSetpoint(double setpoint_K) = 0;
    virtual void SetField(double field_Oe, double rate) = 0;
    virtual void SetPosition(double degrees) = 0;
    virtual void SetChamber(int command) = 0;

protected:
    ~IPlatformSetPoints() = default;
};

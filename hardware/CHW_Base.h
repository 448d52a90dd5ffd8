#pragma once
// The one interface through which the option reaches its hardware: the three channels of the
// resistance-bridge module and the platform quantities that measurements record.
// Virtual operations are in slot order; the defaults return 0, 0.0 or false, or do nothing.
#include <cstdint>

class CSwitchBoxLink;

class CHW_Base {
public:
    CHW_Base() = default;
    CHW_Base(const CHW_Base&) = delete;
    CHW_Base& operator=(const CHW_Base&) = delete;

    /*  0 */ virtual ~CHW_Base() = default;
    /*  1 */ virtual int Initialize(int reserved) { return 0; }
    /*  2 */ virtual int SetPdoMode(bool on) { return 0; }
    /*  3 */ virtual int CreatePdos() { return 0; }
    /*  4 */ virtual int CreatePdo(int channel) { return 0; }
    /*  5 */ virtual int EnablePdo(int channel) { return 0; }
    /*  6 */ virtual int DisablePdo(int channel) { return 0; }
    /*  7 */ virtual int ReadChamberStatus() { return 0; }
    /*  8 */ virtual double ReadPressure() { return 0.0; }
    /*  9 */ virtual void SetChamber(int command) {}
    /* 10 */ virtual void GetAuxState(int* on, double* a, double* b, int* c, double* d) {}
    /* 11 */ virtual int SetAuxState(int on, double a, double b, int c, double d) { return 0; }
    /* 12 */ virtual double ReadPosition() { return 0.0; }
    /* 13 */ virtual int ReadPositionStatus() { return 0; }
    /* 14 */ virtual void SetPosition(double degrees) {}
    /* 15 */ virtual void GetChannelConfig(int channel, double* currentLimit_uA, double* powerLimit_uW, int* driveMode,
                                           int* calibrationMode, double* voltageLimit_mV) {}
    /* 16 */ virtual void SetChannelConfig(int channel, double currentLimit_uA, double powerLimit_uW, int driveMode,
                                           int calibrationMode, double voltageLimit_mV) {}
    /* 17 */ virtual int SpareOperation1(int a, int b) { return 0; }
    /* 18 */ virtual int SpareOperation2(int a, int b) { return 0; }
    /* 19 */ virtual int ReadTemperatureStatus() { return 0; }
    /* 20 */ virtual double ReadTemperature() { return 0.0; }
    /* 21 */ virtual double ReadField() { return 0.0; }
    /* 22 */ virtual int ReadFieldStatus() { return 0; }
    /* 23 */ virtual double ReadAuxValue1() { return 0.0; }
    /* 24 */ virtual double ReadAuxValue2() { return 0.0; }
    /* 25 */ virtual void SetTemperature(double setpoint_K, double rate, int mode) {}
    /* 26 */ virtual void SetTemperatureAndRate(double setpoint_K, double rate) {}
    /* 27 */ virtual void SetTemperatureSetpoint(double setpoint_K) {}
    /* 28 */ virtual void SetField(double field_Oe, double rate) {}
    /* 29 */ virtual int ReadObject(int node, int index, int subindex, uint16_t* length, uint8_t* data,
                                    uint32_t* errorInfo) {
        if (length) *length = 0;
        return 0;
    }
    /* 30 */ virtual int ReceivePdos() { return 0; }
    /* 31 */ virtual void CheckPdoActivity() {}
    /* 32 */ virtual void CheckChannelPdo(int channel) {}
    // Resistance in ohm (-99999999 when there is no valid reading); the voltages of both polarities in uV.
    /* 33 */ virtual double ReadResistance(int channel, double* voltsPlus_uV, double* voltsMinus_uV, int reserved) {
        return 0.0;
    }
    /* 34 */ virtual double ReadCurrent(int channel) { return 0.0; }
    /* 35 */ virtual double ReadCurrentLimit(int channel) { return 0.0; }
    /* 36 */ virtual void DisableChannel(int channel) {}
    /* 37 */ virtual void EnableChannel(int channel) {}
    /* 38 */ virtual void SetCurrent(int channel, float current_uA) {}
    /* 39 */ virtual void SetCurrentLimit(int channel, float current_uA) {}
    /* 40 */ virtual void SetDriveMode(int channel, int mode) {}  // 0 AC, 1 DC
    /* 41 */ virtual void Calibrate(int channel) {}
    /* 42 */ virtual void DriveOn(int channel) {}
    /* 43 */ virtual void DriveOff(int channel) {}
    /* 44 */ virtual bool ReadDriveState(int channel) { return false; }
    /* 45 */ virtual bool IsDriveOn(int channel) { return false; }
    /* 46 */ virtual void ResetChannel(int channel) {}
    /* 47 */ virtual int CheckFirmware() { return 0; }

    static constexpr double kFailedReading = -99999999.0;

    int ErrorCode = 0;  // 0 = usable
    int ChannelCount = 0;  // 3 for the CAN driver, 0 for the simulator
    CSwitchBoxLink* SwitchBox = nullptr;  // not owned
    int PdoMissCount[4] = {0, 0, 0, 0};  // index 1..3
    int ModuleLevel = 0;
};

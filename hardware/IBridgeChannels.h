#pragma once
// The three channels of the resistance-bridge module, numbered 1 to 3; the operations ignore other
// numbers. Every operation is pure: an implementation that lacks one does not compile, rather than
// answering with a value that looks like a reading.
class IBridgeChannels {
public:
    // What ReadResistance returns when there is no valid reading.
    static constexpr double kFailedReading = -99999999.0;

    // 3 for the module, whose drive current needs time to settle; 0 for the simulator.
    virtual int ChannelCount() const = 0;
    // The module knows the drive mode (level 16 or above).
    virtual bool KnowsDriveMode() const = 0;

    virtual void GetChannelConfig(int channel, double* currentLimit_uA, double* powerLimit_uW, int* driveMode,
                                  int* calibrationMode, double* voltageLimit_mV) = 0;
    virtual void SetChannelConfig(int channel, double currentLimit_uA, double powerLimit_uW, int driveMode,
                                  int calibrationMode, double voltageLimit_mV) = 0;
    // Resistance in ohm (kFailedReading when there is no valid reading); the voltages of both
    // polarities in uV (kFailedReading for one that could not be read).
    virtual double ReadResistance(int channel, double* voltsPlus_uV, double* voltsMinus_uV, int reserved) = 0;
    virtual double ReadCurrent(int channel) = 0;  // uA, as measured; kFailedReading when it could not be read
    virtual double ReadCurrentLimit(int channel) = 0;  // uA, as set
    virtual void DisableChannel(int channel) = 0;
    virtual void EnableChannel(int channel) = 0;
    virtual void SetCurrent(int channel, float current_uA) = 0;
    virtual void SetCurrentLimit(int channel, float current_uA) = 0;
    virtual void SetDriveMode(int channel, int mode) = 0;  // 0 AC, 1 DC
    virtual void Calibrate(int channel) = 0;
    virtual void DriveOn(int channel) = 0;
    virtual void DriveOff(int channel) = 0;
    virtual bool ReadDriveState(int channel) = 0;  // as the module reports it
    virtual bool IsDriveOn(int channel) = 0;  // as last commanded
    // Current 0, settings to their reset values, drive off.
    virtual void ResetChannel(int channel) = 0;

protected:
    ~IBridgeChannels() = default;
};

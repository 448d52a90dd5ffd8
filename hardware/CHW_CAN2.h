#pragma once
// The hardware object for the bridge module on the platform's CAN bus, reached through the CAN
// library loaded at run time. Construction binds the library, opens the board, starts the module's
// node and reads its identification; any failure ends with its message and a non-zero ErrorCode,
// so the option does not install. Readings come from the module's transmit PDOs, or by SDO polling
// for a channel whose PDOs stopped.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hardware/CHW_Base.h"
#include "hardware/CanLibrary.h"
#include "hardware/CanObjects.h"

class CHostApp;

// The nodes the settings file names: the module's (CAN/Node) and the memory node the board is
// opened with (CAN/MemNode).
struct stCAN_NODES {
    int node = 21;
    int memNode = 0;
};

class CHW_CAN2 : public CHW_Base {
public:
    // The host link (may be null) gets the module texts; until the module has answered they say
    // "Invalid or missing" (serial number "Missing"). `nodes`: the module's node and the memory
    // node.
    // Loads the CAN library by file name the way the option finds its libraries (see
    // CanLibraryCandidates).
    explicit CHW_CAN2(CHostApp* host, stCAN_NODES nodes = {});
    // Loads the CAN library from exactly this path.
    CHW_CAN2(CHostApp* host, const std::string& libraryPath, stCAN_NODES nodes = {});
    ~CHW_CAN2() override;

    // Where the default constructor looks, in order: the host program's folder, then the loader's
    // own search (LD_LIBRARY_PATH, the run path of the option library, the system folders), as
    // loading a library by file name searches the program's folder first. $RESISTRA_CAN_LIBRARY,
    // when set, names the one file to load instead.
    static std::vector<std::string> CanLibraryCandidates();

    bool LibraryLoaded() const { return m_library.IsLoaded(); }
    bool Initialised() const { return m_initialised; }
    int Node() const { return m_node; }

    int Initialize(int reserved) override;
    // 0 when the host's software version is the module's firmware; else 1, after the failure's message.
    int CheckFirmware();

    // ---- the bridge channels ----
    int ChannelCount() const override { return 3; }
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

    // ---- the platform, through the host (the rotator on the Taiga platform from the module) ----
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

    int ReadObject(int node, int index, int subindex, uint16_t* length, uint8_t* data, uint32_t* errorInfo) override;

    // ---- the module's transmit PDOs ----
    // Sets up (as CreatePdos) or stops all of them.
    int SetPdoMode(bool on);
    int CreatePdos();
    int CreatePdo(int channel);
    int EnablePdo(int channel);
    int DisablePdo(int channel);
    // Takes what the library has received until it reports none left (the library's callback).
    int ReceivePdos();
    // Update PdoMissCount of every channel, or of one.
    void CheckPdoActivity();
    void CheckChannelPdo(int channel);
    // Consecutive attempts without a fresh PDO, index 1..3; at 5 or more readings stop waiting for them.
    int PdoMissCount[4] = {0, 0, 0, 0};

    // Redirection of an auxiliary CAN message through the host; no caller in the option.
    void GetAuxState(int* on, double* a, double* b, int* c, double* d);
    int SetAuxState(int on, double a, double b, int c, double d);

private:
    struct stENTRIES;
    struct stPDO_STATE {
        double value = 0.0;
        double stamp = 0.0;
        double taken = 0.0;  // no PDO stamped at or before this is a reading
        double previous = 0.0;
    };
    // A lock taken with a bounded wait. Built on a condition variable rather than std::timed_mutex,
    // whose timed acquisition this toolchain's ThreadSanitizer does not see (it then reports every
    // unlock as one of an unlocked mutex).
    class CTimedLock {
    public:
        bool TryLockFor(std::chrono::nanoseconds wait);
        void Unlock();

    private:
        std::mutex m_mutex;
        std::condition_variable m_free;
        bool m_held = false;
    };
    // The PDO lock, taken with a 2000 ms wait; past it the access goes ahead unguarded.
    class CPdoGuard {
    public:
        explicit CPdoGuard(CTimedLock& lock);
        ~CPdoGuard();
        CPdoGuard(const CPdoGuard&) = delete;
        CPdoGuard& operator=(const CPdoGuard&) = delete;

    private:
        CTimedLock& m_lock;
        bool m_locked;
    };

    void Construct(CHostApp* host, const std::vector<std::string>& candidates);
    bool OpenBoard();
    int StartNode(int node);
    void ReadModuleInformation();
    void ReadModuleLevel();
    void Fail(const std::string& message);

    int16_t Read(canod::stOD_ADDRESS at, uint8_t* data, uint16_t* count);
    int16_t Read(canod::stOD_ADDRESS at, std::vector<uint8_t>& value);
    // A text entry; false on a failure or an empty answer.
    bool ReadText(canod::stOD_ADDRESS at, std::string& text);
    // A float entry; nullopt when the read fails or the answer is shorter than a float.
    std::optional<float> TryReadFloat(canod::stOD_ADDRESS at, int16_t* status = nullptr);
    // The same with 0 for no value.
    float ReadFloat(canod::stOD_ADDRESS at, int16_t* status = nullptr);
    uint8_t ReadU8(canod::stOD_ADDRESS at, int16_t* status = nullptr);
    int16_t Write(canod::stOD_ADDRESS at, const std::vector<uint8_t>& bytes, int16_t mode = 1);
    static bool ValidChannel(int channel) { return channel >= 1 && channel <= 3; }
    bool TakePdoValue(int channel, double* value);
    // A measured float times `scale`, or kFailedReading when the read failed.
    double ReadMeasured(canod::stOD_ADDRESS at, double scale);
    void UpdatePdoMissCount(int channel);
    // Marks what a channel holds as taken: only a PDO stamped later counts from now on.
    void DropHeldPdo(int channel);

    CHostApp* m_host = nullptr;
    CCanLibrary m_library;
    std::unique_ptr<stENTRIES> m_fn;
    uint16_t m_board = 0;
    bool m_boardOpen = false;
    int m_node = 21;
    // A memory node that does not start is dropped for the board's next opening.
    int m_memNode = 0;
    bool m_initialised = false;
    bool m_callbackDefined = false;
    bool m_usePdo = false;
    bool m_driveFlag[4] = {false, false, false, false};
    bool m_pdoActive[4] = {false, false, false, false};
    stPDO_STATE m_pdo[4];
    CTimedLock m_pdoLock;
};

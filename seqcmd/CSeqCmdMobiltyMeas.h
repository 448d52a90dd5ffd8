#pragma once
// VDPMO ("Mobility"): one line runs a whole mobility study of up to three samples. Optionally IV
// curves, a van der Pauw resistivity step at zero field whose resistivity the engine keeps, then
// Hall steps at fields stepped from an initial to a final value (each optionally after IV curves),
// so that every Hall row also carries the mobility. The run drives the option's engines directly on
// a worker thread of its own; each engine run appends one data row, each IV step one IV raw row.
//
// Threads: RunSequenceMeasurement comes from the host's thread and returns once the worker runs.
// The worker owns the parameters while it works: a second run of the prototype is refused until
// the first has done its work, so that the line being measured is never overwritten.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/RunRecord.h"
#include "platform/Sync.h"
#include "seqcmd/CSeqCmd_Base.h"
#include "seqcmd/EditorPort.h"

class CSeqCmdContext;
class CResMeas;
class CResMeasScan;
class IMeasureOwner;

// How a run request ended.
enum class MobilityStart { Started, Rejected, Refused, NoEngine };

class CSeqCmdMobiltyMeas final : public CSeqCmd_Base {
public:
    static constexpr int kFields = 33;
    static constexpr size_t kMaxLine = 1022;
    // Bounds a line must keep to run (a line beyond them is refused before anything is touched).
    static constexpr int kMaxFieldPoints = 1000;
    static constexpr double kMaxSettling_s = 86400.0;
    static constexpr int kMaxIvSteps = 10000;
    static constexpr double kMaxIvDrive_uA = 8000.0;
    // The field counts as reached within this distance of the target.
    static constexpr double kFieldTolerance_Oe = 2.0;
    static constexpr uint32_t kFieldStartWait_ms = 2000;
    static constexpr uint32_t kFieldPollWait_ms = 5000;

    explicit CSeqCmdMobiltyMeas(CSeqCmdContext& context);
    // A run still going is stopped (at its next check or wait) and waited for.
    ~CSeqCmdMobiltyMeas() override;

    void InitParms() override;
    // The three-page property sheet through the context's editor port.
    int EditSeqCommand() override;
    // "Mobility Ch1 30000 Oe to 90000 Oe" with the defaults.
    std::string GetEditorString() override;
    // The 33 fields separated by blanks, at most 511 characters.
    std::string GetFileString() override;
    // 0 when all 33 fields were read (the first word is not compared); fields read before a failure
    // keep their new values.
    int ParseCommandString(const std::string& line) override;
    // 0 when the worker was started, 1 when the line was rejected or refused (hold-off lowered).
    int RunSequenceMeasurement(const std::string& params) override;
    void CopyParamsFrom(const CSeqCmd_Base& source) override;
    CSeqCmd_Base* CreateSameKind() const override { return new CSeqCmdMobiltyMeas(m_context); }
    void TraceValues(int& first, int& second) const override {
        first = m_p.channel_mask;
        second = m_p.selection;
    }

    // The run request with its outcome in words (RunSequenceMeasurement's work).
    MobilityStart StartRun(const std::string& params);
    // Waits until the worker of the last run has ended.
    void WaitForRun() { m_worker.Join(); }
    bool Working() const { return m_working.load(); }

    const stMOBILITY_PARAMS& Params() const { return m_p; }
    void SetParams(const stMOBILITY_PARAMS& p) { m_p = p; }

    // The spacing names in value order (CP1252: 0xB2 superscript two, 0xBD one half).
    static const char* SpacingName(int spacing);
    // The forward and inverse transform of a spacing; another value behaves as 0 (linear).
    static double SpacingForward(int spacing, double h);
    static double SpacingInverse(int spacing, double x);
    // The Hall steps' target fields before the magnet limit: n = field points (1 when below 1,
    // with initial field only, or when both fields are equal), first initial, last final.
    static std::vector<double> FieldList(const stMOBILITY_PARAMS& p);
    // "" when the parameters are within the run's bounds, else why not.
    static std::string CheckBounds(const stMOBILITY_PARAMS& p);

private:
    void MobilityThreadProc();
    // 1 finished, 0 stopped.
    int RunMobility();
    // 1 reached, 0 stopped.
    int SetFieldAndWait(double target);
    void RunIvCurves();
    // The (S) check: the option's run status is non-zero, or the command is going away.
    bool Stopped() const;
    // A wait through the clock that the destructor cuts short.
    void Pause(uint32_t ms);
    void ReadField(double* field, int* status) const;
    // The engine's request for the resistivity (hall false) or a Hall step, with the study's kept
    // resistivities (Hall steps) and IV values so far.
    measure::stRUN_REQUEST StepRequest(bool hall) const;
    // After the Hall steps: each channel's Hall resistance against the field, fitted, into the
    // companion file (three fields or more).
    void WriteFieldFits(const measure::stRUN_RECORD& last,
                        const std::array<std::vector<analysis::stFIELD_POINT>, 3>& points);

    CSeqCmdContext& m_context;
    stMOBILITY_PARAMS m_p;
    // What the running worker uses, fetched when the run starts.
    CResMeas* m_engine = nullptr;
    CResMeasScan* m_scan = nullptr;
    IMeasureOwner* m_owner = nullptr;
    // The study's state between its engine runs (the worker's own): each channel's resistivity
    // kept by the resistivity step, and the R-squared of the IV curve before the next step.
    std::array<double, 3> m_kept{};
    std::array<double, 3> m_keptU{};  // their relative uncertainties for the mobility's
    std::array<std::optional<double>, 3> m_iv{};
    plat::Thread m_worker;
    std::atomic<bool> m_working{false};
    std::atomic<bool> m_stop{false};
    plat::Event m_stopEvent{true};
};

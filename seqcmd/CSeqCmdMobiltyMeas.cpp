#include "seqcmd/CSeqCmdMobiltyMeas.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <vector>

#include "core/WriteLog.h"
#include "measure/CResMeas.h"
#include "measure/CResMeasScan.h"
#include "measure/IMeasureOwner.h"
#include "platform/Strings.h"
#include "seqcmd/NumberFields.h"
#include "seqcmd/SeqCmdContext.h"

namespace {

constexpr const char* kRunSource = "CSeqCmdMobiltyMeas::RunSequenceMeasurement";
constexpr const char* kIvSource = "CSeqCmdMobiltyMeas::RunIvCurves";
constexpr const char* const kSpacingNames[5] = {"Linear", "Log(H)", "H\xB2", "H\xBD", "1/H"};

bool InMask(int mask, int channel) { return (mask >> (channel - 1) & 1) != 0; }

struct stFIELD {
    char kind;  // 'i' int, 'f' float, 'd' double
    void* target;
};
constexpr size_t kNumbers = CSeqCmdMobiltyMeas::kFields - 1;

// The numbers after the mnemonic, in the line's order.
std::array<stFIELD, kNumbers> FieldsOf(stMOBILITY_PARAMS& p) {
    return {{
        {'i', &p.channel_mask},   {'i', &p.selection},
        {'i', &p.res_readings},   {'f', &p.res_excitation_uA[0]},
        {'i', &p.res_mode[0]},    {'f', &p.res_excitation_uA[1]},
        {'i', &p.res_mode[1]},    {'f', &p.res_excitation_uA[2]},
        {'i', &p.res_mode[2]},    {'i', &p.res_iv},
        {'i', &p.hall_readings},  {'f', &p.hall_excitation_uA[0]},
        {'i', &p.hall_mode[0]},   {'f', &p.hall_excitation_uA[1]},
        {'i', &p.hall_mode[1]},   {'f', &p.hall_excitation_uA[2]},
        {'i', &p.hall_mode[2]},   {'i', &p.hall_iv},
        {'i', &p.initial_only},   {'d', &p.initial_field_Oe},
        {'d', &p.final_field_Oe}, {'i', &p.field_points},
        {'f', &p.settling_s},     {'i', &p.spacing},
        {'f', &p.reserved_value}, {'i', &p.reserved_number},
        {'f', &p.iv_final_uA[0]}, {'i', &p.iv_steps[0]},
        {'f', &p.iv_final_uA[1]}, {'i', &p.iv_steps[1]},
        {'f', &p.iv_final_uA[2]}, {'i', &p.iv_steps[2]},
    }};
}

// The fields' kinds as NumberFieldsProblem takes them: 'i' a whole number, 'f' any number.
const std::string& FieldKinds() {
    static const std::string kinds = [] {
        stMOBILITY_PARAMS p;
        std::string k;
        for (const stFIELD& field : FieldsOf(p)) k += field.kind == 'i' ? 'i' : 'f';
        return k;
    }();
    return kinds;
}

// Reads the word and the 32 numbers as one sscanf of "%5s %d %d ... %f" would, one field at a
// time, so that a whole number beyond 32 bits stops the read (sscanf's %d wraps 4294967297 to 1).
// Returns the fields read, the word included; `wide` is the number (from 1) that did not fit.
int ScanFields(const std::string& line, stMOBILITY_PARAMS& p, char (&word)[6], int* wide) {
    *wide = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%5s%n", word, &used) != 1) return 0;
    const char* at = line.c_str() + used;
    int read = 1;
    for (const stFIELD& field : FieldsOf(p)) {
        int n = 0;
        if (field.kind == 'i') {
            long long v = 0;
            if (std::sscanf(at, " %lld%n", &v, &n) != 1) break;
            if (v < INT_MIN || v > INT_MAX) {
                *wide = read;
                break;
            }
            *static_cast<int*>(field.target) = static_cast<int>(v);
        } else if (field.kind == 'f') {
            if (std::sscanf(at, " %f%n", static_cast<float*>(field.target), &n) != 1) break;
        } else if (std::sscanf(at, " %lg%n", static_cast<double*>(field.target), &n) != 1) {
            break;
        }
        at += n;
        ++read;
    }
    return read;
}

}  // namespace

CSeqCmdMobiltyMeas::CSeqCmdMobiltyMeas(CSeqCmdContext& context) : m_context(context) {
    m_mnemonic = "VDPMO";
    m_displayName = "Mobility";
    InitParms();
}

CSeqCmdMobiltyMeas::~CSeqCmdMobiltyMeas() {
    if (!m_worker.Joinable()) return;
    // The option is going: the run ends at its next check, wait or engine poll.
    m_stop.store(true);
    m_stopEvent.Set();
    CResMeas* engine = m_engine;
    if (engine && m_worker.Running()) engine->RequestStop();
    m_worker.Join();
    if (engine) engine->WithdrawStopRequest();
}

void CSeqCmdMobiltyMeas::InitParms() {
    m_p = stMOBILITY_PARAMS{};
    if (Tracing(1)) WriteLog("iamhere mob initparms");
}

const char* CSeqCmdMobiltyMeas::SpacingName(int spacing) {
    return spacing >= 0 && spacing < 5 ? kSpacingNames[spacing] : kSpacingNames[0];
}

double CSeqCmdMobiltyMeas::SpacingForward(int spacing, double h) {
    switch (spacing) {
        case 1: return h > 0.0 ? std::log(h) : 0.0;
        case 2: return h * h;
        case 3: return h >= 0.0 ? std::sqrt(h) : 0.0;
        case 4: return h != 0.0 ? 1.0 / h : 0.0;
        default: return h;
    }
}

double CSeqCmdMobiltyMeas::SpacingInverse(int spacing, double x) {
    switch (spacing) {
        case 1: return std::exp(x);
        case 2: return x > 0.0 ? std::sqrt(x) : 0.0;
        case 3: return x * x;
        case 4: return x != 0.0 ? 1.0 / x : 0.0;
        default: return x;
    }
}

std::vector<double> CSeqCmdMobiltyMeas::FieldList(const stMOBILITY_PARAMS& p) {
    int n = p.field_points;
    if (n < 1 || p.initial_only == 1 || p.initial_field_Oe == p.final_field_Oe) n = 1;
    // The run refuses more points than this before it gets here.
    if (n > kMaxFieldPoints) n = kMaxFieldPoints;
    double step = 0.0;
    const double first = SpacingForward(p.spacing, p.initial_field_Oe);
    if (n > 1) step = (SpacingForward(p.spacing, p.final_field_Oe) - first) / (n - 1);
    std::vector<double> fields;
    fields.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (i == 0)
            fields.push_back(p.initial_field_Oe);
        else if (i == n - 1)
            fields.push_back(p.final_field_Oe);
        else
            fields.push_back(SpacingInverse(p.spacing, first + i * step));
    }
    return fields;
}

std::string CSeqCmdMobiltyMeas::CheckBounds(const stMOBILITY_PARAMS& p) {
    const int maxReadings = CResMeas::kMaxReadings;
    if (p.res_readings < 0 || p.res_readings > maxReadings)
        return plat::Format("resistivity readings %d outside 0 to %d", p.res_readings, maxReadings);
    if (p.hall_readings < 0 || p.hall_readings > maxReadings)
        return plat::Format("Hall readings %d outside 0 to %d", p.hall_readings, maxReadings);
    for (int c = 1; c <= 3; ++c) {
        if (!InMask(p.channel_mask, c)) continue;
        const double res = p.res_excitation_uA[c - 1], hall = p.hall_excitation_uA[c - 1], iv = p.iv_final_uA[c - 1];
        if (!std::isfinite(res) || res < 0.0)
            return plat::Format("resistivity excitation %g uA of channel %d is no drive", res, c);
        if (!std::isfinite(hall) || hall < 0.0)
            return plat::Format("Hall excitation %g uA of channel %d is no drive", hall, c);
        if (!std::isfinite(iv) || std::fabs(iv) > kMaxIvDrive_uA)
            return plat::Format("IV excitation %g uA of channel %d outside %g to %g uA", iv, c, -kMaxIvDrive_uA,
                                kMaxIvDrive_uA);
        if (p.iv_steps[c - 1] < 0) return plat::Format("IV steps %d of channel %d below 0", p.iv_steps[c - 1], c);
        if (p.iv_steps[c - 1] > kMaxIvSteps)
            return plat::Format("IV steps %d of channel %d above %d", p.iv_steps[c - 1], c, kMaxIvSteps);
    }
    if (!std::isfinite(p.initial_field_Oe)) return plat::Format("initial field %g Oe is no field", p.initial_field_Oe);
    if (!std::isfinite(p.final_field_Oe)) return plat::Format("final field %g Oe is no field", p.final_field_Oe);
    if (p.field_points < 0) return plat::Format("field points %d below 0", p.field_points);
    if (p.field_points > kMaxFieldPoints)
        return plat::Format("field points %d above %d", p.field_points, kMaxFieldPoints);
    const double settling = p.settling_s;
    if (!std::isfinite(settling) || settling < 0.0 || settling > kMaxSettling_s)
        return plat::Format("settling time %g s outside 0 to %g s", settling, kMaxSettling_s);
    return std::string();
}

// ---- the line ----

std::string CSeqCmdMobiltyMeas::GetEditorString() {
    const int sel = m_p.selection;
    if (sel == 0) return "Mobility: no measurement selected";
    std::string text;
    if (sel & 4)
        text = "Mobility";
    else if (sel == 1)
        text = "Resistivity";
    else if (sel == 2)
        text = " Hall Effect";
    else if (sel == 3)
        text = " Resistivity/Hall Effect";
    if (m_p.channel_mask == 0) return text + " no channel selected";
    for (int c = 1; c <= 3; ++c)
        if (InMask(m_p.channel_mask, c)) text += plat::Format(" Ch%d", c);
    if (sel & 6) {
        text += plat::Format(" %g Oe", m_p.initial_field_Oe);
        if (m_p.initial_only == 0) text += plat::Format(" to %g Oe", m_p.final_field_Oe);
    }
    return text;
}

std::string CSeqCmdMobiltyMeas::GetFileString() {
    const stMOBILITY_PARAMS& p = m_p;
    auto d = [](float v) { return static_cast<double>(v); };
    std::string line = plat::Format(
        "%s %d %d %d %g %d %g %d %g %d %d %d %g %d %g %d %g %d %d %d %lg %lg %d %g %d %g %d %g %d %g %d %g %d",
        m_mnemonic.c_str(), p.channel_mask, p.selection, p.res_readings, d(p.res_excitation_uA[0]), p.res_mode[0],
        d(p.res_excitation_uA[1]), p.res_mode[1], d(p.res_excitation_uA[2]), p.res_mode[2], p.res_iv, p.hall_readings,
        d(p.hall_excitation_uA[0]), p.hall_mode[0], d(p.hall_excitation_uA[1]), p.hall_mode[1],
        d(p.hall_excitation_uA[2]), p.hall_mode[2], p.hall_iv, p.initial_only, p.initial_field_Oe, p.final_field_Oe,
        p.field_points, d(p.settling_s), p.spacing, d(p.reserved_value), p.reserved_number, d(p.iv_final_uA[0]),
        p.iv_steps[0], d(p.iv_final_uA[1]), p.iv_steps[1], d(p.iv_final_uA[2]), p.iv_steps[2]);
    if (line.size() > 511) line.resize(511);
    return line;
}

int CSeqCmdMobiltyMeas::ParseCommandString(const std::string& line) {
    if (Tracing(1)) WriteLog("iamhere mparse " + line);
    stMOBILITY_PARAMS& p = m_p;
    char word[6] = {};
    int wide = 0;
    const int tokens = ScanFields(line, p, word, &wide);
    if (Tracing(1)) WriteLog(plat::Format("iamhere tokens %d %s", tokens, word));
    if (tokens == kFields) return 0;
    if (wide > 0) {
        m_context.LogError(2, "CSeqCmdMobiltyMeas::ParseCommandString",
                           plat::Format("VDPMO number %d after the mnemonic is a whole number beyond %d to %d", wide,
                                        INT_MIN, INT_MAX));
        return 1;
    }
    // The host shows the reason with the refused line.
    m_context.LogError(2, "CSeqCmdMobiltyMeas::ParseCommandString",
                       seqcmd::NumberFieldsProblem(m_mnemonic, line, FieldKinds().c_str(), tokens - 1));
    return 1;
}

void CSeqCmdMobiltyMeas::CopyParamsFrom(const CSeqCmd_Base& source) {
    if (typeid(source) != typeid(*this)) return;
    m_p = static_cast<const CSeqCmdMobiltyMeas&>(source).m_p;
}

int CSeqCmdMobiltyMeas::EditSeqCommand() {
    if (Tracing(1)) {
        WriteLog(plat::Format("iamhere mob edit %d", m_p.selection));
        WriteLog(plat::Format("iamhere mob editA %x", static_cast<unsigned>(m_p.channel_mask)));
    }
    stMOBILITY_PARAMS edited = m_p;
    if (m_context.Editors()->EditMobility(edited) != kEditorOk) return 1;
    m_p = edited;
    return 0;
}

// ---- the run ----

int CSeqCmdMobiltyMeas::RunSequenceMeasurement(const std::string& params) {
    return StartRun(params) == MobilityStart::Started ? 0 : 1;
}

MobilityStart CSeqCmdMobiltyMeas::StartRun(const std::string& params) {
    const bool trace = Tracing(2);
    if (trace) WriteLog("iamhere-run1");
    std::string line = !params.empty() && params[0] == 'V' ? params : "VDPMO " + params;
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    // A worker that has done its work has only its hold-off and its log line left.
    if (!Working()) m_worker.Join();
    WriteLog("Mobility measurement started");
    if (Working()) {
        // Its parameters are this object's: a new line would change the study being measured.
        const std::string text = "Mobility measurement refused: the previous mobility measurement is still running";
        WriteLog(text);
        m_context.LogError(2, kRunSource, text);
        m_context.SetHoldoffState(-1);
        return MobilityStart::Refused;
    }
    if (trace) WriteLog("iamhere-run2");
    m_engine = m_context.ResistEngine();
    m_scan = m_context.ScanEngine();
    if (!m_engine) {
        m_context.LogError(2, kRunSource, "No measurement engine, line not measured");
        m_context.SetHoldoffState(-1);
        return MobilityStart::NoEngine;
    }
    m_owner = &m_engine->Owner();
    m_owner->SetRunStatus(0);
    if (trace) WriteLog("iamhere-run3");
    if (ParseCommandString(line) != 0) {
        if (trace) WriteLog("iamhere-run4");
        WriteLog("Mobility measurement rejected: the line does not hold the 33 fields");
        m_context.SetHoldoffState(-1);
        return MobilityStart::Rejected;
    }
    const std::string why = CheckBounds(m_p);
    if (!why.empty()) {
        if (trace) WriteLog("iamhere-run5");
        WriteLog("Mobility measurement rejected: " + why);
        m_context.LogError(2, kRunSource, "Mobility measurement rejected: " + why);
        m_context.SetHoldoffState(-1);
        return MobilityStart::Rejected;
    }
    if (trace) WriteLog("iamhere-run6");
    m_working.store(true);
    m_worker.Start([this] { MobilityThreadProc(); });
    if (trace) {
        WriteLog("iamhere-run7");
        WriteLog("iamhere-run86");
    }
    return MobilityStart::Started;
}

void CSeqCmdMobiltyMeas::MobilityThreadProc() {
    const bool trace = Tracing(2);
    if (trace) WriteLog("iamhere-run11");
    m_context.SetHoldoffState(1);
    // No kept resistivity and no IV curve yet: a Hall step before any resistivity step has no mobility.
    m_kept = {};
    m_keptU = {};
    m_iv = {};
    if (trace) WriteLog("iamhere-run12");
    const int r = RunMobility();
    if (trace) WriteLog("iamhere-run13");
    // Taken while the engine is still this study's: once the hold-off is down the next line may run.
    const int status = m_owner->RunStatus();
    const std::string failure = m_engine->FailureText();
    m_working.store(false);
    m_context.SetHoldoffState(-1);
    if (r == 1) {
        WriteLog("Mobility measurement completed");
    } else if (status != 0) {
        // The closing text blames the user whatever stopped the study, so a failure the engine
        // knows (the switch box's) says first what it was.
        if (!failure.empty()) WriteLog("Mobility measurement stopped: " + failure);
        WriteLog("Mobility measurement cancelled bu user");
    } else
        WriteLog("Mobility measurement not completed");
    if (trace) WriteLog("iamhere-run86");
}

bool CSeqCmdMobiltyMeas::Stopped() const { return m_stop.load() || m_owner->RunStatus() != 0; }

void CSeqCmdMobiltyMeas::Pause(uint32_t ms) {
    if (ms == 0 || m_stop.load()) return;
    m_stopEvent.Wait(ms);
}

void CSeqCmdMobiltyMeas::WriteFieldFits(const measure::stRUN_RECORD& last,
                                        const std::array<std::vector<analysis::stFIELD_POINT>, 3>& points) {
    const analysis::stQUALITY_SETTINGS settings = m_owner->QualitySettings();
    std::vector<datafile::stQUALITY_ROW> rows;
    for (int c = 0; c < 3; ++c) {
        const std::optional<datafile::stQUALITY_ROW> row =
            analysis::AssessFieldFit(points[c], last.results[c].thickness_mm, last.unit_index, settings.limits,
                                     settings.type_b, last.state.measure_id, c + 1);
        if (!row) continue;
        if (const std::string line = measure::QualityLogLine(*row); !line.empty()) WriteLog(line);
        rows.push_back(*row);
    }
    if (!rows.empty()) m_owner->AppendQualityRows(rows);
}

measure::stRUN_REQUEST CSeqCmdMobiltyMeas::StepRequest(bool hall) const {
    measure::stRUN_REQUEST request;
    request.hall = hall;
    request.readings = hall ? m_p.hall_readings : m_p.res_readings;
    for (int c = 1; c <= 3; ++c) {
        stCHANNEL_SETUP& setup = request.channels[c - 1];
        setup.enabled = InMask(m_p.channel_mask, c) ? 1 : 0;
        setup.excitation_uA = hall ? m_p.hall_excitation_uA[c - 1] : m_p.res_excitation_uA[c - 1];
        setup.mode = hall ? m_p.hall_mode[c - 1] : m_p.res_mode[c - 1];
    }
    request.iv_r_squared = m_iv;
    if (hall) {
        request.kept_resistivity = m_kept;
        request.kept_resistivity_u_rel = m_keptU;
    }
    return request;
}

int CSeqCmdMobiltyMeas::RunMobility() {
    int sel = m_p.selection;
    if (sel & 4) sel = 7;
    const bool mobility = sel >= 3;
    if (Stopped()) return 0;
    if (mobility) {
        WriteLog("Setting field to zero for resistivity");
        SetFieldAndWait(0.0);
    }
    if (Stopped()) return 0;
    if (sel & 1) {
        m_iv = {};
        WriteLog("Measuring Resistivity");
        if (m_p.res_iv != 0) {
            RunIvCurves();
            if (Stopped()) return 0;
        }
        measure::stRUN_REQUEST request = StepRequest(false);
        request.keep_resistivity = mobility;
        std::optional<measure::stCOMPLETED_RUN> completed;
        m_engine->ControlMeasurement(request, &completed);
        // The Hall steps divide by what this step kept; a step that did not complete kept nothing.
        if (completed && mobility) {
            for (int c = 0; c < 3; ++c) {
                m_kept[c] = completed->record.results[c].kept_resistivity;
                m_keptU[c] = completed->quality.resistivity_u_rel[c];
            }
        }
    }
    if (Stopped()) return 0;
    if (sel >= 2) {
        WriteLog("Hall Effect Measurement");
        const std::vector<double> fields = FieldList(m_p);
        std::array<std::vector<analysis::stFIELD_POINT>, 3> points;
        std::optional<measure::stRUN_RECORD> last;
        const double limit = m_context.MaxField();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (Stopped()) return 0;
            m_iv = {};
            double field = fields[i];
            std::string message = plat::Format("Setting field to %.2f", field);
            if (field > limit) {
                field = limit;
                message = plat::Format("Setting field to limit %.2f", limit);
            } else if (field < -limit) {
                field = -limit;
                message = plat::Format("Setting field to limit %.2f", -limit);
            }
            WriteLog(message);
            SetFieldAndWait(field);
            if (Stopped()) return 0;
            if (m_p.hall_iv == 2 || (m_p.hall_iv == 1 && i == 0)) {
                RunIvCurves();
                if (Stopped()) return 0;
            }
            WriteLog("Measuring Hall Effect");
            std::optional<measure::stCOMPLETED_RUN> completed;
            m_engine->ControlMeasurement(StepRequest(true), &completed);
            if (completed) {
                for (int c = 0; c < 3; ++c)
                    if (const auto& point = completed->quality.field_points[c]) points[c].push_back(*point);
                last = std::move(completed->record);
            }
        }
        if (last) WriteFieldFits(*last, points);
    }
    return Stopped() ? 0 : 1;
}

void CSeqCmdMobiltyMeas::ReadField(double* field, int* status) const {
    m_context.GetField(field, status);
    if (*status == 4) *status = 1;
    if (Tracing(4)) WriteLog(plat::Format("iamhere-getfield %d %f", *status, *field));
}

int CSeqCmdMobiltyMeas::SetFieldAndWait(double target) {
    double field = 0.0;
    int status = 0;
    ReadField(&field, &status);
    if (status == 1 && std::fabs(field - target) < kFieldTolerance_Oe) return 1;
    m_context.SetField(target, m_context.FieldRate());
    Pause(kFieldStartWait_ms);
    for (;;) {
        if (Stopped()) return 0;
        ReadField(&field, &status);
        if (status == 1 && std::fabs(field - target) <= kFieldTolerance_Oe) break;
        Pause(kFieldPollWait_ms);
    }
    // Bounded by CheckBounds to a day, which fits the milliseconds.
    Pause(static_cast<uint32_t>(1000.0 * static_cast<double>(m_p.settling_s)));
    if (Tracing(4)) WriteLog("iamhere-field is set");
    return 1;
}

void CSeqCmdMobiltyMeas::RunIvCurves() {
    if (Stopped()) return;
    if (!m_scan) {
        m_context.LogError(2, kIvSource, "No excitation-scan engine, IV curves not measured");
        return;
    }
    // The IV dialog and the quick measure take the same flag: two sweeps never drive a channel together.
    const CBusyToken busy = m_owner->TryTakeBusy();
    if (!busy) {
        m_context.LogError(2, kIvSource, "Measurement conflict, unable to start the IV curves");
        return;
    }
    // The id the following engine run will take.
    const int id = m_owner->UpcomingMeasureId();
    auto sink = [this](const measure::stIV_ROW& row) {
        // The row of the step that follows shows the R-squared of the channel's last IV row.
        if (row.channel >= 1 && row.channel <= 3) m_iv[row.channel - 1] = row.r_squared;
        m_owner->AppendIvRawRows({row.text});
    };
    auto stop = [this] { return Stopped(); };
    for (int c = 1; c <= 3; ++c) {
        if (!InMask(m_p.channel_mask, c)) continue;
        if (Stopped()) break;
        const int steps = m_p.iv_steps[c - 1];
        m_scan->MeasureIvChannel(c, m_p.iv_final_uA[c - 1], steps < 2 ? 2u : static_cast<unsigned>(steps), id, sink,
                                 stop, IvStopPoints::BeforeEveryStep);
        if (Stopped()) break;
    }
}

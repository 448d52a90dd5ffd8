/*
 * Turns a resistivity or Hall sequence line into stored parameters and back, and starts such a
 * measurement. The Hall flag fixed at construction picks the mnemonic, display name and mode
 * tables, while the reading count and three channels come from defaults, a parsed line, a copy or
 * an accepted editor. Running stands apart: it works from its arguments and the context's engine
 * and reads none of the stored values.
 */
#include "seqcmd/CSeqCmdResistMeas.h"

#include <cstdio>
#include <typeinfo>

#include "core/WriteLog.h"
#include "hardware/CBridge.h"
#include "measure/CResMeas.h"
#include "measure/Computations.h"
#include "platform/Strings.h"
#include "seqcmd/NumberFields.h"
#include "seqcmd/SeqCmdContext.h"

// Any nonzero hall is stored as 1, and the flag must be set before the body picks the names from
// it.
CSeqCmdResistMeas::CSeqCmdResistMeas(CSeqCmdContext& context, int hall) : m_context(context), m_hall(hall ? 1 : 0) {
    m_mnemonic = m_hall ? "VDPHA" : "VDPRE";
    m_displayName = m_hall ? "Single Hall Effect" : "Single Resistivity";
    InitParms();
}

void CSeqCmdResistMeas::InitParms() {
    m_readings = kDefaultReadings;
    for (stCHANNEL& ch : m_channels) ch = stCHANNEL{};
    if (Tracing(1)) WriteLog("iamhereInitRes");
}

std::string CSeqCmdResistMeas::ModeLineText(bool hall, int mode) {
    const char* name = measure::ModeLineName(hall, mode);
    return name ? std::string(name) : plat::Format("mode %d", mode);
}

std::string CSeqCmdResistMeas::GetEditorString() {
    std::string text = m_displayName;
    bool any = false;
    for (const stCHANNEL& ch : m_channels) any = any || ch.enabled != 0;
    if (!any) return text + " OFF";
    for (int i = 0; i < 3; ++i) {
        const stCHANNEL& ch = m_channels[i];
        if (ch.enabled)
            text += plat::Format(" Ch%d %guA %s", i + 1, static_cast<double>(ch.excitation_uA),
                                 ModeLineText(m_hall != 0, ch.mode).c_str());
        else
            text += plat::Format(" Ch%d Off", i + 1);
    }
    return text;
}

std::string CSeqCmdResistMeas::GetFileString() {
    std::string line =
        plat::Format("%s %d %d %g %d %d %g %d %d %g %d", m_mnemonic.c_str(), m_readings, m_channels[0].enabled,
                     static_cast<double>(m_channels[0].excitation_uA), m_channels[0].mode, m_channels[1].enabled,
                     static_cast<double>(m_channels[1].excitation_uA), m_channels[1].mode, m_channels[2].enabled,
                     static_cast<double>(m_channels[2].excitation_uA), m_channels[2].mode);
    // Cutting an overlong line would drop its last fields, and ParseCommandString refuses a line
    // with fewer than ten numbers.
    if (line.size() > 511) line.resize(511);
    return line;
}

int CSeqCmdResistMeas::ParseCommandString(const std::string& line) {
    // Scanning into locals keeps the members untouched when the line is refused.
    unsigned readings = 0;
    unsigned enabled[3] = {}, mode[3] = {};
    float excitation[3] = {};
    // The mnemonic is read as a word and not compared.
    const int fields =
        std::sscanf(line.c_str(), "%*s %u %u %f %u %u %f %u %u %f %u", &readings, &enabled[0], &excitation[0], &mode[0],
                    &enabled[1], &excitation[1], &mode[1], &enabled[2], &excitation[2], &mode[2]);
    // sscanf returns how many numbers it stored before stopping, so "VDPRE 25 1 100" gives 3; an
    // empty line gives a negative count.
    if (fields != 10) {
        // The host shows the reason with the refused line.
        m_context.LogError(2, "CSeqCmdResistMeas::ParseCommandString",
                           seqcmd::NumberFieldsProblem(m_mnemonic, line, "iifiifiifi", fields));
        return 1;
    }
    // Values are stored without a range check; a mode outside the tables, say 9, is later shown as
    // "mode 9".
    m_readings = static_cast<int>(readings);
    for (int i = 0; i < 3; ++i)
        m_channels[i] = {static_cast<int>(enabled[i]), excitation[i], static_cast<int>(mode[i])};
    return 0;
}

void CSeqCmdResistMeas::CopyParamsFrom(const CSeqCmd_Base& source) {
    // The exact type match makes the cast below valid. Both mnemonics share this class, so values
    // also copy between a VDPRE and a VDPHA object, and each keeps its own Hall flag and names.
    if (typeid(source) != typeid(*this)) return;
    const auto& other = static_cast<const CSeqCmdResistMeas&>(source);
    m_readings = other.m_readings;
    m_channels = other.m_channels;
}

int CSeqCmdResistMeas::EditSeqCommand() {
    const bool hall = m_hall != 0;
    stRESIST_MEAS_PARAMS params;
    params.caption = hall ? "Hall Effect" : "Resistivity";
    // The fourth resistivity mode is offered only with the retro setting; a stored one still runs.
    const int offered = hall ? measure::ModeCount(true) : ((m_context.Retro() & 1) ? 4 : 3);
    for (int mode = 0; mode < offered; ++mode) params.modeNames.emplace_back(measure::ModePageName(hall, mode));
    params.rangeText = plat::Format("%0.2f to %.0f", CBridge::kCurrentMin_uA, CBridge::kCurrentMax_uA);
    // Stored values go in as they are, so a stored mode 3 can reach the editor when just three
    // names are offered.
    params.readings = m_readings;
    for (int i = 0; i < 3; ++i)
        params.channels[i] = {m_channels[i].enabled, m_channels[i].excitation_uA, m_channels[i].mode};
    // Any answer other than OK leaves before the write-back, which keeps the stored parameters as
    // they were.
    if (m_context.Editors()->EditResistMeas(params) != kEditorOk) return 1;
    m_readings = params.readings;
    for (int i = 0; i < 3; ++i)
        m_channels[i] = {params.channels[i].enabled, params.channels[i].excitation_uA, params.channels[i].mode};
    return 0;
}

int CSeqCmdResistMeas::RunResistMeas(const std::string& params, int hall) {
    if (Tracing(1)) WriteLog("iamhere-run2");
    CResMeas* engine = m_context.ResistEngine();
    if (!engine) {
        m_context.LogError(2, "CSeqCmdResistMeas::RunResistMeas", "No measurement engine, line not measured");
        // Without an engine no run begins that could end the hold-off, so it is lowered here.
        m_context.SetHoldoffState(-1);
        return 0;
    }
    // The flag comes from the argument, not m_hall, because one prototype runs both kinds; it is
    // set before the start so that it is in place for the run.
    engine->SetHallFlag(hall);
    if (engine->StartMeasurement(params) != 0) m_context.SetHoldoffState(-1);
    return 0;
}

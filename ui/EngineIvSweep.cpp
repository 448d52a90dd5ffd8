/*
 * Passes one channel's IV sweep to the excitation-scan engine and hands each row's text to the
 * caller as it arrives. It returns true only for a completed sweep, false without an engine.
 */
#include "ui/EngineIvSweep.h"

#include "measure/CResMeasScan.h"

namespace ui {

bool CEngineIvSweep::MeasureIvChannel(int channel, float finalDrive_uA, unsigned steps, int measureId,
                                      const std::function<void(const std::string&)>& row,
                                      const std::function<bool()>& stop) {
    if (!m_engine) return false;
    const IvSweepEnd end = m_engine->MeasureIvChannel(
        channel, finalDrive_uA, steps, measureId, [&row](const measure::stIV_ROW& r) { row(r.text); }, stop,
        IvStopPoints::BeforeChannel);
    return end == IvSweepEnd::Completed;
}

}  // namespace ui

#include "ui/EngineIvSweep.h"

#include <mutex>

#include "measure/CResMeasScan.h"
#include "option/CResistOption.h"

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

IIvSweep* EngineIvSweepFor(CResistOption& option) {
    // Dialogs hold the sweep while they are open; they close before their option object goes.
    static std::mutex lock;
    static auto* sweeps = new std::map<CResistOption*, std::unique_ptr<CEngineIvSweep>>();
    CResMeasScan* engine = option.ScanEngine();
    if (!engine) return nullptr;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<CEngineIvSweep>& sweep = (*sweeps)[&option];
    if (!sweep)
        sweep = std::make_unique<CEngineIvSweep>(engine);
    else
        sweep->SetEngine(engine);
    return sweep.get();
}

}  // namespace ui

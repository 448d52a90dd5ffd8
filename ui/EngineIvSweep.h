#pragma once
// The IV curve dialog's sweep, run by the option's excitation-scan engine.
#include <memory>

#include "ui/MeasureControllers.h"

class CResMeasScan;

namespace ui {

class CEngineIvSweep : public IIvSweep {
public:
    explicit CEngineIvSweep(CResMeasScan* engine) : m_engine(engine) {}
    void SetEngine(CResMeasScan* engine) { m_engine = engine; }

    bool MeasureIvChannel(int channel, float finalDrive_uA, unsigned steps, int measureId,
                          const std::function<void(const std::string&)>& row,
                          const std::function<bool()>& stop) override;

private:
    CResMeasScan* m_engine;
};

}  // namespace ui

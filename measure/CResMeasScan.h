#pragma once
// The excitation-scan engine: IV curves. MeasureIvChannel steps one channel's bridge drive from 0
// to a final excitation in equal steps, takes one resistance reading per step and hands each
// step's row to the caller; the last row carries the R-squared of the straight-line fit of voltage
// against current. The IV curve dialog and the mobility sequence call it on their own threads; it
// takes no busy flag and no hold-off (its callers do), and it reaches the bridge through the owner.
#include <functional>
#include <string>

#include "measure/CResMeas.h"

namespace measure {

// One step of a sweep, as handed to the row sink.
struct stIV_ROW {
    int channel = 0;
    unsigned step = 0;  // 0 .. steps-1
    bool last = false;
    double current_uA = 0.0;  // measured
    double voltage_uV = 0.0;  // resistance x measured current
    double r_squared = 0.0;  // 0 before the last step
    std::string text;  // the IV file row, without its line end
};

}  // namespace measure

// How a sweep ended.
enum class IvSweepEnd {
    Completed,  // every step done
    Stopped,  // the stop condition held (before the channel, or before a step)
    DriveFailed,  // SetDrive reported an error; the steps ended there
    NotSettled,  // a drive did not settle; the steps ended after that step's row
    NoBridge,  // no bridge settings: nothing touched
    BadChannel,  // channel outside 1..3: nothing touched
};

// Where the stop condition is asked.
enum class IvStopPoints {
    BeforeChannel,  // the IV curve dialog: its caller asks again between channels
    BeforeEveryStep,  // the mobility sequence: also before each step
};

class CResMeasScan : public CResMeasBase {
public:
    using RowSink = std::function<void(const measure::stIV_ROW& row)>;
    // True: stop. May be empty (never stops).
    using StopCondition = std::function<bool()>;

    CResMeasScan(IMeasureOwner& owner, IBridgeChannels& channels, CHostApp* host);
    ~CResMeasScan() override;

    // Sweeps `channel` (1..3) to final_uA in `steps` steps (below 2 taken as 2). The sink is called
    // once per step with the row; the channel is set back to 0 and its drive switched off at the
    // end whatever happened, unless it was never touched.
    IvSweepEnd MeasureIvChannel(int channel, float final_uA, unsigned steps, int measureId, const RowSink& sink,
                                const StopCondition& stop, IvStopPoints points = IvStopPoints::BeforeChannel);
};

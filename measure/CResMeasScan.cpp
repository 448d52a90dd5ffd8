/*
 * Sweeps one bridge channel's drive towards a final excitation and turns each step into a current,
 * a voltage and a text row for the caller's sink. Running sums collect the points for the line fit
 * reported with the last row. The checks at the top return before any hardware is driven; once the
 * loop is entered, each way out of it passes the tail that zeroes the drive and switches it off.
 */
#include "measure/CResMeasScan.h"

#include "core/TimeStamp.h"
#include "hardware/CBridge.h"
#include "hardware/IBridgeChannels.h"
#include "measure/IMeasureOwner.h"
#include "measure/IvSweep.h"

CResMeasScan::CResMeasScan(IMeasureOwner& owner, IBridgeChannels& channels, CHostApp* host)
    : CResMeasBase(owner, channels, host) {}

CResMeasScan::~CResMeasScan() { StopRun(); }

IvSweepEnd CResMeasScan::MeasureIvChannel(int channel, float final_uA, unsigned steps, int measureId,
                                          const RowSink& sink, const StopCondition& stop, IvStopPoints points) {
    auto stopped = [&stop] { return stop && stop(); };
    if (stopped()) return IvSweepEnd::Stopped;
    if (channel < 1 || channel > 3) return IvSweepEnd::BadChannel;
    CBridge* bridge = m_owner.Bridge();
    if (!bridge) return IvSweepEnd::NoBridge;

    const unsigned n = measure::EffectiveIvSteps(steps);
    const std::string state = measure::IvSwitchStateText(m_owner.RelayWord());
    m_hw.DriveOn(channel);
    m_hw.EnableChannel(channel);
    bridge->SetChannelActive(channel, 1);
    measure::stIV_SUMS sums;
    IvSweepEnd end = IvSweepEnd::Completed;
    for (unsigned i = 0; i < n; ++i) {
        if (points == IvStopPoints::BeforeEveryStep && stopped()) {
            end = IvSweepEnd::Stopped;
            break;
        }
        const float applied = measure::IvStepDrive(i, n, final_uA);
        float measured = 0.0f;
        int settled = 0;
        // SetDrive counts channels from 0, the other calls here from 1: channel 3 is passed as 2.
        if (bridge->SetDrive(channel - 1, applied, &measured, &settled) != 0) {
            end = IvSweepEnd::DriveFailed;
            break;
        }
        double plus = 0.0, minus = 0.0;
        const double r = m_hw.ReadResistance(channel, &plus, &minus, 0);
        const double current = m_hw.ReadCurrent(channel);
        const double voltage = r * current;
        // Added before the row is built, so the last step's R-squared includes its own point.
        sums.Add(current, voltage);
        measure::stIV_ROW row;
        row.channel = channel;
        row.step = i;
        row.last = i + 1 == n;
        row.current_uA = current;
        row.voltage_uV = voltage;
        row.r_squared = row.last ? sums.RSquared(n) : 0.0;
        row.text =
            measure::FormatIvRow(TimeStamp(), measureId, channel, current, voltage, row.last, row.r_squared, state);
        if (sink) sink(row);
        // The unsettled step's row has already gone out. On the last step nothing is left to cut
        // short, so the sweep still counts as completed.
        if (!settled) {
            end = row.last ? IvSweepEnd::Completed : IvSweepEnd::NotSettled;
            break;
        }
    }
    float ignored = 0.0f;
    int settled = 0;
    bridge->SetDrive(channel - 1, 0.0f, &ignored, &settled);
    m_hw.DriveOff(channel);
    return end;
}

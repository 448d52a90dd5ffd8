#pragma once
// What a measurement engine uses of the option that owns it: the busy flag and the run state
// (each under its lock), the samples, the data and raw files, the data map values, and the
// switch box and bridge settings the option holds. The option implements it; tests give a double.
#include <string>
#include <vector>

#include "analysis/Quality.h"
#include "datafile/DataFileRecords.h"
#include "datafile/QualityFile.h"
#include "datafile/RawFiles.h"
#include "measure/BusyFlag.h"

class CBridge;

class IMeasureOwner {
public:
    // The busy flag: IsBusy says whether someone holds it; TryTakeBusy takes it for the caller
    // (an empty token while another holder has it), and the token's end gives it back.
    virtual int IsBusy() const = 0;
    virtual CBusyToken TryTakeBusy() = 0;
    virtual int RunStatus() const = 0;
    virtual void SetRunStatus(int status) = 0;
    // The measure ids of the data and raw rows: TakeMeasureId hands a run the next one (the
    // counter moves on in the same step); UpcomingMeasureId is the id the next take will give,
    // for rows written before that run (the IV curves), and takes nothing.
    virtual int TakeMeasureId() = 0;
    virtual int UpcomingMeasureId() const = 0;

    // The three samples' names and thicknesses.
    virtual datafile::stDATAFILE_DESC Samples() const = 0;
    // Appends one row (without its line end) to the selected data file.
    virtual void AppendDataRow(const std::string& row) = 0;
    // A run's data row, then its companion rows beside whichever file took it, under the same
    // lock; a companion file that takes no row is logged and never costs the data row.
    virtual void AppendResultRow(const std::string& row, const std::vector<datafile::stQUALITY_ROW>& quality) = 0;
    // Companion rows of no data row of their own (the mobility study's field fit), beside the
    // selected data file.
    virtual void AppendQualityRows(const std::vector<datafile::stQUALITY_ROW>& rows) = 0;
    // The checks' thresholds and the type B uncertainties of the settings file.
    virtual analysis::stQUALITY_SETTINGS QualitySettings() const = 0;
    // The unit system of the results: 0 CGS, 1 SI.
    virtual int UnitIndex() const = 0;
    // Raw data mode bits: 0 no raw rows, 2 reading rows, 4 marker rows.
    virtual int RawDataMode() const = 0;
    // Appends rows (an IV row may end in its line end, which is dropped) to the raw or the IV raw file, which gets its
    // header when new: all of them whole, or none, and then the failure is in the host's error log. True when they were
    // written.
    virtual bool AppendRawRows(const std::vector<std::string>& rows) = 0;
    virtual bool AppendIvRawRows(const std::vector<std::string>& rows) = 0;
    // Appends the data map columns to a row (nothing without a map or a column mask).
    virtual void AppendMapValues(std::string& row) = 0;

    // The switch box link: 0 / -1 (and CSwitchBoxLink::kNotVerified) as the link reports them.
    virtual int OpenSwitchBox() = 0;
    virtual int SetSwitchConfiguration(int channel, int configuration, bool hall) = 0;
    virtual int SendSwitchCommand(int byte) = 0;
    // What the link last failed at, naming the port ("" when it knows nothing).
    virtual std::string SwitchBoxProblem() const = 0;
    // The relay state word: the shadow of what the switch box was sent.
    virtual unsigned RelayWord() const = 0;

    // The bridge channel settings; null while there are none.
    virtual CBridge* Bridge() = 0;

protected:
    ~IMeasureOwner() = default;
};

#pragma once
// The option's data file operations as the change-datafile and comment commands see them. The
// commands reach them through their context, which holds the option object while it lives; they
// do without when there is none (before Install, after UnInstall, in tests of the parsers alone).
#include <string>

#include "datafile/DataFileRecords.h"

// ChangeDatafile and ChangeDatafileNew.
enum class DatafileChangeResult { Changed, NotChanged };
// CheckDatafile.
enum class DatafileCheckResult {
    Missing,  // no such file
    Foreign,  // exists but is no data file of this option
    Valid,  // a data file of this option; its samples were read
};
// CreateDatafile.
enum class DatafileCreateResult { Created, Failed };
// EditNewFileSamples.
enum class SampleDialogResult { Ok, Cancelled };
// WriteData.
enum class RowWriteResult { Written, Failed };

class IDatafileOwner {
public:
    // Makes an existing valid data file the selection.
    virtual DatafileChangeResult ChangeDatafile(const std::string& path) = 0;
    // Starts a new numbered file for the requested path.
    virtual DatafileChangeResult ChangeDatafileNew(const std::string& path) = 0;
    // Foreign: `whyForeign` says why, in words, from the check's own reading of the file.
    virtual DatafileCheckResult CheckDatafile(const std::string& path, datafile::stDATAFILE_DESC& samples,
                                              std::string& whyForeign) = 0;
    DatafileCheckResult CheckDatafile(const std::string& path, datafile::stDATAFILE_DESC& samples) {
        std::string whyForeign;
        return CheckDatafile(path, samples, whyForeign);
    }
    // Writes a new header without a title prompt.
    virtual DatafileCreateResult CreateDatafile(const std::string& path, const datafile::stDATAFILE_DESC& samples) = 0;
    // The sample properties dialog in new-file mode; on Ok the samples are filled.
    virtual SampleDialogResult EditNewFileSamples(datafile::stDATAFILE_DESC& samples) = 0;
    // The option's current sample set.
    virtual datafile::stDATAFILE_DESC Samples() const = 0;
    virtual void SetSamples(const datafile::stDATAFILE_DESC& samples) = 0;
    // Appends one row (no line end) to the selected data file.
    virtual RowWriteResult WriteData(const std::string& row) = 0;

protected:
    ~IDatafileOwner() = default;
};

#pragma once
// The option's data file operations as the change-datafile and comment commands see them. The
// option object registers itself while it lives; a command fetches it when it needs it and does
// without when there is none (before Install, after UnInstall, in tests of the parsers alone).
#include <string>

#include "datafile/DataFileRecords.h"

class IDatafileOwner {
public:
    // Makes an existing valid data file the selection: 0 changed, 1 not changed.
    virtual int ChangeDatafile(const std::string& path) = 0;
    // Starts a new numbered file for the requested path: 0 changed, 1 not changed.
    virtual int ChangeDatafileNew(const std::string& path) = 0;
    // 0 no such file, 2 exists but not a data file of this option, 3 valid (samples read from it).
    virtual int CheckDatafile(const std::string& path, resistra::stDATAFILE_DESC& samples) = 0;
    // Writes a new header without a title prompt: 1 created, 4 failed.
    virtual int CreateDatafile(const std::string& path, const resistra::stDATAFILE_DESC& samples) = 0;
    // The sample properties dialog in new-file mode: 1 OK (samples filled), 2 cancelled.
    virtual int EditNewFileSamples(resistra::stDATAFILE_DESC& samples) = 0;
    // The option's current sample set.
    virtual resistra::stDATAFILE_DESC Samples() const = 0;
    virtual void SetSamples(const resistra::stDATAFILE_DESC& samples) = 0;
    // Appends one row (no line end) to the selected data file: 0 written, otherwise non-zero.
    virtual int WriteData(const std::string& row) = 0;

protected:
    ~IDatafileOwner() = default;
};

// The registered owner, or nullptr.
IDatafileOwner* GetDatafileOwner();
void SetDatafileOwner(IDatafileOwner* owner);
// Clears the registration only when `owner` is the one registered.
void ClearDatafileOwner(IDatafileOwner* owner);

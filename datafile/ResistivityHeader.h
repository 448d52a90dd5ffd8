#pragma once
// The option's header: identity values, sample records, reading them back from a file.
#include <string>

#include "datafile/DataFileHeader.h"

namespace datafile {

// Identity values compared by the signature test.
extern const char* const kResistraDefaultTitle;  // "Resistra Data File"
extern const char* const kResistraAppName;  // "Resistra"
extern const char* const kResistraVersion1;  // "2.0"
extern const char* const kResistraVersion2;  // "1.2"
extern const char* const kResistraAppWord;  // "Resistra"

// Why the file at path is not a data file of this option, in words; "" when it is one.

class CResistivityHeader : public CDataFileHeader {
public:
    explicit CResistivityHeader(IDataFileEnv& env);
    ~CResistivityHeader() override;

    // Creates (or truncates) the file and writes the header without asking for a title: Ok or
    // FileError.
    virtual HeaderResult WriteHeaderNoPrompt(const std::string& path);

    // Identity values, the data type and plot appearance entries, the file-open time.
    void ResetHeader();
    // ResetHeader, SetSamples, then title = the set's title.
    void InitHeader(const stDATAFILE_DESC& samples);
    // Appends the six sample records to the information list.
    void SetSamples(const stDATAFILE_DESC& samples);
    // Reads the title and the kept information records of an existing file: Ok, FileError or
    // NotDataFile. A "UOM" record switches the unit system through the environment.
    HeaderResult ExtractSample(const std::string& path);
    // The sample set from the title and the first six information records; missing records give
    // empty names and zero thickness.
    void GetSamples(stDATAFILE_DESC& samples) const;

    // ExtractSample on a file the caller opened (no log): Ok or NotDataFile, or FileError on a
    // read error.
    HeaderResult ExtractSampleFrom(std::FILE* file);
};

}  // namespace datafile

#include "datafile/ResistivityHeader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "datafile/LineReader.h"
#include "datafile/TextScan.h"
#include "datafile/UnitLabels.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace datafile {

const char* const kResistraDefaultTitle = "Resistra Data File";
const char* const kResistraAppName = "Resistra";
const char* const kResistraVersion1 = "2.0";
const char* const kResistraVersion2 = "1.2";
const char* const kResistraAppWord = "Resistra";

namespace {

void SetIdentity(CDataFileHeader& h) {
    h.m_Title = kResistraDefaultTitle;
    h.m_AppName = kResistraAppName;
    h.m_AppVersion1 = kResistraVersion1;
    h.m_AppVersion2 = kResistraVersion2;
    h.m_AppWord = kResistraAppWord;
}

std::string ToUpperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

CResistivityHeader::CResistivityHeader(IDataFileEnv& env) : CDataFileHeader(env) { SetIdentity(*this); }

CResistivityHeader::~CResistivityHeader() = default;

HeaderResult CResistivityHeader::WriteHeaderNoPrompt(const std::string& path) {
    return CreateWithHeader(path, "CResistivityHeader::WriteHeader");
}

void CResistivityHeader::ResetHeader() {
    SetIdentity(*this);
    m_DataTypes.push_back({2, std::make_unique<std::vector<unsigned>>(std::vector<unsigned>{2})});
    m_DataTypes.push_back({1, std::make_unique<std::vector<unsigned>>(std::vector<unsigned>{1})});
    stPLOT_APPEARANCE appearance;
    appearance.values[0] = 0;
    appearance.values[1] = 1;
    appearance.values[2] = 1;
    appearance.values[3] = 3;
    m_PlotAppearances.push_back(appearance);
    StampFileOpenTime();
}

void CResistivityHeader::InitHeader(const stDATAFILE_DESC& samples) {
    ResetHeader();
    SetSamples(samples);
    m_Title = samples.title;
}

void CResistivityHeader::SetSamples(const stDATAFILE_DESC& samples) {
    for (int n = 1; n <= 3; ++n) {
        const stSAMPLE_DESC& s = samples.samples[static_cast<size_t>(n - 1)];
        m_Info.push_back({s.name, plat::Format("Sample%d", n) + " Name"});
        m_Info.push_back({plat::Format("%.6g", s.thickness_mm), plat::Format("Sample%d", n) + " Thickness"});
    }
}

HeaderResult CResistivityHeader::ExtractSample(const std::string& path) {
    errno = 0;
    std::FILE* file = plat::OpenRegularStream(path, "rb");
    if (file == nullptr) {
        const int cause = errno != 0 ? errno : EIO;
        Env().LogError(
            2, "CResistivityHeader::ExtractSample",
            plat::Format("Error %s occurred while verifying data file", plat::ErrorCauseText(cause).c_str()));
        return HeaderResult::FileError;
    }
    const HeaderResult result = ExtractSampleFrom(file);
    if (result == HeaderResult::FileError) {
        const int cause = errno != 0 ? errno : EIO;
        Env().LogError(
            2, "CResistivityHeader::ExtractSample",
            plat::Format("Error %s occurred while verifying data file", plat::ErrorCauseText(cause).c_str()));
    }
    std::fclose(file);
    return result;
}

HeaderResult CResistivityHeader::ExtractSampleFrom(std::FILE* file) {
    m_Info.clear();
    std::string line;
    errno = 0;
    if (!ReadLine(file, line)) return std::ferror(file) ? HeaderResult::FileError : HeaderResult::Ok;
    if (line != "[Header]") return HeaderResult::NotDataFile;
    std::string token;
    while (ReadLine(file, line)) {
        NextToken(line, token, ",");
        if (token == "TITLE") {
            // Free text that may hold commas: the rest of the line.
            m_Title = line;
        } else if (token == "INFO") {
            stINFO info;
            NextToken(line, info.value, ",");
            NextToken(line, info.name, ",");
            if (info.name.rfind("UOM", 0) == 0) {
                const std::string system = ToUpperAscii(info.value);
                if (system == UnitSystemName(kUnitSystemCgs))
                    Env().SetUnitSystem(kUnitSystemCgs);
                else if (system == UnitSystemName(kUnitSystemSi))
                    Env().SetUnitSystem(kUnitSystemSi);
            }
            if (info.name.find("APPNAME") == std::string::npos && info.name.find("RBM_") == std::string::npos &&
                info.name.find("UOM") == std::string::npos) {
                m_Info.push_back(std::move(info));
            }
        } else if (token == "[Data]") {
            break;
        }
    }
    if (std::ferror(file)) return HeaderResult::FileError;
    return HeaderResult::Ok;
}

void CResistivityHeader::GetSamples(stDATAFILE_DESC& samples) const {
    samples.title = m_Title;
    for (size_t n = 0; n < 3; ++n) {
        stSAMPLE_DESC& s = samples.samples[n];
        s.name = 2 * n < m_Info.size() ? m_Info[2 * n].value : std::string();
        double thickness = 2 * n + 1 < m_Info.size() ? std::atof(m_Info[2 * n + 1].value.c_str()) : 0.0;
        // A hand-edited "nan" or "1e999" would poison every result of the channel.
        s.thickness_mm = std::isfinite(thickness) ? thickness : 0.0;
        s.second = 0.0;
    }
}

}  // namespace datafile

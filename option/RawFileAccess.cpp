#include "option/RawFileAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Paths.h"
#include "hardware/CHW_Base.h"
#include "option/CResistOption.h"

std::string RawFilePathFor(const CResistOption& option) {
    return datafile::RawFilePath(option.GetDatafile(), GetDataDirectory(option.Host()), datafile::kRawExtension);
}

std::string IvRawFilePathFor(const CResistOption& option) {
    return datafile::RawFilePath(option.GetDatafile(), GetDataDirectory(option.Host()), datafile::kIvRawExtension);
}

std::string IvCurveFile(CHostApp* host) { return datafile::IvCurveFilePath(GetOptionDirectory(host)); }

int CreateIvCurveFile(CHostApp* host) { return datafile::CreateIvCurveFile(IvCurveFile(host)); }

datafile::MapObjectReader HardwareMapReader(IModuleObjects* objects) {
    // The driver takes no capacity: a segmented transfer may return up to the 16-bit count, so
    // the read lands in a buffer that holds any count before it is cut to the caller's.
    auto buffer = std::make_shared<std::vector<std::uint8_t>>();
    return [buffer, objects](int node, int index, int sub, std::uint16_t& len, std::uint8_t* data, std::size_t cap) {
        if (!objects) return 1;
        if (buffer->empty()) buffer->resize(65536);
        std::uint16_t count = 0;
        std::uint32_t errorInfo[4] = {};
        const int status = objects->ReadObject(node, index, sub, &count, buffer->data(), errorInfo);
        if (status != 0) return status;
        len = count;
        std::memcpy(data, buffer->data(), std::min<std::size_t>(count, cap));
        return 0;
    };
}

void AppendMapValues(const CResistOption& option, std::string& row, const datafile::MapReadReport& report) {
    option.DataMap().AppendMapValues(row, option.ColumnMask(), HardwareMapReader(option.Hardware()), report);
}

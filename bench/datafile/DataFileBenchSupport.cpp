/*
 * Builds a synthetic data file as text in memory, header and title line first, then one
 * CRLF-terminated row per index from a single reused row struct, and writes it out in chunks.
 */
#include "bench/datafile/DataFileBenchSupport.h"

#include <cstdio>
#include <stdexcept>

#include "datafile/ColumnTitles.h"
#include "datafile/DataRow.h"

namespace datafile::bench {

int WriteMeasurementFile(const std::string& path, int rows, int rows_with_id) {
    // A count above rows also means all of them: rows = 5 with rows_with_id = 9 gives ids 1 to 5
    // and returns 5.
    if (rows_with_id < 0 || rows_with_id > rows) rows_with_id = rows;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + path);
    std::string text =
        "[Header]\r\nTITLE,bench\r\nBYAPP,Resistra,2.0,1.2\r\nDATATYPE,COMMENT,1\r\n"
        "DATATYPE,TIME,2\r\n[Data]\r\n" +
        ResultColumnTitleLine(0, DefaultMapTitles()) + "\r\n";
    stDATA_ROW row;
    row.temperature_K = 300.123456789012;
    row.field_Oe = 10000.0;
    row.position_deg = 90.0;
    stROW_CHANNEL& ch = row.channels[0];
    ch.enabled = true;
    ch.readings = 10;
    ch.config_code = 2;
    ch.thickness_mm = 0.5;
    ch.excitation_uA = 100.0;
    ch.valid = true;
    for (int i = 1; i <= rows; ++i) {
        row.measure_id = i <= rows_with_id ? i : 0;
        row.start_time_s = 1000.0 + i * 1.5;
        ch.main_value = 1.23456789012345e-3 * (1.0 + i * 1e-7);
        ch.std_err = 2.5e-7;
        ch.sheet_resistance = 24.6913578024691 + i * 1e-6;
        text += FormatDataRow(row);
        text += "\r\n";
        // Flushing past 1 MiB keeps memory bounded for a million rows; the remainder goes out
        // after the loop.
        if (text.size() > (1u << 20)) {
            std::fwrite(text.data(), 1, text.size(), f);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), f);
    // fclose flushes the stdio buffer, so a write error may surface only here.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
    return rows_with_id;
}

}  // namespace datafile::bench

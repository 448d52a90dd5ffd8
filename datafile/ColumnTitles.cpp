/*
 * Builds the column titles of the result data file from fixed texts, unit labels picked by the
 * unit index and the sixteen data-map titles. The vector form fixes the column order and the line
 * form joins that same vector, so the two agree. Order matters beyond this code: the header's axis
 * and data type records refer to columns by number.
 */
#include "datafile/ColumnTitles.h"

#include "datafile/TextScan.h"
#include "datafile/UnitLabels.h"
#include "platform/Strings.h"

namespace datafile {

namespace {

std::string Labelled(const std::string& text, const char* label) { return text + " (" + label + ")"; }

// Adds nine titles for either kind: two that carry a unit label, then seven whose number and order
// do not depend on `hall`.
void AddChannelBlock(std::vector<std::string>& titles, int channel, bool hall, const stUNIT_LABELS& units) {
    const std::string ch = plat::Format("Ch.%d ", channel);
    if (hall) {
        titles.push_back(Labelled(ch + "Hall Coeff.", units.hall_coefficient));
        titles.push_back(Labelled(ch + "Std. Err.", units.hall_coefficient));
    } else {
        titles.push_back(Labelled(ch + "Resistivity", units.resistivity));
        titles.push_back(Labelled(ch + "Std. Err.", units.resistivity));
    }
    titles.push_back(ch + "Excitation (uA)");
    titles.push_back(ch + (hall ? "Resistance (ohms)" : "Sheet Res. (ohms/Sq.)"));
    // \xB2 is a single byte, the superscript two of Latin-1, so this title is not valid UTF-8.
    titles.push_back(ch + "IV (R\xB2)");
    titles.push_back(ch + "Readings");
    titles.push_back(ch + "Config.");
    titles.push_back(ch + "Thickness (mm)");
    titles.push_back(ch + "Status (code)");
}

}  // namespace

std::vector<std::string> ResultColumnTitles(int unit_index, const MapTitles& map_titles) {
    const stUNIT_LABELS& units = UnitLabels(unit_index);
    std::vector<std::string> titles;
    // 6 leading titles + 6 blocks of 9 + 3 densities + 3 mobilities + 10 system titles + 16 map
    // titles = 92. The constant only reserves room here, so adding or dropping a title means
    // changing it by hand.
    titles.reserve(kResultColumnCount);
    for (const char* t :
         {"Comment", "Time Stamp (sec)", "Temperature (K)", "Magnetic Field (Oe)", "Position (deg.)", "Measure ID"}) {
        titles.emplace_back(t);
    }
    for (int ch = 1; ch <= 3; ++ch) AddChannelBlock(titles, ch, false, units);
    for (int ch = 1; ch <= 3; ++ch) AddChannelBlock(titles, ch, true, units);
    for (int ch = 1; ch <= 3; ++ch)
        titles.push_back(Labelled(plat::Format("Ch.%d Carrier Density", ch), units.carrier_density));
    for (int ch = 1; ch <= 3; ++ch) titles.push_back(Labelled(plat::Format("Ch.%d Mobility", ch), units.mobility));
    for (const char* t : {"Elapsed time (sec)", "Min. Temperature (K)", "Max. Temperature (K)", "Min. Field (Oe)",
                          "Max. Field (Oe)", "System Temperature (K)", "Pressure (torr)", "Temperature Status (code)",
                          "Magnet \xA0Status (code)", "Chamber Status (code)"}) {
        titles.emplace_back(t);
    }
    for (const std::string& t : map_titles) titles.push_back(t);
    return titles;
}

std::string ResultColumnTitleLine(int unit_index, const MapTitles& map_titles) {
    std::string line;
    bool first = true;
    // Titles are joined unquoted, so a map title must not contain a comma or it would read as two
    // columns.
    for (const std::string& t : ResultColumnTitles(unit_index, map_titles)) {
        if (!first) line += ',';
        line += t;
        first = false;
    }
    return line;
}

MapTitles DefaultMapTitles() {
    MapTitles titles;
    for (int i = 0; i < kMapColumnCount; ++i) titles[static_cast<size_t>(i)] = plat::Format("Channel %d", i + 1);
    return titles;
}

}  // namespace datafile

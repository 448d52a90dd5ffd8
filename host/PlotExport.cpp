/*
 * Reads a plot file, picks the view that fits it and can write that view as CSV. MakePlotView
 * settles every question about file and preset first, and RunPlotExport passes its exit codes on,
 * so nothing is written after a failure there.
 */
#include "host/PlotExport.h"

#include "host/Cp1252.h"
#include "host/Export.h"

int MakePlotView(const std::string& path, const std::string& preset, datafile::stPLOT_FILE* file,
                 datafile::stPLOT_VIEW* view, std::string* problem) {
    *file = datafile::ReadPlotFile(path);
    // Each result but Read returns here, so the code below can rely on the file's kind.
    switch (file->result) {
        case datafile::PlotReadResult::Read: break;
        case datafile::PlotReadResult::Missing: *problem = path + " is not there"; return 1;
        case datafile::PlotReadResult::NotDataFile: *problem = path + " is not a data file"; return 1;
        case datafile::PlotReadResult::Unreadable: *problem = "cannot read " + path; return 1;
    }
    if (file->kind == datafile::PlotFileKind::Other) {
        *problem = path + " is not a data, raw or IV raw file (its column titles are none of theirs)";
        return 1;
    }
    // This can be judged only once the file has been read, so a missing file gives 1 even when a
    // preset was named.
    if (!preset.empty() && file->kind != datafile::PlotFileKind::Data) {
        *problem = "--preset is for data files; " + path + " is " +
                   (file->kind == datafile::PlotFileKind::Raw ? "a raw file" : "an IV file");
        return 2;
    }
    const std::optional<datafile::PlotQuality> quality =
        file->kind == datafile::PlotFileKind::Data ? datafile::ReadPlotQuality(path) : std::nullopt;
    // Stays null for raw and IV files, and for a data file without quality data.
    const datafile::PlotQuality* q = quality ? &*quality : nullptr;
    if (!preset.empty()) {
        const std::optional<datafile::PlotPreset> p = datafile::FindPlotPreset(preset);
        if (!p) {
            *problem = "unknown preset " + preset + " (" + datafile::PlotPresetList() + ")";
            return 2;
        }
        *view = datafile::PresetView(*file, *p, q);
    } else {
        *view = *datafile::DefaultPlotView(*file, q);
    }
    return 0;
}

int RunPlotExport(const std::string& path, const std::string& preset, const std::string& output, std::string* problem) {
    datafile::stPLOT_FILE file;
    datafile::stPLOT_VIEW view;
    if (int code = MakePlotView(path, preset, &file, &view, problem); code != 0) return code;
    // A failed write gives 1, like an unreadable file; 2 comes only from the preset checks.
    return WriteExportFile(output, datafile::PlotViewCsv(view, &Cp1252ToUtf8), path, problem) ? 0 : 1;
}

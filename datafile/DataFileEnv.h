#pragma once
// What the data file code needs from the option: the host's error log, the identity texts of the
// bridge module, the option's version and unit system, the title dialog and the time of day.
// The option implements it; tests use a recording fake.
#include <array>
#include <ctime>
#include <string>

namespace datafile {

enum class TitleDialogResult { Ok, NoTitle, Cancel };

// Titles of the sixteen data-map columns, entry 1 first, without separators.
using MapTitles = std::array<std::string, 16>;

class IDataFileEnv {
public:
    virtual ~IDataFileEnv() = default;

    // Host LogError: level 1 warning, 2 error.
    virtual void LogError(int level, const std::string& source, const std::string& message) = 0;

    // Identity texts the hardware driver reports for the bridge module.
    virtual std::string ModuleName() const = 0;
    virtual std::string HwVersion() const = 0;
    virtual std::string SwVersion() const = 0;
    virtual std::string SerialNumber() const = 0;

    // The option's version text built at start-up.
    virtual std::string VersionText() const = 0;

    // Unit system in force: index 0 "CGS", 1 "SI", and its name.
    virtual int UnitSystemIndex() const = 0;
    virtual std::string UnitSystemText() const = 0;
    // Sets the option's unit index and the host link's unit system text together.
    virtual void SetUnitSystem(int index) = 0;

    // Column titles of the data map (defined entries' titles, "Channel %d" for the others).
    virtual MapTitles DataMapTitles() const = 0;

    // The data file title dialog: shows `title`, on Ok leaves the entered text in it.
    virtual TitleDialogResult AskTitle(std::string& title) = 0;

    // Seconds since 1970-01-01 00:00 UTC.
    virtual std::time_t Now() const = 0;
};

}  // namespace datafile

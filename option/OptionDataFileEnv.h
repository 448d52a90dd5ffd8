#pragma once
// The option's side of the data file code: the host's error log, the bridge module's identity
// texts and the version text from the host link, the unit system in force, the titles of the
// option's data map, the title dialog through its port and the time of day from the clock.
#include <memory>
#include <string>

#include "datafile/DataFileEnv.h"
#include "datafile/DataMap.h"
#include "option/OptionPorts.h"

class CHostApp;
struct OptionFlags;

class COptionDataFileEnv final : public datafile::IDataFileEnv {
public:
    // `host` may be null: the texts are then empty. `ports` (the title dialog) and `flags` (the
    // unit system in force) outlive this object.
    COptionDataFileEnv(const datafile::CDataMap& map, CHostApp* host, const stOPTION_PORTS& ports, OptionFlags& flags)
        : m_map(map), m_host(host), m_ports(&ports), m_flags(flags) {}

    // Without a host link the entry goes to the option log, so that it is not lost.
    void LogError(int level, const std::string& source, const std::string& message) override;
    std::string ModuleName() const override;
    std::string HwVersion() const override;
    std::string SwVersion() const override;
    std::string SerialNumber() const override;
    std::string VersionText() const override;
    int UnitSystemIndex() const override;
    std::string UnitSystemText() const override;
    void SetUnitSystem(int index) override;
    datafile::MapTitles DataMapTitles() const override { return m_map.ColumnTitles(); }
    datafile::TitleDialogResult AskTitle(std::string& title) override;
    std::time_t Now() const override;

private:
    std::string HostText(std::string CHostApp::*member) const;

    const datafile::CDataMap& m_map;
    CHostApp* const m_host;
    const stOPTION_PORTS* const m_ports;
    OptionFlags& m_flags;
};

// The data file title dialog ("Data File Title"): OK leaves the entered text in `title`, "No Title"
// keeps the header's title, Cancel writes nothing.
class ITitleDialogPort {
public:
    virtual ~ITitleDialogPort() = default;
    virtual datafile::TitleDialogResult Ask(std::string& title) = 0;
};

// Nobody is there to type a title: answers "No Title" (the header keeps its title) and says so on
// standard error.
class CHeadlessTitleDialog : public ITitleDialogPort {
public:
    datafile::TitleDialogResult Ask(std::string& title) override;
};

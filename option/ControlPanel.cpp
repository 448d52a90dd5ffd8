#include "option/ControlPanel.h"

#include "core/CHostApp.h"
#include "hardware/CHW_Base.h"
#include "option/CResistOption.h"
#include "option/CTaigaSample.h"
#include "option/WindowPort.h"

CDlgMain::CDlgMain(const stOPTION_LINKS& links) : m_links(links) {}

CDlgMain::~CDlgMain() {
    DestroyWindow();
    // The bridge goes first: its poll thread stops before the option object it may announce to.
    m_bridge.reset();
    m_option.reset();
    m_sample.reset();
}

void CDlgMain::Create(int parentWindow) {
    if (m_window) return;
    m_window = true;
    m_parent = parentWindow;
    if (m_links.hardware) {
        m_bridge = std::make_unique<CBridge>(*m_links.hardware, m_links.host);
        m_bridge->SetAnnouncementReceiver([this](const stBRIDGE_ANNOUNCEMENT& record) { Announce(record); });
    }
    m_option = std::make_unique<CResistOption>(*this, m_links);
    m_sample = std::make_unique<CTaigaSample>();
    m_installed = m_sample->installed != 0;
    // The box starts ticked, with the mode ticking it gives: the settings file's RawDataMode counts
    // from the start, also in a run that never shows the panel.
    m_logRawData = true;
    m_rawDataMode = 1 | m_configuredRawDataMode;
    Changed();
    m_links.ports->windows->ControlPanelCreated(*this, parentWindow);
}

void CDlgMain::DestroyWindow() {
    if (!m_window) return;
    m_links.ports->windows->ControlPanelDestroyed(*this);
    m_window = m_visible = m_minimized = false;
    Changed();
}

void CDlgMain::Show() {
    m_visible = m_window;
    Changed();
}

void CDlgMain::ShowRestored() {
    m_visible = m_window;
    m_minimized = false;
    Changed();
}

void CDlgMain::Minimize() {
    m_minimized = m_window;
    Changed();
}

void CDlgMain::Hide() {
    m_visible = false;
    Changed();
}

void CDlgMain::OnLogRawData(bool checked) {
    m_logRawData = checked;
    m_rawDataMode = checked ? (1 | m_configuredRawDataMode) : 0;
    Changed();
}

void CDlgMain::EnableDatafileControls(bool enable) {
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_pathTextEnabled = m_viewEnabled = m_sampleDataEnabled = m_vanDerPauwEnabled = enable;
    }
    Changed();
}

void CDlgMain::ShowDatafile(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_title = m_pathText = path;
        m_pathTextEnabled = m_viewEnabled = m_sampleDataEnabled = m_vanDerPauwEnabled = true;
    }
    Changed();
}

std::string CDlgMain::PathToolTip() const {
    if (!PathTextEnabled() || !m_option) return "";
    return m_option->GetDatafile();
}

void CDlgMain::SetAnnouncementPoster(Poster poster) {
    std::lock_guard<std::mutex> lock(m_posterLock);
    m_poster = std::move(poster);
}

void CDlgMain::Announce(const stBRIDGE_ANNOUNCEMENT& record) {
    Poster poster;
    {
        std::lock_guard<std::mutex> lock(m_posterLock);
        poster = m_poster;
    }
    if (poster)
        poster(record);
    else if (record.bridge)
        record.bridge->OnAnnouncement(record);  // the announcing bridge is alive while it calls
}

void CDlgMain::OnAnnouncementMessage(const stBRIDGE_ANNOUNCEMENT& record) {
    // A record still queued from a bridge that has gone is dropped.
    if (m_bridge && record.bridge == m_bridge.get()) m_bridge->OnAnnouncement(record);
}

void CDlgMain::Changed() {
    if (m_listener) m_listener();
}

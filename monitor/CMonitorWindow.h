// The monitor's main window "RBX200 Monitor" and its two listing windows. The window only shows the
// controller's state and hands it the clicks; the terminal, the signal lamps and "deactivate" /
// "activate" sit in a panel that the "Terminal" button opens below the fixed client area.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "monitor/CListingWindow.h"
#include "monitor/CMonitorController.h"
#include "monitor/CQtSerialPort.h"

namespace monitor {

// The application's title and font; call once after creating the application object.
void SetUpApplication();

class CMonitorWindow : public QWidget, public IMonitorEvents {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 711;
    static constexpr int kClientHeight = 385;

    // `serial` is the port behind `port` when it is a real one (opening, lamps); null in tests that
    // script the box.
    CMonitorWindow(IMonitorPort& port, IMonitorClock& clock, stMONITOR_TIMING timing = {},
                   CQtSerialPort* serial = nullptr);
    ~CMonitorWindow() override;

    CMonitorController& Controller() { return *m_controller; }
    CListingWindow* LightWindow() const { return m_light.get(); }
    CListingWindow* CommandSetWindow() const { return m_commandSet.get(); }
    // Opens the real port with these settings and activates; false (with the message shown) if it fails.
    bool OpenPort(const stPORT_SETTINGS& settings);
    void ShowPanel(bool shown);
    const QString& LastMessage() const { return m_lastMessage; }

    void StateChanged() override;
    void ShowListing(Listing listing) override;
    void PortFailed(const std::string& message) override;

protected:
    // Closing the main window ends the program: the listing windows close too, and the port now.
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* Button(QWidget* parent, const QString& caption, QRect where);
    void BuildClientArea();
    void BuildPanel();
    void ShowPortSetup();
    void ToggleOpen();
    void Report(const QString& message);
    void RefreshLamps();
    void Flash(QLabel* lamp);

    std::unique_ptr<CMonitorController> m_controller;
    CQtSerialPort* m_serial;
    stPORT_SETTINGS m_settings;
    std::unique_ptr<CListingWindow> m_light;
    std::unique_ptr<CListingWindow> m_commandSet;

    QWidget* m_client = nullptr;
    QWidget* m_panel = nullptr;
    QPushButton* m_panelButton = nullptr;
    QLineEdit* m_temperature = nullptr;
    QLineEdit* m_voltage = nullptr;
    QLineEdit* m_uptime = nullptr;
    QLineEdit* m_com = nullptr;
    QLineEdit* m_firmware = nullptr;
    QPlainTextEdit* m_status = nullptr;
    std::array<QCheckBox*, switchbox::kRelayCount> m_relay{};
    std::array<QCheckBox*, switchbox::kRelayCount> m_monitor{};
    std::vector<QWidget*> m_actions;  // enabled while active and idle
    QPushButton* m_openButton = nullptr;
    QLineEdit* m_data = nullptr;
    QPushButton* m_send = nullptr;
    QCheckBox* m_newLine = nullptr;
    QPlainTextEdit* m_terminal = nullptr;
    std::size_t m_terminalShown = 0;
    std::array<QLabel*, 6> m_lamps{};  // CTS, DSR, RLSD, Ring, Tx, Rx
    QLabel* m_linesNote = nullptr;
    QString m_lastMessage;
};

}  // namespace monitor

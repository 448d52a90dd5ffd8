/*
 * Builds the main window's widgets, passes clicks to the controller and redraws them from the
 * controller's state. Data flows one way: a click starts a sequence, the controller changes its
 * state, and StateChanged copies that state into the widgets. The optional serial port object
 * supplies opening, setup and the signal lamps; without it those actions do nothing. The widgets
 * must exist before the controller's events are attached, because each event touches them.
 */
#include "monitor/CMonitorWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "monitor/CPortSetupDialog.h"
#include "switchbox/SwitchRelays.h"

namespace monitor {

namespace {

using switchbox::kHall;
using switchbox::kPattern180;
using switchbox::kPattern90;
using switchbox::kPolarityReverse;

// The same index serves the controller's state arrays and the window's check box arrays, which
// lets StateChanged walk them together.
std::size_t Bit(int kind, int channel) { return static_cast<std::size_t>(switchbox::RelayStateBit(kind, channel)); }

QString RelayCaption(int kind, int channel) {
    switch (kind) {
        case kPolarityReverse: return "Polarity Reverse";
        case kPattern90: return QString::fromUtf8("Van der Pauw Pattern, 90°");
        case kPattern180:
            // Channel 3's box has always been captioned without the space.
            return channel == 3 ? QString::fromUtf8("Van der PauwPattern, 180°")
                                : QString::fromUtf8("Van der Pauw Pattern, 180°");
        default: return "Hall";
    }
}

// The hidden read-back buttons' captions; the third 90° one repeats channel 2's caption.
QString ReadBackCaption(int kind, int channel) {
    // The kind is the index, so the names must stand in the order of the kind constants.
    static const char* const kKinds[] = {"pol", "VdP90", "VdP180", "Hall"};
    const int shown = kind == kPattern90 && channel == 3 ? 2 : channel;
    return QString("ch%1%2").arg(shown).arg(kKinds[kind]);
}

struct stLAMP {
    const char* caption;
    const char* on;
    const char* off;
};
// The order is shared: kTx and kRx index this table and m_lamps, and the first four entries must
// match the signal array in RefreshLamps.
constexpr stLAMP kLamps[] = {
    {"CTS", "#c040ff", "#3a1850"},  {"DSR", "#c040ff", "#3a1850"}, {"RLSD", "#c040ff", "#3a1850"},
    {"Ring", "#ffe020", "#4a4010"}, {"Tx", "#ff3030", "#501010"},  {"Rx", "#ff3030", "#501010"},
};
constexpr int kTx = 4;
constexpr int kRx = 5;
constexpr int kFlash_ms = 120;

void PaintLamp(QLabel* lamp, const char* colour) {
    lamp->setStyleSheet(QString("background:%1; border:1px solid #202020; border-radius:7px;").arg(colour));
}

QLineEdit* Field(QWidget* parent, const QString& name, QRect where) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setGeometry(where);
    return field;
}

QLabel* Label(QWidget* parent, const QString& text, QRect where) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(where);
    return label;
}

}  // namespace

void SetUpApplication() {
    QApplication::setApplicationName("ResistraBox Monitor");
    QApplication::setApplicationDisplayName("ResistraBox Monitor");
    // The small dialog font the fixed client area was laid out for.
    QFont small = QApplication::font();
    // A pixel size does not follow the screen's DPI as a point size would, so captions keep
    // fitting the fixed pixel rectangles.
    small.setPixelSize(10);
    QApplication::setFont(small);
}

// `serial` may be null, as when the controller runs over some other port; each use of m_serial
// checks for that.
CMonitorWindow::CMonitorWindow(IMonitorPort& port, IMonitorClock& clock, stMONITOR_TIMING timing, CQtSerialPort* serial)
    : m_controller(std::make_unique<CMonitorController>(port, clock, timing)), m_serial(serial) {
    setObjectName("TForm1");
    setWindowTitle("RBX200 Monitor");
    // The list has no minimise hint, so the window gets no such button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The listing windows have no parent widget, so they stand apart from this one and are closed
    // explicitly in closeEvent.
    m_light = std::make_unique<CListingWindow>("TFormLight", "Listing of LED Light codes");
    m_commandSet = std::make_unique<CListingWindow>("TFormCommandSet", "Command Set Listing of current Firmware");
    BuildClientArea();
    BuildPanel();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_client);
    layout->addWidget(m_panel);
    // Needs both earlier builders: the button it sets comes from BuildClientArea and the panel it
    // measures from BuildPanel.
    ShowPanel(false);
    if (m_serial) {
        connect(m_serial, &CQtSerialPort::Traffic, this, [this](bool sent) { Flash(m_lamps[sent ? kTx : kRx]); });
        connect(m_serial, &CQtSerialPort::LinesChanged, this, &CMonitorWindow::RefreshLamps);
        connect(m_serial, &CQtSerialPort::OpenChanged, this, &CMonitorWindow::StateChanged);
    }
    // Attached before Deactivate so that its notification makes the first StateChanged call, which
    // disables the action controls.
    m_controller->SetEvents(this);
    m_controller->Deactivate();  // the window starts deactivated
    RefreshLamps();
}

// From here on the widgets are being torn down, so a late notification must not reach them.
CMonitorWindow::~CMonitorWindow() { m_controller->SetEvents(nullptr); }

void CMonitorWindow::closeEvent(QCloseEvent* event) {
    // Open listing windows would keep the application running, with the port held.
    m_light->close();
    m_commandSet->close();
    // The "Close" button has already done this before it closes the window; the title bar's close
    // button comes here directly.
    m_controller->ClosePort();
    QWidget::closeEvent(event);
}

// The caption doubles as the object name, so callers whose captions repeat must set a name of
// their own afterwards, as the read-back buttons do.
QPushButton* CMonitorWindow::Button(QWidget* parent, const QString& caption, QRect where) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(caption);
    button->setGeometry(where);
    return button;
}

void CMonitorWindow::BuildClientArea() {
    m_client = new QWidget(this);
    m_client->setFixedSize(kClientWidth, kClientHeight);
    // Buttons wired through this helper also join m_actions, so StateChanged disables them while
    // inactive or busy. "Close", "ComPortSelect" and "Terminal" are wired separately and stay
    // usable during a sequence.
    auto run = [this](QPushButton* button, MonitorCommand command) {
        connect(button, &QPushButton::clicked, this, [this, command] { m_controller->Run(command); });
        m_actions.push_back(button);
    };

    auto* readings = new QGroupBox("Temperature, Voltage and Uptime", m_client);
    readings->setGeometry(8, 6, 236, 112);
    Label(readings, "Temperature:", {10, 24, 90, 22});
    m_temperature = Field(readings, "Temperature", {104, 24, 96, 22});
    Label(readings, QString::fromUtf8("°C"), {204, 24, 26, 22});
    Label(readings, "Voltage: ", {10, 52, 90, 22});
    m_voltage = Field(readings, "Voltage", {104, 52, 96, 22});
    Label(readings, "V", {204, 52, 26, 22});
    Label(readings, "Elapsed Time", {10, 80, 90, 22});
    m_uptime = Field(readings, "Elapsed Time", {104, 80, 122, 22});

    auto* information = new QGroupBox("Information", m_client);
    information->setGeometry(252, 6, 206, 112);
    Label(information, "Com:", {10, 28, 56, 22});
    m_com = Field(information, "Com", {68, 28, 128, 22});
    Label(information, "FW-Rev:", {10, 64, 56, 22});
    m_firmware = Field(information, "FW-Rev", {68, 64, 128, 22});

    auto* selection = new QGroupBox("Com-Port-Selection", m_client);
    selection->setGeometry(466, 6, 118, 112);
    auto* select = Button(selection, "ComPortSelect", {8, 30, 102, 28});
    connect(select, &QPushButton::clicked, this, &CMonitorWindow::ShowPortSetup);
    auto* hiddenCombo = new QComboBox(selection);
    hiddenCombo->setObjectName("ComPortCombo");
    hiddenCombo->addItems({"auto", "simulate com"});
    for (int i = 1; i <= 12; ++i) hiddenCombo->addItem(QString::number(i));
    hiddenCombo->setGeometry(8, 70, 102, 26);
    hiddenCombo->hide();
    // Connected only after the items are in: adding the first item to an empty combo box changes
    // its current index, which would open the setup dialog during construction.
    connect(hiddenCombo, &QComboBox::currentIndexChanged, this, &CMonitorWindow::ShowPortSetup);

    for (int channel = 1; channel <= switchbox::kChannelCount; ++channel) {
        auto* group = new QGroupBox(QString("Channel #%1").arg(channel), m_client);
        // The groups start at x = 8, 202 and 396; at 190 wide they leave a gap of 4 pixels.
        group->setGeometry(8 + (channel - 1) * 194, 124, 190, 138);
        // The row order on screen; with a step of 27 the rows sit at y = 24, 51, 78 and 105.
        const int kinds[] = {kPolarityReverse, kPattern90, kPattern180, kHall};
        for (int row = 0; row < 4; ++row) {
            const int kind = kinds[row];
            const std::size_t bit = Bit(kind, channel);
            auto* shown = new QCheckBox(group);
            shown->setObjectName(QString("monitor_%1_%2").arg(kind).arg(channel));
            shown->setGeometry(8, 24 + row * 27, 18, 22);
            shown->setTristate(true);
            // The left box only displays what the relay was read back as, so it takes no clicks;
            // StateChanged alone sets it.
            shown->setEnabled(false);
            m_monitor[bit] = shown;
            auto* relay = new QCheckBox(RelayCaption(kind, channel), group);
            relay->setObjectName(QString("relay_%1_%2").arg(kind).arg(channel));
            relay->setGeometry(26, 24 + row * 27, 162, 22);
            // The clicked signal comes from the user, not from setChecked. With toggled, each
            // update in StateChanged would send another relay command.
            connect(relay, &QCheckBox::clicked, this,
                    [this, kind, channel](bool checked) { m_controller->ClickRelay(kind, channel, checked); });
            m_relay[bit] = relay;
            m_actions.push_back(relay);
            // The hidden read-back button of this relay.
            auto* readBack = Button(group, ReadBackCaption(kind, channel), {0, 0, 10, 10});
            readBack->setObjectName(QString("readback_%1_%2").arg(kind).arg(channel));
            readBack->hide();
            // Not part of m_actions, so it is never disabled; while a sequence runs, the
            // controller itself refuses the request.
            connect(readBack, &QPushButton::clicked, this,
                    [this, kind, channel] { m_controller->ClickReadBack(kind, channel); });
        }
    }

    auto* statusGroup = new QGroupBox("Status:", m_client);
    statusGroup->setGeometry(8, 268, 390, 110);
    m_status = new QPlainTextEdit(statusGroup);
    m_status->setObjectName("Status");
    m_status->setReadOnly(true);
    m_status->setGeometry(8, 22, 374, 80);

    // The button column is as wide as the client area leaves: "Update Temperature" needs it.
    const int x = 590;
    const int w = 116;
    run(Button(m_client, "Read Config", {x, 8, w, 28}), MonitorCommand::ReadConfig);
    run(Button(m_client, "Set defaults + read", {x, 40, w, 28}), MonitorCommand::SetDefaultsAndRead);
    auto* close = Button(m_client, "Close", {x, 82, w, 28});
    QFont bold = close->font();
    bold.setBold(true);
    close->setFont(bold);
    connect(close, &QPushButton::clicked, this, [this] {
        m_controller->ClosePort();
        // The explicit `this` is needed because the local button variable `close` hides the member
        // function of that name.
        this->close();
    });
    run(Button(m_client, "Query Firmware", {x, 128, w, 28}), MonitorCommand::QueryFirmware);
    run(Button(m_client, "Update Temperature", {x, 160, w, 28}), MonitorCommand::UpdateTemperature);
    run(Button(m_client, "Update Uptime", {x, 192, w, 28}), MonitorCommand::UpdateUptime);
    run(Button(m_client, "Update Voltage", {x, 224, w, 28}), MonitorCommand::UpdateVoltage);
    run(Button(m_client, "Light Indicator", {x, 272, w, 28}), MonitorCommand::LightIndicator);
    run(Button(m_client, "Command Set", {x, 304, w, 28}), MonitorCommand::CommandSet);
    run(Button(m_client, "#1 short", {406, 274, 92, 28}), MonitorCommand::ShortChannel1);
    run(Button(m_client, "#2 short", {406, 308, 92, 28}), MonitorCommand::ShortChannel2);
    run(Button(m_client, "#3 short", {406, 342, 92, 28}), MonitorCommand::ShortChannel3);
    auto* shortAll = Button(m_client, "short all three channels", {0, 0, 10, 10});
    run(shortAll, MonitorCommand::ShortAll);
    shortAll->hide();
    // Hidden and never enabled by "activate", as on the box's original panel.
    auto* opto = Button(m_client, "Opto-Test", {0, 0, 10, 10});
    connect(opto, &QPushButton::clicked, this, [this] { m_controller->Run(MonitorCommand::OptoTest); });
    opto->hide();
    auto* activeAll = Button(m_client, "make all three channels active", {0, 0, 10, 10});
    connect(activeAll, &QPushButton::clicked, this, [this] { m_controller->Run(MonitorCommand::ActivateAll); });
    activeAll->hide();

    m_panelButton = Button(m_client, "Terminal", {x, 346, w, 28});
    m_panelButton->setCheckable(true);
    m_panelButton->setToolTip("Shows the raw terminal, the signal lamps and deactivate / activate");
    connect(m_panelButton, &QPushButton::toggled, this, &CMonitorWindow::ShowPanel);
}

// Unlike the client area, the panel is arranged by layouts, so its height is known only from its
// size hint, which ShowPanel uses.
void CMonitorWindow::BuildPanel() {
    m_panel = new QWidget(this);
    m_panel->setObjectName("Panel");
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(8, 0, 8, 8);

    auto* terminal = new QGroupBox("Terminal", m_panel);
    auto* t = new QVBoxLayout(terminal);
    auto* line = new QHBoxLayout;
    m_openButton = new QPushButton("Open", terminal);
    m_openButton->setObjectName("Open");
    connect(m_openButton, &QPushButton::clicked, this, &CMonitorWindow::ToggleOpen);
    auto* settings = new QPushButton("Settings", terminal);
    settings->setObjectName("Settings");
    connect(settings, &QPushButton::clicked, this, &CMonitorWindow::ShowPortSetup);
    m_data = new QLineEdit(terminal);
    m_data->setObjectName("Data");
    m_send = new QPushButton("Send", terminal);
    m_send->setObjectName("Send");
    m_send->setDefault(true);
    m_newLine = new QCheckBox("Send new line", terminal);
    m_newLine->setObjectName("Send new line");
    m_newLine->setChecked(true);
    auto send = [this] {
        // The field is cleared only when the controller accepts the text, so a send refused during
        // a running sequence keeps what was typed. The text goes out as UTF-8.
        if (m_controller->Send(m_data->text().toStdString(), m_newLine->isChecked())) m_data->clear();
    };
    connect(m_send, &QPushButton::clicked, this, send);
    // Pressing Return in the field takes the same path as the button.
    connect(m_data, &QLineEdit::returnPressed, this, send);
    for (QWidget* w : std::initializer_list<QWidget*>{m_openButton, settings, m_data, m_send, m_newLine})
        line->addWidget(w);
    t->addLayout(line);
    m_terminal = new QPlainTextEdit(terminal);
    m_terminal->setObjectName("TerminalMemo");
    m_terminal->setReadOnly(true);
    m_terminal->setFixedHeight(110);
    t->addWidget(m_terminal);
    layout->addWidget(terminal);

    auto* bottom = new QHBoxLayout;
    auto* lamps = new QGroupBox("Signals", m_panel);
    auto* l = new QHBoxLayout(lamps);
    // The loop runs over m_lamps but reads kLamps, so the array must not be longer than the table.
    for (std::size_t i = 0; i < m_lamps.size(); ++i) {
        auto* lamp = new QLabel(lamps);
        lamp->setObjectName(QString("lamp_") + kLamps[i].caption);
        lamp->setFixedSize(14, 14);
        m_lamps[i] = lamp;
        l->addWidget(lamp);
        l->addWidget(new QLabel(kLamps[i].caption, lamps));
        l->addSpacing(8);
    }
    m_linesNote = new QLabel(lamps);
    m_linesNote->setObjectName("LinesNote");
    l->addWidget(m_linesNote, 1);
    bottom->addWidget(lamps, 1);
    auto* deactivate = new QPushButton("deactivate", m_panel);
    deactivate->setObjectName("deactivate");
    // Both buttons only switch the action controls on or off; neither opens nor closes the port.
    connect(deactivate, &QPushButton::clicked, this, [this] { m_controller->Deactivate(); });
    auto* activate = new QPushButton("activate", m_panel);
    activate->setObjectName("activate");
    connect(activate, &QPushButton::clicked, this, [this] { m_controller->Activate(); });
    bottom->addWidget(deactivate);
    bottom->addWidget(activate);
    layout->addLayout(bottom);
}

void CMonitorWindow::ShowPanel(bool shown) {
    // When called from code, setChecked emits toggled and re-enters this function once; the states
    // then agree and the recursion ends. When the user presses the button, they agree from the
    // start.
    if (m_panelButton->isChecked() != shown) m_panelButton->setChecked(shown);
    m_panel->setVisible(shown);
    m_panelButton->setText(shown ? QString::fromUtf8("Terminal ▴") : QString::fromUtf8("Terminal ▾"));
    const int height = kClientHeight + (shown ? m_panel->sizeHint().height() : 0);
    // The fixed size is set anew each time, which lets the window grow and shrink with the panel
    // while the user cannot resize it.
    setFixedSize(kClientWidth, height);
}

// Runs on every controller notification, often several times per sequence. Widgets are written
// only where they differ from the state, so selections and cursor positions survive updates that
// change nothing.
void CMonitorWindow::StateChanged() {
    const stMONITOR_STATE& s = m_controller->State();
    const bool enabled = s.active && !s.busy;
    for (QWidget* w : m_actions) w->setEnabled(enabled);
    // Sending depends on busy alone, so the terminal can be used while the window is deactivated.
    m_send->setEnabled(!s.busy);
    for (std::size_t bit = 0; bit < m_relay.size(); ++bit) {
        if (m_relay[bit]->isChecked() != s.relay[bit]) m_relay[bit]->setChecked(s.relay[bit]);
        const Qt::CheckState shown = s.monitor[bit] ? Qt::Checked : Qt::Unchecked;
        if (m_monitor[bit]->checkState() != shown) m_monitor[bit]->setCheckState(shown);
    }
    auto set = [](QLineEdit* field, const std::string& text) {
        const QString value = QString::fromStdString(text);
        if (field->text() != value) field->setText(value);
    };
    set(m_temperature, s.temperature);
    set(m_voltage, s.voltage);
    set(m_uptime, s.uptime);
    set(m_com, s.com);
    set(m_firmware, s.firmware);
    const QString status = QString::fromStdString(s.status);
    if (m_status->toPlainText() != status) m_status->setPlainText(status);
    // A text shorter than what was shown cannot be a continuation, so the memo starts again from
    // nothing.
    if (s.terminal.size() < m_terminalShown) {
        m_terminal->clear();
        m_terminalShown = 0;
    }
    if (s.terminal.size() > m_terminalShown) {
        // The cursor may be wherever the user last clicked, and insertPlainText writes at the
        // cursor.
        m_terminal->moveCursor(QTextCursor::End);
        // Only the new tail is added: with 10 bytes shown and 14 present, the last 4 are inserted.
        // The count is in bytes of the stored string, not in displayed characters. Inserting also
        // avoids the line break that appending a paragraph would force between two arrivals.
        m_terminal->insertPlainText(QString::fromStdString(s.terminal.substr(m_terminalShown)));
        m_terminalShown = s.terminal.size();
    }
    if (m_serial) m_openButton->setText(m_serial->IsOpen() ? "Close" : "Open");
}

void CMonitorWindow::ShowListing(Listing listing) {
    const stMONITOR_STATE& s = m_controller->State();
    // The two windows live as long as this one, so a repeated command refills the same window.
    CListingWindow* window = listing == Listing::LightCodes ? m_light.get() : m_commandSet.get();
    window->SetText(QString::fromStdString(listing == Listing::LightCodes ? s.lightListing : s.commandSetListing));
    window->show();
    // A listing that is already open but covered is not brought forward by show alone.
    window->raise();
}

void CMonitorWindow::PortFailed(const std::string& message) { Report(QString::fromStdString(message)); }

void CMonitorWindow::Report(const QString& message) {
    m_lastMessage = message;
    // Not modal: the window keeps running (and a test or a screenshot never blocks on it).
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box->setObjectName("PortMessage");
    // The box deletes itself when dismissed, so no pointer to it is kept; m_lastMessage retains
    // the text beyond that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool CMonitorWindow::OpenPort(const stPORT_SETTINGS& settings) {
    if (!m_serial) return false;
    // Stored before the attempt, so after a failure the setup dialog starts from these values and
    // "Open" tries them again.
    m_settings = settings;
    QString message;
    if (m_serial->Open(settings, message) != OpenResult::Opened) {
        // A failed open also disables the action controls, even if they were enabled for an
        // earlier port.
        m_controller->Deactivate();
        Report(message);
        return false;
    }
    m_controller->Activate();
    return true;
}

void CMonitorWindow::ShowPortSetup() {
    if (!m_serial) return;
    CPortSetupDialog dialog(m_settings, this);
    // Cancelling leaves both the stored settings and the current port as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    OpenPort(dialog.Settings());
}

// Opens or closes with the stored settings and leaves the active flag alone, so opening here
// serves the raw terminal without enabling the action buttons.
void CMonitorWindow::ToggleOpen() {
    if (!m_serial) return;
    if (m_serial->IsOpen()) {
        m_serial->Close();
    } else {
        QString message;
        if (m_serial->Open(m_settings, message) != OpenResult::Opened) Report(message);
    }
    // Refreshes the button's Open or Close caption, also after an attempt that failed.
    StateChanged();
}

// Distinguishes three cases: port closed, port open without modem lines, and port open with them.
// The first two paint the four line lamps grey and differ only in the note.
void CMonitorWindow::RefreshLamps() {
    const bool open = m_serial && m_serial->IsOpen();
    const bool lines = open && m_serial->LinesAvailable();
    const QSerialPort::PinoutSignals state = lines ? m_serial->Lines() : QSerialPort::NoSignal;
    // The position decides which lamp a signal drives: CTS, DSR, carrier detect and ring, as in
    // kLamps.
    const QSerialPort::PinoutSignal signal[] = {QSerialPort::ClearToSendSignal, QSerialPort::DataSetReadySignal,
                                                QSerialPort::DataCarrierDetectSignal, QSerialPort::RingIndicatorSignal};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!lines) {
            PaintLamp(m_lamps[i], "#808080");  // no modem line to show
            continue;
        }
        PaintLamp(m_lamps[i], (state & signal[i]) ? kLamps[i].on : kLamps[i].off);
    }
    // The traffic lamps rest dark here; only Flash lights them.
    PaintLamp(m_lamps[kTx], kLamps[kTx].off);
    PaintLamp(m_lamps[kRx], kLamps[kRx].off);
    m_linesNote->setText(!open ? "port closed" : lines ? "" : "no modem lines on this device");
}

void CMonitorWindow::Flash(QLabel* lamp) {
    const std::size_t i = lamp == m_lamps[kTx] ? kTx : kRx;
    PaintLamp(lamp, kLamps[i].on);
    // The lamp is the timer's context object, so if it is destroyed within the 120 ms the callback
    // is dropped instead of painting a dead widget.
    QTimer::singleShot(kFlash_ms, lamp, [lamp, i] { PaintLamp(lamp, kLamps[i].off); });
}

}  // namespace monitor

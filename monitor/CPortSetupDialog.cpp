/*
 * Turns a set of port settings into a form of combo boxes and back again. The constructor fills
 * each box and preselects the entry that matches the settings it was given; Settings() later reads
 * the boxes into a fresh struct. The fixed-choice boxes keep the number to be returned as item
 * data beside the visible text, so captions never need parsing. OK and Cancel only end the dialog:
 * applying the result is left to the caller.
 */
#include "monitor/CPortSetupDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSerialPortInfo>
#include <algorithm>

namespace monitor {

namespace {

// findData() gives -1 for a value that is not in the list, and max() turns that into the first
// entry. With the baud rates, 9600 selects index 6, while 250000 selects index 0, so Settings()
// would then return 110.
QComboBox* Choices(QWidget* parent, const QString& name, std::initializer_list<std::pair<QString, int>> items,
                   int current) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto& [text, value] : items) box->addItem(text, value);
    box->setCurrentIndex(std::max(0, box->findData(current)));
    return box;
}

int Value(const QComboBox* box) { return box->currentData().toInt(); }

}  // namespace

CPortSetupDialog::CPortSetupDialog(const stPORT_SETTINGS& settings, QWidget* parent) : QDialog(parent) {
    setObjectName("PortSetup");
    setWindowTitle("Port Setup");
    m_port = new QComboBox(this);
    m_port->setObjectName("Port");
    m_port->setEditable(true);  // any device path, a pseudo-terminal's too
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) m_port->addItem(info.systemLocation());
    // Set after the list is filled, because the first item added to an empty box becomes current
    // and would replace the text. The path need not be in the list.
    m_port->setEditText(settings.port);
    // Wide enough for a long device path (a by-id link runs to some sixty characters).
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A 12-character path still gets room for 36 characters, a 50-character one gets 50, and an
    // 80-character one stops at 64.
    m_port->setMinimumContentsLength(static_cast<int>(std::clamp<qsizetype>(settings.port.size(), 36, 64)));
    m_baud = Choices(this, "BaudRate",
                     {{"110", 110},
                      {"300", 300},
                      {"600", 600},
                      {"1200", 1200},
                      {"2400", 2400},
                      {"4800", 4800},
                      {"9600", 9600},
                      {"14400", 14400},
                      {"19200", 19200},
                      {"38400", 38400},
                      {"57600", 57600},
                      {"115200", 115200}},
                     settings.baudRate);
    m_dataBits = Choices(this, "DataBits", {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}, settings.dataBits);
    // The data is the enumerator, not the number in the caption: "1.5" stands for OneAndHalfStop,
    // whose value is 3.
    m_stopBits =
        Choices(this, "StopBits",
                {{"1", QSerialPort::OneStop}, {"1.5", QSerialPort::OneAndHalfStop}, {"2", QSerialPort::TwoStop}},
                settings.stopBits);
    m_parity = Choices(this, "Parity",
                       {{"None", QSerialPort::NoParity},
                        {"Odd", QSerialPort::OddParity},
                        {"Even", QSerialPort::EvenParity},
                        {"Mark", QSerialPort::MarkParity},
                        {"Space", QSerialPort::SpaceParity}},
                       settings.parity);
    m_flow = Choices(this, "FlowControl",
                     {{"None", QSerialPort::NoFlowControl},
                      {"Hardware (RTS/CTS)", QSerialPort::HardwareControl},
                      {"Software (XON/XOFF)", QSerialPort::SoftwareControl}},
                     settings.flowControl);
    auto* form = new QFormLayout(this);
    form->addRow("Port", m_port);
    form->addRow("Baud rate", m_baud);
    form->addRow("Data bits", m_dataBits);
    form->addRow("Stop bits", m_stopBits);
    form->addRow("Parity", m_parity);
    form->addRow("Flow control", m_flow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The port is the edited text without surrounding blanks; it is not checked, so it may be empty or
// name no device. The casts hold because the items were filled from the same enumerators, or from
// equal numbers for the data bits.
stPORT_SETTINGS CPortSetupDialog::Settings() const {
    stPORT_SETTINGS s;
    s.port = m_port->currentText().trimmed();
    s.baudRate = Value(m_baud);
    s.dataBits = static_cast<QSerialPort::DataBits>(Value(m_dataBits));
    s.stopBits = static_cast<QSerialPort::StopBits>(Value(m_stopBits));
    s.parity = static_cast<QSerialPort::Parity>(Value(m_parity));
    s.flowControl = static_cast<QSerialPort::FlowControl>(Value(m_flow));
    return s;
}

}  // namespace monitor

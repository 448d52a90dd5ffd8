// The port setup dialog: a port from the system's list (or any device path, such as a
// pseudo-terminal), baud rate, data bits, stop bits, parity and flow control.
#pragma once

#include <QComboBox>
#include <QDialog>

#include "monitor/CQtSerialPort.h"

namespace monitor {

class CPortSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit CPortSetupDialog(const stPORT_SETTINGS& settings, QWidget* parent = nullptr);
    stPORT_SETTINGS Settings() const;

    QComboBox* PortBox() const { return m_port; }

private:
    QComboBox* m_port;
    QComboBox* m_baud;
    QComboBox* m_dataBits;
    QComboBox* m_stopBits;
    QComboBox* m_parity;
    QComboBox* m_flow;
};

}  // namespace monitor

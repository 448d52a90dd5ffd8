// The monitor's port over QSerialPort, holding an exclusive advisory lock on the device, and reporting the modem lines
// and the traffic for the signal lamps.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <string>

#include "monitor/IMonitorPort.h"

namespace monitor {

struct stPORT_SETTINGS {
    QString port;
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
};

enum class OpenResult { Opened, InUse, Failed };

class CQtSerialPort : public QObject, public IMonitorPort {
    Q_OBJECT
public:
    explicit CQtSerialPort(QObject* parent = nullptr);
    ~CQtSerialPort() override;

    // Opens with the box's line (DTR raised, RTS low); on failure `message` says why.
    OpenResult Open(const stPORT_SETTINGS& settings, QString& message);
    const stPORT_SETTINGS& Settings() const { return m_settings; }
    // False on a device without modem lines (a pseudo-terminal).
    bool LinesAvailable() const { return m_linesAvailable; }
    QSerialPort::PinoutSignals Lines() const { return m_lines; }

    bool IsOpen() const override;
    void Close() override;
    bool Write(std::string_view bytes) override;
    std::string Read(std::size_t most) override;
    std::string LastError() const override { return m_lastError; }
    void SetListener(IMonitorPortListener* listener) override { m_listener = listener; }

signals:
    void Traffic(bool sent);
    void LinesChanged();
    void OpenChanged();

private:
    void OnError(QSerialPort::SerialPortError error);
    void PollLines();

    QSerialPort m_serial;
    QTimer m_linePoll;
    stPORT_SETTINGS m_settings;
    IMonitorPortListener* m_listener = nullptr;
    std::string m_lastError;
    bool m_linesAvailable = false;
    bool m_failing = false;  // a failure is on its way to the listener
    QSerialPort::PinoutSignals m_lines = QSerialPort::NoSignal;
};

// Waits as Qt timers on the window thread, `speed` times faster than prescribed.
class CQtMonitorClock : public IMonitorClock {
public:
    explicit CQtMonitorClock(double speed = 1.0) : m_speed(speed > 0 ? speed : 1.0) {}
    void After(int ms, std::function<void()> done) override;

private:
    QObject m_context;  // pending waits end with the clock
    double m_speed;
};

}  // namespace monitor

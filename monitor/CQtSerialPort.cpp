/*
 * Carries bytes between a QSerialPort and one listener, and tracks the modem lines beside them.
 * Open() configures, opens and locks the device, then starts a timer that polls the lines; Close()
 * undoes this and may be called at any time. Errors arrive through OnError(), which either
 * switches line polling off or closes the port and tells the listener later, from the event loop.
 * The clock at the end turns waits into single-shot timers.
 */
#include "monitor/CQtSerialPort.h"

#include <sys/file.h>

#include <QMetaObject>
#include <cerrno>
#include <cstring>

namespace monitor {

namespace {

// QSerialPort has no signal for a change of the modem lines, so they are sampled five times a
// second.
constexpr int kLinePoll_ms = 200;

}  // namespace

// The listener is looked up at each arrival, so it can be set or replaced after construction.
CQtSerialPort::CQtSerialPort(QObject* parent) : QObject(parent) {
    connect(&m_serial, &QSerialPort::readyRead, this, [this] {
        emit Traffic(false);
        if (m_listener) m_listener->OnBytesArrived();
    });
    connect(&m_serial, &QSerialPort::bytesWritten, this, [this] { emit Traffic(true); });
    connect(&m_serial, &QSerialPort::errorOccurred, this, &CQtSerialPort::OnError);
    m_linePoll.setInterval(kLinePoll_ms);
    connect(&m_linePoll, &QTimer::timeout, this, &CQtSerialPort::PollLines);
}

// The listener is dropped first, so nothing reaches it during the shutdown; Close() still emits
// its signals if the port was open.
CQtSerialPort::~CQtSerialPort() {
    m_listener = nullptr;
    Close();
}

OpenResult CQtSerialPort::Open(const stPORT_SETTINGS& settings, QString& message) {
    // A failed Open() therefore leaves the port closed, even if another connection was open
    // before.
    Close();
    m_settings = settings;
    m_serial.setPortName(settings.port);
    m_serial.setBaudRate(settings.baudRate);
    m_serial.setDataBits(settings.dataBits);
    m_serial.setParity(settings.parity);
    m_serial.setStopBits(settings.stopBits);
    m_serial.setFlowControl(settings.flowControl);
    m_failing = false;
    if (!m_serial.open(QIODevice::ReadWrite)) {
        // A permission error can mean refused access or a lock held elsewhere; only the error text
        // tells them apart.
        const bool busy = m_serial.error() == QSerialPort::PermissionError && m_serial.errorString().contains("lock");
        message = busy ? QString("The port %1 is in use by another program.").arg(settings.port)
                       : QString("The port %1 cannot be opened: %2").arg(settings.port, m_serial.errorString());
        m_serial.clearError();
        return busy ? OpenResult::InUse : OpenResult::Failed;
    }
    // An exclusive advisory lock, so that two programs never drive one box together.
    if (::flock(static_cast<int>(m_serial.handle()), LOCK_EX | LOCK_NB) != 0) {
        // LOCK_NB makes flock() return at once, with EWOULDBLOCK when the lock is held elsewhere.
        const bool busy = errno == EWOULDBLOCK;
        message = busy ? QString("The port %1 is in use by another program.").arg(settings.port)
                       : QString("The port %1 cannot be locked: %2").arg(settings.port, std::strerror(errno));
        m_serial.close();
        return busy ? OpenResult::InUse : OpenResult::Failed;
    }
    // A pseudo-terminal has no modem lines; failing line calls there are no port failure.
    m_linesAvailable = true;
    m_serial.setDataTerminalReady(true);
    m_serial.setRequestToSend(false);
    // The two line calls above can run OnError() before they return, which clears the flag on a
    // device without lines.
    if (m_linesAvailable) {
        PollLines();
        m_linePoll.start();
    }
    emit OpenChanged();
    emit LinesChanged();
    return OpenResult::Opened;
}

bool CQtSerialPort::IsOpen() const { return m_serial.isOpen(); }

void CQtSerialPort::Close() {
    m_linePoll.stop();
    const bool wasOpen = m_serial.isOpen();
    if (wasOpen) m_serial.close();  // closing the descriptor drops the lock
    // Reset before the signals go out, so that receivers already see the closed state. Closing a
    // closed port emits nothing.
    m_lines = QSerialPort::NoSignal;
    m_linesAvailable = false;
    if (wasOpen) {
        emit OpenChanged();
        emit LinesChanged();
    }
}

// True means that QSerialPort accepted all the bytes, not that they have been sent; a later
// failure comes through OnError().
bool CQtSerialPort::Write(std::string_view bytes) {
    if (!m_serial.isOpen()) {
        m_lastError = "the port is not open";
        return false;
    }
    if (m_serial.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        m_lastError = m_serial.errorString().toStdString();
        return false;
    }
    return true;
}

std::string CQtSerialPort::Read(std::size_t most) {
    if (!m_serial.isOpen() || most == 0) return {};
    // Asks for no more than has arrived: with 10 bytes waiting, a `most` of 4096 returns 10. One
    // call takes at most 1 << 20 bytes.
    const qint64 n =
        std::min<qint64>(m_serial.bytesAvailable(), static_cast<qint64>(std::min<std::size_t>(most, 1 << 20)));
    if (n <= 0) return {};
    const QByteArray data = m_serial.read(n);
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void CQtSerialPort::OnError(QSerialPort::SerialPortError error) {
    switch (error) {
        // clearError() itself signals NoError, so this case also ends the nested call made from
        // the branch below.
        case QSerialPort::NoError:
        case QSerialPort::TimeoutError: return;
        case QSerialPort::UnsupportedOperationError:
            // Modem-line calls on a device without lines.
            m_linesAvailable = false;
            m_linePoll.stop();
            m_serial.clearError();
            emit LinesChanged();
            return;
        default: break;
    }
    // Errors during a failed open are reported by Open() itself. While a report is queued, further
    // errors are dropped, so a burst gives the listener one call.
    if (!m_serial.isOpen() || m_failing) return;
    m_lastError = m_serial.errorString().toStdString();
    m_failing = true;
    const QString message = QString("The connection to %1 was lost: %2").arg(m_settings.port, m_serial.errorString());
    // Reported from the event loop, not from inside QSerialPort's own notification.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            // The port is closed before the listener hears of it, so IsOpen() is already false in
            // its handler.
            m_failing = false;
            Close();
            if (m_listener) m_listener->OnPortFailure(message.toStdString());
        },
        Qt::QueuedConnection);
}

void CQtSerialPort::PollLines() {
    if (!m_serial.isOpen() || !m_linesAvailable) return;
    const QSerialPort::PinoutSignals lines = m_serial.pinoutSignals();
    if (!m_linesAvailable) return;  // the call failed: no lines here
    // Signals only a change, so steady lines cause no repaint every 200 ms.
    if (lines != m_lines) {
        m_lines = lines;
        emit LinesChanged();
    }
}

// At speed 4 a wait of 500 ms takes 125 ms, and 10 ms becomes 2 as the fraction is cut off. The
// constructor keeps the divisor above zero.
void CQtMonitorClock::After(int ms, std::function<void()> done) {
    QTimer::singleShot(static_cast<int>(ms / m_speed), &m_context, std::move(done));
}

}  // namespace monitor

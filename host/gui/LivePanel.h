#pragma once
// The host window's live values: the platform's readings with their states, and the running line
// (its text, the option's status words, a progress bar, the time left). A timer on the window
// thread refreshes it; a refresh copies the platform model's readings and takes the option's status
// texts from the host, neither of which waits on the running line.
#include <QGroupBox>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/LineEstimate.h"

class QLabel;
class QProgressBar;
class CLaboraHost;
class CGuiRun;

class CLivePanel : public QGroupBox {
public:
    // Well within the once a second a user expects of live values.
    static constexpr int kRefresh_ms = 250;

    explicit CLivePanel(QWidget* parent = nullptr);

    // The host whose platform and status texts are shown; the timer runs while there is one.
    void SetHost(CLaboraHost* host);
    // The run to follow, or none; the run outlives the call or is unset before it goes.
    void SetRun(const CGuiRun* run);
    // Gets every results text (UTF-8) the option shows, in order.
    void OnResults(std::function<void(const std::string&)> take) { m_onResults = std::move(take); }
    void Refresh();

    // One label pair per platform reading, in ReadoutRows' order.
    std::vector<QLabel*> values, states;
    QLabel *line, *optionText, *timeLeft;
    QProgressBar* bar;

private:
    void Take(const std::vector<std::string>& texts);

    CLaboraHost* m_host = nullptr;
    const CGuiRun* m_run = nullptr;
    size_t m_line = static_cast<size_t>(-1);
    CLineEstimate m_estimate;
    bool m_ramping = false;
    std::function<void(const std::string&)> m_onResults;
    QTimer m_timer;
};

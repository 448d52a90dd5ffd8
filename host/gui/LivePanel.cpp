/*
 * Shows the platform's readings and the progress of the running line, refreshed by a timer while a
 * host is set. A refresh takes the status texts that have come in, feeds them to the time estimate
 * and hands results texts to the callback, then writes the labels from the readings and the state
 * of the run. A text has to be credited to the line it came from, so a batch is split where a new
 * line starts, and pending texts are taken before the run is swapped.
 */
#include "host/gui/LivePanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "host/Cp1252.h"
#include "host/GuiSequence.h"
#include "host/LaboraHost.h"
#include "host/PlatformReadout.h"
#include "host/ResultsText.h"
#include "host/SequenceRunner.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace {
QString Utf8(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

CLivePanel::CLivePanel(QWidget* parent) : QGroupBox("Live", parent) {
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The default readout serves only for the row names; Refresh fills values and states by index,
    // so it relies on getting the rows in this same order.
    for (const stREADOUT_ROW& r : ReadoutRows(stPLATFORM_READOUT{})) {
        auto* value = new QLabel;
        auto* state = new QLabel;
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(new QLabel(Utf8(r.name)), row, 0);
        grid->addWidget(value, row, 1);
        grid->addWidget(state, row, 2);
        values.push_back(value);
        states.push_back(state);
        ++row;
    }
    line = new QLabel;
    optionText = new QLabel;
    timeLeft = new QLabel;
    bar = new QProgressBar;
    bar->setRange(0, 100);
    for (QLabel* l : {line, optionText}) {
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    grid->addWidget(new QLabel("Line"), row, 0, Qt::AlignTop);
    grid->addWidget(line, row++, 1, 1, 2);
    grid->addWidget(new QLabel("Status"), row, 0, Qt::AlignTop);
    grid->addWidget(optionText, row++, 1, 1, 2);
    grid->addWidget(bar, row, 0, 1, 2);
    grid->addWidget(timeLeft, row++, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    m_timer.setInterval(kRefresh_ms);
    connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    Refresh();
}

void CLivePanel::SetHost(CLaboraHost* host) {
    m_host = host;
    if (m_host)
        m_timer.start();
    else
        m_timer.stop();
    Refresh();
}

void CLivePanel::SetRun(const CGuiRun* run) {
    // The texts so far belong to the run (or the line) before.
    if (m_host) Take(m_host->TakeStatusTexts());
    // Set after the Take above, which still reads the old run; that run must therefore be alive
    // during this call.
    m_run = run;
    m_line = static_cast<size_t>(-1);
    Refresh();
}

void CLivePanel::Take(const std::vector<std::string>& texts) {
    std::vector<std::string> utf8;
    for (const std::string& t : texts) utf8.push_back(Cp1252ToUtf8(t));
    // A line that has started since the last refresh: the texts up to the last results text are
    // the end of the line before (a measurement ends with its results), the rest are the new line's.
    size_t before = 0;
    const bool moved = m_run && !m_run->Finished() && m_run->LineStarted() && m_run->Current() != m_line;
    if (moved) {
        // With the texts A, results, B this leaves before at 2: A and the results go to the old
        // line, B to the new one. Without a results text it stays 0 and the whole batch goes to
        // the new line.
        for (size_t i = 0; i < utf8.size(); ++i)
            if (IsResultsText(utf8[i])) before = i + 1;
    }
    const uint32_t now = plat::GetTickCount();
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (moved && i == before) break;
        m_estimate.Take(utf8[i], now);
        if (m_onResults && IsResultsText(utf8[i])) m_onResults(utf8[i]);
    }
    if (!moved) return;
    m_line = m_run->Current();
    // The line's time told from the waits it prescribes, while the option gives no rate.
    std::optional<uint32_t> told;
    // A time of 90.5 s becomes 90500 ms; the clamp to 4.0e9 keeps the cast within 32 bits, whose
    // top is 4294967295.
    if (m_line < m_run->Times().size() && m_run->Times()[m_line].complete)
        told = static_cast<uint32_t>(std::clamp(m_run->Times()[m_line].seconds * 1000.0, 0.0, 4.0e9));
    m_estimate.Start(m_run->LineStart(), told);
    // Forgets a ramp seen on the line before, so that its end is not reported to the estimate just
    // started.
    m_ramping = false;
    for (size_t i = before; i < utf8.size(); ++i) {
        m_estimate.Take(utf8[i], now);
        if (m_onResults && IsResultsText(utf8[i])) m_onResults(utf8[i]);
    }
}

void CLivePanel::Refresh() {
    if (!m_host) {
        for (QLabel* l : values) l->setText("-");
        return;
    }
    Take(m_host->TakeStatusTexts());
    const stPLATFORM_READOUT readout = ReadPlatform(m_host->Model());
    const std::vector<stREADOUT_ROW> rows = ReadoutRows(readout);
    for (size_t i = 0; i < rows.size() && i < values.size(); ++i) {
        values[i]->setText(Utf8(rows[i].value));
        states[i]->setText(Utf8(rows[i].state));
    }
    const std::optional<stFIELD_RAMP> ramp = FieldRampOf(readout);
    // Acts on a change only: RampEnded is called on the first refresh that finds no ramp after one
    // that did.
    if (ramp.has_value() != m_ramping) {
        m_ramping = ramp.has_value();
        if (!m_ramping) m_estimate.RampEnded();
    }
    if (m_run && m_run->GetState() == CGuiRun::State::Paused) {
        line->setText(Utf8(m_run->Progress()));
        optionText->setText("");
        bar->setValue(0);
        bar->setFormat("paused");
        timeLeft->setText("");
        return;
    }
    // The unset m_line is the largest size_t, so a run whose first line has not started ends up
    // here too.
    if (!m_run || m_run->Finished() || m_line >= m_run->Lines().size()) {
        line->setText(m_run ? Utf8(m_run->Progress()) : "no sequence running");
        // Results are in their table; the words say which.
        const std::string last = Cp1252ToUtf8(m_host->StatusText());
        // Without a colon find gives npos and substr keeps the whole text.
        optionText->setText(Utf8(IsResultsText(last) ? last.substr(0, last.find(':')) : last));
        bar->setValue(0);
        bar->setFormat("");
        timeLeft->setText("");
        return;
    }
    const stLINE_ESTIMATE e = m_estimate.At(plat::GetTickCount(), ramp);
    line->setText(Utf8(plat::Format("%zu of %zu: ", m_line + 1, m_run->Lines().size()) +
                       Cp1252ToUtf8(m_run->Lines()[m_line].shown)));
    optionText->setText(Utf8(e.text));
    if (e.percent) {
        bar->setValue(static_cast<int>(*e.percent));
        bar->setFormat("%p%");
    } else {
        bar->setValue(0);
        bar->setFormat("no estimate");
    }
    timeLeft->setText(Utf8(FormatElapsed(e.elapsed_ms) +
                           (e.remaining_ms ? ", " + FormatElapsed(*e.remaining_ms) + " left" : std::string())));
}

#include "host/LineEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/ResultsText.h"
#include "platform/Strings.h"

namespace {
std::string Trim(const std::string& text) {
    size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
}
}  // namespace

stPROGRESS_TEXT SplitProgressText(const std::string& text) {
    stPROGRESS_TEXT split{std::nullopt, text};
    std::string body = Trim(text);
    size_t open = body.rfind('(');
    if (open == std::string::npos || body.size() < open + 4 || body.compare(body.size() - 2, 2, "%)") != 0)
        return split;
    const std::string number = body.substr(open + 1, body.size() - open - 3);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size() || !std::isfinite(value)) return split;
    split.percent = std::clamp(value, 0.0, 100.0);
    split.text = Trim(body.substr(0, open));
    return split;
}

void CLineEstimate::Start(uint32_t now, std::optional<uint32_t> told_ms) {
    *this = CLineEstimate{};
    m_lineStart = now;
    m_told_ms = told_ms;
}

void CLineEstimate::Take(const std::string& text, uint32_t now) {
    if (IsResultsText(text)) {
        m_newStep = true;
        return;
    }
    stPROGRESS_TEXT progress = SplitProgressText(text);
    m_optionText = progress.text;
    m_stale = false;
    if (!progress.percent) return;
    // A line of several steps (a mobility study) gives a percent of each step; the time left is
    // that of the step, measured from where the step's estimate began.
    if (m_newStep || (m_percent && *progress.percent < *m_percent)) {
        if (m_percent && *m_percent - m_stepPercent >= 1.0)
            m_lastStepRate = (m_percentElapsed_ms - m_stepElapsed_ms) / (*m_percent - m_stepPercent);
        m_stepPercent = *progress.percent;
        m_stepElapsed_ms = now - m_lineStart;
    }
    m_newStep = false;
    m_percent = progress.percent;
    m_percentElapsed_ms = now - m_lineStart;
}

void CLineEstimate::RampEnded() {
    m_stale = true;
    m_newStep = true;
}

stLINE_ESTIMATE CLineEstimate::At(uint32_t now, const std::optional<stFIELD_RAMP>& ramp) const {
    stLINE_ESTIMATE e;
    e.elapsed_ms = now - m_lineStart;
    if (ramp) {
        e.remaining_ms = ramp->remaining_ms;
        e.text = plat::Format("setting field to %.1f Oe", ramp->setpoint_Oe);
        return e;
    }
    if (!m_stale) {
        e.percent = m_percent;
        e.text = m_optionText;
        // The option's percent holds for the moment it was given; the time since counts down from
        // what the step's rate leaves: its own once it spans a tenth of the step (from the line's
        // start, the first step's from one percent), before that the step before's.
        std::optional<double> perPercent;
        const double span = m_percent ? *m_percent - m_stepPercent : 0.0;
        if (m_percent && span >= (m_stepPercent > 0.0 ? 10.0 : 1.0))
            perPercent = (m_percentElapsed_ms - m_stepElapsed_ms) / span;
        else if (m_percent)
            perPercent = m_lastStepRate;
        if (perPercent) {
            const double left = (100.0 - *m_percent) * *perPercent - (e.elapsed_ms - m_percentElapsed_ms);
            e.remaining_ms = static_cast<uint32_t>(std::clamp(left, 0.0, 4.0e9));
            return e;
        }
    }
    // No rate of the option's: the time told before the line ran counts down.
    if (m_told_ms) {
        const uint32_t told = *m_told_ms;
        e.remaining_ms = told - std::min(told, e.elapsed_ms);
        if (!e.percent) e.percent = told == 0 ? 100.0 : std::min(100.0, 100.0 * e.elapsed_ms / told);
    }
    return e;
}

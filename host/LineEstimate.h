#pragma once
// How far the running line has got and how long it has left, on the clock service's ticks: from
// the option's status texts (the percent of its present step), from the field's ramp while the
// field moves, or else from the line's time told before it ran (the waits it prescribes). What
// `labora run`'s status line and the GUI host's live panel show.
#include <cstdint>
#include <optional>
#include <string>

// The field on its way to a new set point, as the platform reports it.
struct stFIELD_RAMP {
    double setpoint_Oe = 0.0;
    uint32_t remaining_ms = 0;  // at the present rate
};

// The percent at the end of an option's progress text ("..., reading 3 of 5 (45%)") and the text
// without it.
struct stPROGRESS_TEXT {
    std::optional<double> percent;
    std::string text;
};
stPROGRESS_TEXT SplitProgressText(const std::string& text);

struct stLINE_ESTIMATE {
    uint32_t elapsed_ms = 0;
    std::optional<double> percent;  // of the present step, when there is one
    std::optional<uint32_t> remaining_ms;  // none while there is no sound estimate
    std::string text;  // the option's words without their percent, or what the line waits for
};

class CLineEstimate {
public:
    // A line starts; `told_ms` when its time was told before it ran, for as long as the option
    // gives no rate of its own (a host line's wait, a line's start).
    void Start(uint32_t now, std::optional<uint32_t> told_ms = std::nullopt);
    // One of the option's status texts (UTF-8) at `now`: a results text ends a step, any other is
    // the line's progress.
    void Take(const std::string& text, uint32_t now);
    // The field has stopped ramping: what the option said before the ramp is not what happens
    // after it.
    void RampEnded();
    // The estimate at `now`; while the field ramps, the ramp's time left.
    stLINE_ESTIMATE At(uint32_t now, const std::optional<stFIELD_RAMP>& ramp = std::nullopt) const;

private:
    uint32_t m_lineStart = 0;
    std::optional<uint32_t> m_told_ms;
    std::string m_optionText;  // newest progress text, without its percent
    std::optional<double> m_percent;
    uint32_t m_percentElapsed_ms = 0;  // the line's time when the option gave its percent
    // Where the option's estimate of its present step began: the line's start for the first step;
    // for a later one (its percent starts again from low) the step's first percent and its time.
    double m_stepPercent = 0.0;
    uint32_t m_stepElapsed_ms = 0;
    // Milliseconds per percent of the step before, for the start of a step whose own rate does not
    // show yet (a step's readings move its percent faster than its switching does).
    std::optional<double> m_lastStepRate;
    bool m_newStep = false;  // a results text ended a step: the next percent begins one
    bool m_stale = false;  // the option's words are from before a field ramp
};

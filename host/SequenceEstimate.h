#pragma once
// How long a sequence's lines will take, told before they run. The option gives a line no time of
// its own, so the host adds up the waits the lines prescribe:
// - a resistivity or Hall line (VDPRE, VDPHA): the quick measure window's rule for its channels'
//   modes and its readings (interfaces/MeasureTimes.h);
// - a mobility line (VDPMO): the same rule for its resistivity step and each Hall step, and each
//   change of field at the magnet's rate as the line waits for it (2 s, then a look every 5 s
//   until the field holds, then the settling time); its IV curves are not counted;
// - the host's lines: "host wait" its seconds, "host waitfield" and "host waittemperature" what
//   is left of the ramp that the lines before started ("host field" at its rate, at most the
//   magnet's; "host temperature" at its rate in K/min), at most their bound;
// - comments and changes of data file take no time.
// A line whose time is not known (a kind the host does not know, "host waitholdoff", a line it
// cannot read) counts as none and is marked, as is a mobility line with IV curves.
#include <string>
#include <vector>

class CPlatformModel;

// Where the platform is when the sequence starts.
struct stPLATFORM_START {
    double field_Oe = 0.0, fieldSetpoint_Oe = 0.0, fieldRate_OePerSec = 100.0;
    double magnetRate_OePerSec = 100.0, maxField_Oe = 90000.0;
    double temperature_K = 300.0, temperatureSetpoint_K = 300.0, temperatureRate_KPerMin = 10.0;
};
stPLATFORM_START PlatformStart(CPlatformModel& model);

struct stLINE_TIME {
    double seconds = 0.0;
    bool complete = true;  // false: part or all of the line's time is not told
};

// One entry per line, in order; each line starts where the lines before it left the platform.
std::vector<stLINE_TIME> EstimateLines(const std::vector<std::string>& lines, const stPLATFORM_START& start);

// The time left of a run: the running line's estimate less the time it has run (none when it is
// over), then the lines after it. `current` past the end: 0.
double TimeLeft_s(const std::vector<stLINE_TIME>& times, size_t current, double runningFor_s);

// "about 0:03:08" of TimeLeft_s, then `after` (" left"), then, when some of those lines are not
// wholly told, " (2 lines not wholly estimated)".
std::string EstimateText(const std::vector<stLINE_TIME>& times, size_t from = 0, double runningFor_s = 0.0,
                         const std::string& after = {});

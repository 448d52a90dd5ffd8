/*
 * Predicts how long a sequence will take by playing its lines against a simulated field and
 * temperature. PlatformStart takes a snapshot of the model, and EstimateLines feeds the lines in
 * order to one CTimeline; the order matters, since a ramp that one line starts is what a later
 * wait line waits for. Each line yields its seconds and a flag telling whether they are the whole
 * time. TimeLeft_s and EstimateText work on that list alone, so they can be asked again while the
 * sequence runs.
 */
#include "host/SequenceEstimate.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

#include "host/PlatformModel.h"
#include "host/SequenceRunner.h"
#include "host/Texts.h"
#include "interfaces/MeasureTimes.h"
#include "platform/Strings.h"

// The state and approach codes and the second magnet limit are read only because the calls return
// them; the estimate uses none of them.
stPLATFORM_START PlatformStart(CPlatformModel& model) {
    stPLATFORM_START s;
    int status = 0, approach = 0;
    double other = 0.0;
    model.GetField(&s.field_Oe, &status);
    s.fieldSetpoint_Oe = model.FieldSetpoint();
    s.fieldRate_OePerSec = model.FieldRate();
    model.GetMagnetLimits(&s.maxField_Oe, &other, &s.magnetRate_OePerSec);
    model.GetTemperature(&s.temperature_K, &status);
    model.GetTemperatureSetpoints(&s.temperatureSetpoint_K, &s.temperatureRate_KPerMin, &approach);
    return s;
}

namespace {

// A value on its way to a set point at a rate (per second): where it is and how long it still
// takes, on the estimate's own clock.
struct stRAMP {
    // The position is not stored: Now() derives it from the target and the time left. Start keeps
    // the rate above zero, and Pass keeps left_s from going below it.
    double target = 0.0, rate = 1.0, left_s = 0.0;
    double direction = 0.0;  // +1 rising, -1 falling

    // A rate of zero or less becomes 1 per second, so the division holds. From 0 to 10000 at 100
    // per second leaves 100 s.
    void Start(double from, double to, double perSecond) {
        target = to;
        rate = perSecond > 0.0 ? perSecond : 1.0;
        left_s = std::fabs(to - from) / rate;
        direction = to > from ? 1.0 : -1.0;
    }
    // Counts back from the target: rising to 10000 at 100 per second with 30 s left, it stands at
    // 7000. With no time left it is the target itself.
    double Now() const { return target - direction * rate * left_s; }
    void Pass(double s) { left_s = std::max(0.0, left_s - s); }
};

// Two ramps on one clock. Their state carries over from line to line, so an object serves one
// sequence.
class CTimeline {
public:
    explicit CTimeline(const stPLATFORM_START& s) : m_start(s) {
        m_field.Start(s.field_Oe, s.fieldSetpoint_Oe, s.fieldRate_OePerSec);
        // The platform gives this rate per minute, stRAMP wants it per second.
        m_temperature.Start(s.temperature_K, s.temperatureSetpoint_K, s.temperatureRate_KPerMin / 60.0);
        m_temperatureRate_KPerMin = s.temperatureRate_KPerMin;
    }

    stLINE_TIME Line(const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        stLINE_TIME t;
        if (words.empty()) return t;
        const std::string first = plat::ToUpper(words[0]);
        std::vector<double> numbers;
        // Numbers are taken up to the first word that is not one; Measurement and Mobility turn
        // down a list that is too short.
        for (size_t i = 1; i < words.size(); ++i) {
            std::optional<double> v = ParseFiniteNumber(words[i]);
            if (!v) break;
            numbers.push_back(*v);
        }
        // A mobility line lets its parts' time pass as it goes; the others at once.
        if (first == "VDPMO") return Mobility(numbers);
        if (first == "HOST") {
            t = HostLine(words);
        } else if (first == "VDPRE" || first == "VDPHA") {
            t = Measurement(first == "VDPHA", numbers);
        } else if (first != "VDPCO" && first != "VDPDF") {
            // VDPCO and VDPDF skip this branch and stay at zero seconds, complete.
            t.complete = false;
        }
        // Ramps go on while a line runs: after a field ramp of 100 s is started, "host wait 40"
        // leaves 60 s for "host waitfield".
        Pass(t.seconds);
        return t;
    }

private:
    void Pass(double s) {
        m_field.Pass(s);
        m_temperature.Pass(s);
    }
    // std::clamp needs its lower bound not above the upper one, so maxField_Oe must not be
    // negative.
    double ClampField(double f) const { return std::clamp(f, -m_start.maxField_Oe, m_start.maxField_Oe); }

    stLINE_TIME HostLine(const std::vector<std::string>& words) {
        stLINE_TIME t;
        const std::string what = words.size() > 1 ? plat::ToLower(words[1]) : "status";
        // The host's own arguments follow the command word.
        std::vector<double> a;
        for (size_t i = 2; i < words.size(); ++i) {
            std::optional<double> v = ParseFiniteNumber(words[i]);
            // Returns before a ramp is touched, so a ramp under way keeps its old target.
            if (!v) return {0.0, false};
            a.push_back(*v);
        }
        if (what == "wait") {
            t.seconds = a.empty() ? 0.0 : std::max(0.0, a[0]);
        } else if (what == "field" && !a.empty()) {
            // With a magnet rate of 100, an asked 50 is used, while 200, 0 or no rate gives 100.
            const double rate =
                a.size() > 1 && a[1] > 0.0 && a[1] <= m_start.magnetRate_OePerSec ? a[1] : m_start.magnetRate_OePerSec;
            m_field.Start(m_field.Now(), ClampField(a[0]), rate);
        } else if (what == "temperature" && !a.empty()) {
            // The rate is remembered, so a later temperature line without one uses it again.
            if (a.size() > 1 && a[1] > 0.0) m_temperatureRate_KPerMin = a[1];
            const double to = std::clamp(a[0], CPlatformModel::kMinTemperature_K, CPlatformModel::kMaxTemperature_K);
            // Starts from the estimated present temperature, so a set point changed midway ramps
            // on from there.
            m_temperature.Start(m_temperature.Now(), to, m_temperatureRate_KPerMin / 60.0);
        } else if (what == "waitfield" || what == "waittemperature") {
            const double left = what == "waitfield" ? m_field.left_s : m_temperature.left_s;
            // With 100 s left and a bound of 60 the line takes 60 s, and 40 s stay in the ramp.
            t.seconds = a.empty() ? left : std::min(left, std::max(0.0, a[0]));
        } else if (what == "waitholdoff") {
            t.complete = false;
        }
        return t;
    }

    // Readings, then per channel: measured, excitation, mode.
    static stLINE_TIME Measurement(bool hall, const std::vector<double>& n) {
        // One count of readings and three numbers for each of three channels. A negative count
        // must not reach the cast to unsigned, which is undefined for it.
        if (n.size() < 10 || n[0] < 0) return {0.0, false};
        int weight = 0;
        // For c = 1 the measured flag is n[4] and the mode n[6]; the excitation in n[5] has no
        // part in the weight.
        for (int c = 0; c < 3; ++c)
            if (n[1 + 3 * c] != 0) weight += ConfigurationWeight(hall, static_cast<int>(n[3 + 3 * c]));
        return {ConfigurationsTime_s(static_cast<unsigned>(n[0]), weight), true};
    }

    // The mobility line's field change: nothing when the field holds within 2 Oe of the target,
    // else 2 s, then a look every 5 s until it holds, then the settling time.
    double SetFieldAndWait(double target, double settling_s) {
        // Passes its own time on the ramps, so callers only add the result to their sum.
        const double now = m_field.Now();
        if (m_field.left_s <= 0.0 && std::fabs(now - target) < 2.0) return 0.0;
        m_field.Start(now, target, m_start.magnetRate_OePerSec);
        const double ramp = m_field.left_s;
        double s = 2.0;
        // A ramp of 10 s gives 2 + 5 * ceil(8 / 5) = 12 s before settling.
        if (ramp > 2.0) s += 5.0 * std::ceil((ramp - 2.0) / 5.0);
        s += std::max(0.0, settling_s);
        Pass(s);
        return s;
    }

    // Maps a field to the scale on which the points lie evenly; 0 stands in where the logarithm,
    // root or reciprocal does not exist.
    static double Forward(int spacing, double h) {
        switch (spacing) {
            case 1: return h > 0 ? std::log(h) : 0.0;
            case 2: return h * h;
            case 3: return h >= 0 ? std::sqrt(h) : 0.0;
            case 4: return h != 0 ? 1.0 / h : 0.0;
            default: return h;
        }
    }
    static double Inverse(int spacing, double x) {
        switch (spacing) {
            case 1: return std::exp(x);
            case 2: return x > 0 ? std::sqrt(x) : 0.0;
            case 3: return x * x;
            case 4: return x != 0 ? 1.0 / x : 0.0;
            default: return x;
        }
    }

    // The 32 numbers of the line: channel mask, selection, resistivity readings, excitation and
    // mode per channel, resistivity IV, Hall readings, excitation and mode per channel, Hall IV,
    // initial field only, initial and final field, field points, settling, spacing, two reserved
    // values, IV excitation and steps per channel.
    stLINE_TIME Mobility(const std::vector<double>& n) {
        if (n.size() < 32) return {0.0, false};
        const int mask = static_cast<int>(n[0]);
        int selection = static_cast<int>(n[1]);
        // The bit of value 4 selects everything, whatever the other bits say.
        if (selection & 4) selection = 7;
        // 1 is resistivity alone and 2 the Hall steps alone; only from 3 up is the field brought
        // to zero first.
        const bool mobility = selection >= 3;
        // `modes` is the index of the first channel's mode, and the others follow at every second
        // number: 4, 6, 8 or 12, 14, 16.
        auto weight = [&](bool hall, size_t modes) {
            int w = 0;
            for (int c = 0; c < 3; ++c)
                if (mask & (1 << c)) w += ConfigurationWeight(hall, static_cast<int>(n[modes + 2 * c]));
            return w;
        };
        stLINE_TIME t;
        const double settling = n[22];
        double s = 0.0;
        // For time that has not passed on the ramps yet. The result of SetFieldAndWait must not go
        // through here, or the ramps would move twice.
        auto add = [&](double part) {
            s += part;
            Pass(part);
        };
        if (mobility) s += SetFieldAndWait(0.0, settling);
        if (selection & 1) {
            if (n[9] != 0) t.complete = false;
            add(ConfigurationsTime_s(static_cast<unsigned>(std::max(0.0, n[2])), weight(false, 4)));
        }
        if (selection >= 2) {
            const double initial = n[19], final = n[20];
            int points = static_cast<int>(n[21]);
            // A single point also keeps the step below from dividing by zero.
            if (points < 1 || n[18] != 0 || initial == final) points = 1;
            const int spacing = static_cast<int>(n[23]);
            const double step = points > 1 ? (Forward(spacing, final) - Forward(spacing, initial)) / (points - 1) : 0;
            if (n[17] != 0) t.complete = false;
            for (int i = 0; i < points; ++i) {
                // The end points are used as written, free of rounding. With spacing 2, three
                // points from 0 to 10000 have a step of 5e7, so the middle one is sqrt(5e7), about
                // 7071.
                double field = i == 0            ? initial
                               : i == points - 1 ? final
                                                 : Inverse(spacing, Forward(spacing, initial) + i * step);
                s += SetFieldAndWait(ClampField(field), settling);
                add(ConfigurationsTime_s(static_cast<unsigned>(std::max(0.0, n[10])), weight(true, 12)));
            }
        }
        t.seconds = s;
        return t;
    }

    stPLATFORM_START m_start;
    stRAMP m_field, m_temperature;
    // In K/min; the constructor replaces the default with the platform's own rate.
    double m_temperatureRate_KPerMin = 10.0;
};

}  // namespace

std::vector<stLINE_TIME> EstimateLines(const std::vector<std::string>& lines, const stPLATFORM_START& start) {
    CTimeline timeline(start);
    std::vector<stLINE_TIME> times;
    for (const std::string& line : lines) times.push_back(timeline.Line(line));
    return times;
}

// With lines of 60 s and 30 s and the first running for 20 s, 40 + 30 = 70 s are left. A line that
// overruns counts as 0, so it takes nothing from those after it.
double TimeLeft_s(const std::vector<stLINE_TIME>& times, size_t current, double runningFor_s) {
    double left = 0.0;
    for (size_t i = current; i < times.size(); ++i)
        left += i == current ? std::max(0.0, times[i].seconds - runningFor_s) : times[i].seconds;
    return left;
}

std::string EstimateText(const std::vector<stLINE_TIME>& times, size_t from, double runningFor_s,
                         const std::string& after) {
    const double total = TimeLeft_s(times, from, runningFor_s);
    int partial = 0;
    for (size_t i = from; i < times.size(); ++i)
        if (!times[i].complete) ++partial;
    // Rounded to whole seconds first: 188.4 s is shown as "0:03:08".
    std::string text = "about " + FormatElapsed(static_cast<uint32_t>(std::lround(total)) * 1000u) + after;
    if (partial > 0) text += plat::Format(" (%d line%s not wholly estimated)", partial, partial == 1 ? "" : "s");
    return text;
}

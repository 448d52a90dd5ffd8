// The time a sequence's lines will take, told from the waits they prescribe before they run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/PlatformModel.h"
#include "host/SequenceEstimate.h"

namespace {

// A magnet of 9000 Oe at 250 Oe/s, holding zero field, at 300 K.
stPLATFORM_START Start() {
    stPLATFORM_START s;
    s.magnetRate_OePerSec = s.fieldRate_OePerSec = 250.0;
    s.maxField_Oe = 9000.0;
    return s;
}

struct stCASE {
    const char* what;
    std::vector<std::string> lines;
    double seconds;  // of the last line
    bool complete;
};

TEST(SequenceEstimate, EachLineTakesTheWaitsItPrescribes) {
    // (0.25 x readings + 12) s per configuration; resistivity modes switch 2, 4, 2, 4
    // configurations, Hall modes 2, 4, 8.
    const stCASE cases[] = {
        {"three quick channels", {"VDPRE 5 1 100 0 1 100 0 1 100 0"}, 13.25 * 6, true},
        {"average and retro4V", {"VDPRE 10 1 100 1 0 100 2 1 100 3"}, 14.5 * 8, true},
        {"Hall RMFRx2", {"vdpha 10 1 100 2 0 100 0 0 100 0"}, 14.5 * 8, true},
        {"no channel", {"VDPHA 5 0 100 1 0 100 1 0 100 1"}, 0.0, true},
        {"a line too short to read", {"VDPRE 5 1 100"}, 0.0, false},
        {"a comment", {"VDPCO Cooling"}, 0.0, true},
        {"a change of data file", {"VDPDF demo.dat 0"}, 0.0, true},
        {"a kind the host does not know", {"FKRUN x"}, 0.0, false},
        {"host wait", {"host wait 30"}, 30.0, true},
        {"a set point alone", {"host field 1000"}, 0.0, true},
        {"host waitholdoff", {"host waitholdoff 50"}, 0.0, false},
        {"waitfield: the ramp left after the lines before it",
         {"host field 1000 50", "host wait 4", "host waitfield"},
         16.0,
         true},
        {"a ramp faster than the magnet goes at the magnet's rate",
         {"host field 1000 1000", "host waitfield"},
         4.0,
         true},
        {"a set point past the magnet's limit is clamped", {"host field -20000", "host waitfield"}, 36.0, true},
        {"waitfield at its bound", {"host field 5000", "host waitfield 3"}, 3.0, true},
        {"waitfield with nothing to wait for", {"host waitfield"}, 0.0, true},
        {"waittemperature at the rate given", {"host temperature 250 5", "host waittemperature"}, 600.0, true},
        {"a temperature line without a rate keeps the rate before",
         {"host temperature 250 5", "host temperature 260", "host waittemperature"},
         480.0,
         true},
        {"the field and the temperature ramp side by side",
         {"host field 2500 250", "host temperature 310 10", "host waittemperature", "host waitfield"},
         0.0,
         true},
        // Zero field holds already; resistivity 6 configurations; Hall RMFR at 1000, 2000 and 3000 Oe,
        // each 1000 Oe reached in 4 s: 2 s, then a look every 5 s, so 7 s.
        {"the demo's mobility study",
         {"VDPMO 7 7 5 100 0 100 0 100 0 1 5 100 1 100 1 100 1 1 0 1000 3000 3 0 0 0 0 100 10 100 10 100 10"},
         13.25 * 6 + 3 * (7.0 + 13.25 * 12),
         false},
        {"the field after a mobility study",
         {"VDPMO 1 7 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 1000 3000 3 0 0 0 0 100 10 0 0 0 0", "host field 0",
          "host waitfield"},
         12.0,
         true},
        // Log(H) spacing: 1000, 10000 and 100000 Oe, the last two clamped to 9000; Hall only, so no
        // zero step. 1000 -> 9000 Oe takes 32 s: 2 s and six looks; the last step waits for nothing.
        {"Log(H) spacing clamped to the magnet",
         {"VDPMO 1 2 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 1000 100000 3 0 1 0 0 100 10 0 0 0 0"},
         3 * 26.5 + 7.0 + 32.0,
         true},
        // The field still on its way to 5000 Oe (20 s) when the study sets it: the whole ramp, 2 s
        // and four looks, then 3 s of settling.
        {"a study that starts while the field ramps",
         {"host field 5000", "VDPMO 1 2 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 0 5000 5000 1 3 0 0 0 100 10 0 0 0 0"},
         22.0 + 3.0 + 26.5,
         true},
        {"initial field only: one Hall step",
         {"VDPMO 1 2 5 100 0 0 0 0 0 0 5 100 0 0 0 0 0 0 1 1000 3000 5 0 0 0 0 100 10 0 0 0 0"},
         7.0 + 26.5,
         true},
        {"a mobility line too short", {"VDPMO 1 7 5"}, 0.0, false},
    };
    for (const stCASE& c : cases) {
        std::vector<stLINE_TIME> times = EstimateLines(c.lines, Start());
        ASSERT_EQ(times.size(), c.lines.size()) << c.what;
        EXPECT_DOUBLE_EQ(times.back().seconds, c.seconds) << c.what;
        EXPECT_EQ(times.back().complete, c.complete) << c.what;
    }
}

TEST(SequenceEstimate, StartsFromThePlatformAsItIs) {
    CPlatformModel model(9000.0, 250.0);
    model.SetField(2500.0, 0.0);
    model.SetTemperature(200.0, 20.0, 0);
    const stPLATFORM_START s = PlatformStart(model);
    EXPECT_DOUBLE_EQ(s.fieldSetpoint_Oe, 2500.0);
    EXPECT_DOUBLE_EQ(s.magnetRate_OePerSec, 250.0);
    EXPECT_DOUBLE_EQ(s.maxField_Oe, 9000.0);
    std::vector<stLINE_TIME> t = EstimateLines({"host waitfield", "host waittemperature"}, s);
    EXPECT_NEAR(t[0].seconds, 10.0, 0.01);
    EXPECT_NEAR(t[1].seconds, 300.0 - 10.0, 0.01) << "100 K at 20 K/min, less the field's wait";
}

TEST(SequenceEstimate, TimeLeftAndItsText) {
    const std::vector<stLINE_TIME> times{{10.0, true}, {20.0, false}, {3600.0, true}};
    EXPECT_DOUBLE_EQ(TimeLeft_s(times, 1, 5.0), 3615.0);
    EXPECT_DOUBLE_EQ(TimeLeft_s(times, 1, 25.0), 3600.0) << "a line past its estimate leaves none";
    EXPECT_DOUBLE_EQ(TimeLeft_s(times, 3, 0.0), 0.0);
    EXPECT_EQ(EstimateText(times), "about 1:00:30 (1 line not wholly estimated)");
    EXPECT_EQ(EstimateText(times, 2, 0.0, " left"), "about 1:00:00 left");
    EXPECT_EQ(EstimateText({}), "about 0.0 s");
}

}  // namespace

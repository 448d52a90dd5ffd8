// The host's sequence editor estimates a line from the file line the option writes for it: the
// readings, channels, modes and fields it reads there are the ones the option's command holds, and
// it weighs them by the quick measure window's rule.
#include <string>
#include <vector>

#include "host/SequenceEstimate.h"
#include "interfaces/MeasureTimes.h"
#include "tests/datafile_mgmt/OptionFixture.h"

namespace {

using dm_test::OptionTest;

class HostEstimateOfOptionLines : public OptionTest {
protected:
    // The file line the option writes after loading `line`.
    std::string OwnLine(CmdKind kind, const std::string& line) {
        const int id = option->Commands().Prototype(kind)->CommandId();
        const int handle = option->GetClassItem(id, 0, 0);
        EXPECT_EQ(option->ParseCommandString(id, handle, line), 0) << line;
        return option->GetFileString(id, handle);
    }
};

TEST_F(HostEstimateOfOptionLines, ReadsTheOptionsOwnFileLines) {
    stPLATFORM_START start;
    start.magnetRate_OePerSec = start.fieldRate_OePerSec = 250.0;
    start.maxField_Oe = 90000.0;
    auto w = [](bool hall, int mode) { return ConfigurationWeight(hall, mode); };
    struct Case {
        CmdKind kind;
        std::string line;
        double seconds;
    } cases[] = {
        {CmdKind::VDPRE, "VDPRE 10 1 0.5 3 0 8000 2 1 100 1", ConfigurationsTime_s(10, w(false, 3) + w(false, 1))},
        {CmdKind::VDPHA, "VDPHA 7 0 100 0 1 100 2 0 100 1", ConfigurationsTime_s(7, w(true, 2))},
        // Zero field holds; resistivity on channels 1 and 3; Hall RMFR at 1000 and 2000 Oe, each
        // reached in 4 s and waited for 7 s (2 s, then a look 5 s later), then 1 s of settling.
        {CmdKind::VDPMO, "VDPMO 5 7 5 100 0 0 0 100 1 0 6 100 1 0 0 100 1 0 0 1000 2000 2 1 0 0 0 100 10 0 0 0 0",
         ConfigurationsTime_s(5, w(false, 0) + w(false, 1)) + 2 * (8.0 + ConfigurationsTime_s(6, 2 * w(true, 1)))},
    };
    for (const Case& c : cases) {
        const std::string own = OwnLine(c.kind, c.line);
        std::vector<stLINE_TIME> t = EstimateLines({own}, start);
        EXPECT_DOUBLE_EQ(t[0].seconds, c.seconds) << own;
        EXPECT_TRUE(t[0].complete) << own;
    }
}

}  // namespace

// The plot window under the offscreen platform: presets in one click, a time axis that reads as
// time, a file that grows while a sequence writes it, the companion file's error bars and flags,
// and the raw and IV files' own views.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <QXYSeries>
#include <fstream>
#include <string>

#include "datafile/ColumnTitles.h"
#include "host/gui/PlotWindow.h"
#include "platform/QtStart.h"
#include "tests/support/TempDir.h"

using datafile::PlotPreset;

namespace {

// Drives the plot window through real files: a test writes a data file into its own temporary
// directory, opens a window on it, changes the file or the view, and inspects the resulting chart.
// Reload is called directly, so growth is tested without waiting for a timer, and its result tells
// whether anything had changed. Row and Header build the text, while Series and XAxis read the
// chart back. The constants are column numbers counted from 1, as Row counts them, and must agree
// with the title line that Header writes.
constexpr int kTime = 2, kTemperature = 3, kField = 4, kId = 6, kRho1 = 7, kHall1 = 34, kMobility1 = 64;

// Builds one data line of 76 cells, leaving those not in the map empty, so a test names just the
// columns it cares about. A cell for column 2 alone gives one comma, the value, then 74 commas. A
// key outside 1 to 76 is silently dropped.
std::string Row(const std::map<int, std::string>& cells) {
    std::string line;
    for (int c = 1; c <= 76; ++c) {
        if (c > 1) line += ',';
        if (auto it = cells.find(c); it != cells.end()) line += it->second;
    }
    return line + "\r\n";
}

// The column titles come from the data file library rather than from text kept here, so the test
// files follow its column layout. The text ends after the title line, ready for rows to be added.
std::string Header() {
    return "[Header]\r\nTITLE,live\r\nFILEOPENTIME,1798707892.00,12/31/2026,9:04 AM\r\n"
           "STARTUPAXIS,X,2,LINEAR,AUTO\r\nSTARTUPAXIS,Y1,3,LINEAR,AUTO\r\n[Data]\r\n" +
           datafile::ResultColumnTitleLine(0, datafile::DefaultMapTitles()) + "\r\n";
}

// The stream closes on return, so the new rows are in the file before the next Reload. Binary mode
// keeps the CR LF endings as written on every platform.
void Append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Lists the series in the chart's order, which the tests index by position. The cast is unchecked,
// so it holds only while the window plots nothing but QXYSeries kinds. The chart keeps ownership
// of the pointers.
std::vector<QXYSeries*> Series(CPlotWindow& w) {
    std::vector<QXYSeries*> out;
    for (QAbstractSeries* s : w.Chart()->series()) out.push_back(static_cast<QXYSeries*>(s));
    return out;
}

// Gives null when there is no horizontal axis or when it is not a value axis, as with clock time.
// Most callers dereference the result at once, so use it only where a numeric axis is expected.
QValueAxis* XAxis(CPlotWindow& w) {
    const auto axes = w.Chart()->axes(Qt::Horizontal);
    return axes.empty() ? nullptr : qobject_cast<QValueAxis*>(axes.front());
}

class PlotWindowTest : public ::testing::Test {
protected:
    // Replaces any file of that name. The temporary stream is destroyed at the end of its
    // statement, so the text is complete on disk before the path is handed to a window.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = tmp.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    testing_support::TempDir tmp;
};

// A sequence appends rows: each look at the file shows them, the view follows the rows (the
// mobility study's rows bring the mobility against the field), without any wait.
TEST_F(PlotWindowTest, APlotGrowsAsASequenceAppendsRows) {
    const std::string path =
        Write("live.dat", Header() + Row({{kTime, "1000.0"}, {kTemperature, "300"}, {kField, "0"}, {kRho1, "3.17"}}));
    CPlotWindow w(path);
    ASSERT_EQ(w.View().preset, PlotPreset::Resistivity);
    EXPECT_EQ(Series(w).at(0)->count(), 1);
    // A second look at an untouched file must report no change, otherwise the later true results
    // would prove nothing.
    EXPECT_FALSE(w.Reload()) << "nothing changed";

    Append(path, Row({{kTime, "1030.0"}, {kTemperature, "300"}, {kField, "0"}, {kRho1, "3.18"}}));
    EXPECT_TRUE(w.Reload());
    EXPECT_EQ(Series(w).at(0)->count(), 2);
    EXPECT_EQ(w.View().preset, PlotPreset::Resistivity);
    EXPECT_EQ(XAxis(w)->titleText(), "Time since the first row (s)");
    // Times are counted from the first row: 1030 s less 1000 s.
    EXPECT_EQ(Series(w).at(0)->at(1).x(), 30.0);

    // Three rows at 1000, 2000 and 3000 Oe with mobilities 25000, 20000 and 15000. No preset was
    // named or clicked in this window, so the view is free to move to the one that suits the new
    // rows.
    for (int i = 1; i <= 3; ++i)
        Append(path, Row({{kTime, std::to_string(1060 + 30 * i) + ".0"},
                          {kTemperature, "300"},
                          {kField, std::to_string(1000 * i)},
                          {kId, std::to_string(i + 2)},
                          {kHall1, "1e-3"},
                          {kMobility1, std::to_string(30000 - 5000 * i)}}));
    EXPECT_TRUE(w.Reload());
    EXPECT_EQ(w.View().preset, PlotPreset::Mobility) << "the study's rows fit the mobility";
    EXPECT_EQ(XAxis(w)->titleText(), "Magnetic Field (Oe)");
    // The two earlier rows have no mobility cell and give no points, so the third point is the
    // last row's.
    EXPECT_EQ(Series(w).at(0)->count(), 3);
    EXPECT_EQ(Series(w).at(0)->at(2), QPointF(3000, 15000));
    EXPECT_TRUE(w.PresetButton(PlotPreset::Mobility)->isChecked());
}

// A window opened on a file that a run has not made yet (labora --gui --plot FILE run ...) shows
// the file by its preset once it is there, not the column chooser the missing file fell back on.
TEST_F(PlotWindowTest, AFileMadeAfterTheWindowOpenedShowsItsPreset) {
    const std::string path = tmp.Path() + "/later.dat";
    // The window is built before the file exists, and must accept that and pick the file up at the
    // Reload below.
    CPlotWindow w(path);
    Write("later.dat", Header() + Row({{kTime, "1000.0"}, {kTemperature, "300"}, {kField, "0"}, {kRho1, "3.17"}}));
    ASSERT_TRUE(w.Reload());
    EXPECT_EQ(w.View().preset, PlotPreset::Resistivity);
    EXPECT_TRUE(w.PresetButton(PlotPreset::Resistivity)->isChecked());
}

TEST_F(PlotWindowTest, PresetButtonsPickInOneClickAndTimeReadsAsTime) {
    std::string text = Header();
    // Two hours of rows: elapsed time in minutes.
    for (int i = 0; i < 5; ++i)
        text += Row({{kTime, std::to_string(31602816 + 1800 * i) + ".206"},
                     {kTemperature, std::to_string(300 - i)},
                     {kField, "0"},
                     {kRho1, "3." + std::to_string(i)}});
    // The third argument names the preset to open with, in place of one chosen from the rows.
    CPlotWindow w(Write("t.dat", text), nullptr, "temperature");
    EXPECT_EQ(w.View().preset, PlotPreset::Temperature);
    EXPECT_EQ(XAxis(w)->titleText(), "Time since the first row (min)");
    // The fifth row is 4 times 1800 s after the first, that is 7200 s or 120 minutes.
    EXPECT_EQ(Series(w).at(0)->at(4).x(), 120.0);
    EXPECT_LT(XAxis(w)->max(), 200) << "not the clock's 3.16e7 seconds";

    w.PresetButton(PlotPreset::Resistivity)->click();
    EXPECT_EQ(w.View().preset, PlotPreset::Resistivity);
    EXPECT_EQ(XAxis(w)->titleText(), "Temperature (K)") << "the temperature changes";
    ASSERT_EQ(Series(w).size(), 3u) << "a series per channel";
    EXPECT_EQ(Series(w)[0]->name(), "Ch.1");
    // Channels without data keep an empty series, so a channel's place in the list does not depend
    // on which cells are filled.
    EXPECT_EQ(Series(w)[2]->count(), 0);
    EXPECT_TRUE(w.PresetButton(PlotPreset::Resistivity)->isChecked());
    EXPECT_FALSE(w.PresetButton(PlotPreset::Temperature)->isChecked());

    // Clock time: the time of day of each row on a date-time axis.
    w.PresetButton(PlotPreset::Field)->click();
    // The choice between elapsed and clock time is open here because this preset plots against
    // time; entry 1 is the clock time.
    ASSERT_TRUE(w.timeAxis->isEnabled());
    w.timeAxis->setCurrentIndex(1);
    const auto axes = w.Chart()->axes(Qt::Horizontal);
    // Exactly one horizontal axis: the elapsed-time axis must be gone, not left beside the new
    // one. XAxis is no help here, as it returns null for a date-time axis.
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(axes[0]->titleText(), "Clock time");
    EXPECT_EQ(axes[0]->type(), QAbstractAxis::AxisTypeDateTime);
}

TEST_F(PlotWindowTest, AZoomStaysWhileTheFileGrowsAndFitShowsAll) {
    std::string text = Header();
    for (int i = 0; i < 10; ++i)
        text += Row({{kTime, std::to_string(100 + i * 10)}, {kTemperature, "300"}, {kRho1, std::to_string(i)}});
    const std::string path = Write("z.dat", text);
    CPlotWindow w(path);
    w.resize(900, 540);
    w.show();
    // Lets the shown window lay itself out first; the zoom rectangle below is taken from the plot
    // area, which needs its real size.
    QApplication::processEvents();
    w.Chart()->zoomIn(QRectF(w.Chart()->plotArea().center(), QSizeF(40, 40)));
    // The zoom above goes straight to the chart and bypasses the view's own handling, so the test
    // sets the flag that marks the range as the user's.
    w.ChartView()->zoomed = true;
    const double lo = XAxis(w)->min(), hi = XAxis(w)->max();
    // At 300 s this row lies 200 s after the first, beyond the old end of 90 s. The point must be
    // added without moving the zoomed range, and only Fit brings it into view.
    Append(path, Row({{kTime, "300"}, {kTemperature, "300"}, {kRho1, "12"}}));
    ASSERT_TRUE(w.Reload());
    EXPECT_EQ(Series(w).at(0)->count(), 11);
    EXPECT_DOUBLE_EQ(XAxis(w)->min(), lo);
    EXPECT_DOUBLE_EQ(XAxis(w)->max(), hi);
    w.Fit();
    EXPECT_LT(XAxis(w)->min(), 0.0);
    EXPECT_GT(XAxis(w)->max(), 200.0) << "the new row in view";
}

// The wheel zooms about the pointer, the middle button pans; both keep the width they leave.
TEST_F(PlotWindowTest, TheWheelZoomsAndTheMiddleButtonPans) {
    std::string text = Header();
    for (int i = 0; i <= 10; ++i)
        text += Row({{kTime, std::to_string(100 + i * 10)}, {kTemperature, "300"}, {kRho1, std::to_string(i)}});
    CPlotWindow w(Write("w.dat", text));
    w.resize(900, 540);
    w.show();
    QApplication::processEvents();
    CPlotChartView* view = w.ChartView();
    // The pointer position is needed in the view's pixels, so the centre of the plot area goes
    // from chart to scene to view coordinates.
    const QPoint at = view->mapFromScene(w.Chart()->mapToScene(w.Chart()->plotArea().center()));
    const double width = XAxis(w)->max() - XAxis(w)->min();
    // An angle of 120 is one notch of an ordinary wheel. One notch forward divides the visible
    // width by 1.25, so the 1.25 below must change together with the window's zoom step.
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Mouse and wheel events go to the viewport, the child widget in which a scrolling view
    // receives them, not to the view itself.
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_TRUE(view->zoomed);
    const double zoomed = XAxis(w)->max() - XAxis(w)->min();
    EXPECT_NEAR(zoomed, width / 1.25, width * 1e-3);
    const double lo = XAxis(w)->min();
    // The buttons argument is the state after the event, so press and move pass the middle button
    // as held and the release passes none.
    auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, view->viewport()->mapToGlobal(p), Qt::MiddleButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    };
    mouse(QEvent::MouseButtonPress, at, Qt::MiddleButton);
    mouse(QEvent::MouseMove, at + QPoint(100, 0), Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, at + QPoint(100, 0), Qt::NoButton);
    EXPECT_LT(XAxis(w)->min(), lo) << "dragged to the right: earlier times come into view";
    EXPECT_NEAR(XAxis(w)->max() - XAxis(w)->min(), zoomed, zoomed * 1e-3);
    w.Fit();
    EXPECT_FALSE(view->zoomed);
    // Fit must undo both the zoom and the pan, so the width returns to the first one within
    // rounding.
    EXPECT_NEAR(XAxis(w)->max() - XAxis(w)->min(), width, width * 1e-9);
}

TEST_F(PlotWindowTest, TheCompanionFileGivesErrorBarsAndMarksFlaggedPoints) {
    const std::string path =
        Write("q.dat", Header() + Row({{kTime, "10"}, {kTemperature, "300"}, {kId, "1"}, {kRho1, "3.17"}}) +
                           Row({{kTime, "20"}, {kTemperature, "300"}, {kId, "2"}, {kRho1, "3.18"}}));
    CPlotWindow w(path);
    EXPECT_TRUE(w.ChartView()->bars.empty());
    // The companion shares the data file's base name, q.dat with q.quality.csv. Its measure IDs 1
    // and 2 are those of the rows above, and only the second carries a flag.
    Write("q.quality.csv",
          "measure_id,channel,run,value,u_typeA,u_combined,density,u_density,mobility,u_mobility,flags\n"
          "1,1,resistivity,3.17,0.001,0.06,,,,,\n"
          "2,1,resistivity,3.18,0.001,0.07,,,,,noise\n");
    EXPECT_TRUE(w.Reload()) << "a new companion file is a change";
    ASSERT_EQ(w.ChartView()->bars.size(), 2u);
    // The bar's length is the u_combined value, 0.07, not the 0.001 of u_typeA.
    EXPECT_EQ(w.ChartView()->bars[1].u, 0.07);
    // Stays null when no series has that name, which the assertion below catches before the
    // pointer is used.
    QXYSeries* marks = nullptr;
    for (QXYSeries* s : Series(w))
        if (s->name() == "quality check failed") marks = s;
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->count(), 1);
    EXPECT_EQ(marks->at(0).y(), 3.18);
}

TEST_F(PlotWindowTest, RawAndIvFilesShowTheirOwnViews) {
    CPlotWindow raw(Write("a.raw",
                          "[Header]\r\n[Data]\r\nRBX state,Time (sec),Measure ID,Channel,VdP/Hall,Config,Switch,"
                          "Readings,R (Ohms)\r\n0x1000,10.0,1,1,1,4,1,1,6.9\r\n---,9.9,1,1,1,4,1,1,6.8\r\n"
                          "0x2000,11.0,1,2,1,4,1,1,8.1\r\n"));
    // A raw file offers no Hall preset, so asking for its button gives null; such a result must be
    // checked before use on files of this kind.
    EXPECT_EQ(raw.PresetButton(PlotPreset::Hall), nullptr);
    EXPECT_TRUE(raw.FileViewButton()->isChecked());
    EXPECT_EQ(raw.FileViewButton()->text(), "Resistance");
    ASSERT_EQ(Series(raw).size(), 4u);
    EXPECT_EQ(Series(raw)[3]->name(), "Ch.1 readings");

    CPlotWindow iv(Write("a.ivraw",
                         "[Header]\r\n[Data]\r\nTime (sec),Measure ID,Channel,Current (uA),Voltage1 (uV),"
                         "Voltage2 (uV),Voltage3 (uV),R-squared,RBX state\r\n"
                         "1.0,3,1,0,0\r\n1.1,3,1,100,700,,,1,,0x04\r\n2.0,4,1,0,0\r\n2.1,4,1,100,701,,,1,,0x04\r\n"));
    EXPECT_EQ(iv.FileViewButton()->text(), "IV curves");
    // Measure IDs 3 and 4 are two sweeps on the same channel, so there are two curves but just one
    // legend entry to show.
    ASSERT_EQ(Series(iv).size(), 2u) << "a curve per sweep";
    iv.show();
    QApplication::processEvents();
    int shown = 0;
    // Counts visible markers rather than the list's length, because the legend holds a marker for
    // a hidden entry too.
    for (QLegendMarker* m : iv.Chart()->legend()->markers()) shown += m->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1) << "one legend entry per channel";
}

}  // namespace

// The two platform calls come first because Qt chooses its display plugin when the QApplication is
// constructed; after that a switch to offscreen would have no effect.
int main(int argc, char** argv) {
    plat::UseOffscreenWithoutDisplay();
    plat::PrepareQtProgram(false);
    // Widgets need a living application object, so it is created before the tests and lasts until
    // they have run. It refers to argc and argv for its whole life, and both parsers remove the
    // options they recognise.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

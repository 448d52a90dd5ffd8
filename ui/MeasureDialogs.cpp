/*
 * Builds the measuring windows and keeps widgets and controllers in step in both directions. User
 * signals copy a value into the controller or call a handler, and the redraw then writes the
 * controller's state back to the widgets. Since that writing can itself raise change signals, the
 * redraw blocks them, sets a flag, or relies on signals that only user input raises. Finished
 * background work enters through WindowPoster, which also redraws, so a handler need not wait for
 * a result. The bridge channel dialog has no poster and moves one row at a time between widgets
 * and controller. The plot widget scales and paints the series it was last given.
 */
#include "ui/MeasureDialogs.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/CHostApp.h"
#include "hardware/CHW_Base.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/RawFileAccess.h"
#include "switchbox/CSwitchBoxLink.h"
#include "ui/DialogParts.h"
#include "ui/GuiThread.h"

namespace ui {

namespace {
std::string S(const QString& s) { return s.toStdString(); }

// Writes only on a difference: setText moves the cursor to the end and drops the selection, and
// the redraw runs while the user types and on timer ticks.
void SetText(QLineEdit* edit, const std::string& text) {
    if (edit->text() != Q(text)) edit->setText(Q(text));
}

// A refused field takes the focus with its text selected, for typing over it.
void FocusField(QLineEdit* edit) {
    edit->setFocus();
    edit->selectAll();
}

// The field is created without a parent; the layout it is added to hands it to the dialog, which
// then owns it.
QLineEdit* ReadOnlyEdit(int width = 90) {
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    e->setFixedWidth(width);
    return e;
}

// Indexed by channel minus one, so a channel keeps its colour in the quick measure plot and the IV
// plot.
const std::array<QColor, 3> kChannelColors{QColor(0, 90, 200), QColor(200, 60, 0), QColor(0, 150, 60)};

// Measure, Save, Close and Help of a quick-measuring window. Close tells the controller first and
// marks the window closed, so that the close which follows asks nothing more.
template <class D>
void ConnectRunButtons(D* dialog, CResistOption& option, bool& closed) {
    // The handler changes only the controller's fields, so the window must be redrawn right after
    // it. The end of a run comes later, through the window's poster.
    QObject::connect(dialog->measure, &QPushButton::clicked, dialog, [dialog] {
        dialog->Controller().OnMeasure();
        dialog->Refresh();
    });
    QObject::connect(dialog->save, &QPushButton::clicked, dialog, [dialog] {
        dialog->Controller().OnSave();
        dialog->Refresh();
    });
    // The flag is captured by reference and must live as long as the dialog; both callers pass
    // their own m_closed member.
    QObject::connect(dialog->close, &QPushButton::clicked, dialog, [dialog, &closed] {
        dialog->Controller().OnClose();
        // Set before close(), because the close event tests this flag and would otherwise ask
        // OnCloseBox, which may refuse.
        closed = true;
        // The class name is needed: the dialog has a button member named close that hides the
        // inherited function.
        dialog->QDialog::close();
    });
    QObject::connect(dialog->help, &QPushButton::clicked, dialog, [&option] { option.ShowHelpNotice(); });
}

// Whether the window's close box may close it: the controller may refuse while a run goes on.
template <class C>
bool CloseBoxCloses(C& controller, bool& closed) {
    // Once the flag is set the controller is not asked again. A refusal leaves the flag unset, so
    // the next attempt asks anew.
    if (!closed && !controller.OnCloseBox()) return false;
    closed = true;
    return true;
}
}  // namespace

// Makes the callback a controller uses to reach its window. The dialog may be gone by the time a
// queued call runs, so the call holds a QPointer, which turns null on deletion, and tests it on
// the window thread just before use. A call that arrives too late is dropped. Each call that does
// run is followed by a Refresh, so the posted function need not redraw.
template <class W>
Poster WindowPoster(W* window) {
    QPointer<W> self(window);
    return [self](std::function<void()> call) {
        PostToWindowThread([self, call] {
            if (!self) return;
            call();
            self->Refresh();
        });
    };
}

// ---- plot ----

CPlotWidget::CPlotWidget(QString xLabel, QString yLabel, QWidget* parent)
    : QWidget(parent), m_xLabel(std::move(xLabel)), m_yLabel(std::move(yLabel)) {
    // At this smallest size the margins used in paintEvent leave a plot area of 244 by 124 pixels.
    setMinimumSize(300, 160);
}

// Replaces all the curves. update() only schedules a repaint, so several calls before the next
// paint cost one drawing.
void CPlotWidget::SetSeries(std::vector<stSERIES> series) {
    m_series = std::move(series);
    update();
}

// Paints in layers: frame and axis titles, then the limits found over all series together, then
// the curves, then the legend. With no points it stops after the frame and titles.
void CPlotWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The margins are 48 pixels on the left for the y limits and title, 8 at the right and top,
    // and 28 at the bottom for the x limits and title. Hence width minus 56 and height minus 36.
    const QRectF area(48, 8, width() - 56, height() - 36);
    p.setPen(Qt::gray);
    p.drawRect(area);
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), area.bottom() + 14, area.width(), 16), Qt::AlignCenter, m_xLabel);
    p.save();
    // After the move and the quarter turn the painter's x axis runs up the widget, so the title's
    // rectangle is as wide as the area is high. restore() brings back the upright axes for the
    // rest.
    p.translate(12, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, -8, area.height(), 16), Qt::AlignCenter, m_yLabel);
    p.restore();
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    for (const stSERIES& s : m_series)
        for (const QPointF& pt : s.points) {
            // The first point sets all four limits. Starting from the zeros above would pull the
            // origin into the range and flatten, for example, readings between 100.1 and 100.2
            // into one line.
            if (!any) {
                x0 = x1 = pt.x();
                y0 = y1 = pt.y();
                any = true;
            }
            x0 = std::min(x0, pt.x());
            x1 = std::max(x1, pt.x());
            y0 = std::min(y0, pt.y());
            y1 = std::max(y1, pt.y());
        }
    // Leaving here also skips the legend, so the label of a series without points does not show on
    // an empty plot.
    if (!any) return;
    // With one x value the span would be zero and map would divide by it. Widening to the right
    // puts the points on the left edge.
    if (x1 == x0) x1 = x0 + 1;
    if (y1 == y0) {
        // The relative part suits the value's size and the small constant covers zero: a level of
        // 100 gets limits of about 99.9 and 100.1, a level of 0 gets plus and minus 1e-9. The flat
        // line then runs at mid height.
        const double pad = std::fabs(y0) * 1e-3 + 1e-9;
        y0 -= pad;
        y1 += pad;
    }
    // The limits are printed after any widening, so the numbers match the scale that map uses.
    p.drawText(QRectF(0, area.top(), 46, 14), Qt::AlignRight, QString::number(y1, 'g', 5));
    p.drawText(QRectF(0, area.bottom() - 14, 46, 14), Qt::AlignRight, QString::number(y0, 'g', 5));
    p.drawText(QRectF(area.left(), area.bottom() + 1, 80, 14), Qt::AlignLeft, QString::number(x0, 'g', 5));
    p.drawText(QRectF(area.right() - 80, area.bottom() + 1, 80, 14), Qt::AlignRight, QString::number(x1, 'g', 5));
    // Widget y grows downwards, so y is subtracted from the bottom edge: y0 lands on the bottom
    // and y1 on the top. With x from 1 to 5, an x of 3 falls in the middle of the width. Both
    // spans are nonzero by now.
    auto map = [&](const QPointF& pt) {
        return QPointF(area.left() + (pt.x() - x0) / (x1 - x0) * area.width(),
                       area.bottom() - (pt.y() - y0) / (y1 - y0) * area.height());
    };
    p.setRenderHint(QPainter::Antialiasing);
    for (const stSERIES& s : m_series) {
        p.setPen(QPen(s.color, 1.5));
        QPolygonF line;
        for (const QPointF& pt : s.points) line << map(pt);
        p.drawPolyline(line);
        // A marker per point only while they stand apart; thousands of them make one blob.
        if (static_cast<double>(s.points.size()) * kMarkerSpacing_px <= area.width())
            for (const QPointF& pt : line) p.drawEllipse(pt, 2, 2);
    }
    // The legend last, on its own backing, so that no curve hides it.
    QStringList labels;
    // A series with an empty label is drawn but gets no legend line; the loop that writes the
    // texts skips the same ones, so the box height fits.
    for (const stSERIES& s : m_series)
        if (!s.label.isEmpty()) labels << s.label;
    if (labels.isEmpty()) return;
    const QFontMetrics metrics = p.fontMetrics();
    int widest = 0;
    for (const QString& l : labels) widest = std::max(widest, metrics.horizontalAdvance(l));
    // Four pixels are left on each side of the widest label, and two above and below the lines.
    const QRectF box(area.left() + 4, area.top() + 4, widest + 8, metrics.height() * labels.size() + 4);
    p.setPen(Qt::NoPen);
    // Slightly transparent, so a curve running under the legend still shows faintly.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRect(box);
    int row = 0;
    for (const stSERIES& s : m_series) {
        if (s.label.isEmpty()) continue;
        p.setPen(s.color);
        // drawText at a point places the baseline there, so the ascent is added to the line's top.
        // The row counter advances only for labelled series, which leaves no gaps.
        p.drawText(QPointF(box.left() + 4, box.top() + 2 + metrics.ascent() + metrics.height() * row++), s.label);
    }
}

// ---- quick measure ----

CResQuickMeasDlg::CResQuickMeasDlg(CResistOption& option, bool hall, const std::string& title,
                                   const std::string& caption, QWidget* parent)
    : QDialog(parent),
      m_controller(hall, &option, option.Hardware(), option.Hardware(), option.Host(), option.Panel().Bridge(),
                   WindowPoster(this)) {
    setWindowTitle(Q(title));
    // Closing deletes the dialog, so it must be created with new. Its controller goes with it, and
    // a pending posted call then finds the window gone.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout;
    AddHeadings(grid, 0, 0, {"Channel", "Excitation (uA)\n0.010 to 8000", "Configuration"});
    resultCaption = new QLabel(Q(caption));
    grid->addWidget(resultCaption, 0, 3);
    grid->addWidget(new QLabel(QString::fromUtf8("\u00B1 u (k = 1), failed checks")), 0, 4);
    // A name's position in this list is the mode number: the combo's index goes into the
    // controller's mode unchanged.
    const std::vector<std::string> names = m_controller.ModeNames();
    for (int i = 0; i < 3; ++i) {
        channels[i] = new QCheckBox(QString(" %1").arg(i + 1));
        excitations[i] = new QLineEdit;
        excitations[i]->setFixedWidth(80);
        modes[i] = new QComboBox;
        // Filled before the signal is connected. The first item added becomes the current one and
        // raises currentIndexChanged, which would overwrite the controller's mode with 0.
        for (const std::string& n : names) modes[i]->addItem(Q(n));
        results[i] = ReadOnlyEdit(130);
        qualities[i] = ReadOnlyEdit(200);
        grid->addWidget(qualities[i], i + 1, 4);
        grid->addWidget(channels[i], i + 1, 0);
        grid->addWidget(excitations[i], i + 1, 1);
        grid->addWidget(modes[i], i + 1, 2);
        grid->addWidget(results[i], i + 1, 3);
        // The redraw also fetches the estimate text again, so it is brought up to date with each
        // change of selection.
        connect(channels[i], &QCheckBox::toggled, this, [this, i](bool on) {
            m_controller.selected[i] = on;
            Refresh();
        });
        // textEdited is raised by user input and not by setText, so the redraw cannot write back
        // into the controller here.
        connect(excitations[i], &QLineEdit::textEdited, this,
                [this, i](const QString& t) { m_controller.excitation[i] = S(t); });
        connect(modes[i], &QComboBox::currentIndexChanged, this, [this, i](int index) {
            // Qt reports -1 when no item is current; the controller keeps its last mode then.
            if (index < 0) return;
            m_controller.mode[i] = index;
            Refresh();
        });
    }
    temperature = ReadOnlyEdit();
    field = ReadOnlyEdit();
    position = ReadOnlyEdit();
    readings = new QLineEdit;
    readings->setFixedWidth(90);
    estimate = ReadOnlyEdit();
    actualReadings = ReadOnlyEdit();
    elapsed = ReadOnlyEdit();
    auto* values = new QGridLayout;
    AddLabelled(values, 0, 0, "Temperature (K)", temperature);
    AddLabelled(values, 1, 0, "Field (Oe)", field);
    AddLabelled(values, 2, 0, "Position (deg)", position);
    AddLabelled(values, 0, 2, "Readings", readings);
    AddLabelled(values, 1, 2, "Estimated Time (sec)", estimate);
    AddLabelled(values, 2, 2, "Actual Readings", actualReadings);
    AddLabelled(values, 3, 2, "Elapsed Time (sec)", elapsed);
    // Redrawing during typing does not disturb the cursor, since the field already holds the same
    // text and SetText leaves it alone.
    connect(readings, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_controller.readings = S(t);
        Refresh();
    });
    plot = new CPlotWidget("reading", "resistance (ohm)");
    progress = new QProgressBar;
    progress->setRange(0, 100);
    measure = new QPushButton("Measure");
    save = new QPushButton("Save");
    close = new QPushButton("Close");
    help = new QPushButton("Help");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress, 1);
    buttons->addWidget(measure);
    buttons->addWidget(save);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(values);
    layout->addWidget(plot);
    layout->addLayout(buttons);
    ConnectRunButtons(this, option, m_closed);
    m_timer.setInterval(CQuickMeasureController::kTimerInterval_ms);
    // OnTimer only updates the controller's fields; the redraw shows them and also stops this
    // timer once timerRunning is false.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_controller.OnTimer();
        Refresh();
    });
    // The first redraw fills the widgets with the values the controller already holds.
    Refresh();
}

// Copies the controller's whole state to the widgets, whatever changed. It runs after handlers, on
// timer ticks and after posted calls, so it must stay cheap and must not raise user events.
void CResQuickMeasDlg::Refresh() {
    CQuickMeasureController& c = m_controller;
    for (int i = 0; i < 3; ++i) {
        // setChecked and setCurrentIndex raise the signals whose handlers call Refresh, which
        // would then run inside itself. The line edits need no blocker, as their textEdited stays
        // silent here.
        const QSignalBlocker b1(channels[i]), b2(modes[i]);
        channels[i]->setChecked(c.selected[i]);
        channels[i]->setEnabled(c.inputsEnabled);
        SetText(excitations[i], c.excitation[i]);
        modes[i]->setCurrentIndex(c.mode[i]);
        SetText(results[i], c.resultTexts[i]);
        SetText(qualities[i], c.qualityTexts[i]);
    }
    SetText(readings, c.readings);
    readings->setEnabled(c.inputsEnabled);
    // Comes after setEnabled, because a disabled field cannot take the focus.
    if (c.refused.field == stREFUSED_FIELD::Field::Readings) FocusField(readings);
    if (c.refused.field == stREFUSED_FIELD::Field::Excitation)
        FocusField(excitations[static_cast<size_t>(c.refused.channel - 1)]);
    // Cleared once acted on, or every later tick or keystroke would pull the focus back and select
    // the text again. The channel counts from 1, so it is reduced by one as an index above.
    c.refused = {};
    SetText(estimate, c.EstimateText());
    SetText(temperature, c.temperatureText);
    SetText(field, c.fieldText);
    SetText(position, c.positionText);
    SetText(actualReadings, c.actualReadingsText);
    SetText(elapsed, c.elapsedText);
    measure->setText(Q(c.measureText));
    measure->setEnabled(c.measureEnabled);
    save->setEnabled(c.saveEnabled);
    close->setEnabled(c.closeEnabled);
    progress->setVisible(c.progressVisible);
    progress->setValue(c.progress);
    // Started only when idle: start() on a running timer begins its interval again, and frequent
    // redraws could then keep putting off the tick.
    if (c.timerRunning && !m_timer.isActive()) m_timer.start();
    if (!c.timerRunning) m_timer.stop();
    // Without a run the plot keeps what it shows.
    if (const CQuickMeasureRun* run = c.Run()) {
        // One snapshot serves the whole drawing, so the channel, configuration and readings belong
        // together.
        const CQuickMeasureRun::stLIVE live = run->Live();
        CPlotWidget::stSERIES s;
        // Channel 0 is clamped to 1 to give a valid index; such a series has a colour but gets no
        // label below.
        s.color = kChannelColors[static_cast<size_t>(std::clamp(live.channel, 1, 3) - 1)];
        if (live.channel > 0)
            s.label = QString("channel %1, configuration %2").arg(live.channel).arg(live.configuration);
        for (size_t i = 0; i < live.resistance_ohm.size(); ++i)
            s.points.emplace_back(static_cast<double>(i + 1), live.resistance_ohm[i]);
        plot->SetSeries({s});
    }
}

// Both the Close button and the close box end up here. Ignoring the event keeps the window open;
// accepting it leads to the dialog's deletion.
void CResQuickMeasDlg::closeEvent(QCloseEvent* event) {
    if (!CloseBoxCloses(m_controller, m_closed)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- IV curve ----

stIV_FILES IvFiles(CResistOption& option) {
    // The callbacks hold plain pointers to the host and the option, so both must outlive the
    // dialog that uses them.
    stIV_FILES files;
    CHostApp* host = option.Host();
    // The path is asked for at each call and not stored, so it follows the host's current state.
    files.curveFile = [host] { return IvCurveFile(host); };
    files.createCurveFile = [host] { return CreateIvCurveFile(host); };
    files.displayGraph = [host](const std::string& path) {
        if (host) host->DisplayGraph(path);
    };
    // The callback copies this pointer, so it does not depend on the function's parameter after
    // the return.
    CResistOption* owner = &option;
    files.appendRaw = [owner](const std::vector<std::string>& rows) { return owner->AppendIvRawRows(rows); };
    return files;
}

// The controller is built first, from the callbacks of IvFiles and a poster tied to this window;
// the widgets then mirror its values.
CScanExcitQuickMeasDlg::CScanExcitQuickMeasDlg(CResistOption& option, IIvSweep* sweep, QWidget* parent)
    : QDialog(parent), m_controller(option, sweep, IvFiles(option), WindowPoster(this)) {
    setWindowTitle(CIvCurveController::kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* channelBox = new QGroupBox("Channel");
    auto* excitationBox = new QGroupBox("Excitation");
    auto* channelGrid = new QVBoxLayout(channelBox);
    auto* excitationGrid = new QGridLayout(excitationBox);
    excitationGrid->addWidget(new QLabel("0.02 to 8000uA"), 0, 0);
    excitationGrid->addWidget(new QLabel("Steps"), 0, 1);
    for (int i = 0; i < 3; ++i) {
        channels[i] = new QCheckBox(QString::number(i + 1));
        drives[i] = new QLineEdit;
        steps[i] = new QLineEdit;
        drives[i]->setFixedWidth(90);
        steps[i]->setFixedWidth(60);
        drives[i]->setToolTip("Final excitation of the sweep, uA");
        steps[i]->setToolTip("Number of drive steps from 0 to the final excitation");
        channelGrid->addWidget(channels[i]);
        excitationGrid->addWidget(drives[i], i + 1, 0);
        excitationGrid->addWidget(steps[i], i + 1, 1);
        // These three handlers only store the value. Nothing else in this window is computed from
        // them, so no redraw follows.
        connect(channels[i], &QCheckBox::toggled, this, [this, i](bool on) { m_controller.selected[i] = on; });
        connect(drives[i], &QLineEdit::textEdited, this, [this, i](const QString& t) { m_controller.drive[i] = S(t); });
        connect(steps[i], &QLineEdit::textEdited, this, [this, i](const QString& t) { m_controller.steps[i] = S(t); });
    }
    readings = new QLineEdit;
    // Not offered for editing and connected to no signal: the field only receives the controller's
    // text in Refresh.
    readings->hide();
    measure = new QPushButton("Measure");
    view = new QPushButton("View");
    save = new QPushButton("Save");
    close = new QPushButton("Close");
    help = new QPushButton("Help");
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {measure, view, save, close, help}) buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(channelBox);
    top->addWidget(excitationBox);
    top->addLayout(buttons);
    plot = new CPlotWidget("current (uA)", "voltage (uV)");
    rSquared = new QLabel;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(plot);
    layout->addWidget(rSquared);
    ConnectRunButtons(this, option, m_closed);
    connect(view, &QPushButton::clicked, this, [this] { m_controller.OnView(); });
    // The curve grows in the controller while a sweep runs, so the window polls it five times a
    // second. A tick redraws the plot alone and leaves the fields untouched.
    m_plotTimer.setInterval(200);
    connect(&m_plotTimer, &QTimer::timeout, this, [this] { RefreshPlot(); });
    Refresh();
}

// Shows the controller's state and starts or stops the plot polling according to whether a run is
// going on.
void CScanExcitQuickMeasDlg::Refresh() {
    CIvCurveController& c = m_controller;
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker b(channels[i]);
        channels[i]->setChecked(c.selected[i]);
        SetText(drives[i], c.drive[i]);
        SetText(steps[i], c.steps[i]);
        drives[i]->setEnabled(c.editsEnabled);
        steps[i]->setEnabled(c.editsEnabled);
    }
    SetText(readings, c.readings);
    // The drive and steps fields were enabled above, as a disabled one could not take the focus.
    // The channel counts from 1.
    if (c.refused.field == stREFUSED_FIELD::Field::Excitation)
        FocusField(drives[static_cast<size_t>(c.refused.channel - 1)]);
    if (c.refused.field == stREFUSED_FIELD::Field::Steps) FocusField(steps[static_cast<size_t>(c.refused.channel - 1)]);
    c.refused = {};
    // Only the text changes; unlike in the quick measure dialog, no enabled state is applied to
    // this button.
    measure->setText(Q(c.measureText));
    view->setEnabled(c.viewEnabled);
    save->setEnabled(c.saveEnabled);
    close->setEnabled(c.closeEnabled);
    // A request for one time: it is reset before use, so later redraws leave the focus alone. It
    // follows the button's setEnabled, since a disabled button would not accept it.
    if (c.focusClose) {
        c.focusClose = false;
        close->setFocus();
    }
    if (c.Measuring() && !m_plotTimer.isActive()) m_plotTimer.start();
    if (!c.Measuring()) m_plotTimer.stop();
    // Also needed after the timer stops, to draw points and fits that arrived since the last tick.
    RefreshPlot();
}

// Takes a copy of the curves and rebuilds all series from it, so drawing does not depend on points
// added meanwhile.
void CScanExcitQuickMeasDlg::RefreshPlot() {
    const std::array<CIvCurveController::stCURVE, 3> curves = m_controller.Curves();
    std::vector<CPlotWidget::stSERIES> series;
    QStringList fits;
    for (size_t i = 0; i < 3; ++i) {
        // A channel without points gets no series, so colour and label come from the channel index
        // and not the series position: channel 3 measured alone keeps the third colour.
        if (curves[i].points.empty()) continue;
        CPlotWidget::stSERIES s;
        s.color = kChannelColors[i];
        s.label = QString("channel %1").arg(i + 1);
        for (const auto& [x, y] : curves[i].points) s.points.emplace_back(x, y);
        // The fit exists only once the channel's last step came. Until then the label is just the
        // channel; afterwards the same extended text serves the legend and the line below the
        // plot.
        if (curves[i].r_squared) {
            s.label += QString(", R\u00b2 = %1").arg(Q(FormatRSquared(*curves[i].r_squared)));
            fits << s.label;
        }
        series.push_back(std::move(s));
    }
    plot->SetSeries(std::move(series));
    // With no fits the joined text is empty, which clears what an earlier run left.
    rSquared->setText(fits.join("; "));
}

void CScanExcitQuickMeasDlg::closeEvent(QCloseEvent* event) {
    if (!CloseBoxCloses(m_controller, m_closed)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- bridge channels ----

CBridgeChannelDlg::CBridgeChannelDlg(CBridge& bridge, IBridgeChannels& hardware, QWidget* parent)
    : QDialog(parent), m_bridge(bridge), m_controller(bridge, hardware) {
    // There is no worker behind this window, so it needs no poster and no question on closing; the
    // destructor reports the end to the bridge.
    setWindowTitle(CBridgeChannelController::kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout;
    const char* headers[] = {"Channel    ON",
                             "Current Limit (uA)",
                             "Power Limit       (uW)",
                             "Voltage Limit       (mV)",
                             "Calibration    Mode",
                             "Drive Mode",
                             "",
                             "Constant Current Mode",
                             "Current    (uA)",
                             "Resistance     (ohms)"};
    for (int col = 0; col < 10; ++col) {
        auto* h = new QLabel(headers[col]);
        h->setWordWrap(true);
        h->setMinimumWidth(col == 7 ? 110 : 0);
        h->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(h, 0, col);
    }
    for (int i = 0; i < 3; ++i) {
        ranges[i] = new QLabel;
        // Grid row 0 holds the headers and rows 1 to 4 the channels, so the ranges stand in row 5,
        // under the three limit columns.
        grid->addWidget(ranges[i], 5, i + 1);
    }
    for (int r = 0; r < CBridgeChannelController::kRows; ++r) {
        stROW_WIDGETS& w = rows[r];
        w.on = new QCheckBox(QString::number(r + 1));
        w.current = new QLineEdit;
        w.power = new QLineEdit;
        w.voltage = new QLineEdit;
        for (QLineEdit* e : {w.current, w.power, w.voltage}) e->setFixedWidth(80);
        w.calibration = new QComboBox;
        for (const char* n : CBridgeChannelController::CalibrationNames()) w.calibration->addItem(n);
        w.driveMode = new QComboBox;
        for (const char* n : CBridgeChannelController::DriveModeNames()) w.driveMode->addItem(n);
        w.set = new QPushButton("Set");
        w.constantCurrent = new QCheckBox;
        w.currentReading = ReadOnlyEdit(80);
        w.resistanceReading = ReadOnlyEdit(100);
        // The order must match the headers above, as the column number is the position in both
        // arrays.
        QWidget* cells[] = {w.on,        w.current, w.power,           w.voltage,        w.calibration,
                            w.driveMode, w.set,     w.constantCurrent, w.currentReading, w.resistanceReading};
        for (int col = 0; col < 10; ++col) grid->addWidget(cells[col], r + 1, col);
        // The controller's methods count rows from 1, the widget and row arrays from 0. The
        // handlers capture this number by value.
        const int row = r + 1;
        // Store comes first because the controller works on its own copy of the row. Only the
        // enabled states are renewed, so the text being typed is not written again.
        auto edited = [this, row] {
            if (m_loading) return;
            Store(row);
            m_controller.OnRowEdited(row);
            RefreshEnabled(row);
        };
        // textEdited, activated and clicked are raised by the user and not by the setters in Load.
        // activated also comes when the current entry is chosen again, so that counts as an edit
        // too.
        for (QLineEdit* e : {w.current, w.power, w.voltage}) connect(e, &QLineEdit::textEdited, this, edited);
        connect(w.calibration, &QComboBox::activated, this, edited);
        connect(w.driveMode, &QComboBox::activated, this, edited);
        connect(w.constantCurrent, &QCheckBox::clicked, this, edited);
        // The rest of the row is stored as well, so the controller sees the fields as they stand
        // when the channel is switched.
        connect(w.on, &QCheckBox::clicked, this, [this, row](bool on) {
            Store(row);
            m_controller.OnChannelOn(row, on);
            RefreshEnabled(row);
        });
        connect(w.set, &QPushButton::clicked, this, [this, row] {
            Store(row);
            m_controller.OnSet(row);
            // Shows what OnSet left in the row. It precedes the focus step, because writing a text
            // would drop the selection and the enabled state decides whether the field can take
            // the focus.
            Load(row);
            if (m_controller.focusRow > 0) {
                // focusRow counts from 1 and 0 means no field, hence the test and the subtraction.
                stROW_WIDGETS& f = rows[static_cast<size_t>(m_controller.focusRow - 1)];
                QLineEdit* target = m_controller.focusField == CBridgeChannelController::Field::Current ? f.current
                                    : m_controller.focusField == CBridgeChannelController::Field::Power ? f.power
                                                                                                        : f.voltage;
                target->setFocus();
                target->selectAll();
            }
        });
    }
    closeButton = new QPushButton("Close");
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(ButtonRow({closeButton}));
    // Must run before the range texts and rows are read below.
    m_controller.Initialise();
    for (int i = 0; i < 3; ++i) ranges[i]->setText(Q(m_controller.rangeTexts[i]));
    for (int r = 1; r <= CBridgeChannelController::kRows; ++r) Load(r);
}

// Runs however the dialog ends, so the bridge keeps no pointer to it. The bridge must therefore
// still exist at this point.
CBridgeChannelDlg::~CBridgeChannelDlg() {
    m_bridge.DialogClosed();
    m_bridge.ForgetDialog(this);
}

// Copies a whole row from the widgets to the controller; row must be 1 to 4. Call it before a
// controller method that uses the row.
void CBridgeChannelDlg::Store(int row) {
    CBridgeChannelController::stROW& r = m_controller.rows[static_cast<size_t>(row - 1)];
    const stROW_WIDGETS& w = rows[static_cast<size_t>(row - 1)];
    r.on = w.on->isChecked();
    r.constantCurrent = w.constantCurrent->isChecked();
    r.current = S(w.current->text());
    r.power = S(w.power->text());
    r.voltage = S(w.voltage->text());
    r.calibration = w.calibration->currentIndex();
    r.driveMode = w.driveMode->currentIndex();
}

// The opposite of Store. The flag makes the edit handler ignore anything raised by the setters, so
// loading does not mark the row as edited; enabled states follow once the values are in.
void CBridgeChannelDlg::Load(int row) {
    m_loading = true;
    const CBridgeChannelController::stROW& r = m_controller.rows[static_cast<size_t>(row - 1)];
    stROW_WIDGETS& w = rows[static_cast<size_t>(row - 1)];
    w.on->setChecked(r.on);
    w.constantCurrent->setChecked(r.constantCurrent);
    SetText(w.current, r.current);
    SetText(w.power, r.power);
    SetText(w.voltage, r.voltage);
    w.calibration->setCurrentIndex(r.calibration);
    w.driveMode->setCurrentIndex(r.driveMode);
    SetText(w.currentReading, r.currentReading);
    SetText(w.resistanceReading, r.resistanceReading);
    m_loading = false;
    RefreshEnabled(row);
}

void CBridgeChannelDlg::RefreshEnabled(int row) {
    using F = CBridgeChannelController::Field;
    stROW_WIDGETS& w = rows[static_cast<size_t>(row - 1)];
    // False for row 4, whose widgets exist but stay disabled. The limit fields and lists ask their
    // own questions, as their state can differ within a usable row.
    const bool enabled = m_controller.RowEnabled(row);
    for (QWidget* x :
         std::initializer_list<QWidget*>{w.on, w.constantCurrent, w.set, w.currentReading, w.resistanceReading})
        x->setEnabled(enabled);
    w.current->setEnabled(m_controller.FieldEnabled(row, F::Current));
    w.power->setEnabled(m_controller.FieldEnabled(row, F::Power));
    w.voltage->setEnabled(m_controller.FieldEnabled(row, F::Voltage));
    w.calibration->setEnabled(m_controller.ListsEnabled(row));
    w.driveMode->setEnabled(m_controller.DriveModeEnabled(row));
    // A changed row that is not applied yet shows its Set button in bold.
    QFont font = w.set->font();
    // The row must be usable as well, so a disabled Set button is not shown in bold.
    font.setBold(enabled && m_controller.rows[static_cast<size_t>(row - 1)].changed);
    w.set->setFont(font);
}

void CBridgeChannelDlg::BringToFront() {
    show();
    raise();
    activateWindow();
}

// Channels outside 1 to 3 are ignored, including the fourth row. Typed text reached the controller
// with each edit, so Load replaces only what RefreshSettings changed there.
void CBridgeChannelDlg::RefreshSettingsRow(int channel) {
    if (channel < 1 || channel > 3) return;
    m_controller.RefreshSettings(channel);
    Load(channel);
}

void CBridgeChannelDlg::RefreshStatusRow(int channel) {
    if (channel < 1 || channel > 3) return;
    m_controller.RefreshStatus(channel);
    const CBridgeChannelController::stROW& r = m_controller.rows[static_cast<size_t>(channel - 1)];
    // Only the two readings are written. A full Load would also touch the fields the user may be
    // editing.
    SetText(rows[static_cast<size_t>(channel - 1)].currentReading, r.currentReading);
    SetText(rows[static_cast<size_t>(channel - 1)].resistanceReading, r.resistanceReading);
}

void CBridgeChannelDlg::Close() {
    // Clearing the attribute leaves the delete below as the one deletion. It runs the destructor
    // at once, so the bridge has been told when this returns, and the caller must not touch the
    // dialog afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    delete this;
}

// ---- switch test ----

stSWITCH_TEST_ENV SwitchTestEnv(CResistOption& option) {
    // Hardware and bridge are fixed when the window is made; the callbacks ask for the current
    // state at each call. The option must outlive the window.
    stSWITCH_TEST_ENV env;
    env.hardware = option.Hardware();
    env.bridge = option.Panel().Bridge();
    CResistOption* owner = &option;
    env.measuring = [owner] { return owner->IsBusy() != 0; };
    // Copies what Flags() returns into the callback and reads the atomic flag each time.
    env.uninstalling = [flags = option.Flags()] { return flags->uninstalling.load() != 0; };
    env.sendSwitchCommand = [owner](int byte) { return owner->SendSwitchCommand(byte); };
    env.relayState = [owner] { return static_cast<int>(owner->RelayWord()); };
    return env;
}

// The environment is moved into the controller, which also gets a poster tied to this window.
CTestSwitch::CTestSwitch(stSWITCH_TEST_ENV env, QWidget* parent)
    : QDialog(parent), m_controller(std::move(env), WindowPoster(this)) {
    setWindowTitle(CSwitchTestController::kCaption);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout;
    const char* relayNames[] = {"Polarity Reversed", "van der Pauw 90\u00b0", "van der Pauw 180\u00b0", "Hall"};
    grid->addWidget(new QLabel("Drive max. 8000uA"), 0, 1);
    // A name's position k is the relay kind passed to OnRelay, and its column is k plus 2: the
    // fourth name stands in column 5.
    for (int k = 0; k < 4; ++k) grid->addWidget(new QLabel(QString::fromUtf8(relayNames[k])), 0, 2 + k);
    grid->addWidget(new QLabel("Current (uA)"), 0, 6);
    grid->addWidget(new QLabel("Resistance (ohm)"), 0, 7);
    for (int c = 0; c < 3; ++c) {
        driveOn[c] = new QCheckBox("On");
        drives[c] = new QLineEdit;
        drives[c]->setFixedWidth(80);
        currents[c] = ReadOnlyEdit(90);
        resistances[c] = ReadOnlyEdit(110);
        grid->addWidget(new QLabel(QString("Channel %1").arg(c + 1)), c + 1, 0);
        auto* driveCell = new QHBoxLayout;
        driveCell->addWidget(driveOn[c]);
        driveCell->addWidget(drives[c]);
        grid->addLayout(driveCell, c + 1, 1);
        for (int k = 0; k < 4; ++k) {
            relays[c][k] = new QCheckBox;
            grid->addWidget(relays[c][k], c + 1, 2 + k, Qt::AlignCenter);
            connect(relays[c][k], &QCheckBox::toggled, this, [this, c, k](bool on) {
                // toggled is also raised by setChecked, so without this test a redraw would call
                // OnRelay for changes the user did not make.
                if (m_refreshing) return;
                m_controller.OnRelay(c + 1, k, on);
                // Shows the state the controller holds after the call, which need not be what was
                // clicked.
                Refresh();
            });
        }
        grid->addWidget(currents[c], c + 1, 6);
        grid->addWidget(resistances[c], c + 1, 7);
        connect(drives[c], &QLineEdit::textEdited, this, [this, c](const QString& t) { m_controller.drive[c] = S(t); });
        connect(driveOn[c], &QCheckBox::toggled, this, [this, c](bool on) {
            // As with the relays, this keeps a redraw from calling OnDrive. Results that come
            // after the handler returns are shown through the poster.
            if (m_refreshing) return;
            m_controller.OnDrive(c + 1, on);
            Refresh();
        });
    }
    status = new QLineEdit;
    status->setReadOnly(true);
    closeButton = new QPushButton("Close");
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status, 1);
    bottom->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    m_timer.setInterval(CSwitchTestController::kTimerInterval_ms);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    // The timer runs for the window's whole life, also while nothing is being measured.
    m_timer.start();
    Refresh();
}

void CTestSwitch::Tick() {
    // Stopped during the work and started afterwards, so the interval counts from the end of one
    // poll to the start of the next and slow polls do not pile up.
    m_timer.stop();
    // A hidden or minimised window keeps ticking and leaves it to the controller what to do, so
    // polling goes on by itself when the window is shown again.
    m_controller.OnTimer(!isVisible() || isMinimized());
    Refresh();
    m_timer.start();
}

void CTestSwitch::Refresh() {
    CSwitchTestController& c = m_controller;
    // One flag covers the three drive boxes and twelve relay boxes, whose handlers test it. It
    // must be cleared at the end, or later clicks would be ignored.
    m_refreshing = true;
    for (int ch = 0; ch < 3; ++ch) {
        driveOn[ch]->setChecked(c.driveOn[ch]);
        SetText(drives[ch], c.drive[ch]);
        SetText(currents[ch], c.currentText[ch]);
        SetText(resistances[ch], c.resistanceText[ch]);
        for (int k = 0; k < 4; ++k) relays[ch][k]->setChecked(c.relays[ch][k]);
        driveOn[ch]->setEnabled(c.controlsEnabled);
        drives[ch]->setEnabled(c.controlsEnabled);
        for (int k = 0; k < 4; ++k) relays[ch][k]->setEnabled(c.controlsEnabled);
    }
    SetText(status, c.status);
    m_refreshing = false;
}

}  // namespace ui

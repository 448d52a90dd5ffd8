/*
 * Turns a measurement file into a chart and keeps it current. A timer calls Reload, which reads
 * the file again when it or its quality companion has changed, refills the column chooser if need
 * be, and then runs MakeView and Draw. MakeView picks the curves by m_mode into m_view; Draw
 * rebuilds series and axes from m_view alone. The buttons and the chooser set m_mode and join the
 * same path at MakeView, while Fit and the time axis choice need only Draw. The chart view shares
 * two members with Draw: `bars`, filled there and painted by the view, and `zoomed`, set by the
 * mouse handlers and read to keep the ranges.
 */
#include "host/gui/PlotWindow.h"

#include <sys/stat.h>

#include <QButtonGroup>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <QXYSeries>
#include <algorithm>
#include <cmath>

#include "datafile/QualityFile.h"
#include "host/Cp1252.h"

namespace {

// File strings are in code page 1252 while fromStdString takes UTF-8; unconverted, a degree sign
// or a Greek mu in a column title would come out garbled.
QString Text(const std::string& s) { return QString::fromStdString(Cp1252ToUtf8(s)); }

// A colour per channel, the same in every view; a platform quantity in grey.
QColor ChannelColor(int channel, size_t index) {
    static const QColor colors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                    QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b)};
    // Channels 1 to 3 have fixed colours, whatever the curve's position. Other curves go by
    // position: the first is grey if its channel is 0, the rest take the table in turn, so the
    // curve at index 7 gets colors[1].
    if (channel >= 1 && channel <= 3) return colors[channel - 1];
    if (channel == 0 && index == 0) return QColor(0x44, 0x44, 0x44);
    return colors[index % std::size(colors)];
}

// Finds the smallest and largest value, passing over NaN. The first number replaces whatever lo
// and hi held; with no number at all they stay untouched and `any` is false, so callers must look
// at it first.
void Limits(const std::vector<double>& values, double* lo, double* hi, bool* any) {
    *any = false;
    for (double v : values) {
        if (std::isnan(v)) continue;
        *lo = *any ? std::min(*lo, v) : v;
        *hi = *any ? std::max(*hi, v) : v;
        *any = true;
    }
}

// A value axis over `values` with a margin (Qt's own range collapses for a constant column), or
// a log axis where the values span decades.
QAbstractAxis* AxisFor(const std::vector<double>& values, const QString& title, bool allowLog) {
    // The axis returned has no owner yet; Draw hands it to the chart with addAxis. Its range is
    // not set here either: SetMargins does that once the series are attached.
    QAbstractAxis* axis = nullptr;
    if (allowLog && datafile::SpansDecades(values)) {
        auto* log = new QLogValueAxis;
        log->setBase(10.0);
        log->setLabelFormat("%.3g");
        axis = log;
    } else {
        auto* linear = new QValueAxis;
        linear->setLabelFormat("%.6g");
        // Ticks on round numbers (1, 2 or 5 times a power of ten, counted from zero), also
        // after a zoom.
        linear->setTickType(QValueAxis::TicksDynamic);
        linear->setTickAnchor(0);
        // Aims at about five steps and rounds the step to 1, 2, 5 or 10 times a power of ten. For
        // a range of 0 to 37, rough is 7.4, power is 1 and r is 7.4, so the ticks stand 5 apart.
        // Connected before a range is set, so the first SetMargins already goes through it; the
        // axis is also the context object, so the connection ends with it.
        QObject::connect(linear, &QValueAxis::rangeChanged, linear, [linear](qreal min, qreal max) {
            const double rough = (max - min) / 5;
            // The negated test also catches NaN. An empty range would put log10 of zero into the
            // power.
            if (!(rough > 0) || !std::isfinite(rough)) return;
            const double power = std::pow(10.0, std::floor(std::log10(rough)));
            const double r = rough / power;
            linear->setTickInterval((r < 1.5 ? 1 : r < 3.5 ? 2 : r < 7.5 ? 5 : 10) * power);
        });
        axis = linear;
    }
    axis->setTitleText(title);
    return axis;
}

// Sets the axis range to the values plus some room. Without a single number among the values the
// axis keeps the range it has.
void SetMargins(QAbstractAxis* axis, const std::vector<double>& values) {
    double lo = 0, hi = 0;
    bool any = false;
    Limits(values, &lo, &hi, &any);
    if (!any) return;
    if (auto* linear = dynamic_cast<QValueAxis*>(axis)) {
        // Five per cent of the span on each side. A constant column has no span, so it gets five
        // per cent of its value but at least 1: a column of 300 shows 285 to 315, a column of
        // zeros -1 to 1.
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(lo) * 0.05, 1.0);
        linear->setRange(lo - margin, hi + margin);
    } else if (auto* log = dynamic_cast<QLogValueAxis*>(axis)) {
        // The margin is a factor here, as distances on a log axis are ratios: 1 to 1000 becomes
        // 0.8 to 1250. Subtracting a share of the span could take the lower end below zero.
        log->setRange(lo / 1.25, hi * 1.25);
    } else if (auto* clock = dynamic_cast<QDateTimeAxis*>(axis)) {
        // The values are milliseconds, so a single moment gets a minute on each side.
        const double margin = hi > lo ? (hi - lo) * 0.03 : 60000.0;
        clock->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(lo - margin)),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(hi + margin)));
    }
}

// An axis range in the axis's own unit; for a date axis that is milliseconds since the epoch.
// RangeOf and SetRange must agree on this, since Draw carries a range from an old axis to a new
// one.
struct stRANGE {
    double lo = 0, hi = 0;
};
stRANGE RangeOf(QAbstractAxis* axis) {
    if (auto* a = dynamic_cast<QValueAxis*>(axis)) return {a->min(), a->max()};
    if (auto* a = dynamic_cast<QLogValueAxis*>(axis)) return {a->min(), a->max()};
    if (auto* a = dynamic_cast<QDateTimeAxis*>(axis))
        return {static_cast<double>(a->min().toMSecsSinceEpoch()), static_cast<double>(a->max().toMSecsSinceEpoch())};
    return {};
}
void SetRange(QAbstractAxis* axis, stRANGE r) {
    if (auto* a = dynamic_cast<QValueAxis*>(axis)) a->setRange(r.lo, r.hi);
    if (auto* a = dynamic_cast<QLogValueAxis*>(axis)) a->setRange(r.lo, r.hi);
    if (auto* a = dynamic_cast<QDateTimeAxis*>(axis))
        a->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(r.lo)),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(r.hi)));
}

// The -2 of a file that cannot be looked up differs from the -1 the window's members start with.
// So the first Reload goes through even for a missing file and shows its message, while later
// polls see -2 again and do nothing until the file appears.
struct stFILE_STAT {
    int64_t size = -2, mtime_ns = -2;
};
stFILE_STAT StatOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Nanoseconds, where the file system keeps them, tell apart two writes within one second that
    // leave the size the same.
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

const char* PresetCaption(datafile::PlotPreset p) {
    switch (p) {
        case datafile::PlotPreset::Resistivity: return "Resistivity";
        case datafile::PlotPreset::Hall: return "Hall coeff.";
        case datafile::PlotPreset::Density: return "Density";
        case datafile::PlotPreset::Mobility: return "Mobility";
        case datafile::PlotPreset::Temperature: return "Temperature";
        case datafile::PlotPreset::Field: return "Field";
    }
    return "";
}

// The option clock counts from local midnight at the start of 31 December of the year before the
// one it was loaded in; a file's FILEOPENTIME gives that year.
double ClockBase_ms(double fileOpenTime) {
    // NaN goes through to Draw, which then disables the choice of clock time.
    if (std::isnan(fileOpenTime)) return std::nan("");
    // The year is taken in local time. A file opened on 15 March 2024 gives midnight of 31
    // December 2023, so a time stamp of 86400 s falls on the start of 1 January 2024.
    const QDate opened = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(fileOpenTime)).date();
    return static_cast<double>(QDateTime(QDate(opened.year() - 1, 12, 31), QTime(0, 0)).toMSecsSinceEpoch());
}

}  // namespace

CPlotChartView::CPlotChartView(QChart* chart) : QChartView(chart) {
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::RectangleRubberBand);
}

void CPlotChartView::wheelEvent(QWheelEvent* event) {
    // The two factors are reciprocal, so one step in and one step out bring the ranges back.
    const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    // About the point under the cursor: zoom the rectangle that keeps it in its place.
    const QRectF area = chart()->plotArea();
    // The event comes in widget coordinates while plotArea is in the chart's, hence the way
    // through the scene.
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    if (!area.contains(at)) return;
    const QSizeF size = area.size() / factor;
    // Each side's distance from the cursor shrinks by the factor. With the area from 100 to 600
    // and the cursor at 300, zooming in gives a left edge of 300 - 200 / 1.25 = 140 and a width of
    // 400: the cursor is 0.4 of the way across both before and after.
    const QPointF topLeft(at.x() - (at.x() - area.left()) / factor, at.y() - (at.y() - area.top()) / factor);
    chart()->zoomIn(QRectF(topLeft, size));
    zoomed = true;
    event->accept();
}

void CPlotChartView::mousePressEvent(QMouseEvent* event) {
    // A pan's press is kept from the base class, which would otherwise start its rubber band with
    // Shift and the left button.
    if (event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))) {
        m_panning = true;
        m_last = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void CPlotChartView::mouseMoveEvent(QMouseEvent* event) {
    if (m_panning) {
        const QPointF d = event->position() - m_last;
        m_last = event->position();
        // scroll moves the visible range, not the picture, and counts y upwards while the mouse
        // counts it downwards. So x is negated and y is not, and the points follow the cursor.
        chart()->scroll(-d.x(), d.y());
        zoomed = true;
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void CPlotChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_panning) {
        m_panning = false;
        event->accept();
        return;
    }
    // The rubber band's right click would zoom out by steps; Fit does it at once.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) zoomed = true;
    QChartView::mouseReleaseEvent(event);
}

// Runs at each repaint and maps the bars' ends anew from series values, so they follow a zoom or a
// pan without Draw being called. The clip keeps bars of points outside the ranges from running
// over axes and legend.
void CPlotChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (bars.empty()) return;
    painter->save();
    const QRectF area = chart()->mapRectToScene(chart()->plotArea());
    painter->setClipRect(area);
    for (const stBAR& b : bars) {
        // The cast holds because Draw, which fills `bars`, puts in only line and scatter series,
        // both of them QXYSeries.
        auto* xy = static_cast<QXYSeries*>(b.series);
        QPen pen(xy->color());
        pen.setWidthF(1.2);
        painter->setPen(pen);
        double lo = b.point.y() - b.u;
        // A log axis has no room below zero: the bar ends at the axis.
        if (lo <= 0) lo = b.point.y() * 1e-3;
        const QPointF top = chart()->mapToScene(chart()->mapToPosition(QPointF(b.point.x(), b.point.y() + b.u), xy));
        const QPointF bottom = chart()->mapToScene(chart()->mapToPosition(QPointF(b.point.x(), lo), xy));
        painter->drawLine(top, bottom);
        painter->drawLine(top - QPointF(4, 0), top + QPointF(4, 0));
        painter->drawLine(bottom - QPointF(4, 0), bottom + QPointF(4, 0));
    }
    painter->restore();
}

CPlotWindow::CPlotWindow(const std::string& path, QWidget* parent, const std::string& preset)
    : QWidget(parent, Qt::Window), m_path(path) {
    setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName() + " - Plot");
    resize(900, 540);
    // A name that matches no preset, such as the empty default, leaves Mode::Default, and the
    // file's rows decide.
    if (std::optional<datafile::PlotPreset> p = datafile::FindPlotPreset(preset)) {
        m_mode = Mode::Preset;
        m_preset = *p;
    }
    xColumn = new QComboBox;
    yColumns = new QListWidget;
    yColumns->setMinimumWidth(200);
    timeAxis = new QComboBox;
    timeAxis->addItems({"Elapsed time", "Clock time"});
    timeAxis->setToolTip("Time since the first row, or the time of day (data files)");
    info = new QLabel;
    info->setWordWrap(true);
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chartView = new CPlotChartView(m_chart);

    m_presetBar = new QWidget;
    auto* bar = new QHBoxLayout(m_presetBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_buttons = new QButtonGroup(this);
    m_buttons->setExclusive(true);
    for (datafile::PlotPreset p : datafile::kPlotPresets) {
        auto* b = new QToolButton;
        b->setText(PresetCaption(p));
        b->setCheckable(true);
        b->setToolTip(QString("labora plot --preset %1").arg(datafile::PlotPresetName(p)));
        m_buttons->addButton(b, static_cast<int>(p));
        bar->addWidget(b);
        // `clicked` comes from the user's click and not from setChecked, so MakeView can light a
        // button without being called again.
        connect(b, &QToolButton::clicked, this, [this, p] { ShowPreset(p); });
    }
    m_fileViewButton = new QToolButton;
    m_fileViewButton->setCheckable(true);
    // The presets use their enum values as button ids, and 100 is the id of the file view.
    // MakeView checks the button by the same number, so the two places must change together.
    m_buttons->addButton(m_fileViewButton, 100);
    bar->addWidget(m_fileViewButton);
    connect(m_fileViewButton, &QToolButton::clicked, this, [this] {
        m_mode = Mode::FileView;
        MakeView();
        Draw();
    });
    bar->addStretch(1);
    bar->addWidget(timeAxis);
    auto* fit = new QPushButton("Fit");
    fit->setToolTip("Show all points again after a zoom (wheel, left drag) or a pan (middle or Shift+left drag)");
    bar->addWidget(fit);
    connect(fit, &QPushButton::clicked, this, [this] { Fit(); });

    auto* left = new QVBoxLayout;
    left->addWidget(m_presetBar);
    left->addWidget(m_chartView, 1);
    left->addWidget(info);
    m_side = new QWidget;
    auto* s = new QVBoxLayout(m_side);
    s->setContentsMargins(0, 0, 0, 0);
    s->addWidget(new QLabel("X axis"));
    s->addWidget(xColumn);
    s->addWidget(new QLabel("Y axis"));
    s->addWidget(yColumns, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(m_side);
    // Any columns instead of a view: the chooser at the side.
    columnsButton = new QToolButton;
    columnsButton->setText("Columns...");
    columnsButton->setCheckable(true);
    columnsButton->setToolTip("Choose the X column and the Y columns yourself");
    // The bar's last three items are the stretch, the time axis choice and Fit. Inserting at
    // count() - 3 puts the button before the stretch, next to the view buttons; another item added
    // at the end would shift it.
    bar->insertWidget(bar->count() - 3, columnsButton);
    m_side->setVisible(false);
    // `toggled`, unlike `clicked`, also follows setChecked, which is how MakeView opens the
    // chooser for a file of unknown kind.
    connect(columnsButton, &QToolButton::toggled, this, [this](bool on) { m_side->setVisible(on); });
    // Picking a column plots the chosen columns instead of a preset.
    connect(xColumn, &QComboBox::currentIndexChanged, this, [this] {
        // FillColumns changes both choosers and so fires these signals. Without the guard, loading
        // a file would switch the window to Mode::Columns by itself.
        if (m_filling) return;
        m_mode = Mode::Columns;
        MakeView();
        Draw();
    });
    connect(yColumns, &QListWidget::itemChanged, this, [this] {
        if (m_filling) return;
        m_mode = Mode::Columns;
        MakeView();
        Draw();
    });
    connect(timeAxis, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) Draw();
    });
    // The option appends rows while a sequence runs.
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, [this] { Reload(); });
    m_poll.start();
    // Comes last because Reload uses the buttons, the choosers, the info line and the chart made
    // above.
    Reload();
}

QAbstractButton* CPlotWindow::PresetButton(datafile::PlotPreset preset) const {
    if (m_data.kind != datafile::PlotFileKind::Data) return nullptr;
    return m_buttons->button(static_cast<int>(preset));
}

void CPlotWindow::ShowPreset(datafile::PlotPreset preset) {
    m_mode = Mode::Preset;
    m_preset = preset;
    MakeView();
    Draw();
}

// Compares size and time of change of both the file and its quality companion, as either can be
// written without the other. True means that both were read and the chart was drawn again.
bool CPlotWindow::Reload() {
    const stFILE_STAT file = StatOf(m_path);
    const std::string companion = datafile::QualityFilePath(m_path);
    const stFILE_STAT quality = StatOf(companion);
    if (file.size == m_size && file.mtime_ns == m_mtime_ns && quality.size == m_qualitySize &&
        quality.mtime_ns == m_qualityMtime_ns)
        return false;
    // These stamps were taken before the read. A row appended during the read gives a newer stamp
    // at the next poll, so it is picked up then and not lost.
    m_size = file.size;
    m_mtime_ns = file.mtime_ns;
    m_qualitySize = quality.size;
    m_qualityMtime_ns = quality.mtime_ns;
    const size_t columnsBefore = m_data.columns.size();
    const bool knownBefore = m_data.kind != datafile::PlotFileKind::Other;
    m_data = datafile::ReadPlotFile(m_path);
    // A file that was not there (or not readable) fell back on the chosen columns; once it is a
    // file of a known kind it opens as one does, with the view its rows fit.
    if (!knownBefore && m_data.kind != datafile::PlotFileKind::Other && m_mode == Mode::Columns) m_mode = Mode::Default;
    m_quality = m_data.kind == datafile::PlotFileKind::Data ? datafile::ReadPlotQuality(m_path) : std::nullopt;
    // Refilled only when the number of columns changes, so the user's choice of columns survives
    // each new row.
    if (m_data.columns.size() != columnsBefore || xColumn->count() == 0) FillColumns();
    const bool data = m_data.kind == datafile::PlotFileKind::Data;
    for (datafile::PlotPreset p : datafile::kPlotPresets) m_buttons->button(static_cast<int>(p))->setVisible(data);
    m_fileViewButton->setVisible(m_data.kind == datafile::PlotFileKind::Raw ||
                                 m_data.kind == datafile::PlotFileKind::Iv);
    m_fileViewButton->setText(m_data.kind == datafile::PlotFileKind::Iv ? "IV curves" : "Resistance");
    MakeView();
    Draw();
    return true;
}

// Fills both choosers and ticks the file's suggested columns. The file counts columns from 1 and
// the choosers from 0, so column 3 is index 2; an xColumn out of range leaves the current index as
// it is.
void CPlotWindow::FillColumns() {
    m_filling = true;
    xColumn->clear();
    yColumns->clear();
    for (size_t i = 0; i < m_data.columns.size(); ++i) {
        const QString title = Text(m_data.columns[i]);
        xColumn->addItem(title);
        auto* item = new QListWidgetItem(title, yColumns);
        const int column = static_cast<int>(i) + 1;
        const bool on = std::find(m_data.yColumns.begin(), m_data.yColumns.end(), column) != m_data.yColumns.end();
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    if (m_data.xColumn >= 1 && m_data.xColumn <= xColumn->count()) xColumn->setCurrentIndex(m_data.xColumn - 1);
    m_filling = false;
}

// First corrects a mode the file's kind cannot serve, then builds m_view from it and lights the
// matching button. The test for an unknown kind comes last, so it wins over the fallbacks to
// Mode::Default.
void CPlotWindow::MakeView() {
    const bool known = m_data.kind != datafile::PlotFileKind::Other;
    if (m_mode == Mode::Preset && m_data.kind != datafile::PlotFileKind::Data) m_mode = Mode::Default;
    if (m_mode == Mode::FileView && m_data.kind == datafile::PlotFileKind::Data) m_mode = Mode::Default;
    if (!known) m_mode = Mode::Columns;
    columnsButton->setVisible(known);
    if (m_mode == Mode::Columns) columnsButton->setChecked(true);
    const datafile::PlotQuality* q = m_quality ? &*m_quality : nullptr;
    int checked = -1;
    if (m_mode == Mode::Preset) {
        m_view = datafile::PresetView(m_data, m_preset, q);
        checked = static_cast<int>(m_preset);
    } else if (m_mode == Mode::Default || m_mode == Mode::FileView) {
        // Files of the kind Other were put in Mode::Columns above and do not get here, so the
        // result is taken as present. The default view may itself be a preset; then that preset's
        // button is lit, else the file view's.
        m_view = *datafile::DefaultPlotView(m_data, q);
        checked = m_view.preset ? static_cast<int>(*m_view.preset) : 100;
    } else {
        // The chosen columns, each a curve of its own.
        m_view = datafile::stPLOT_VIEW();
        m_view.kind = m_data.kind;
        // An empty chooser has the index -1, which makes x 0 and leaves the view without curves or
        // titles; Draw then stops early.
        const int x = xColumn->currentIndex() + 1;
        if (x >= 1) {
            m_view.xTitle = m_data.columns[x - 1];
            const bool time = m_view.xTitle == "Time Stamp (sec)" || m_view.xTitle == "Time (sec)";
            m_view.xAxis = time ? datafile::PlotAxis::Time : datafile::PlotAxis::Column;
            const std::vector<double> xs = datafile::ColumnValues(m_data, x);
            // Elapsed time counts from the first row with a number, even if a chosen Y column has
            // none there.
            for (double v : xs)
                if (!std::isnan(v)) {
                    m_view.timeOrigin = v;
                    break;
                }
            for (int i = 0; i < yColumns->count(); ++i) {
                if (yColumns->item(i)->checkState() != Qt::Checked) continue;
                datafile::stPLOT_CURVE curve;
                curve.name = m_data.columns[static_cast<size_t>(i)];
                const std::vector<double> ys = datafile::ColumnValues(m_data, i + 1);
                for (size_t r = 0; r < ys.size() && r < xs.size(); ++r)
                    if (!std::isnan(xs[r]) && !std::isnan(ys[r])) curve.points.push_back({xs[r], ys[r]});
                m_view.curves.push_back(std::move(curve));
            }
            // Several curves have no common title for the Y axis; the legend names them.
            if (m_view.curves.size() == 1) m_view.yTitle = m_view.curves[0].name;
        }
    }
    if (checked >= 0) {
        m_buttons->button(checked)->setChecked(true);
    } else if (QAbstractButton* b = m_buttons->checkedButton()) {
        // An exclusive group does not let its checked button be released, so exclusivity is off
        // for just this one call.
        m_buttons->setExclusive(false);
        b->setChecked(false);
        m_buttons->setExclusive(true);
    }
}

void CPlotWindow::Fit() {
    // Cleared before Draw, which would otherwise put the zoomed ranges back.
    m_chartView->zoomed = false;
    Draw();
}

// Grabs the view and not the chart, as the error bars are painted by the view's drawForeground.
QImage CPlotWindow::ChartPicture() { return m_chartView->grab().toImage(); }

// Rebuilds the chart from m_view: saves the user's ranges, drops the old series and axes, writes
// the info line, makes new axes, adds the curves and sets the ranges last. m_data gives only the
// title, the row count, the read result and the clock base.
void CPlotWindow::Draw() {
    // A live file keeps the user's zoom while it grows.
    const bool keep =
        m_chartView->zoomed && m_chart->axes(Qt::Horizontal).size() == 1 && m_chart->axes(Qt::Vertical).size() == 1;
    stRANGE keptX, keptY;
    QString keptTitle;
    if (keep) {
        // Read now, since the old axes are deleted below. The titles are kept to tell whether the
        // new axes show the same quantities.
        keptX = RangeOf(m_chart->axes(Qt::Horizontal)[0]);
        keptY = RangeOf(m_chart->axes(Qt::Vertical)[0]);
        keptTitle = m_chart->axes(Qt::Horizontal)[0]->titleText() + "\n" + m_chart->axes(Qt::Vertical)[0]->titleText();
    }
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        // removeAxis hands the axis back to the caller, so it must be deleted here;
        // removeAllSeries has deleted the series itself.
        m_chart->removeAxis(axis);
        delete axis;
    }
    // The bars point to the series just deleted, so they must go before the next repaint.
    m_chartView->bars.clear();
    m_chart->setTitle(Text(m_data.title));
    size_t shown = 0, flagged = 0;
    for (const datafile::stPLOT_CURVE& c : m_view.curves) {
        shown += c.points.size();
        for (const datafile::stPLOT_POINT& p : c.points) flagged += p.flagged ? 1 : 0;
    }
    switch (m_data.result) {
        case datafile::PlotReadResult::Missing: info->setText("no such file"); break;
        case datafile::PlotReadResult::NotDataFile: info->setText("not a data file"); break;
        case datafile::PlotReadResult::Unreadable: info->setText("cannot read the file"); break;
        case datafile::PlotReadResult::Read: {
            QString text = QString("%1 rows, %2 points shown").arg(m_data.rows.size()).arg(shown);
            if (m_quality) text += QString("; error bars: u (k = 1); %1 flagged").arg(flagged);
            if (m_view.preset && shown == 0)
                text += QString("; no rows with a %1 value").arg(datafile::PlotPresetName(*m_view.preset));
            info->setText(text);
            break;
        }
    }
    if (m_view.xTitle.empty() && m_view.curves.empty()) return;

    const bool time = m_view.xAxis == datafile::PlotAxis::Time;
    const double base = ClockBase_ms(m_data.fileOpenTime);
    m_filling = true;
    timeAxis->setEnabled(time && !std::isnan(base));
    m_filling = false;
    // The chooser keeps its setting while disabled, so both conditions are tested again here;
    // otherwise a file without an opening time would be drawn from a NaN base.
    const bool clock = time && !std::isnan(base) && timeAxis->currentIndex() == 1;
    double lo = 0, hi = 0;
    bool any = false;
    std::vector<double> rawX;
    for (const datafile::stPLOT_CURVE& c : m_view.curves)
        for (const datafile::stPLOT_POINT& p : c.points) rawX.push_back(p.x);
    Limits(rawX, &lo, &hi, &any);
    // A view without an origin of its own counts from its smallest x.
    const double origin = std::isnan(m_view.timeOrigin) ? lo : m_view.timeOrigin;
    const datafile::stTIME_UNIT unit = datafile::ElapsedUnit(any ? hi - origin : 0);
    // Converts a raw x, in seconds on a time axis, to the axis's unit. With an origin of 100 s and
    // a unit of 3600 s, x = 7300 becomes 2; on the clock axis it becomes milliseconds since the
    // epoch. Ranges, points and bars must all use it to stay together.
    auto toX = [&](double x) {
        if (clock) return base + x * 1000.0;
        if (time) return (x - origin) / unit.seconds;
        return x;
    };
    std::vector<double> xs, ys;
    for (double x : rawX) xs.push_back(toX(x));
    for (const datafile::stPLOT_CURVE& c : m_view.curves)
        for (const datafile::stPLOT_POINT& p : c.points) ys.push_back(p.y);

    QAbstractAxis* xAxis = nullptr;
    if (clock) {
        auto* axis = new QDateTimeAxis;
        // lo and hi are still raw seconds, so 86400 is one day; beyond that a time without its
        // date would be ambiguous.
        axis->setFormat(any && hi - lo > 86400 ? "d MMM HH:mm" : "HH:mm:ss");
        axis->setTitleText("Clock time");
        axis->setTickCount(6);
        xAxis = axis;
    } else if (time) {
        xAxis = AxisFor(xs, QString("Time since the first row (%1)").arg(unit.name), false);
    } else {
        xAxis = AxisFor(xs, Text(m_view.xTitle), true);
    }
    QAbstractAxis* yAxis = AxisFor(ys, Text(m_view.yTitle), true);
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    m_chart->addAxis(yAxis, Qt::AlignLeft);
    const bool xLog = dynamic_cast<QLogValueAxis*>(xAxis) != nullptr;
    const bool yLog = dynamic_cast<QLogValueAxis*>(yAxis) != nullptr;
    // One series takes the flagged points of all curves, so the legend has a single entry for
    // them. It is added after the curves so that its rings lie on top.
    auto* marks = new QScatterSeries;
    marks->setName("quality check failed");
    marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    marks->setMarkerSize(24);
    marks->setColor(Qt::transparent);
    marks->setBorderColor(QColor(0xe0, 0x10, 0x10));
    marks->setPen(QPen(QColor(0xe0, 0x10, 0x10), 2));
    for (size_t i = 0; i < m_view.curves.size(); ++i) {
        const datafile::stPLOT_CURVE& c = m_view.curves[i];
        const QColor color = ChannelColor(c.channel, i);
        QXYSeries* series = nullptr;
        if (c.readings || !c.joined) {
            auto* scatter = new QScatterSeries;
            const QColor fill = c.readings ? color.lighter(150) : color;
            scatter->setMarkerSize(c.readings ? 5 : 9);
            scatter->setColor(fill);
            scatter->setBorderColor(fill);
            series = scatter;
        } else {
            auto* line = new QLineSeries;
            line->setPen(QPen(color, 2));
            line->setPointsVisible(true);
            line->setMarkerSize(7);
            series = line;
        }
        series->setName(Text(c.name));
        for (const datafile::stPLOT_POINT& p : c.points) {
            const double x = toX(p.x);
            // A log axis has no place for zero or negative values; such a point is left out along
            // with its ring and its error bar.
            if ((xLog && x <= 0) || (yLog && p.y <= 0)) continue;
            series->append(x, p.y);
            if (p.flagged) marks->append(x, p.y);
            if (std::isfinite(p.u) && p.u > 0) m_chartView->bars.push_back({QPointF(x, p.y), p.u, series});
        }
        // The series must be in the chart before it can be attached to an axis, and its legend
        // markers exist only from here on.
        m_chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        if (!c.legend)
            for (QLegendMarker* marker : m_chart->legend()->markers(series)) marker->setVisible(false);
    }
    if (marks->count() > 0) {
        m_chart->addSeries(marks);
        marks->attachAxis(xAxis);
        marks->attachAxis(yAxis);
    } else {
        // Never added to the chart, so the chart does not own it and would not delete it.
        delete marks;
    }
    // Attaching a series resets an axis to the series' own range; the margins go back on.
    SetMargins(xAxis, xs);
    SetMargins(yAxis, ys);
    // Not when the axes changed: another preset, another unit of time.
    if (keep && keptTitle == xAxis->titleText() + "\n" + yAxis->titleText()) {
        // Has to follow SetMargins, which would overwrite the kept ranges with those of all
        // points.
        SetRange(xAxis, keptX);
        SetRange(yAxis, keptY);
    }
}

#include "host/gui/PlotWindow.h"

#include <sys/stat.h>

#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QAbstractAxis* AxisFor(const std::vector<double>& values, const QString& title) {
    QAbstractAxis* axis = nullptr;
    if (datafile::SpansDecades(values)) {
        auto* log = new QLogValueAxis;
        log->setBase(10.0);
        log->setLabelFormat("%.3g");
        axis = log;
    } else {
        auto* linear = new QValueAxis;
        linear->setLabelFormat("%.6g");
        // Qt's own range collapses for a constant column; a margin keeps the points in view.
        double lo = 0, hi = 0;
        bool any = false;
        for (double v : values) {
            if (std::isnan(v)) continue;
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        if (any) {
            const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(lo) * 0.05, 1.0);
            linear->setRange(lo - margin, hi + margin);
        }
        axis = linear;
    }
    axis->setTitleText(title);
    return axis;
}
}  // namespace

CPlotWindow::CPlotWindow(const std::string& path, QWidget* parent) : QWidget(parent, Qt::Window), m_path(path) {
    setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName() + " - Plot");
    resize(760, 460);
    xColumn = new QComboBox;
    yColumns = new QListWidget;
    yColumns->setMinimumWidth(200);
    info = new QLabel;
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_view = new QChartView(m_chart);
    m_view->setRenderHint(QPainter::Antialiasing);
    auto* side = new QWidget;
    auto* s = new QVBoxLayout(side);
    s->setContentsMargins(0, 0, 0, 0);
    s->addWidget(new QLabel("X axis"));
    s->addWidget(xColumn);
    s->addWidget(new QLabel("Y axis"));
    s->addWidget(yColumns, 1);
    s->addWidget(info);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addWidget(side);
    connect(xColumn, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) Draw();
    });
    connect(yColumns, &QListWidget::itemChanged, this, [this] {
        if (!m_filling) Draw();
    });
    // The option appends rows while a sequence runs.
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, [this] { Reload(); });
    m_poll.start();
    Reload();
}

bool CPlotWindow::Reload() {
    struct stat st {};
    int64_t size = -2, mtime = -2;
    if (::stat(m_path.c_str(), &st) == 0) {
        size = st.st_size;
        mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    if (size == m_size && mtime == m_mtime_ns) return false;
    m_size = size;
    m_mtime_ns = mtime;
    const size_t columnsBefore = m_data.columns.size();
    m_data = datafile::ReadPlotFile(m_path);
    if (m_data.columns.size() != columnsBefore || xColumn->count() == 0) FillColumns();
    Draw();
    return true;
}

void CPlotWindow::FillColumns() {
    m_filling = true;
    xColumn->clear();
    yColumns->clear();
    for (size_t i = 0; i < m_data.columns.size(); ++i) {
        const QString title = Latin1(m_data.columns[i]);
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

void CPlotWindow::Draw() {
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    switch (m_data.result) {
        case datafile::PlotReadResult::Missing: info->setText("no such file"); break;
        case datafile::PlotReadResult::NotDataFile: info->setText("not a data file"); break;
        case datafile::PlotReadResult::Unreadable: info->setText("cannot read the file"); break;
        case datafile::PlotReadResult::Read: info->setText(QString("%1 rows").arg(m_data.rows.size())); break;
    }
    m_chart->setTitle(Latin1(m_data.title));
    const int x = xColumn->currentIndex() + 1;
    if (x < 1) return;
    const std::vector<double> xs = datafile::ColumnValues(m_data, x);
    std::vector<double> allY;
    std::vector<int> ys;
    for (int i = 0; i < yColumns->count(); ++i)
        if (yColumns->item(i)->checkState() == Qt::Checked) ys.push_back(i + 1);
    for (int y : ys)
        for (double v : datafile::ColumnValues(m_data, y)) allY.push_back(v);
    QAbstractAxis* xAxis = AxisFor(xs, xColumn->currentText());
    QAbstractAxis* yAxis = AxisFor(allY, ys.size() == 1 ? yColumns->item(ys[0] - 1)->text() : QString());
    m_chart->addAxis(xAxis, Qt::AlignBottom);
    m_chart->addAxis(yAxis, Qt::AlignLeft);
    const bool xLog = dynamic_cast<QLogValueAxis*>(xAxis) != nullptr;
    const bool yLog = dynamic_cast<QLogValueAxis*>(yAxis) != nullptr;
    for (int y : ys) {
        auto* series = new QLineSeries;
        series->setName(yColumns->item(y - 1)->text());
        series->setPointsVisible(true);
        const std::vector<double> values = datafile::ColumnValues(m_data, y);
        for (size_t i = 0; i < values.size() && i < xs.size(); ++i) {
            if (std::isnan(xs[i]) || std::isnan(values[i])) continue;
            if ((xLog && xs[i] <= 0) || (yLog && values[i] <= 0)) continue;
            series->append(xs[i], values[i]);
        }
        m_chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    // Attaching a series resets a value axis to the series' own range; the margins go back on.
    const std::pair<QAbstractAxis*, const std::vector<double>*> axes[] = {{xAxis, &xs}, {yAxis, &allY}};
    for (auto [axis, values] : axes) {
        if (auto* linear = dynamic_cast<QValueAxis*>(axis)) {
            QAbstractAxis* fresh = AxisFor(*values, axis->titleText());
            if (auto* f = dynamic_cast<QValueAxis*>(fresh)) linear->setRange(f->min(), f->max());
            delete fresh;
        }
    }
}

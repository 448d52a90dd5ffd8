#pragma once
// A plot of one data, raw or IV raw file. A data file opens with the preset that fits its rows
// (the buttons above the chart pick another in one click); a raw file shows its configurations'
// resistances, an IV file its sweeps; the columns at the side plot any columns instead. The file
// is read again while it grows; the wheel zooms, a drag with the left button zooms into its
// rectangle, a drag with the middle button (or the left with Shift) pans, "Fit" shows all again.
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/PlotData.h"
#include "datafile/PlotSeries.h"

class QButtonGroup;

// The chart with the wheel's zoom, the middle button's pan and the error bars drawn over it.
class CPlotChartView : public QChartView {
public:
    explicit CPlotChartView(QChart* chart);
    struct stBAR {
        QPointF point;  // in the series' values
        double u;
        QAbstractSeries* series;
    };
    std::vector<stBAR> bars;
    // The user zoomed or panned since the last Fit: a growing file keeps the ranges.
    bool zoomed = false;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    bool m_panning = false;
    QPointF m_last;
};

class CPlotWindow : public QWidget {
public:
    // `preset` names the preset a data file opens with ("" = the one that fits its rows).
    explicit CPlotWindow(const std::string& path, QWidget* parent = nullptr, const std::string& preset = "");
    const std::string& Path() const { return m_path; }
    // Reads the file when it changed since the last look; true when it did.
    bool Reload();
    const datafile::stPLOT_FILE& Data() const { return m_data; }
    // What the chart shows: a preset's, a raw or IV file's view, or the chosen columns.
    const datafile::stPLOT_VIEW& View() const { return m_view; }
    void ShowPreset(datafile::PlotPreset preset);
    // The button of a preset, of the raw or IV view (nullptr when the file has none such).
    QAbstractButton* PresetButton(datafile::PlotPreset preset) const;
    QAbstractButton* FileViewButton() const { return m_fileViewButton; }
    // Fit: the whole of the series again after a zoom or a pan.
    void Fit();
    // The chart alone, as `--export OUT.png` saves it.
    QImage ChartPicture();
    QComboBox* xColumn;
    QListWidget* yColumns;  // checkable
    QComboBox* timeAxis;  // elapsed time or clock time
    QToolButton* columnsButton;  // shows the column chooser
    QLabel* info;
    QChart* Chart() const { return m_chart; }
    CPlotChartView* ChartView() const { return m_chartView; }

private:
    enum class Mode { Default, Preset, FileView, Columns };
    void FillColumns();
    void MakeView();
    void Draw();
    std::string m_path;
    datafile::stPLOT_FILE m_data;
    std::optional<datafile::PlotQuality> m_quality;
    datafile::stPLOT_VIEW m_view;
    Mode m_mode = Mode::Default;
    datafile::PlotPreset m_preset = datafile::PlotPreset::Temperature;
    int64_t m_size = -1, m_mtime_ns = -1, m_qualitySize = -1, m_qualityMtime_ns = -1;
    QChart* m_chart;
    CPlotChartView* m_chartView;
    QButtonGroup* m_buttons;
    QWidget* m_presetBar;
    QWidget* m_side;
    QToolButton* m_fileViewButton = nullptr;
    QTimer m_poll;
    bool m_filling = false;
};

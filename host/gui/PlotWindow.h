#pragma once
// A plot of one data file: X and Y columns chosen from the file's titles (the header's
// STARTUPAXIS lines choose first), read again while the file grows, a log scale for an axis whose
// values span decades.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "datafile/PlotData.h"

class QChart;
class QChartView;

class CPlotWindow : public QWidget {
public:
    explicit CPlotWindow(const std::string& path, QWidget* parent = nullptr);
    const std::string& Path() const { return m_path; }
    // Reads the file when it changed since the last look; true when it did.
    bool Reload();
    const datafile::stPLOT_FILE& Data() const { return m_data; }
    QComboBox* xColumn;
    QListWidget* yColumns;  // checkable
    QLabel* info;
    QChart* Chart() const { return m_chart; }

private:
    void FillColumns();
    void Draw();
    std::string m_path;
    datafile::stPLOT_FILE m_data;
    int64_t m_size = -1, m_mtime_ns = -1;
    QChart* m_chart;
    QChartView* m_view;
    QTimer m_poll;
    bool m_filling = false;
};

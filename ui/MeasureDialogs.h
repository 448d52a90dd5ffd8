#pragma once
// The measuring dialogs as Qt windows, each bound to its controller: "van der Pauw Quick
// Measure" / "Hall Effect Quick Measure", "IV Curve Measure", "Bridge Channels" and "Switch Test".
// Their workers reach them only through their message loop (the controllers' posters).
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <vector>

#include "hardware/CBridge.h"
#include "ui/MeasureControllers.h"

class CResistOption;

namespace ui {

// A small plot of lines through points, for the readings and the IV curves.
class CPlotWidget : public QWidget {
public:
    struct stSERIES {
        std::vector<QPointF> points;
        QColor color;
        QString label;
    };
    // Points closer than this along the x axis are drawn as a line without markers.
    static constexpr double kMarkerSpacing_px = 6.0;
    explicit CPlotWidget(QString xLabel, QString yLabel, QWidget* parent = nullptr);
    void SetSeries(std::vector<stSERIES> series);
    const std::vector<stSERIES>& Series() const { return m_series; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_xLabel, m_yLabel;
    std::vector<stSERIES> m_series;
};

// The poster of a window: the call runs on the window thread while the window lives, then the
// window redraws.
template <class W>
Poster WindowPoster(W* window);

class CResQuickMeasDlg : public QDialog {
public:
    CResQuickMeasDlg(CResistOption& option, bool hall, const std::string& title, const std::string& resultCaption,
                     QWidget* parent);
    CQuickMeasureController& Controller() { return m_controller; }
    void Refresh();

    std::array<QCheckBox*, 3> channels;
    std::array<QLineEdit*, 3> excitations, results;
    std::array<QLineEdit*, 3> qualities{};  // each result's standard uncertainty and failed checks
    std::array<QComboBox*, 3> modes;
    QLabel* resultCaption;
    QLineEdit *temperature, *field, *position, *readings, *estimate, *actualReadings, *elapsed;
    QProgressBar* progress;
    QPushButton *measure, *save, *close, *help;
    CPlotWidget* plot;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CQuickMeasureController m_controller;
    QTimer m_timer;
    bool m_closed = false;
};

class CScanExcitQuickMeasDlg : public QDialog {
public:
    CScanExcitQuickMeasDlg(CResistOption& option, IIvSweep* sweep, QWidget* parent);
    CIvCurveController& Controller() { return m_controller; }
    void Refresh();

    std::array<QCheckBox*, 3> channels;
    std::array<QLineEdit*, 3> drives, steps;
    QLineEdit* readings;
    QPushButton *measure, *view, *save, *close, *help;
    QLabel* rSquared;
    CPlotWidget* plot;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RefreshPlot();
    CIvCurveController m_controller;
    QTimer m_plotTimer;
    bool m_closed = false;
};

class CBridgeChannelDlg : public QDialog, public IBridgeChannelDialog {
public:
    CBridgeChannelDlg(CBridge& bridge, IBridgeChannels& hardware, QWidget* parent);
    ~CBridgeChannelDlg() override;
    CBridgeChannelController& Controller() { return m_controller; }

    void BringToFront() override;
    void RefreshSettingsRow(int channel) override;
    void RefreshStatusRow(int channel) override;
    void Close() override;

    struct stROW_WIDGETS {
        QCheckBox *on, *constantCurrent;
        QLineEdit *current, *power, *voltage, *currentReading, *resistanceReading;
        QComboBox *calibration, *driveMode;
        QPushButton* set;
    };
    std::array<stROW_WIDGETS, CBridgeChannelController::kRows> rows;
    std::array<QLabel*, 3> ranges;
    QPushButton* closeButton;

private:
    void RefreshEnabled(int row);
    void Load(int row);
    void Store(int row);
    CBridge& m_bridge;
    CBridgeChannelController m_controller;
    bool m_loading = false;
};

class CTestSwitch : public QDialog {
public:
    CTestSwitch(stSWITCH_TEST_ENV env, QWidget* parent);
    CSwitchTestController& Controller() { return m_controller; }
    void Refresh();
    // The timer's work, also for tests.
    void Tick();

    std::array<QCheckBox*, 3> driveOn;
    std::array<QLineEdit*, 3> drives, currents, resistances;
    std::array<std::array<QCheckBox*, 4>, 3> relays;
    QLineEdit* status;
    QPushButton* closeButton;

private:
    CSwitchTestController m_controller;
    QTimer m_timer;
    bool m_refreshing = false;
};

// The switch test's view of an installed option.
stSWITCH_TEST_ENV SwitchTestEnv(CResistOption& option);
// The IV dialog's files and graph for an installed option.
stIV_FILES IvFiles(CResistOption& option);

}  // namespace ui

#pragma once
// The log window and the control panel, bound to the option's logic objects.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "option/WindowPort.h"
#include "ui/Controllers.h"

class CVdpLog;
class CDlgMain;

namespace ui {

// "Resistra Log": one read-only text area that fills the window and follows the newest line.
class CVdpLogWindow : public QWidget {
public:
    CVdpLogWindow(CVdpLog& log, QWidget* parent);
    // Brings the window in line with the object: new lines, shown, hidden or minimised.
    void Refresh();
    QPlainTextEdit* TextArea() const { return m_text; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CVdpLog& m_log;
    QPlainTextEdit* m_text;
    std::uint64_t m_shown = 0;  // characters of the log shown, counted from its start
};

// "Resistra": the control panel.
class CDlgMainWindow : public QWidget {
public:
    CDlgMainWindow(CDlgMain& panel, QWidget* parent);
    void Refresh();
    CDlgMain& Panel() const { return m_panel; }

    QCheckBox *installed, *logRawData;
    QPushButton *installRemove, *sampleData, *browse, *view, *vanDerPauw, *hallEffect, *ivCurve, *settings;
    QLabel* path;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDlgMain& m_panel;
    CControlPanelActions m_actions;
};

// Makes and drops the two windows as the option creates and destroys their objects.
class CQtWindowPort : public IOptionWindowPort {
public:
    void LogWindowCreated(CVdpLog& log, int parentWindow) override;
    void LogWindowDestroyed(CVdpLog& log) override;
    void ControlPanelCreated(CDlgMain& panel, int parentWindow) override;
    void ControlPanelDestroyed(CDlgMain& panel) override;

    CVdpLogWindow* LogWindow() const { return m_log; }
    CDlgMainWindow* ControlPanel() const { return m_panel; }

private:
    QPointer<CVdpLogWindow> m_log;
    QPointer<CDlgMainWindow> m_panel;
};

}  // namespace ui

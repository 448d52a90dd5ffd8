/*
 * Shows the option's log and control panel as Qt windows. CQtWindowPort makes a window when the
 * option creates the object behind it, hooks listeners to that object, and takes both away again
 * when the object goes. State flows one way, through Refresh, which reads it from the object; a
 * click or the close box calls the object, directly or through m_actions. The windows hold plain
 * references, so each must be deleted before its object, whereas the listeners hold a QPointer and
 * find it null once the window is gone.
 */
#include "ui/Windows.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "hardware/CHW_Base.h"
#include "option/CResistOption.h"
#include "option/CVdpLog.h"
#include "option/ControlPanel.h"
#include "ui/GuiThread.h"
#include "ui/MeasureDialogs.h"
#include "ui/QtPorts.h"

namespace ui {

namespace {
// Latin-1 turns each byte into one character, and a CR LF pair then shrinks to one: A, CR, LF, B
// is 4 bytes in the log but 3 characters on screen. Positions in the log are therefore not
// positions in the text area.
QString Display(const std::string& text) {
    QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    s.replace("\r\n", "\n");
    return s;
}
}  // namespace

CVdpLogWindow::CVdpLogWindow(CVdpLog& log, QWidget* parent) : QWidget(parent, Qt::Window), m_log(log) {
    setWindowTitle("Resistra Log");
    // 317 by 197 dialog units at 8 point.
    resize(476, 320);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void CVdpLogWindow::Refresh() {
    // m_shown counts what was added since the start; the log keeps only its newest lines.
    std::uint64_t dropped = 0;
    // With 100 characters dropped and 50 kept, end is 150. A window at 120 adds the last 30, from
    // offset 20 of the text; one at 80 has missed 20, so it is cleared and takes all 50.
    const std::string text = m_log.Text(&dropped);
    const std::uint64_t end = dropped + text.size();
    if (m_shown < dropped || end < m_shown) {
        // Lines went that the window never showed (or the log began again): show the log as it is.
        m_text->clear();
        m_shown = dropped;
    }
    if (end > m_shown) {
        // The log object inserts the line break before each later line; the window shows the same.
        m_text->moveCursor(QTextCursor::End);
        // insertPlainText writes at the cursor and over any selection, and a click by the user may
        // have left either in the middle; hence the move to the end first. The check before this
        // block keeps m_shown at or above dropped, so the offset cannot wrap.
        m_text->insertPlainText(Display(text.substr(static_cast<std::size_t>(m_shown - dropped))));
        m_shown = end;
        m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
        m_text->horizontalScrollBar()->setValue(0);
    }
    // showNormal and raise run only for a window that is hidden or minimised, so a new line does
    // not lift an open window over the others.
    if (!m_log.IsVisible()) {
        if (isVisible()) hide();
    } else if (m_log.IsMinimized()) {
        showMinimized();
    } else if (!isVisible() || isMinimized()) {
        showNormal();
        raise();
    }
}

void CVdpLogWindow::closeEvent(QCloseEvent* event) {
    // The close box hides the window; the lines stay for the menu's "Resistra Log".
    event->ignore();
    // Only the log object changes here; the window itself is hidden by the Refresh that finds
    // IsVisible() false.
    m_log.Hide();
}

CDlgMainWindow::CDlgMainWindow(CDlgMain& panel, QWidget* parent)
    : QWidget(parent, Qt::Window), m_panel(panel), m_actions(panel) {
    setWindowTitle(CDlgMain::kCaption);
    auto* sampleBox = new QGroupBox("Sample Status");
    installed = new QCheckBox("Installed");
    installed->setEnabled(false);
    installRemove = new QPushButton("Install/Remove...");
    sampleData = new QPushButton("Sample Data...");
    auto* s = new QHBoxLayout(sampleBox);
    s->addWidget(installed);
    s->addWidget(installRemove);
    s->addWidget(sampleData);

    auto* fileBox = new QGroupBox("Datafile");
    path = new QLabel;
    path->setMinimumWidth(320);
    path->setFrameShape(QFrame::StyledPanel);
    logRawData = new QCheckBox("Log Raw Data");
    browse = new QPushButton("Browse");
    view = new QPushButton("View");
    auto* f = new QGridLayout(fileBox);
    f->addWidget(path, 0, 0, 1, 3);
    f->addWidget(logRawData, 1, 0);
    f->addWidget(browse, 1, 1);
    f->addWidget(view, 1, 2);

    auto* measureBox = new QGroupBox("Measure");
    vanDerPauw = new QPushButton("van der Pauw");
    hallEffect = new QPushButton("Hall Effect");
    ivCurve = new QPushButton("IV Curve");
    auto* m = new QHBoxLayout(measureBox);
    m->addWidget(vanDerPauw);
    m->addWidget(hallEffect);
    m->addWidget(ivCurve);

    // The settings file's window: beside the groups, since the option's menu items are a fixed set.
    settings = new QPushButton("Settings...");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(settings);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sampleBox);
    layout->addWidget(fileBox);
    layout->addWidget(measureBox);
    layout->addLayout(bottom);

    // Some of the panel's texts change without a notice (the "Installed" box, the path): each
    // button refreshes the window after its command.
    connect(installRemove, &QPushButton::clicked, this, [this] {
        m_actions.OnInstallRemove();
        Refresh();
    });
    connect(sampleData, &QPushButton::clicked, this, [this] {
        m_actions.OnSampleData();
        Refresh();
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        m_actions.OnBrowse();
        Refresh();
    });
    connect(view, &QPushButton::clicked, this, [this] {
        m_actions.OnView();
        Refresh();
    });
    connect(vanDerPauw, &QPushButton::clicked, this, [this] {
        m_actions.OnVanDerPauw();
        Refresh();
    });
    connect(hallEffect, &QPushButton::clicked, this, [this] {
        m_actions.OnHallEffect();
        Refresh();
    });
    connect(ivCurve, &QPushButton::clicked, this, [this] {
        m_actions.OnIvCurve();
        Refresh();
    });
    connect(settings, &QPushButton::clicked, this, [this] { m_actions.OnSettings(); });
    // clicked fires for the user alone; toggled would also fire when Refresh calls setChecked, and
    // would send the panel's own state back to it as a command.
    connect(logRawData, &QCheckBox::clicked, this, [this](bool checked) { m_panel.OnLogRawData(checked); });
}

void CDlgMainWindow::Refresh() {
    setWindowTitle(QString::fromStdString(m_panel.Title()));
    installed->setChecked(m_panel.InstalledChecked());
    logRawData->setChecked(m_panel.LogRawDataChecked());
    path->setText(QString::fromStdString(m_panel.PathText()));
    path->setEnabled(m_panel.PathTextEnabled());
    path->setToolTip(QString::fromStdString(m_panel.PathToolTip()));
    view->setEnabled(m_panel.ViewEnabled());
    sampleData->setEnabled(m_panel.SampleDataEnabled());
    vanDerPauw->setEnabled(m_panel.VanDerPauwEnabled());
    if (!m_panel.IsVisible()) {
        if (isVisible()) hide();
    } else if (m_panel.IsMinimized()) {
        showMinimized();
    } else if (!isVisible() || isMinimized()) {
        showNormal();
        raise();
    }
}

void CDlgMainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    m_panel.OnClose();
}

void CQtWindowPort::LogWindowCreated(CVdpLog& log, int parentWindow) {
    // The lambda captures by reference, which needs RunOnWindowThread to finish the work before it
    // returns.
    RunOnWindowThread([&] {
        delete m_log.data();
        m_log = new CVdpLogWindow(log, FindHostWindow(parentWindow));
        QPointer<CVdpLogWindow> window = m_log;
        // Lines come from any thread; the window takes them on its own.
        log.SetChangeListener([window] {
            // The null check belongs inside the posted call, because the window can be deleted
            // between the post and its run.
            PostToWindowThread([window] {
                if (window) window->Refresh();
            });
        });
        // Lines logged before the listener was set appear through this call. A line that comes in
        // between is not shown twice, as m_shown already counts it.
        m_log->Refresh();
    });
}

void CQtWindowPort::LogWindowDestroyed(CVdpLog& log) {
    // The listener goes first so that no new refresh is posted; one still queued finds its pointer
    // null.
    log.SetChangeListener({});
    RunOnWindowThread([&] { delete m_log.data(); });
}

void CQtWindowPort::ControlPanelCreated(CDlgMain& panel, int parentWindow) {
    RunOnWindowThread([&] {
        delete m_panel.data();
        m_panel = new CDlgMainWindow(panel, FindHostWindow(parentWindow));
        QPointer<CDlgMainWindow> window = m_panel;
        panel.SetChangeListener([window] {
            if (OnWindowThread()) {
                if (window) window->Refresh();
            } else {
                PostToWindowThread([window] {
                    if (window) window->Refresh();
                });
            }
        });
        // Bridge announcements (message 1034) reach the bridge on the window thread; a record
        // queued while the panel goes is dropped there.
        panel.SetAnnouncementPoster([window](const stBRIDGE_ANNOUNCEMENT& record) {
            // The record is copied into the lambda, since the reference may be gone by the time
            // the post runs.
            PostToWindowThread([window, record] {
                if (window) window->Panel().OnAnnouncementMessage(record);
            });
        });
        // A panel without an option, hardware or a bridge gets no dialog factory. The factory
        // keeps the bare hardware pointer, which must stay valid until ControlPanelDestroyed
        // clears the factory.
        IBridgeChannels* hardware = panel.Option() ? panel.Option()->Hardware() : nullptr;
        if (CBridge* bridge = panel.Bridge(); bridge && hardware) {
            bridge->SetDialogFactory([hardware, parentWindow](CBridge& b) -> IBridgeChannelDialog* {
                return new CBridgeChannelDlg(b, *hardware, DialogParent(parentWindow));
            });
        }
        m_panel->Refresh();
    });
}

void CQtWindowPort::ControlPanelDestroyed(CDlgMain& panel) {
    // The hooks come off before the window is deleted. The panel must still be able to give its
    // bridge here, so that the factory with its hardware pointer is cleared too.
    panel.SetChangeListener({});
    panel.SetAnnouncementPoster({});
    if (panel.Bridge()) panel.Bridge()->SetDialogFactory({});
    RunOnWindowThread([&] { delete m_panel.data(); });
}

}  // namespace ui

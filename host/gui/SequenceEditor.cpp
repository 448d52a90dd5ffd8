#include "host/gui/SequenceEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>

#include "host/Cp1252.h"
#include "host/SequenceEstimate.h"
#include "platform/Strings.h"

namespace {
QString FromHost(const std::string& s) { return QString::fromStdString(Cp1252ToUtf8(s)); }
}  // namespace

CSequenceEditor::CSequenceEditor(const std::string& dataDir, stHOOKS hooks, QWidget* parent)
    : QWidget(parent), m_dataDir(dataDir), m_hooks(std::move(hooks)) {
    list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    estimate = new QLabel;
    estimate->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_open = Action("&Open Sequence...", QKeySequence::Open, [this] { Open(); });
    m_save = Action("&Save Sequence", QKeySequence::Save, [this] { Save(); });
    m_saveAs = Action("Save Sequence &As...", QKeySequence::SaveAs, [this] { SaveAs(); });
    m_add = Action("&Add Line...", QKeySequence(Qt::Key_Insert), [this] { Add(); });
    m_edit = Action("&Edit Line...", QKeySequence(Qt::Key_F2), [this] { Edit(); });
    m_cut = Action("Cu&t", QKeySequence::Cut, [this] { Cut(); });
    m_copy = Action("&Copy", QKeySequence::Copy, [this] { Copy(); });
    m_paste = Action("&Paste", QKeySequence::Paste, [this] { Paste(); });
    m_delete = Action("&Delete", QKeySequence::Delete, [this] { Delete(); });
    m_up = Action("Move &Up", QKeySequence(Qt::ALT | Qt::Key_Up), [this] { Move(-1); });
    m_down = Action("Move Do&wn", QKeySequence(Qt::ALT | Qt::Key_Down), [this] { Move(1); });
    m_runAll = Action("&Run", QKeySequence(Qt::Key_F5), [this] {
        if (m_hooks.run) m_hooks.run(0);
    });
    m_runFrom = Action("Run &From Selected Line", QKeySequence(Qt::CTRL | Qt::Key_F5), [this] {
        const std::vector<size_t> rows = Selected();
        if (m_hooks.run) m_hooks.run(rows.empty() ? 0 : rows.front());
    });
    m_pause = Action("&Pause After This Line", QKeySequence(Qt::Key_F6), [this] {
        if (!m_run) return;
        if (m_run->GetState() == CGuiRun::State::Paused || m_run->PauseAsked()) {
            if (m_hooks.resume) m_hooks.resume();
        } else if (m_hooks.pause) {
            m_hooks.pause();
        }
    });
    m_pause->setShortcuts({QKeySequence(Qt::Key_F6), QKeySequence(Qt::Key_Pause)});
    m_abort = Action("A&bort", QKeySequence(Qt::SHIFT | Qt::Key_F5), [this] {
        if (m_hooks.abort) m_hooks.abort();
    });
    // Cut, copy, paste and the rest act on the lines only while the list has the keys: elsewhere
    // (the error log) the keys keep their own meaning.
    for (QAction* a : EditActions()) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    for (QAction* a : EditActions()) list->addAction(a);
    auto* separator = new QAction(list);
    separator->setSeparator(true);
    list->addAction(separator);
    for (QAction* a : RunActions()) list->addAction(a);

    auto* buttons = new QHBoxLayout;
    struct stBUTTON {
        const char* text;
        QAction* action;
    };
    const stBUTTON rows[] = {{"Add...", m_add}, {"Edit...", m_edit}, {"Delete", m_delete},         {"Up", m_up},
                             {"Down", m_down},  {"Run", m_runAll},   {"Run from Line", m_runFrom}, {"Pause", m_pause},
                             {"Abort", m_abort}};
    for (const stBUTTON& b : rows) {
        auto* button = new QPushButton(b.text);
        button->setToolTip(b.action->text().remove('&') + " (" +
                           b.action->shortcut().toString(QKeySequence::NativeText) + ")");
        connect(button, &QPushButton::clicked, b.action, &QAction::trigger);
        connect(b.action, &QAction::changed, button, [button, a = b.action] { button->setEnabled(a->isEnabled()); });
        button->setEnabled(b.action->isEnabled());
        if (b.action == m_pause) pauseButton = button;
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Sequence"));
    layout->addWidget(list, 1);
    layout->addWidget(estimate);
    layout->addLayout(buttons);

    connect(list, &QListWidget::itemActivated, this, [this] { Edit(); });
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

QAction* CSequenceEditor::Action(const QString& text, const QKeySequence& key, std::function<void()> act) {
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, std::move(act));
    addAction(action);
    return action;
}

void CSequenceEditor::Attach(CGuiSequence* sequence, CLaboraHost* host) {
    m_sequence = sequence;
    m_host = host;
    m_run = nullptr;
    Refresh(0);
}

void CSequenceEditor::SetRun(const CGuiRun* run) {
    m_run = run;
    Refresh();
}

std::vector<size_t> CSequenceEditor::Selected() const {
    std::vector<size_t> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        rows.push_back(static_cast<size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CSequenceEditor::Select(const std::vector<size_t>& rows) {
    list->clearSelection();
    for (size_t r : rows)
        if (QListWidgetItem* item = list->item(static_cast<int>(r))) item->setSelected(true);
    if (!rows.empty()) list->setCurrentRow(static_cast<int>(rows.front()), QItemSelectionModel::Current);
}

void CSequenceEditor::Refresh(int select) {
    std::vector<size_t> keep = Selected();
    if (select >= 0) keep = {static_cast<size_t>(select)};
    const size_t count = m_sequence ? m_sequence->Lines().size() : 0;
    // The items are rewritten in place while their number stays, as when a run moves on to its
    // next line: made anew, the list would scroll back to its selected line each time.
    if (static_cast<size_t>(list->count()) != count) {
        list->clear();
        for (size_t i = 0; i < count; ++i) list->addItem(QString());
    }
    if (m_sequence) {
        const std::vector<stGUI_LINE>& lines = m_sequence->Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            QListWidgetItem* item = list->item(static_cast<int>(i));
            item->setText(FromHost(lines[i].shown));
            item->setData(Qt::ForegroundRole, QVariant());
        }
        if (m_run) {
            // The running line, or the one that runs next after a pause; lines before the run's
            // first are greyed.
            const size_t at = m_run->Current();
            const bool paused = m_run->GetState() == CGuiRun::State::Paused;
            if (QListWidgetItem* item = list->item(static_cast<int>(at)))
                item->setText((paused ? "|| " : "> ") + item->text());
            for (size_t i = 0; i < m_run->First() && i < lines.size(); ++i)
                list->item(static_cast<int>(i))->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    Select(keep);
    RefreshEstimate();
    UpdateActions();
}

void CSequenceEditor::RefreshEstimate() {
    if (!m_sequence || !m_host) {
        estimate->clear();
        return;
    }
    const std::vector<stLINE_TIME> times =
        m_run ? m_run->Times() : m_sequence->Estimate(PlatformStart(m_host->Model()));
    for (size_t i = 0; i < times.size(); ++i) {
        if (QListWidgetItem* item = list->item(static_cast<int>(i)))
            item->setToolTip(QString::fromStdString(
                (times[i].complete ? "estimated " : "partly estimated (no wait prescribed for some of it): ") +
                EstimateText({times[i]})));
    }
    const size_t count = m_sequence->Lines().size();
    QString text = QString::fromStdString(
        plat::Format("Estimated time of the %zu line%s: ", count, count == 1 ? "" : "s") + EstimateText(times));
    if (m_run && !m_run->Finished()) text += QString::fromStdString("; left: " + m_run->LeftText(""));
    estimate->setText(text);
}

void CSequenceEditor::UpdateActions() {
    const bool editable = Editable();
    const bool any = !Selected().empty();
    const bool lines = m_sequence && !m_sequence->Lines().empty();
    m_open->setEnabled(editable);
    m_save->setEnabled(m_sequence != nullptr);
    m_saveAs->setEnabled(m_sequence != nullptr);
    m_add->setEnabled(editable);
    m_edit->setEnabled(editable && Selected().size() == 1);
    m_cut->setEnabled(editable && any);
    m_copy->setEnabled(m_sequence && any);
    m_paste->setEnabled(editable);
    m_delete->setEnabled(editable && any);
    m_up->setEnabled(editable && any && Selected().front() > 0);
    m_down->setEnabled(editable && any && m_sequence && Selected().back() + 1 < m_sequence->Lines().size());
    m_runAll->setEnabled(editable && lines);
    m_runFrom->setEnabled(editable && lines && any);
    const bool running = m_run && !m_run->Finished();
    const bool waiting = running && (m_run->GetState() == CGuiRun::State::Paused || m_run->PauseAsked());
    m_pause->setEnabled(running);
    m_pause->setText(waiting ? "&Resume" : "&Pause After This Line");
    if (pauseButton) pauseButton->setText(waiting ? "Resume" : "Pause");
    m_abort->setEnabled(running);
}

void CSequenceEditor::Problems(const std::vector<std::string>& problems) {
    if (problems.empty() || !m_hooks.message) return;
    QStringList lines;
    for (const std::string& p : problems) lines << QString::fromStdString(p);
    m_hooks.message(lines.join("\n"));
}

void CSequenceEditor::Add() {
    if (!Editable()) return;
    QStringList kinds;
    for (const std::string& k : m_sequence->Kinds()) kinds << FromHost(k);
    kinds << "host command...";
    bool ok = false;
    const QString kind = QInputDialog::getItem(this, "Add Sequence Line", "Measurement:", kinds, 0, false, &ok);
    if (!ok) return;
    const std::vector<size_t> rows = Selected();
    const size_t at = rows.empty() ? m_sequence->Lines().size() : rows.back() + 1;
    if (kind == "host command...") {
        const QString text =
            QInputDialog::getText(this, "Add Host Line", "Host command:", QLineEdit::Normal, "host wait 5", &ok);
        if (!ok) return;
        const std::string why = m_sequence->AddText(Utf8ToCp1252(text.toStdString()), at);
        if (!why.empty()) {
            if (m_hooks.message) m_hooks.message(QString::fromStdString(why));
            return;
        }
    } else if (m_sequence->Add(Utf8ToCp1252(kind.toStdString()), at) != CGuiSequence::AddResult::Added) {
        return;
    }
    Refresh(static_cast<int>(at));
    if (m_hooks.changed) m_hooks.changed();
}

void CSequenceEditor::Edit() {
    const std::vector<size_t> rows = Selected();
    if (!Editable() || rows.size() != 1) return;
    m_sequence->Edit(rows.front());
    Refresh(static_cast<int>(rows.front()));
    if (m_hooks.changed) m_hooks.changed();
}

void CSequenceEditor::Copy() {
    if (!m_sequence || Selected().empty()) return;
    QApplication::clipboard()->setText(FromHost(m_sequence->CopyText(Selected())));
}

void CSequenceEditor::Cut() {
    if (!Editable() || Selected().empty()) return;
    Copy();
    Delete();
}

void CSequenceEditor::Paste() {
    if (!Editable()) return;
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) return;
    const std::vector<size_t> rows = Selected();
    const size_t at = rows.empty() ? m_sequence->Lines().size() : rows.back() + 1;
    size_t pasted = 0;
    const std::vector<std::string> problems =
        m_sequence->PasteText(Utf8ToCp1252(text.toStdString()), at, &pasted, m_dataDir);
    Refresh();
    std::vector<size_t> added;
    for (size_t i = 0; i < pasted; ++i) added.push_back(at + i);
    Select(added);
    if (m_hooks.changed) m_hooks.changed();
    Problems(problems);
}

void CSequenceEditor::Delete() {
    const std::vector<size_t> rows = Selected();
    if (!Editable() || rows.empty()) return;
    m_sequence->Remove(rows);
    Refresh();
    const size_t next = std::min(rows.front(), m_sequence->Lines().size());
    if (next < m_sequence->Lines().size()) Select({next});
    UpdateActions();
    if (m_hooks.changed) m_hooks.changed();
}

void CSequenceEditor::Move(int delta) {
    std::vector<size_t> rows = Selected();
    if (!Editable() || !m_sequence->Move(rows, delta)) return;
    Refresh();
    Select(rows);
    UpdateActions();
    if (m_hooks.changed) m_hooks.changed();
}

bool CSequenceEditor::MayDiscard() {
    if (!m_sequence || !m_sequence->Modified() || m_sequence->Lines().empty()) return true;
    const QString name =
        m_sequence->Path().empty() ? "The sequence" : QFileInfo(QString::fromStdString(m_sequence->Path())).fileName();
    switch (QMessageBox::question(this, "Labora", name + " has changes that are not saved. Save them?",
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
        case QMessageBox::Save: return Save();
        case QMessageBox::Discard: return true;
        default: return false;
    }
}

void CSequenceEditor::Open() {
    if (!Editable() || !MayDiscard()) return;
    const QString path = QFileDialog::getOpenFileName(this, "Open Sequence", QString::fromStdString(m_dataDir),
                                                      "Sequence files (*.seq);;All files (*)");
    if (!path.isEmpty()) Open(path.toStdString());
}

void CSequenceEditor::Open(const std::string& path) {
    if (!Editable()) return;
    const std::vector<std::string> problems = m_sequence->Load(path, m_dataDir);
    Refresh(0);
    if (m_hooks.changed) m_hooks.changed();
    Problems(problems);
}

bool CSequenceEditor::Save() {
    if (!m_sequence) return false;
    if (m_sequence->Path().empty()) return SaveAs();
    std::string error;
    const bool saved = m_sequence->Save(m_sequence->Path(), &error);
    if (!saved && m_hooks.message) m_hooks.message(QString::fromStdString(error));
    if (m_hooks.changed) m_hooks.changed();
    return saved;
}

bool CSequenceEditor::SaveAs() {
    if (!m_sequence) return false;
    const std::string start = m_sequence->Path().empty() ? m_dataDir : m_sequence->Path();
    QString path = QFileDialog::getSaveFileName(this, "Save Sequence", QString::fromStdString(start),
                                                "Sequence files (*.seq);;All files (*)");
    if (path.isEmpty()) return false;
    if (QFileInfo(path).suffix().isEmpty()) path += ".seq";
    std::string error;
    const bool saved = m_sequence->Save(path.toStdString(), &error);
    if (!saved && m_hooks.message) m_hooks.message(QString::fromStdString(error));
    if (m_hooks.changed) m_hooks.changed();
    return saved;
}

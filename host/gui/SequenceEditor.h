#pragma once
// The main window's sequence editor: the list of lines with the actions a day's work needs (add,
// edit, cut, copy, paste, delete, move; open and save the file; run, run from the selected line,
// pause after the running line, resume, abort), their keys, and the estimated time of the whole
// sequence and, during a run, of what is left. The rules sit in CGuiSequence and CGuiRun; the run
// itself belongs to the window, which is told of every action through the hooks.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "host/GuiSequence.h"
#include "host/LaboraHost.h"

class CSequenceEditor : public QWidget {
public:
    struct stHOOKS {
        std::function<void(size_t first)> run;
        std::function<void()> pause, resume, abort;
        std::function<void(const QString&)> message;
        std::function<void()> changed;  // the list, its file or its state changed (the title follows)
    };
    CSequenceEditor(const std::string& dataDir, stHOOKS hooks, QWidget* parent = nullptr);

    // The sequence and host to edit; null when the option goes.
    void Attach(CGuiSequence* sequence, CLaboraHost* host);
    // The window's run (null when none): the running line is marked and editing waits.
    void SetRun(const CGuiRun* run);
    // The list again from the sequence, selecting `select` (-1: the current row stays).
    void Refresh(int select = -1);
    // The estimate line again (the platform moves while nothing else changes).
    void RefreshEstimate();

    // File > Open, Save, Save As. Open and the window's close ask first when the list has
    // unsaved changes; false when the user keeps the list (Cancel).
    void Open();
    void Open(const std::string& path);
    bool Save();
    bool SaveAs();
    bool MayDiscard();

    // The selected rows, in order.
    std::vector<size_t> Selected() const;
    // The actions, for the window's menus: file, then edit, then run.
    QList<QAction*> FileActions() const { return {m_open, m_save, m_saveAs}; }
    QList<QAction*> EditActions() const { return {m_add, m_edit, m_cut, m_copy, m_paste, m_delete, m_up, m_down}; }
    QList<QAction*> RunActions() const { return {m_runAll, m_runFrom, m_pause, m_abort}; }

    void Add();
    void Edit();
    void Copy();
    void Cut();
    void Paste();
    void Delete();
    void Move(int delta);

    QListWidget* list;
    QLabel* estimate;
    QPushButton* pauseButton = nullptr;

private:
    QAction* Action(const QString& text, const QKeySequence& key, std::function<void()> act);
    void UpdateActions();
    bool Editable() const { return m_sequence && !m_run; }
    void Select(const std::vector<size_t>& rows);
    void Problems(const std::vector<std::string>& problems);

    std::string m_dataDir;
    stHOOKS m_hooks;
    CGuiSequence* m_sequence = nullptr;
    CLaboraHost* m_host = nullptr;
    const CGuiRun* m_run = nullptr;
    QAction *m_open, *m_save, *m_saveAs;
    QAction *m_add, *m_edit, *m_cut, *m_copy, *m_paste, *m_delete, *m_up, *m_down;
    QAction *m_runAll, *m_runFrom, *m_pause, *m_abort;
};

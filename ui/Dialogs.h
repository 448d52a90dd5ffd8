#pragma once
// The option's dialogs, each bound to its controller, and the ports they fill.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <array>
#include <map>
#include <memory>

#include "option/DialogLauncher.h"
#include "option/OptionDataFileEnv.h"
#include "option/SampleDialogPort.h"
#include "seqcmd/ChangeDatafilePage.h"
#include "seqcmd/EditorPort.h"
#include "ui/Controllers.h"
#include "ui/MeasureControllers.h"

class CSeqCmdContext;

namespace ui {
class CEngineIvSweep;
}

namespace ui {

// "Data File Title": QDialog::Accepted for OK, kNoTitle, QDialog::Rejected for Cancel.
class CDfTitleDlg : public QDialog {
public:
    static constexpr int kNoTitle = 10;
    CDfTitleDlg(const std::string& title, QWidget* parent);
    std::string Title() const { return m_controller.Text(); }
    QLineEdit* edit;
    QPushButton *ok, *noTitle, *cancel;

private:
    CTitleDlgController m_controller;
};

// "Datafile Comment", modeless; deletes itself when it closes.
class CDatafileCommentDlg : public QDialog {
public:
    CDatafileCommentDlg(CResistOption& option, const std::string& path, QWidget* parent);
    QLabel* path;
    QLineEdit* comment;
    QPushButton *ok, *cancel;

private:
    CCommentController m_controller;
};

// The three channels' name and thickness edits.
class CSampleGrid : public QWidget {
public:
    CSampleGrid(bool readOnly, QWidget* parent = nullptr);
    void Load(const stSAMPLE_TEXTS& texts);
    stSAMPLE_TEXTS Texts() const;
    std::array<QLineEdit*, 3> names, thicknesses;
};

// "Sample Properties": run modal for a new file's set, shown modeless to edit the option's set.
class CSamplePropertiesDlg : public QDialog {
public:
    CSamplePropertiesDlg(const datafile::stDATAFILE_DESC& desc, QWidget* parent);
    datafile::stDATAFILE_DESC Result() const { return m_controller.Result(); }
    QLineEdit* title;
    CSampleGrid* grid;
    QPushButton *ok, *cancel, *help;
    // Edit mode: called with the entered set on OK.
    std::function<void(const datafile::stDATAFILE_DESC&)> onStore;

private:
    void OnOk();
    CSamplePropertiesController m_controller;
};

// "Sample": the chamber steps of a sample exchange.
class CSampleInstallDlg : public QDialog {
public:
    CSampleInstallDlg(IChamber& chamber, QWidget* parent);
    QLabel* instruction;
    QPushButton *next, *cancel, *help;
    CSampleInstallController& Controller() { return m_controller; }
    void Refresh();

private:
    CSampleInstallController m_controller;
    QTimer m_poll;
};

// "Datafile Comment Sequence".
class CDlgSeqCmdDatafileComment : public QDialog {
public:
    CDlgSeqCmdDatafileComment(const std::string& comment, QWidget* parent);
    std::string Stored() const { return m_controller.Stored(); }
    QLineEdit* edit;
    QPushButton *ok, *cancel, *help;

private:
    CSeqCommentController m_controller;
};

// "Change Datafile Sequence": the datafile page and the samples page.
class CChgDfilePropSheet : public QDialog {
public:
    CChgDfilePropSheet(CSeqCmdContext& context, const stCHANGE_DATAFILE_PARAMS& params, QWidget* parent);
    stCHANGE_DATAFILE_PARAMS Result() const;
    QTabWidget* tabs;
    QLineEdit *folder, *name, *title;
    QRadioButton *createNew, *append;
    QPushButton *browse, *ok, *cancel;
    CSampleGrid* samples;

private:
    void Refresh();
    void OnOk();
    CChangeDatafilePage m_page;
};

// "Resistivity" or "Hall Effect": one "Measure" page, OK and Cancel, no Apply.
class CResistMeasSheet : public QDialog {
public:
    CResistMeasSheet(const stRESIST_MEAS_PARAMS& params, QWidget* parent);
    stRESIST_MEAS_PARAMS Result() const { return m_controller.Result(); }
    QTabWidget* tabs;
    std::array<QCheckBox*, 3> enabled;
    std::array<QLineEdit*, 3> excitation;
    std::array<QComboBox*, 3> mode;
    QLineEdit* readings;
    QLabel* range;
    QPushButton *ok, *cancel;

private:
    void OnOk();
    CResistMeasController m_controller;
};

// "Mobility": the "Setttings", "Resisivity" and "Hall Effect" pages as tabs, OK and Cancel, no
// Apply. Every click goes to the controller; the controls then show its states.
class CMobilitySheet : public QDialog {
public:
    CMobilitySheet(const stMOBILITY_PARAMS& params, QWidget* parent);
    stMOBILITY_PARAMS Result() const { return m_controller.Result(); }
    const CMobilityController& Controller() const { return m_controller; }
    QTabWidget* tabs;
    // Settings page.
    QCheckBox *resistivity, *hall, *mobility;
    std::array<QCheckBox*, 3> channel;
    std::array<QLineEdit*, 3> ivExcitation, ivSteps;
    // Resistivity page.
    std::array<QLineEdit*, 3> resExcitation;
    std::array<QComboBox*, 3> resMode;
    QComboBox* resIv;
    QLineEdit* resReadings;
    // Hall page.
    std::array<QLineEdit*, 3> hallExcitation;
    std::array<QComboBox*, 3> hallMode;
    QComboBox *hallIv, *spacing;
    QLineEdit *hallReadings, *initialField, *finalField, *fieldPoints, *settling;
    QCheckBox* initialOnly;
    QPushButton *ok, *cancel;

private:
    QLineEdit* BindEdit(CMobilityController::Edit edit, int channel);
    QComboBox* BindChoice(CMobilityController::Choice choice, int channel);
    // The resistivity or Hall page's channel table, IV curve and readings.
    QGridLayout* AddChannelPage(QWidget* page, CMobilityController::Page which);
    void Refresh();
    void OnOk();
    CMobilityController m_controller;
};

// The dialog launcher and the sample dialog port in one: the menu and the data file selection
// share whether the sample properties dialog is open.
class CQtDialogLauncher : public IDialogLauncher, public ISampleDialogPort {
public:
    // `hostWindow`: the host's main window, the parent of a dialog opened while no window is active.
    explicit CQtDialogLauncher(int hostWindow = 0);
    ~CQtDialogLauncher() override;
    void OpenDatafileComment(CResistOption& option, const std::string& datafile) override;
    void OpenQuickMeasure(CResistOption& option, bool hall, const std::string& title,
                          const std::string& resultCaption) override;
    void OpenSampleProperties(CResistOption& option) override { OpenEdit(option); }
    bool RunSampleInstall(CResistOption& option) override;
    void OpenIvCurve(CResistOption& option) override;
    void OpenSwitchTest(CResistOption& option) override;
    void OpenSettings(CResistOption& option) override;
    void CloseAll(CResistOption& option) override;

    std::optional<datafile::stDATAFILE_DESC> RunNewFile(const datafile::stDATAFILE_DESC& prefill) override;
    bool IsEditOpen(CResistOption& option) override;
    void OpenEdit(CResistOption& option) override;
    void CloseEdit(CResistOption& option) override;

    QDialog* CommentDialog(CResistOption& option) const;
    QDialog* SampleDialog(CResistOption& option) const;
    // The IV curve dialog's sweep: the option's excitation-scan engine, unless a provider is given.
    // Without either (no engine), "IV Curve" reports that the dialog is not built.
    using IvSweepProvider = std::function<IIvSweep*(CResistOption&)>;
    void SetIvSweepProvider(IvSweepProvider provider) { m_ivSweep = std::move(provider); }
    IIvSweep* IvSweepFor(CResistOption& option);

    QDialog* QuickMeasureDialog(CResistOption& option, bool hall) const;
    QDialog* IvCurveDialog(CResistOption& option) const;
    QDialog* SwitchTestDialog(CResistOption& option) const;
    QDialog* SettingsDialog(CResistOption& option) const;

private:
    struct stOPEN {
        QPointer<QDialog> comment, samples;
        QPointer<QDialog> quick[2], iv, switchTest, settings;
    };
    QWidget* Parent() const;

    const int m_hostWindow;
    std::map<CResistOption*, stOPEN> m_open;
    IvSweepProvider m_ivSweep;
    // Dialogs hold the sweep while they are open; they close before the option object goes.
    std::unique_ptr<CEngineIvSweep> m_engineSweep;
};

class CQtTitleDialog : public ITitleDialogPort {
public:
    explicit CQtTitleDialog(int hostWindow = 0) : m_hostWindow(hostWindow) {}
    datafile::TitleDialogResult Ask(std::string& title) override;

private:
    const int m_hostWindow;
};

class CQtEditorPort : public ISeqCmdEditorPort {
public:
    explicit CQtEditorPort(CSeqCmdContext& context) : m_context(context) {}
    int EditDatafileComment(std::string& comment) override;
    int EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) override;
    int EditResistMeas(stRESIST_MEAS_PARAMS& params) override;
    int EditMobility(stMOBILITY_PARAMS& params) override;

private:
    CSeqCmdContext& m_context;
};

}  // namespace ui

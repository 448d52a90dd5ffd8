/*
 * Connects Qt widgets to controllers that hold the entered values and the rules, and opens the
 * dialogs for the rest of the program. A signal passes the user's input to the controller, and
 * where one input can affect several widgets a refresh step copies the controller's state back.
 * Modal dialogs hand over their result after an accepted exec(); modeless ones are remembered per
 * option object in guarded pointers, so a second request raises the open window. Requests through
 * the ports run inside RunOnWindowThread, which also carries the result back.
 */
#include "ui/Dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <tuple>

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "platform/Ports.h"
#include "seqcmd/SeqCmdContext.h"
#include "ui/DialogParts.h"
#include "ui/EngineIvSweep.h"
#include "ui/GuiThread.h"
#include "ui/MeasureDialogs.h"
#include "ui/QtPorts.h"
#include "ui/SettingsDialog.h"

namespace ui {

namespace {
void ShowHelp() { CResistOption::ShowHelpNotice(); }

// The host's chamber through the host link.
class CHostChamber : public IChamber {
public:
    // A null host is accepted: commands are then dropped and the status reads 0. The pointer is
    // not owned, so the host must outlive this object.
    explicit CHostChamber(CHostApp* host) : m_host(host) {}
    void SetChamber(int code) override {
        if (m_host) m_host->SetChamber(code);
    }
    int ChamberStatus() override {
        int status = 0;
        if (m_host) m_host->GetChamber(&status);
        return status;
    }

private:
    CHostApp* m_host;
};
}  // namespace

// ---- Data File Title ----

CDfTitleDlg::CDfTitleDlg(const std::string& title, QWidget* parent) : QDialog(parent), m_controller(title) {
    setWindowTitle(CTitleDlgController::kCaption);
    edit = new QLineEdit(Q(m_controller.Text()));
    edit->setMaxLength(CTitleDlgController::kMaxLength);
    edit->setMinimumWidth(360);
    ok = DefaultButton("OK");
    noTitle = new QPushButton("No Title");
    cancel = new QPushButton("Cancel");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(CTitleDlgController::kPrompt));
    layout->addWidget(edit);
    layout->addLayout(ButtonRow({ok, noTitle, cancel}));
    edit->selectAll();
    edit->setFocus();
    // textEdited reports the user's typing but not setText, so text set by code would not reach
    // the controller. Title() reads the controller, not the edit.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) { m_controller.SetText(t.toStdString()); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // done() ends exec() with 10, which differs from QDialog's Accepted (1) and Rejected (0), so
    // Ask can tell No Title from a cancel.
    connect(noTitle, &QPushButton::clicked, this, [this] { done(kNoTitle); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

datafile::TitleDialogResult CQtTitleDialog::Ask(std::string& title) {
    return RunOnWindowThread([&] {
        CDfTitleDlg dialog(title, DialogParent(m_hostWindow));
        const int r = dialog.exec();
        // The title is written back on OK alone. Escape ends as Rejected and so counts as Cancel.
        if (r == QDialog::Accepted) {
            title = dialog.Title();
            return datafile::TitleDialogResult::Ok;
        }
        return r == CDfTitleDlg::kNoTitle ? datafile::TitleDialogResult::NoTitle : datafile::TitleDialogResult::Cancel;
    });
}

// ---- Datafile Comment ----

CDatafileCommentDlg::CDatafileCommentDlg(CResistOption& option, const std::string& file, QWidget* parent)
    : QDialog(parent),
      m_controller(option.FileHeader(), option.DataFileEnv(), file, [](const std::string& line) { WriteLog(line); }) {
    setWindowTitle(CCommentController::kCaption);
    // Qt defers this deletion to the event loop, so the OK handler can still return normally after
    // close(). The launcher's guarded pointer then turns null, and the next request builds a fresh
    // dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    path = new QLabel(Q(m_controller.Path()));
    comment = new QLineEdit;
    comment->setMaxLength(CCommentController::kMaxLength);
    comment->setMinimumWidth(360);
    ok = DefaultButton("OK");
    // The edit starts empty and no change has been signalled yet, so OK is switched off by hand.
    // From the first change on, the controller decides.
    ok->setEnabled(false);
    cancel = new QPushButton("Cancel");
    auto* grid = new QGridLayout(this);
    AddLabelled(grid, 0, 0, "Current datafile:", path);
    AddLabelled(grid, 1, 0, "Comment:", comment);
    grid->addLayout(ButtonRow({ok, cancel}), 2, 0, 1, 2);
    connect(comment, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_controller.SetComment(t.toStdString());
        ok->setEnabled(m_controller.OkEnabled());
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        m_controller.OnOk();
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

// ---- samples ----

CSampleGrid::CSampleGrid(bool readOnly, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    AddHeadings(grid, 0, 0, {"Channel", "Name", "Thickness (mm)"});
    // Channel i sits in grid row i + 1 because row 0 holds the headings: index 0 is shown as
    // channel 1 in row 1, index 2 as channel 3 in row 3.
    for (int i = 0; i < 3; ++i) {
        names[i] = new QLineEdit;
        thicknesses[i] = new QLineEdit;
        names[i]->setReadOnly(readOnly);
        thicknesses[i]->setReadOnly(readOnly);
        names[i]->setMinimumWidth(200);
        grid->addWidget(new QLabel(QString::number(i + 1)), i + 1, 0);
        grid->addWidget(names[i], i + 1, 1);
        grid->addWidget(thicknesses[i], i + 1, 2);
    }
}

void CSampleGrid::Load(const stSAMPLE_TEXTS& texts) {
    for (size_t i = 0; i < 3; ++i) {
        names[i]->setText(Q(texts.names[i]));
        thicknesses[i]->setText(Q(texts.thicknesses[i]));
    }
}

stSAMPLE_TEXTS CSampleGrid::Texts() const {
    stSAMPLE_TEXTS t;
    for (size_t i = 0; i < 3; ++i) {
        t.names[i] = names[i]->text().toStdString();
        t.thicknesses[i] = thicknesses[i]->text().toStdString();
    }
    return t;
}

CSamplePropertiesDlg::CSamplePropertiesDlg(const datafile::stDATAFILE_DESC& desc, QWidget* parent)
    : QDialog(parent), m_controller(desc) {
    setWindowTitle(CSamplePropertiesController::kCaption);
    title = new QLineEdit(Q(m_controller.title));
    grid = new CSampleGrid(false);
    grid->Load(m_controller.texts);
    ok = DefaultButton("OK");
    cancel = new QPushButton("Cancel");
    help = new QPushButton("Help");
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel("Title:"));
    titleRow->addWidget(title);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addWidget(grid);
    layout->addLayout(ButtonRow({ok, cancel, help}));
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelp(); });
}

void CSamplePropertiesDlg::OnOk() {
    // The edits have no change handlers, so the controller learns of the entries here. Both copies
    // must come before Validate and Result, which would otherwise work on older values.
    m_controller.title = title->text().toStdString();
    m_controller.texts = grid->Texts();
    const std::string error = m_controller.Validate();
    if (!error.empty()) {
        plat::MessageBox(error, CSamplePropertiesController::kCaption, plat::MB_OK | plat::MB_ICONWARNING);
        return;
    }
    // The callback must run before accept(): in the modeless dialog accept() also starts its
    // deletion. In the modal new-file run the callback is unset and the caller reads Result()
    // after exec().
    if (onStore) onStore(m_controller.Result());
    accept();
}

// ---- Sample install ----

CSampleInstallDlg::CSampleInstallDlg(IChamber& chamber, QWidget* parent) : QDialog(parent), m_controller(chamber) {
    setWindowTitle(CSampleInstallController::kCaption);
    instruction = new QLabel;
    instruction->setMinimumWidth(380);
    instruction->setWordWrap(true);
    next = DefaultButton(QString());
    cancel = new QPushButton("Cancel");
    help = new QPushButton("Help");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addLayout(ButtonRow({next, cancel, help}));
    connect(next, &QPushButton::clicked, this, [this] {
        if (m_controller.OnNext()) accept();
        Refresh();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelp(); });
    // Refresh starts this timer while Next is disabled and stops it once Next is available. At 200
    // ms the controller is polled about five times a second.
    m_poll.setInterval(200);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        m_controller.Poll();
        Refresh();
    });
    Refresh();
}

void CSampleInstallDlg::Refresh() {
    const QString text = Q(m_controller.Instruction());
    // Refresh runs on each poll, so the text is compared first; an unchanged instruction skips the
    // layout work and leaves the window's size alone.
    if (instruction->text() != text) {
        instruction->setText(text);
        // A longer instruction wraps onto more lines than the window was made for: it grows.
        layout()->activate();
        // Only growth is applied: text that needs 140 pixels in a window 120 high makes it 140,
        // while a later instruction needing 90 leaves it at 140.
        const int height = layout()->totalHeightForWidth(width());
        if (height > this->height()) resize(width(), height);
    }
    next->setText(Q(m_controller.NextText()));
    next->setEnabled(m_controller.NextEnabled());
    // The isActive check matters because start() on a running timer would begin its interval again
    // at each refresh.
    if (m_controller.NextEnabled())
        m_poll.stop();
    else if (!m_poll.isActive())
        m_poll.start();
}

// ---- the sequence editors ----

CDlgSeqCmdDatafileComment::CDlgSeqCmdDatafileComment(const std::string& text, QWidget* parent)
    : QDialog(parent), m_controller(text) {
    setWindowTitle(CSeqCommentController::kCaption);
    edit = new QLineEdit(Q(text));
    edit->setMinimumWidth(380);
    ok = DefaultButton("OK");
    cancel = new QPushButton("Cancel");
    help = new QPushButton("Help");
    help->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(CSeqCommentController::kPrompt));
    layout->addWidget(edit);
    layout->addLayout(ButtonRow({ok, cancel, help}));
    edit->setFocus();
    // The initial text was set before the signal is connected below, so the first OK state has to
    // be asked for explicitly.
    ok->setEnabled(m_controller.OkEnabled());
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_controller.SetText(t.toStdString());
        ok->setEnabled(m_controller.OkEnabled());
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CChgDfilePropSheet::CChgDfilePropSheet(CSeqCmdContext& context, const stCHANGE_DATAFILE_PARAMS& params, QWidget* parent)
    : QDialog(parent), m_page(context, params) {
    setWindowTitle(CChangeDatafilePage::kSheetCaption);
    auto* page = new QWidget;
    folder = new QLineEdit;
    name = new QLineEdit;
    title = new QLineEdit;
    for (QLineEdit* e : {folder, name, title}) {
        e->setReadOnly(true);
        e->setMinimumWidth(320);
    }
    createNew = new QRadioButton("Create New File/Version");
    append = new QRadioButton("Append to File");
    // The page decides which is checked; Qt's exclusive group would fight a both-unchecked state.
    createNew->setAutoExclusive(false);
    append->setAutoExclusive(false);
    browse = new QPushButton("Browse");
    auto* grid = new QGridLayout(page);
    AddLabelled(grid, 0, 0, "Path:", folder);
    AddLabelled(grid, 1, 0, "Name:", name);
    grid->addWidget(browse, 1, 2);
    AddLabelled(grid, 2, 0, "Title:", title);
    grid->addWidget(createNew, 3, 1);
    grid->addWidget(append, 4, 1);
    samples = new CSampleGrid(true);
    tabs = new QTabWidget;
    tabs->addTab(page, "Datafile");
    tabs->addTab(samples, "Sample Properties");
    std::tie(ok, cancel) = AddSheetButtons(this, tabs);
    // clicked fires for the user's action but not for setChecked, so Refresh cannot set off these
    // handlers again. Qt may already have toggled the button by then; Refresh sets both radios to
    // what the page decided.
    connect(createNew, &QRadioButton::clicked, this, [this] {
        m_page.OnCreateNewClicked();
        Refresh();
    });
    connect(append, &QRadioButton::clicked, this, [this] {
        m_page.OnAppendClicked();
        Refresh();
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        m_page.OnBrowse();
        Refresh();
    });
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    Refresh();
}

// Copies the page's state to both tabs, so a handler can change the page without knowing which
// widgets are affected. The widgets it touches must exist, hence the constructor calls it last.
void CChgDfilePropSheet::Refresh() {
    const stCHANGE_DATAFILE_PARAMS& p = m_page.Params();
    folder->setText(Q(p.folder));
    name->setText(Q(p.fileName));
    title->setText(Q(p.title));
    createNew->setChecked(m_page.CreateNewChecked());
    append->setChecked(m_page.AppendChecked());
    createNew->setEnabled(m_page.RadiosEnabled());
    append->setEnabled(m_page.RadiosEnabled());
    samples->Load(LoadSampleTexts(p.samples));
}

void CChgDfilePropSheet::OnOk() {
    // The Datafile tab comes forward before the check, since a refusal may move the focus to
    // Browse, which sits on that tab. The sheet then stays open.
    tabs->setCurrentIndex(0);
    if (!m_page.OnSheetOk()) {
        if (m_page.BrowseHasFocus()) browse->setFocus();
        return;
    }
    accept();
}

stCHANGE_DATAFILE_PARAMS CChgDfilePropSheet::Result() const {
    stCHANGE_DATAFILE_PARAMS p = m_page.Params();
    // The grid is read-only in this sheet, so these texts are still the ones Refresh loaded from
    // the page's samples.
    p.samples = StoreSampleTexts(samples->Texts(), p.samples);
    return p;
}

CResistMeasSheet::CResistMeasSheet(const stRESIST_MEAS_PARAMS& params, QWidget* parent)
    : QDialog(parent), m_controller(params) {
    setWindowTitle(Q(params.caption));
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    AddHeadings(grid, 0, 0, {"Channel", "Excitation (uA)", "Configuration"});
    for (int i = 0; i < 3; ++i) {
        enabled[i] = new QCheckBox(QString(" %1").arg(i + 1));
        // The widgets take their starting values before their signals are connected below, so
        // filling the sheet does not write back to the controller. Capturing i by value gives each
        // lambda its own channel.
        enabled[i]->setChecked(params.channels[i].enabled != 0);
        excitation[i] = new QLineEdit(Q(m_controller.ExcitationText(i)));
        mode[i] = new QComboBox;
        for (const std::string& name : params.modeNames) mode[i]->addItem(Q(name));
        mode[i]->setCurrentIndex(m_controller.ModeIndex(i));
        grid->addWidget(enabled[i], i + 1, 0);
        grid->addWidget(excitation[i], i + 1, 1);
        grid->addWidget(mode[i], i + 1, 2);
        connect(enabled[i], &QCheckBox::toggled, this, [this, i](bool on) { m_controller.SetEnabled(i, on); });
        connect(excitation[i], &QLineEdit::textChanged, this,
                [this, i](const QString& t) { m_controller.SetExcitationText(i, t.toStdString()); });
        connect(mode[i], &QComboBox::activated, this, [this, i](int index) { m_controller.SelectMode(i, index); });
    }
    range = AddLabelled(grid, 4, 0, "Range (uA):", new QLabel(Q(params.rangeText)));
    readings = AddLabelled(grid, 5, 0, "Readings", new QLineEdit(Q(m_controller.ReadingsText())));
    connect(readings, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_controller.SetReadingsText(t.toStdString()); });
    tabs = new QTabWidget;
    tabs->addTab(page, CResistMeasController::kPageCaption);
    std::tie(ok, cancel) = AddSheetButtons(this, tabs);
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
}

void CResistMeasSheet::OnOk() {
    // The controller is already current, since the widgets report their changes as they happen. A
    // non-empty string is the error to show, and the sheet then stays open for a correction.
    const std::string error = m_controller.Validate();
    if (!error.empty()) {
        plat::MessageBox(error, windowTitle().toStdString(), plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    accept();
}

// ---- Mobility ----

CMobilitySheet::CMobilitySheet(const stMOBILITY_PARAMS& params, QWidget* parent)
    : QDialog(parent), m_controller(params) {
    using Edit = CMobilityController::Edit;
    using Choice = CMobilityController::Choice;
    using Measure = CMobilityController::Measure;
    using Page = CMobilityController::Page;
    setWindowTitle(CMobilityController::kCaption);

    auto* settings = new QWidget;
    auto* sgrid = new QGridLayout(settings);
    resistivity = new QCheckBox("Resistivity");
    hall = new QCheckBox("Hall Effect");
    mobility = new QCheckBox("Mobility");
    sgrid->addWidget(resistivity, 0, 0);
    sgrid->addWidget(hall, 1, 0);
    sgrid->addWidget(mobility, 2, 0);
    // The controller takes the click first and Refresh then redraws the boxes from it, so it can
    // change or undo what was ticked. With toggled instead of clicked, the setChecked calls in
    // Refresh would come back here as input.
    connect(resistivity, &QCheckBox::clicked, this, [this](bool on) {
        m_controller.ClickMeasure(Measure::Resistivity, on);
        Refresh();
    });
    connect(hall, &QCheckBox::clicked, this, [this](bool on) {
        m_controller.ClickMeasure(Measure::Hall, on);
        Refresh();
    });
    connect(mobility, &QCheckBox::clicked, this, [this](bool on) {
        m_controller.ClickMeasure(Measure::Mobility, on);
        Refresh();
    });
    AddHeadings(sgrid, 0, 1, {"Channel", "Excitation (uA)", "Steps"});
    for (int c = 0; c < 3; ++c) {
        channel[c] = new QCheckBox(QString::number(c + 1));
        connect(channel[c], &QCheckBox::clicked, this, [this, c](bool on) {
            m_controller.ClickChannel(c, on);
            Refresh();
        });
        ivExcitation[c] = BindEdit(Edit::IvExcitation, c);
        ivSteps[c] = BindEdit(Edit::IvSteps, c);
        sgrid->addWidget(channel[c], c + 1, 1);
        sgrid->addWidget(ivExcitation[c], c + 1, 2);
        sgrid->addWidget(ivSteps[c], c + 1, 3);
    }
    sgrid->setRowStretch(4, 1);

    auto* res = new QWidget;
    AddChannelPage(res, Page::Resistivity)->setRowStretch(6, 1);

    auto* hallPage = new QWidget;
    QGridLayout* hgrid = AddChannelPage(hallPage, Page::Hall);
    // The field settings use columns 3 and 4, to the right of the channel table's columns 0 to 2.
    // The index is 0 because these settings exist once, not per channel.
    initialField = AddLabelled(hgrid, 0, 3, "Initial (Oe)", BindEdit(Edit::InitialField, 0));
    finalField = AddLabelled(hgrid, 1, 3, "Final (Oe)", BindEdit(Edit::FinalField, 0));
    fieldPoints = AddLabelled(hgrid, 2, 3, "Steps", BindEdit(Edit::FieldPoints, 0));
    settling = AddLabelled(hgrid, 3, 3, "Settling (sec)", BindEdit(Edit::Settling, 0));
    spacing = AddLabelled(hgrid, 4, 3, "Spacing", BindChoice(Choice::Spacing, 0));
    initialOnly = new QCheckBox("Initial Field Only");
    connect(initialOnly, &QCheckBox::clicked, this, [this](bool on) {
        m_controller.ClickInitialOnly(on);
        Refresh();
    });
    hgrid->addWidget(initialOnly, 5, 3, 1, 2);
    hgrid->setRowStretch(6, 1);

    tabs = new QTabWidget;
    // The tab order must match the Page enum: the handler below casts the tab index to Page, and
    // OnOk casts a Page back to a tab index.
    tabs->addTab(settings, CMobilityController::kPageCaptions[0]);
    tabs->addTab(res, CMobilityController::kPageCaptions[1]);
    tabs->addTab(hallPage, CMobilityController::kPageCaptions[2]);
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged and would report a page change the user did not make.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        m_controller.ShowPage(static_cast<CMobilityController::Page>(index));
        Refresh();
    });
    std::tie(ok, cancel) = AddSheetButtons(this, tabs);
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    Refresh();
}

QGridLayout* CMobilitySheet::AddChannelPage(QWidget* page, CMobilityController::Page which) {
    using Edit = CMobilityController::Edit;
    using Choice = CMobilityController::Choice;
    const bool onHall = which == CMobilityController::Page::Hall;
    // These are references to the sheet's own arrays, so the loop below fills the members that
    // Refresh later uses. A page other than Hall takes the resistivity side.
    std::array<QLineEdit*, 3>& excitations = onHall ? hallExcitation : resExcitation;
    std::array<QComboBox*, 3>& modes = onHall ? hallMode : resMode;
    auto* grid = new QGridLayout(page);
    AddHeadings(grid, 0, 0, {"Channel", "Excitation (uA)", "Configuration"});
    for (int c = 0; c < 3; ++c) {
        grid->addWidget(new QLabel(QString::number(c + 1)), c + 1, 0);
        excitations[c] = BindEdit(onHall ? Edit::HallExcitation : Edit::ResExcitation, c);
        modes[c] = BindChoice(onHall ? Choice::HallMode : Choice::ResMode, c);
        grid->addWidget(excitations[c], c + 1, 1);
        grid->addWidget(modes[c], c + 1, 2);
    }
    (onHall ? hallIv : resIv) =
        AddLabelled(grid, 4, 0, "IV Curve", BindChoice(onHall ? Choice::HallIv : Choice::ResIv, 0));
    (onHall ? hallReadings : resReadings) =
        AddLabelled(grid, 5, 0, "Readings", BindEdit(onHall ? Edit::HallReadings : Edit::ResReadings, 0));
    return grid;
}

// Makes an edit that shows the controller's text and sends later changes back to it. The text goes
// in before the connection, so creating the edit does not count as a change.
QLineEdit* CMobilitySheet::BindEdit(CMobilityController::Edit edit, int c) {
    auto* line = new QLineEdit(Q(m_controller.Text(edit, c)));
    connect(line, &QLineEdit::textChanged, this,
            [this, edit, c](const QString& t) { m_controller.SetText(edit, c, t.toStdString()); });
    return line;
}

QComboBox* CMobilitySheet::BindChoice(CMobilityController::Choice choice, int c) {
    auto* box = new QComboBox;
    // The spacing names carry single bytes of the Western code page, which Latin-1 reads alike.
    for (const std::string& name : CMobilityController::Names(choice))
        box->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    // The item position is the index exchanged with the controller, so the items must keep the
    // order of Names(). They are added first because an empty box has no item to select.
    box->setCurrentIndex(m_controller.Index(choice, c));
    connect(box, &QComboBox::activated, this, [this, choice, c](int index) { m_controller.Select(choice, c, index); });
    return box;
}

// Brings check marks and enabled states in line with the controller. Texts and combo selections
// are left alone, since their own signals already delivered them; a disabled edit keeps its text.
void CMobilitySheet::Refresh() {
    using Measure = CMobilityController::Measure;
    using Page = CMobilityController::Page;
    const std::array<std::pair<QCheckBox*, Measure>, 3> boxes{
        {{resistivity, Measure::Resistivity}, {hall, Measure::Hall}, {mobility, Measure::Mobility}}};
    for (const auto& [box, m] : boxes) {
        box->setChecked(m_controller.Checked(m));
        box->setEnabled(m_controller.Enabled(m));
    }
    for (int c = 0; c < 3; ++c) {
        channel[c]->setChecked(m_controller.ChannelChecked(c));
        ivExcitation[c]->setEnabled(m_controller.IvEditsEnabled(c));
        ivSteps[c]->setEnabled(m_controller.IvEditsEnabled(c));
        const bool onRes = m_controller.ChannelControlsEnabled(Page::Resistivity, c);
        resExcitation[c]->setEnabled(onRes);
        resMode[c]->setEnabled(onRes);
        const bool onHall = m_controller.ChannelControlsEnabled(Page::Hall, c);
        hallExcitation[c]->setEnabled(onHall);
        hallMode[c]->setEnabled(onHall);
    }
    initialOnly->setChecked(m_controller.InitialOnly());
    // The final field, its steps and the spacing share one condition. The initial field and the
    // settling time are not touched here, so they stay enabled.
    finalField->setEnabled(m_controller.FieldRangeEnabled());
    fieldPoints->setEnabled(m_controller.FieldRangeEnabled());
    spacing->setEnabled(m_controller.FieldRangeEnabled());
}

void CMobilitySheet::OnOk() {
    if (const std::optional<CMobilityController::stERROR> error = m_controller.Validate()) {
        // The page with the error comes forward before the message appears, so the user sees the
        // entries it refers to.
        tabs->setCurrentIndex(static_cast<int>(error->page));
        plat::MessageBox(error->message, windowTitle().toStdString(), plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    accept();
}

int CQtEditorPort::EditDatafileComment(std::string& comment) {
    // The caller's comment is written on acceptance alone, so a cancel leaves it as it was. The
    // two return values need the same type, because the lambda's return type is deduced from them.
    return RunOnWindowThread([&] {
        CDlgSeqCmdDatafileComment dialog(comment, DialogParent());
        if (dialog.exec() != QDialog::Accepted) return kEditorCancelled;
        comment = dialog.Stored();
        return kEditorOk;
    });
}

int CQtEditorPort::EditChangeDatafile(stCHANGE_DATAFILE_PARAMS& params) {
    return RunOnWindowThread([&] {
        CChgDfilePropSheet sheet(m_context, params, DialogParent());
        if (sheet.exec() != QDialog::Accepted) return kEditorCancelled;
        // Result() must be read while the sheet exists, as it combines the page's params with
        // texts held in the grid's widgets.
        params = sheet.Result();
        return kEditorOk;
    });
}

int CQtEditorPort::EditResistMeas(stRESIST_MEAS_PARAMS& params) {
    return RunOnWindowThread([&] {
        CResistMeasSheet sheet(params, DialogParent());
        if (sheet.exec() != QDialog::Accepted) return kEditorCancelled;
        params = sheet.Result();
        return kEditorOk;
    });
}

int CQtEditorPort::EditMobility(stMOBILITY_PARAMS& params) {
    return RunOnWindowThread([&] {
        CMobilitySheet sheet(params, DialogParent());
        if (sheet.exec() != QDialog::Accepted) return kEditorCancelled;
        // The controller's params replace the caller's only after OnOk has accepted them; a
        // cancelled sheet skips this assignment.
        params = sheet.Result();
        return kEditorOk;
    });
}

// ---- the launcher ----

CQtDialogLauncher::CQtDialogLauncher(int hostWindow) : m_hostWindow(hostWindow) {}

// Defined here because deleting through the unique_ptr member needs the full CEngineIvSweep type,
// which the header only declares.
CQtDialogLauncher::~CQtDialogLauncher() = default;

QWidget* CQtDialogLauncher::Parent() const { return DialogParent(m_hostWindow); }

IIvSweep* CQtDialogLauncher::IvSweepFor(CResistOption& option) {
    // A provider, when set, has the final word: even a null result from it is returned without
    // trying the engine.
    if (m_ivSweep) return m_ivSweep(option);
    CResMeasScan* engine = option.ScanEngine();
    if (!engine) return nullptr;
    // The sweep object is made on first use and afterwards pointed at the given option's engine,
    // so its address stays the same across calls. The launcher keeps ownership.
    if (!m_engineSweep)
        m_engineSweep = std::make_unique<CEngineIvSweep>(engine);
    else
        m_engineSweep->SetEngine(engine);
    return m_engineSweep.get();
}

void CQtDialogLauncher::OpenDatafileComment(CResistOption& option, const std::string& datafile) {
    RunOnWindowThread([&] {
        // The first request for an option adds an empty record. References into a std::map survive
        // later insertions, so this one holds until the record is erased.
        QPointer<QDialog>& open = m_open[&option].comment;
        // An open dialog is raised with the data file it was created for; the new argument is used
        // only when a dialog is made.
        if (!open) {
            open = new CDatafileCommentDlg(option, datafile, Parent());
            open->show();
        }
        open->raise();
        open->activateWindow();
    });
}

namespace {
// Brings an open modeless dialog to the front, or makes it with `make`.
void OpenOnce(QPointer<QDialog>& open, const std::function<QDialog*()>& make) {
    // `make` runs only when the slot is empty, so the captions and other captured values of a
    // repeated request are ignored. A null result leaves the slot empty and shows nothing.
    if (!open) {
        open = make();
        if (!open) return;
        open->show();
    }
    open->raise();
    open->activateWindow();
}
}  // namespace

void CQtDialogLauncher::OpenQuickMeasure(CResistOption& option, bool hall, const std::string& title,
                                         const std::string& resultCaption) {
    RunOnWindowThread([&] {
        // Slot 0 serves hall == false and slot 1 hall == true, so both variants can be open side
        // by side.
        OpenOnce(m_open[&option].quick[hall ? 1 : 0],
                 [&] { return new CResQuickMeasDlg(option, hall, title, resultCaption, Parent()); });
    });
}

void CQtDialogLauncher::OpenIvCurve(CResistOption& option) {
    RunOnWindowThread([&] {
        IIvSweep* sweep = IvSweepFor(option);
        if (!sweep) {
            // Only an option object made without a hardware object has no excitation-scan engine.
            plat::MessageBox("IV curves need the bridge module, and the option has no hardware object.",
                             "Resistra Option", plat::MB_OK | plat::MB_ICONINFORMATION);
            return;
        }
        OpenOnce(m_open[&option].iv, [&] { return new CScanExcitQuickMeasDlg(option, sweep, Parent()); });
    });
}

void CQtDialogLauncher::OpenSwitchTest(CResistOption& option) {
    RunOnWindowThread([&] {
        OpenOnce(m_open[&option].switchTest, [&] { return new CTestSwitch(SwitchTestEnv(option), Parent()); });
    });
}

bool CQtDialogLauncher::RunSampleInstall(CResistOption& option) {
    return RunOnWindowThread([&] {
        // Declared before the dialog, which receives a reference to it, so that it is destroyed
        // after the dialog.
        CHostChamber chamber(option.Host());
        CSampleInstallDlg dialog(chamber, Parent());
        return dialog.exec() == QDialog::Accepted;
    });
}

void CQtDialogLauncher::OpenSettings(CResistOption& option) {
    RunOnWindowThread([&] {
        OpenOnce(m_open[&option].settings, [&]() -> QDialog* {
            // The dialog is modeless and its callback can run after this function has returned, so
            // it captures a pointer by value. The option must outlive the dialog, which CloseAll
            // can ensure.
            CResistOption* owner = &option;
            return new CSettingsDlg(
                option.SettingsPath(), [owner] { owner->ApplySavedSettings(); }, Parent());
        });
    });
}

void CQtDialogLauncher::CloseAll(CResistOption& option) {
    RunOnWindowThread([&] {
        auto it = m_open.find(&option);
        if (it == m_open.end()) return;
        // Deleting a dialog clears its QPointer, and deleting null does nothing, so empty slots
        // need no test. A slot added to stOPEN must be listed here too, or its dialog would
        // survive the option.
        for (QPointer<QDialog>* open :
             {&it->second.comment, &it->second.samples, &it->second.quick[0], &it->second.quick[1], &it->second.iv,
              &it->second.switchTest, &it->second.settings})
            delete open->data();
        // Without this, a later option object at the same address would find the old record.
        m_open.erase(it);
    });
}

std::optional<datafile::stDATAFILE_DESC> CQtDialogLauncher::RunNewFile(const datafile::stDATAFILE_DESC& prefill) {
    return RunOnWindowThread([&]() -> std::optional<datafile::stDATAFILE_DESC> {
        // onStore stays unset in this modal run, so OK validates and closes, and the description
        // goes back to the caller. Another ending gives nullopt.
        CSamplePropertiesDlg dialog(prefill, Parent());
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Result();
    });
}

bool CQtDialogLauncher::IsEditOpen(CResistOption& option) {
    return RunOnWindowThread([&] {
        auto it = m_open.find(&option);
        return it != m_open.end() && it->second.samples;
    });
}

void CQtDialogLauncher::OpenEdit(CResistOption& option) {
    RunOnWindowThread([&] {
        QPointer<QDialog>& open = m_open[&option].samples;
        if (!open) {
            // The samples are read when the dialog is made; asking again while it is open raises
            // it and keeps the entries not yet stored.
            auto* dialog = new CSamplePropertiesDlg(option.Samples(), Parent());
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            CResistOption* owner = &option;
            // Set before show(), so the callback is in place by the time the user can press OK.
            dialog->onStore = [owner](const datafile::stDATAFILE_DESC& desc) { owner->SetSamples(desc); };
            open = dialog;
            dialog->show();
        }
        open->raise();
        open->activateWindow();
    });
}

void CQtDialogLauncher::CloseEdit(CResistOption& option) {
    RunOnWindowThread([&] {
        auto it = m_open.find(&option);
        // Deleting bypasses OnOk, so entries not yet stored are dropped. The record stays, because
        // the option's other dialogs share it.
        if (it != m_open.end()) delete it->second.samples.data();
    });
}

QDialog* CQtDialogLauncher::CommentDialog(CResistOption& option) const {
    // find is used because operator[] would add a record and cannot be called on a const map. The
    // map is read directly here, without RunOnWindowThread, so call this on the window thread.
    auto it = m_open.find(&option);
    return it == m_open.end() ? nullptr : it->second.comment.data();
}

QDialog* CQtDialogLauncher::QuickMeasureDialog(CResistOption& option, bool hall) const {
    auto it = m_open.find(&option);
    return it == m_open.end() ? nullptr : it->second.quick[hall ? 1 : 0].data();
}

QDialog* CQtDialogLauncher::IvCurveDialog(CResistOption& option) const {
    auto it = m_open.find(&option);
    // The plain pointer returned does not turn null when the dialog is deleted, so fetch it again
    // instead of keeping it.
    return it == m_open.end() ? nullptr : it->second.iv.data();
}

QDialog* CQtDialogLauncher::SettingsDialog(CResistOption& option) const {
    auto it = m_open.find(&option);
    return it == m_open.end() ? nullptr : it->second.settings.data();
}

QDialog* CQtDialogLauncher::SwitchTestDialog(CResistOption& option) const {
    auto it = m_open.find(&option);
    return it == m_open.end() ? nullptr : it->second.switchTest.data();
}

QDialog* CQtDialogLauncher::SampleDialog(CResistOption& option) const {
    // This slot is filled by OpenEdit, which also serves OpenSampleProperties, so the result is
    // the same dialog for both routes.
    auto it = m_open.find(&option);
    return it == m_open.end() ? nullptr : it->second.samples.data();
}

}  // namespace ui

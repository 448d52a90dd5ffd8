#pragma once
// The sample properties dialog ("Sample Properties") as the data file selection uses it. New-file
// mode is modal: it shows a prefilled sample set and returns the entered one on OK, nothing on
// Cancel. Edit mode is modeless and stores its OK in the option's sample table itself. The window
// layer installs the dialog; without one, a headless port cancels new-file mode, opens no edit
// dialog, and says so on standard error and in the option log.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileRecords.h"

class CResistOption;

class ISampleDialogPort {
public:
    virtual ~ISampleDialogPort() = default;
    virtual std::optional<resistra::stDATAFILE_DESC> RunNewFile(const resistra::stDATAFILE_DESC& prefill) = 0;
    virtual bool IsEditOpen(CResistOption& option) = 0;
    // Shows the option's current sample table.
    virtual void OpenEdit(CResistOption& option) = 0;
    virtual void CloseEdit(CResistOption& option) = 0;
};

class CHeadlessSampleDialog : public ISampleDialogPort {
public:
    std::optional<resistra::stDATAFILE_DESC> RunNewFile(const resistra::stDATAFILE_DESC& prefill) override;
    bool IsEditOpen(CResistOption&) override { return false; }
    void OpenEdit(CResistOption& option) override;
    void CloseEdit(CResistOption&) override {}
};

// Records what happened ("new-file", "open", "close") and the prefilled sets; new-file mode
// answers from a queue (nothing = Cancel; an empty queue cancels). The edit dialog counts as open
// from OpenEdit until CloseEdit.
class CScriptedSampleDialog : public ISampleDialogPort {
public:
    void QueueNewFile(std::optional<resistra::stDATAFILE_DESC> answer);
    void SetEditOpen(bool open);

    std::optional<resistra::stDATAFILE_DESC> RunNewFile(const resistra::stDATAFILE_DESC& prefill) override;
    bool IsEditOpen(CResistOption&) override;
    void OpenEdit(CResistOption& option) override;
    void CloseEdit(CResistOption& option) override;

    std::vector<std::string> Events() const;
    std::vector<resistra::stDATAFILE_DESC> Prefills() const;
    // The sample table each OpenEdit showed.
    std::vector<resistra::stDATAFILE_DESC> EditShown() const;

private:
    mutable std::mutex m_;
    std::deque<std::optional<resistra::stDATAFILE_DESC>> answers_;
    std::vector<std::string> events_;
    std::vector<resistra::stDATAFILE_DESC> prefills_, editShown_;
    bool editOpen_ = false;
};

std::shared_ptr<ISampleDialogPort> GetSampleDialogPort();
// nullptr restores the headless port.
void SetSampleDialogPort(std::shared_ptr<ISampleDialogPort> port);

#pragma once
// The sample properties dialog ("Sample Properties") as the data file selection uses it. New-file
// mode is modal: it shows a prefilled sample set and returns the entered one on OK, nothing on
// Cancel. Edit mode is modeless and stores its OK in the option's sample table itself. The window
// layer installs the dialog; without one, a headless port cancels new-file mode, opens no edit
// dialog, and says so on standard error and in the option log.
#include <memory>
#include <optional>
#include <string>

#include "datafile/DataFileRecords.h"

class CResistOption;

class ISampleDialogPort {
public:
    virtual ~ISampleDialogPort() = default;
    virtual std::optional<datafile::stDATAFILE_DESC> RunNewFile(const datafile::stDATAFILE_DESC& prefill) = 0;
    virtual bool IsEditOpen(CResistOption& option) = 0;
    // Shows the option's current sample table.
    virtual void OpenEdit(CResistOption& option) = 0;
    virtual void CloseEdit(CResistOption& option) = 0;
};

class CHeadlessSampleDialog : public ISampleDialogPort {
public:
    std::optional<datafile::stDATAFILE_DESC> RunNewFile(const datafile::stDATAFILE_DESC& prefill) override;
    bool IsEditOpen(CResistOption&) override { return false; }
    void OpenEdit(CResistOption& option) override;
    void CloseEdit(CResistOption&) override {}
};

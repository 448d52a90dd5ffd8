#include "option/SampleDialogPort.h"

#include <unistd.h>

#include "core/WriteLog.h"
#include "platform/detail/ServiceSlot.h"

namespace {

plat::detail::ServiceSlot<ISampleDialogPort>& Slot() {
    static auto* slot =
        new plat::detail::ServiceSlot<ISampleDialogPort>([] { return std::make_shared<CHeadlessSampleDialog>(); });
    return *slot;
}

void NotAvailable(const std::string& what) {
    const std::string text = "Sample Properties: " + what + ", no window system";
    const std::string line = "Resistra: " + text + "\n";
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    WriteLog(text);
}

}  // namespace

std::optional<resistra::stDATAFILE_DESC> CHeadlessSampleDialog::RunNewFile(const resistra::stDATAFILE_DESC&) {
    NotAvailable("new data file cancelled");
    return std::nullopt;
}

void CHeadlessSampleDialog::OpenEdit(CResistOption&) { NotAvailable("not shown"); }

std::shared_ptr<ISampleDialogPort> GetSampleDialogPort() { return Slot().Current(); }

void SetSampleDialogPort(std::shared_ptr<ISampleDialogPort> port) { Slot().Set(std::move(port)); }

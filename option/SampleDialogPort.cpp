/*
 * Stands in for the sample dialog when there is no window system: new-file mode reports a cancel
 * and returns nothing, edit mode reports that it is not shown, both through one helper.
 */
#include "option/SampleDialogPort.h"

#include <unistd.h>

#include "core/WriteLog.h"

namespace {

void NotAvailable(const std::string& what) {
    const std::string text = "Sample Properties: " + what + ", no window system";
    const std::string line = "Resistra: " + text + "\n";
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    WriteLog(text);
}

}  // namespace

std::optional<datafile::stDATAFILE_DESC> CHeadlessSampleDialog::RunNewFile(const datafile::stDATAFILE_DESC&) {
    NotAvailable("new data file cancelled");
    return std::nullopt;
}

void CHeadlessSampleDialog::OpenEdit(CResistOption&) { NotAvailable("not shown"); }

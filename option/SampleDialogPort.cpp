#include "option/SampleDialogPort.h"

#include <unistd.h>

#include <mutex>

#include "core/WriteLog.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<ISampleDialogPort> g_port;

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

std::shared_ptr<ISampleDialogPort> GetSampleDialogPort() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_port) g_port = std::make_shared<CHeadlessSampleDialog>();
    return g_port;
}

void SetSampleDialogPort(std::shared_ptr<ISampleDialogPort> port) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_port = std::move(port);
}

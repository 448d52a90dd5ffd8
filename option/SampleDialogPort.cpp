#include "option/SampleDialogPort.h"

#include <unistd.h>

#include "option/CResistOption.h"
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

void CScriptedSampleDialog::QueueNewFile(std::optional<resistra::stDATAFILE_DESC> answer) {
    std::lock_guard<std::mutex> lk(m_);
    answers_.push_back(std::move(answer));
}

void CScriptedSampleDialog::SetEditOpen(bool open) {
    std::lock_guard<std::mutex> lk(m_);
    editOpen_ = open;
}

std::optional<resistra::stDATAFILE_DESC> CScriptedSampleDialog::RunNewFile(const resistra::stDATAFILE_DESC& prefill) {
    std::lock_guard<std::mutex> lk(m_);
    events_.push_back("new-file");
    prefills_.push_back(prefill);
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

bool CScriptedSampleDialog::IsEditOpen(CResistOption&) {
    std::lock_guard<std::mutex> lk(m_);
    return editOpen_;
}

void CScriptedSampleDialog::OpenEdit(CResistOption& option) {
    const resistra::stDATAFILE_DESC shown = option.Samples();
    std::lock_guard<std::mutex> lk(m_);
    events_.push_back("open");
    editShown_.push_back(shown);
    editOpen_ = true;
}

void CScriptedSampleDialog::CloseEdit(CResistOption&) {
    std::lock_guard<std::mutex> lk(m_);
    events_.push_back("close");
    editOpen_ = false;
}

std::vector<std::string> CScriptedSampleDialog::Events() const {
    std::lock_guard<std::mutex> lk(m_);
    return events_;
}

std::vector<resistra::stDATAFILE_DESC> CScriptedSampleDialog::Prefills() const {
    std::lock_guard<std::mutex> lk(m_);
    return prefills_;
}

std::vector<resistra::stDATAFILE_DESC> CScriptedSampleDialog::EditShown() const {
    std::lock_guard<std::mutex> lk(m_);
    return editShown_;
}

std::shared_ptr<ISampleDialogPort> GetSampleDialogPort() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_port) g_port = std::make_shared<CHeadlessSampleDialog>();
    return g_port;
}

void SetSampleDialogPort(std::shared_ptr<ISampleDialogPort> port) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_port = std::move(port);
}

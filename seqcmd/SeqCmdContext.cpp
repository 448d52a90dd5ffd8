/*
 * Passes calls on to the host when there is one and otherwise falls back to neutral results, so
 * commands need no host check of their own. The lent pointers sit in atomics and are withdrawn by
 * compare-and-exchange, while the editor port is handed out as a shared pointer under a mutex.
 */
#include "seqcmd/SeqCmdContext.h"

void CSeqCmdContext::LogError(int level, const std::string& source, const std::string& message) const {
    if (m_host) m_host->LogError(level, source, message);
}

void CSeqCmdContext::SetHoldoffState(int state) const {
    if (m_host) m_host->SetHoldoffState(state);
}

void CSeqCmdContext::GetField(double* oersted, int* status) const {
    double field = 0.0;
    int state = 0;
    // The locals give both outputs a defined value without a host, and a caller may pass null for
    // the one it does not need.
    if (m_host) m_host->GetField(&field, &state);
    if (oersted) *oersted = field;
    if (status) *status = state;
}

void CSeqCmdContext::SetField(double oersted, double rate) const {
    if (m_host) m_host->SetField(oersted, rate);
}

double CSeqCmdContext::MaxField() const { return m_host ? m_host->MaxField() : 0.0; }

double CSeqCmdContext::FieldRate() const { return m_host ? m_host->FieldRate() : 0.0; }

int CSeqCmdContext::Retro() const { return m_host ? m_host->Retro() : 0; }

std::string CSeqCmdContext::DataFolder() const { return m_host ? m_host->DataFolder() : std::string(); }

void CSeqCmdContext::ClearOwner(IDatafileOwner* owner) {
    IDatafileOwner* expected = owner;
    // If another owner was set in the meantime, the exchange fails and leaves that one in place. A
    // failed exchange overwrites expected, hence the local copy.
    m_owner.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void CSeqCmdContext::ClearResistEngine(CResMeas* engine) {
    CResMeas* expected = engine;
    m_engine.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void CSeqCmdContext::ClearScanEngine(CResMeasScan* engine) {
    CResMeasScan* expected = engine;
    m_scanEngine.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

std::shared_ptr<ISeqCmdEditorPort> CSeqCmdContext::Editors() const {
    std::lock_guard<std::mutex> lock(m_editorLock);
    // Built on first use and again after a null port was set, so callers need no null check.
    if (!m_editors) m_editors = std::make_shared<CHeadlessEditorPort>();
    return m_editors;
}

void CSeqCmdContext::SetEditors(std::shared_ptr<ISeqCmdEditorPort> port) {
    std::lock_guard<std::mutex> lock(m_editorLock);
    m_editors = std::move(port);
}

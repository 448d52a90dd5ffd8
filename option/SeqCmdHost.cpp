/*
 * Passes the sequence commands' calls on to the current host link and flags. Each method loads its
 * atomic pointer once into a local, so the null test and the use see the same pointer even if
 * SetHost runs in between.
 */
#include "option/SeqCmdHost.h"

#include "core/CHostApp.h"
#include "core/Paths.h"
#include "option/Installation.h"

void COptionSeqCmdHost::LogError(int level, const std::string& source, const std::string& message) {
    if (CHostApp* host = m_host.load()) host->LogError(level, source, message);
}

void COptionSeqCmdHost::SetHoldoffState(int state) {
    if (CHostApp* host = m_host.load()) host->SetHoldoffState(state);
}

std::string COptionSeqCmdHost::DataFolder() const { return GetDataDirectory(m_host.load()); }

// Without a host both outputs keep what the caller put there.
void COptionSeqCmdHost::GetField(double* oersted, int* status) {
    if (CHostApp* host = m_host.load()) host->GetField(oersted, status);
}

void COptionSeqCmdHost::SetField(double oersted, double rate) {
    if (CHostApp* host = m_host.load()) host->SetField(oersted, rate);
}

double COptionSeqCmdHost::MaxField() const {
    const CHostApp* host = m_host.load();
    return host ? host->m_maxField_Oe : 0.0;
}

double COptionSeqCmdHost::FieldRate() const {
    const CHostApp* host = m_host.load();
    return host ? host->m_fieldRate_OePerSec : 0.0;
}

int COptionSeqCmdHost::Retro() const {
    const OptionFlags* flags = m_flags.load();
    return flags ? flags->retro.load() : 0;
}

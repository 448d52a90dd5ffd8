#pragma once
// The host link as the sequence commands see it. Install hands it the installation's host link
// and UnInstall takes it away, so every call goes to the one in force at that moment, and nothing
// happens while there is none.
#include <atomic>

#include "seqcmd/SeqCmdContext.h"

class CHostApp;

class COptionSeqCmdHost final : public ISeqCmdHost {
public:
    void SetHost(CHostApp* host) { m_host.store(host); }

    void LogError(int level, const std::string& source, const std::string& message) override;
    void SetHoldoffState(int state) override;
    std::string DataFolder() const override;
    void GetField(double* oersted, int* status) override;
    void SetField(double oersted, double rate) override;
    double MaxField() const override;
    double FieldRate() const override;

private:
    std::atomic<CHostApp*> m_host{nullptr};
};

#pragma once
// The host link as the sequence commands see it. Install hands it the installation's host link
// and flags and UnInstall takes them away, so every call goes to the ones in force at that moment,
// and nothing happens while there are none.
#include <atomic>

#include "seqcmd/SeqCmdContext.h"

class CHostApp;
struct OptionFlags;

class COptionSeqCmdHost final : public ISeqCmdHost {
public:
    void SetHost(CHostApp* host, const OptionFlags* flags) {
        m_host.store(host);
        m_flags.store(flags);
    }

    void LogError(int level, const std::string& source, const std::string& message) override;
    void SetHoldoffState(int state) override;
    std::string DataFolder() const override;
    void GetField(double* oersted, int* status) override;
    void SetField(double oersted, double rate) override;
    double MaxField() const override;
    double FieldRate() const override;
    int Retro() const override;

private:
    std::atomic<CHostApp*> m_host{nullptr};
    std::atomic<const OptionFlags*> m_flags{nullptr};
};

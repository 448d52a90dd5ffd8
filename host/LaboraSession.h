#pragma once
// One host session: the option library registered, the host's object published under the
// platform's identifier, the option created by "Resistra" and installed; UnInstall when it ends.
#include <ostream>
#include <string>

#include "host/InstallLayout.h"
#include "host/LaboraHost.h"
#include "interfaces/InstallTree.h"
#include "platform/Automation.h"

struct stSESSION_CONFIG {
    const stLABORA_PLATFORM* platform = nullptr;
    std::string optionLibrary;  // registered with its DllRegisterServer before the option is created
    bool simulate = false;  // Install's bSimulating
    int optHandle = 1;
    int mainWnd = 0;  // no window in the command-line host
};

// What to tell the user after a failed Install: without bSimulating the option looks for its
// hardware, which a machine without it does not have.
std::string InstallFailedHint(bool simulated, const std::string& logFile);

class CLaboraSession {
public:
    explicit CLaboraSession(stSESSION_CONFIG config);
    ~CLaboraSession();  // Stop()
    CLaboraSession(const CLaboraSession&) = delete;
    CLaboraSession& operator=(const CLaboraSession&) = delete;

    // Registers, publishes, creates and installs. False when the option could not be created;
    // messages go to `err`. Install's own result is InstallResult().
    bool Start(std::ostream& err);
    // UnInstall (whenever the option was created, also after a failed Install), release, revoke.
    // Returns UnInstall's result, or -1 when there was no option.
    int Stop();

    CLaboraHost& Host() { return *m_host.get(); }
    plat::DispatchCaller& Option() { return m_option; }
    int InstallResult() const { return m_installResult; }

private:
    void CheckRegistry(std::ostream& err);

    stSESSION_CONFIG m_config;
    plat::ComPtr<CLaboraHost> m_host;
    plat::DispatchCaller m_option;
    uint32_t m_cookie = 0;
    bool m_published = false;
    int m_installResult = -1;
};

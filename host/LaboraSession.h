#pragma once
// One host session: the option library registered, the host's object published under the
// platform's identifier, the option created by "Resistra" and installed; UnInstall when it ends.
#include <ostream>
#include <string>

#include "host/InstallLayout.h"
#include "host/LaboraHost.h"
#include "host/Platforms.h"
#include "platform/Automation.h"

struct stSESSION_CONFIG {
    const stLABORA_PLATFORM* platform = nullptr;
    std::string optionLibrary;  // registered with its DllRegisterServer before the option is created
    bool simulate = false;      // Install's bSimulating
    int optHandle = 1;
    int mainWnd = 0;  // no window in the command-line host
};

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

    CLaboraHost& Host() { return *host_.get(); }
    plat::DispatchCaller& Option() { return option_; }
    int InstallResult() const { return installResult_; }

private:
    stSESSION_CONFIG config_;
    plat::ComPtr<CLaboraHost> host_;
    plat::DispatchCaller option_;
    uint32_t cookie_ = 0;
    bool published_ = false;
    int installResult_ = -1;
};

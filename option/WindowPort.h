#pragma once
// The port through which the log window's and the control panel's logic objects get a window.
// The window layer installs one when the host runs with a window system; the headless port makes
// none, so that the objects keep their state and nothing is shown.
#include <memory>

class CVdpLog;
class CDlgMain;

class IOptionWindowPort {
public:
    virtual ~IOptionWindowPort() = default;
    // After the object's Create: parentWindow is the host's main window id (0 = none).
    virtual void LogWindowCreated(CVdpLog& log, int parentWindow) = 0;
    // Before the object's window state goes; the window must drop its binding here.
    virtual void LogWindowDestroyed(CVdpLog& log) = 0;
    virtual void ControlPanelCreated(CDlgMain& panel, int parentWindow) = 0;
    virtual void ControlPanelDestroyed(CDlgMain& panel) = 0;
};

class CHeadlessWindowPort : public IOptionWindowPort {
public:
    void LogWindowCreated(CVdpLog&, int) override {}
    void LogWindowDestroyed(CVdpLog&) override {}
    void ControlPanelCreated(CDlgMain&, int) override {}
    void ControlPanelDestroyed(CDlgMain&) override {}
};

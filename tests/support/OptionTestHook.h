#pragma once
// An interface for tests on the option object made by the test build of the module
// (libResistraTestModule.so): the same entry points and option as libResistra.so, whose object
// also answers this interface. The product module does not know it.
#include <cstdint>
#include <vector>

#include "option/Prototypes.h"
#include "platform/Automation.h"

// {5C1D7A92-3E64-4B0F-A8D2-71F09B3C6E15}
inline const plat::IID IID_IOptionTestHook = {
    0x5C1D7A92, 0x3E64, 0x4B0F, {0xA8, 0xD2, 0x71, 0xF0, 0x9B, 0x3C, 0x6E, 0x15}};

class IOptionTestHook : public plat::IUnknown {
public:
    // Install makes its prototypes with `factory` instead of the build's own classes; an empty
    // function restores them.
    virtual void SetPrototypeFactory(PrototypeFactory factory) = 0;
    // The listed handle of a prototype slot, or 0.
    virtual int32_t PrototypeHandle(CmdKind kind) = 0;
    // The handles of the listed objects, head first.
    virtual std::vector<int32_t> CommandHandles() = 0;
    // The listed object behind a handle, or nullptr.
    virtual CSeqCmd_Base* FindCommand(int32_t handle) = 0;
    // The control panel's window: -1 when there is none, else bit 0 visible, bit 1 minimized.
    virtual int ControlPanelState() = 0;
    // Hides or minimizes the control panel's window as a user would.
    virtual void HideControlPanel(bool minimize) = 0;

protected:
    ~IOptionTestHook() override = default;
};

// The option object of the test module: the real option that also answers IOptionTestHook through
// a tear-off.
#include <atomic>
#include <new>

#include "module/OptionObject.h"
#include "option/ControlPanel.h"
#include "tests/support/OptionTestHook.h"

using plat::HRESULT;

namespace {

// Keeps its option alive while it lives. Every interface but its own is the option's, IUnknown
// included, so the object's identity stays the option's.
class COptionTestHook final : public IOptionTestHook {
public:
    // Holding the option in a ComPtr is what lets the tear-off outlive the caller's own reference
    // to the option.
    explicit COptionTestHook(COption* option) : m_option(option) {}
    HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        if (!out) return plat::E_POINTER;
        if (iid == IID_IOptionTestHook) {
            AddRef();
            *out = static_cast<IOptionTestHook*>(this);
            return plat::S_OK;
        }
        // The reference handed out here is counted on the option and not in m_refs, so the
        // tear-off can go away while that pointer stays in use.
        return m_option->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        // The count is kept in a local because delete this destroys m_refs, and the return value
        // is still needed afterwards.
        uint32_t left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    void SetPrototypeFactory(PrototypeFactory factory) override { m_option->SetPrototypeFactory(std::move(factory)); }
    int32_t PrototypeHandle(CmdKind kind) override { return m_option->Commands().PrototypeHandle(kind); }
    std::vector<int32_t> CommandHandles() override {
        auto handles = m_option->Commands().Handles();
        return {handles.begin(), handles.end()};
    }
    CSeqCmd_Base* FindCommand(int32_t handle) override { return m_option->Commands().Find(handle); }
    int ControlPanelState() override {
        CDlgMain* panel = Panel();
        // Without a panel or its window the answer is -1. Otherwise bit 0 means visible and bit 1
        // minimized, so 1 is visible and not minimized, 2 is minimized but not visible, and 3 is
        // both.
        if (!panel || !panel->HasWindow()) return -1;
        return (panel->IsVisible() ? 1 : 0) | (panel->IsMinimized() ? 2 : 0);
    }
    void HideControlPanel(bool minimize) override {
        CDlgMain* panel = Panel();
        if (!panel) return;
        if (minimize)
            panel->Minimize();
        else
            panel->Hide();
    }

private:
    CDlgMain* Panel() const {
        // The option may have no installation, as before Install, and the null result then reaches
        // the callers, which test for it.
        COptionInstallation* installation = m_option->Installation();
        return installation ? installation->Panel() : nullptr;
    }
    // The destructor is private, so the object can't live on the stack or be deleted from outside;
    // Release ends its life.
    ~COptionTestHook() override = default;
    plat::ComPtr<COption> m_option;
    // The count starts at 1 for the pointer that CTestOption::QueryInterface hands out, which is
    // why that method does not call AddRef.
    std::atomic<uint32_t> m_refs{1};
};

class CTestOption final : public COption {
public:
    explicit CTestOption(const plat::TypeLibDesc& lib) : COption(lib) {}
    HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        // A new tear-off is made for each such query on the option, so two queries give different
        // pointers, while a query on the tear-off returns itself.
        if (out && iid == IID_IOptionTestHook) {
            *out = static_cast<IOptionTestHook*>(new (std::nothrow) COptionTestHook(this));
            return *out ? plat::S_OK : static_cast<HRESULT>(0x8007000Eu);  // E_OUTOFMEMORY
        }
        return COption::QueryInterface(iid, out);
    }

private:
    ~CTestOption() override = default;
};

}  // namespace

plat::ComPtr<COption> CreateOptionObject(const plat::TypeLibDesc& lib) {
    // Attach takes over the reference the new object is born with; adding another one here would
    // keep the option alive for good.
    return plat::ComPtr<COption>::Attach(new CTestOption(lib));
}

#include "option/COption.h"

#include "core/AbortEvent.h"
#include "core/WriteLog.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/ModuleLock.h"
#include "platform/Strings.h"
#include "seqcmd/IResistRunner.h"

using plat::HRESULT;
using plat::Variant;

namespace {

std::string Hex(int value) { return plat::Format("%x", static_cast<unsigned>(value)); }

}  // namespace

plat::ComPtr<COption> COption::Create(const plat::TypeLibDesc& lib) {
    return plat::ComPtr<COption>::Attach(new COption(lib));
}

COption::COption(const plat::TypeLibDesc& lib) : plat::DispatchObject(lib.iface) {
    // The library stays loaded while any option object exists.
    LockModule();
    BindMethods();
}

COption::~COption() {
    // A host that releases the object without UnInstall must not leave the installation behind
    // (UnInstall does nothing unless this object installed).
    UnInstall();
    // The sink points into this library, which the host may unload once the object is gone.
    DetachBoxLog();
    UnlockModule();
}

void COption::BindMethods() {
    auto setInt = [](Variant* r, int v) {
        if (r) *r = Variant::Int(v);
    };
    auto setBool = [](Variant* r, int v) {
        if (r) *r = Variant::Bool(v != 0);
    };
    auto setText = [](Variant* r, std::string v) {
        if (r) *r = Variant::Text(std::move(v));
    };

    Bind("SubmitDatafile", [this, setInt](Variant* a, Variant* r) {
        setInt(r, SubmitDatafile(a[0].str, a[1].i4));
        return plat::S_OK;
    });
    Bind("CommandMessage", [this, setBool](Variant* a, Variant* r) {
        setBool(r, CommandMessage(a[0].i4, a[1].i4, a[2].i4));
        return plat::S_OK;
    });
    Bind("Install", [this, setBool](Variant* a, Variant* r) {
        setBool(r, Install(a[0].i4, a[1].i4, a[2].i4));
        return plat::S_OK;
    });
    Bind("UnInstall", [this, setBool](Variant*, Variant* r) {
        setBool(r, UnInstall());
        return plat::S_OK;
    });
    Bind("Configure", [this, setBool](Variant*, Variant* r) {
        setBool(r, Configure());
        return plat::S_OK;
    });
    Bind("RunSequenceMeasurement", [this, setInt](Variant* a, Variant* r) {
        setInt(r, RunSequenceMeasurement(a[0].i4, a[1].str));
        return plat::S_OK;
    });
    Bind("AbortMeasurement", [this, setInt](Variant* a, Variant* r) {
        setInt(r, AbortMeasurement(a[0].i4, a[1].i4));
        return plat::S_OK;
    });
    Bind("QueryAbort", [this, setInt](Variant* a, Variant* r) {
        setInt(r, QueryAbort(a[0].i4));
        return plat::S_OK;
    });
    Bind("DestroySeqCmd", [this, setInt](Variant* a, Variant* r) {
        setInt(r, DestroySeqCmd(a[0].i4, a[1].i4));
        return plat::S_OK;
    });
    Bind("ParseCommandString", [this, setInt](Variant* a, Variant* r) {
        setInt(r, ParseCommandString(a[0].i4, a[1].i4, a[2].str));
        return plat::S_OK;
    });
    Bind("GetEditorString", [this, setText](Variant* a, Variant* r) {
        setText(r, GetEditorString(a[0].i4, a[1].i4));
        return plat::S_OK;
    });
    Bind("GetFileString", [this, setText](Variant* a, Variant* r) {
        setText(r, GetFileString(a[0].i4, a[1].i4));
        return plat::S_OK;
    });
    Bind("GetToolbarString", [this, setText](Variant* a, Variant* r) {
        setText(r, GetToolbarString(a[0].i4, a[1].i4));
        return plat::S_OK;
    });
    Bind("EditSeqCommand", [this, setInt](Variant* a, Variant* r) {
        setInt(r, EditSeqCommand(a[0].i4, a[1].i4));
        return plat::S_OK;
    });
    Bind("GetClassItem", [this, setInt](Variant* a, Variant* r) {
        setInt(r, GetClassItem(a[0].i4, a[1].i4, a[2].i4));
        return plat::S_OK;
    });
    Bind("InitParms", [this, setInt](Variant* a, Variant* r) {
        setInt(r, InitParms(a[0].i4, a[1].i4));
        return plat::S_OK;
    });
}

int COption::SubmitDatafile(const std::string& datafilePath, int mode) {
    (void)datafilePath;
    (void)mode;
    if (Tracing()) WriteLog("Submit datafile Option");
    WriteLog("Starting sequence");
    return 0;
}

int COption::CommandMessage(int messageId, int wparam, int lParam) {
    if (CDlgMain* panel = m_installation ? m_installation->Panel() : nullptr) {
        if (CResistOption* option = panel->Option()) option->HandleMenuCommand(messageId, wparam, lParam);
        // Every pick brings the control panel up, matched or not.
        panel->ShowRestored();
    }
    return 0;
}

int COption::Configure() { return 1; }

int COption::RunSequenceMeasurement(int hMeasure, const std::string& params) {
    if (Tracing()) WriteLog("iamhere-run1");
    static constexpr CmdKind kOrder[] = {CmdKind::VDPCO, CmdKind::VDPDF, CmdKind::VDPRE, CmdKind::VDPHA,
                                         CmdKind::VDPMO};
    for (CmdKind kind : kOrder) {
        CSeqCmd_Base* proto = m_commands.Prototype(kind);
        if (!proto || proto->CommandId() != hMeasure) continue;
        if (kind == CmdKind::VDPRE || kind == CmdKind::VDPHA) {
            // Both kinds run on the VDPRE prototype; the VDPHA prototype's own run is never used.
            auto* runner = dynamic_cast<IResistRunner*>(m_commands.Prototype(CmdKind::VDPRE));
            if (runner) runner->RunResistMeas(params, kind == CmdKind::VDPHA ? 1 : 0);
        } else {
            proto->RunSequenceMeasurement(params);
        }
        break;
    }
    return 0;
}

int COption::AbortMeasurement(int hMeasure, int bQuery) {
    (void)hMeasure;
    (void)bQuery;
    WriteLog("Sequence completed");
    SetAbortEventIfExists();
    return 0;
}

int COption::QueryAbort(int hMeasure) { return AbortMeasurement(hMeasure, 0); }

int COption::DestroySeqCmd(int hMeasure, int hSeqCmd) {
    (void)hMeasure;
    m_commands.Destroy(hSeqCmd);  // refuses prototypes and unknown handles
    return 0;
}

int COption::ParseCommandString(int hMeasure, int hSeqCmd, const std::string& params) {
    (void)hMeasure;
    if (Tracing()) WriteLog("iamhere Oparse " + params);
    CSeqCmd_Base* cmd = m_commands.Find(hSeqCmd);
    // A handle the option never gave out cannot hold the line: rejected.
    return cmd ? cmd->ParseCommandString(params) : 1;
}

std::string COption::GetEditorString(int hMeasure, int hSeqCmd) {
    if (Tracing()) WriteLog(plat::Format("iamhere get edit %d %x", hMeasure, static_cast<unsigned>(hSeqCmd)));
    CSeqCmd_Base* cmd = m_commands.Find(hSeqCmd);
    std::string text = cmd ? cmd->GetEditorString() : std::string();
    if (Tracing()) WriteLog(text);
    return text;
}

std::string COption::GetFileString(int hMeasure, int hSeqCmd) {
    (void)hMeasure;
    CSeqCmd_Base* cmd = m_commands.Find(hSeqCmd);
    return cmd ? cmd->GetFileString() : std::string();
}

std::string COption::GetToolbarString(int hMeasure, int hSeqCmd) {
    (void)hMeasure;
    CSeqCmd_Base* cmd = m_commands.Find(hSeqCmd);
    return cmd ? cmd->GetToolbarString() : std::string();
}

int COption::EditSeqCommand(int hMeasure, int hSeqCmd) {
    (void)hMeasure;
    CSeqCmd_Base* cmd = m_commands.Find(hSeqCmd);
    return cmd ? cmd->EditSeqCommand() : 0;
}

int COption::GetClassItem(int hMeasure, int lMode, int hSeqCmd) {
    (void)lMode;
    CSeqCmd_Base* source = m_commands.Find(hSeqCmd);
    static constexpr CmdKind kOrder[] = {CmdKind::VDPCO, CmdKind::VDPDF, CmdKind::VDPRE, CmdKind::VDPHA,
                                         CmdKind::VDPMO};
    CSeqCmd_Base* proto = nullptr;
    CmdKind kind = CmdKind::VDPCO;
    for (CmdKind k : kOrder) {
        CSeqCmd_Base* p = m_commands.Prototype(k);
        if (p && p->CommandId() == hMeasure) {
            proto = p;
            kind = k;
            break;
        }
    }
    if (!proto) return 0;
    std::unique_ptr<CSeqCmd_Base> created(proto->CreateSameKind());
    if (!created) return 0;
    created->SetCommandId(hMeasure);
    CSeqCmd_Base* object = created.get();
    CCommandList::Handle handle = m_commands.InsertHead(std::move(created));
    if (handle == 0) return 0;
    if (source) object->CopyParamsFrom(*source);
    if (Tracing()) {
        if (kind == CmdKind::VDPHA) {
            WriteLog("iamhere Create Hall " + Hex(handle) + " " + Hex(hSeqCmd));
        } else if (kind == CmdKind::VDPMO) {
            int first = 0, second = 0;
            if (source) source->TraceValues(first, second);
            WriteLog(plat::Format("iamhere Create Mob %x %x %d %d", static_cast<unsigned>(handle),
                                  static_cast<unsigned>(hSeqCmd), first, second));
        }
    }
    return handle;
}

int COption::InitParms(int hMeasure, int hSeqCmd) {
    (void)hMeasure;
    if (Tracing()) WriteLog("iamhere option initparms");
    if (CSeqCmd_Base* cmd = m_commands.Find(hSeqCmd)) cmd->InitParms();
    return 0;
}

// A stand-in for the option, for the host's tests: an in-process server registered as "Resistra"
// with the option's sixteen methods. Install binds to the host's published object and registers
// two kinds of sequence line:
//   FKRUN words...  finishes by releasing the hold-off; the words say what else it does:
//                   "error" / "warn" log a level 2 / level 1 entry ("warnlf" one whose text ends in a
//                   line end, as some of the option's do), "write PATH" writes a file,
//                   "graph PATH" asks the host to plot PATH, "change PATH" writes the option's log
//                   line for a change of data file to PATH (the log sits where the option's does), "worker" releases
//                   from a thread of its own after a 5 s clock sleep, "measure" from a thread that shows 20
//                   progress texts 100 ms of clock time apart and then a results text (kFakeResults); a line
//                   with the word "bad" is rejected when loaded, with two logged reasons when it
//                   also holds "why".
//   FKHNG words...  never releases the hold-off, except after an abort when "abortable" is given.
// It adds two menu items, "&Fake,Open" and "&Fake,Closed", the second disabled.
// The mnemonics of this double are its own, so that nothing here passes for the real commands.
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Automation.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Resources.h"
#include "platform/Strings.h"

using plat::HRESULT;
using plat::ParamType;
using plat::ResultType;
using plat::Variant;

namespace {
const plat::CLSID kFakeClsid = *plat::GUID::Parse("{3F9B2C11-7E4A-4D0B-A1C2-58D6E0F41A93}");
// The form of the option's results texts, its units in Windows-1252 as the option sends them.
const char* const kFakeResults =
    "Hall results: Ch1 RH = -0.0625 +/- 0.00125 cm\xB3/C, n = 1e+20 1/cm\xB3, mu = 12.5 cm\xB2/V-sec; Ch2 no result; "
    "Ch3 RH = 3.5 +/- 0.25 cm\xB3/C, n = 1.5e+18 1/cm\xB3";
const char* const kHostIds[4] = {"HD.LABORA.TAIGA.1", "HD.LABORA.FJORD.1", "HD.LABORA.STEPPE.1", "HD.LABORA.TUNDRA.1"};

plat::InterfaceDesc OptionInterface() {
    constexpr ParamType I = ParamType::Int;
    constexpr ParamType S = ParamType::Text;
    struct Row {
        const char* name;
        std::vector<plat::ParamDesc> params;
        ResultType result;
    };
    const std::vector<Row> rows = {
        {"SubmitDatafile", {{"szDatafilePath", S}, {"mode", I}}, ResultType::Int},
        {"CommandMessage", {{"messageId", I}, {"wparam", I}, {"lParam", I}}, ResultType::Bool},
        {"Install", {{"optHandle", I}, {"mainWndHandle", I}, {"bSimulating", I}}, ResultType::Bool},
        {"UnInstall", {}, ResultType::Bool},
        {"Configure", {}, ResultType::Bool},
        {"RunSequenceMeasurement", {{"hMeasure", I}, {"szParams", S}}, ResultType::Int},
        {"AbortMeasurement", {{"hMeasure", I}, {"bQuery", I}}, ResultType::Int},
        {"QueryAbort", {{"hMeasure", I}}, ResultType::Int},
        {"DestroySeqCmd", {{"hMeasure", I}, {"HSeqCmd", I}}, ResultType::Int},
        {"ParseCommandString", {{"hMeasure", I}, {"HSeqCmd", I}, {"szParams", S}}, ResultType::Int},
        {"GetEditorString", {{"hMeasure", I}, {"HSeqCmd", I}}, ResultType::Text},
        {"GetFileString", {{"hMeasure", I}, {"HSeqCmd", I}}, ResultType::Text},
        {"GetToolbarString", {{"hMeasure", I}, {"HSeqCmd", I}}, ResultType::Text},
        {"EditSeqCommand", {{"hMeasure", I}, {"HSeqCmd", I}}, ResultType::Int},
        {"GetClassItem", {{"hMeasure", I}, {"lMode", I}, {"HSeqCmd", I}}, ResultType::Int},
        {"InitParms", {{"hMeasure", I}, {"HSeqCmd", I}}, ResultType::Int},
    };
    plat::InterfaceDesc desc;
    desc.name = "IOption";
    desc.iid = *plat::GUID::Parse("{3F9B2C12-7E4A-4D0B-A1C2-58D6E0F41A93}");
    plat::DISPID id = 1;
    for (const Row& r : rows) {
        plat::MethodDesc m;
        m.id = id++;
        m.name = r.name;
        m.params = r.params;
        m.result = r.result;
        desc.methods.push_back(std::move(m));
    }
    return desc;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool HasWord(const std::vector<std::string>& words, const std::string& w) {
    for (const std::string& x : words)
        if (x == w) return true;
    return false;
}

std::mutex g_liveMutex;
int g_liveLineObjects = 0;

class CFakeOption : public plat::DispatchObject {
public:
    static constexpr int kRunPrototype = 1, kHangPrototype = 2;

    CFakeOption() : plat::DispatchObject(OptionInterface()) {
        Bind("Install", [this](Variant* a, Variant* r) { return Result(r, Install(a[0].i4, a[1].i4, a[2].i4)); });
        Bind("UnInstall", [this](Variant*, Variant* r) { return Result(r, UnInstall()); });
        Bind("GetClassItem", [this](Variant* a, Variant* r) { return Result(r, GetClassItem(a[0].i4)); });
        Bind("ParseCommandString", [this](Variant* a, Variant* r) { return Result(r, Parse(a[1].i4, a[2].str)); });
        Bind("GetEditorString", [this](Variant* a, Variant* r) { return Text(r, Editor(a[1].i4)); });
        Bind("GetFileString", [this](Variant* a, Variant* r) { return Text(r, Line(a[1].i4)); });
        Bind("GetToolbarString", [this](Variant* a, Variant* r) {
            return Text(r, a[0].i4 == m_runId ? "Fake Run" : a[0].i4 == m_hangId ? "Fake Hang" : "");
        });
        Bind("DestroySeqCmd", [this](Variant* a, Variant* r) { return Result(r, Destroy(a[1].i4)); });
        Bind("RunSequenceMeasurement", [this](Variant* a, Variant* r) { return Result(r, Run(a[0].i4, a[1].str)); });
        Bind("AbortMeasurement", [this](Variant*, Variant* r) { return Result(r, Abort()); });
        Bind("QueryAbort", [this](Variant*, Variant* r) { return Result(r, Abort()); });
        for (const char* name : {"SubmitDatafile", "CommandMessage", "Configure", "EditSeqCommand", "InitParms"})
            Bind(name, [](Variant*, Variant* r) { return Result(r, 0); });
    }

protected:
    ~CFakeOption() override {
        JoinWorkers();
        std::lock_guard<std::mutex> lock(g_liveMutex);
        g_liveLineObjects -= static_cast<int>(m_lines.size());
    }

private:
    static HRESULT Result(Variant* r, int v) {
        if (r) *r = Variant::Int(v);
        return plat::S_OK;
    }
    static HRESULT Text(Variant* r, const std::string& v) {
        if (r) *r = Variant::Text(v);
        return plat::S_OK;
    }

    int HostCall(const char* name, std::vector<Variant> args) {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        if (!m_host.IsBound()) return -1;
        Variant r;
        int32_t v = 0;
        if (plat::Failed(m_host.Call(name, std::move(args), &r))) return -1;
        return r.ToInt(v) ? v : 0;
    }

    void ReleaseHoldoff() {
        if (m_taiga) {
            std::string reply;
            int32_t error = 0;
            HostCall("SendTaigaCommand", {Variant::Text("HOLDOFF -1"), Variant::RefText(&reply),
                                          Variant::RefInt(&error), Variant::Int(15), Variant::Double(10000.0)});
        } else {
            HostCall("SetHoldoffState", {Variant::Int(-1)});
        }
    }

    void LogError(int level, const std::string& message) {
        HostCall("LogError", {Variant::Int(m_opt), Variant::Int(level), Variant::Text("CFakeOption::Run"),
                              Variant::Text(message), Variant::Int(10)});
    }

    // The session's test names its option log in RESISTRA_FAKE_OPTION_LOG. The module's own path
    // would not do: the module is never unloaded, and every later install tree links the same file,
    // so the loader keeps answering with the path of the first tree, long removed.
    // Without the setting: <system folder>/libResistra.so -> <option folder>/logfiles/ResistraLog.txt
    static void WriteLog(const std::string& text) {
        std::string file;
        if (const char* named = std::getenv("RESISTRA_FAKE_OPTION_LOG"); named && *named) {
            file = named;
        } else {
            std::string module = plat::ModulePathOf(reinterpret_cast<const void*>(&CFakeOption::WriteLog));
            std::string optionDir = module.substr(0, module.rfind('/'));
            optionDir = optionDir.substr(0, optionDir.rfind('/'));
            file = optionDir + "/logfiles/ResistraLog.txt";
        }
        std::ofstream(file, std::ios::app) << "01/02/2026 03:04:05 AM 1.000 " << text << "\r\n";
    }

    int Install(int opt, int wnd, int simulating) {
        m_opt = opt;
        for (int i = 0; i < 4 && !m_host.IsBound(); ++i) {
            plat::ComPtr<plat::IUnknown> unknown;
            if (plat::Failed(plat::GetActiveObject(kHostIds[i], unknown.Put())) || !unknown) continue;
            plat::IDispatch* dispatch = nullptr;
            if (plat::Failed(unknown->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
                continue;
            std::lock_guard<std::mutex> lock(m_hostMutex);
            m_host.Reset(plat::ComPtr<plat::IDispatch>::Attach(dispatch));
            m_taiga = i == 0;
        }
        if (!m_host.IsBound()) return 1;
        m_runId = HostCall("RegisterMeasurement",
                           {Variant::Int(opt), Variant::Text("FKRUN"), Variant::Text("/fake"), Variant::Int(1)});
        HostCall("SetSeqCmdItem", {Variant::Int(opt), Variant::Int(m_runId), Variant::Int(kRunPrototype)});
        m_hangId = HostCall("RegisterMeasurement",
                            {Variant::Int(opt), Variant::Text("FKHNG"), Variant::Text("/fake"), Variant::Int(2)});
        HostCall("SetSeqCmdItem", {Variant::Int(opt), Variant::Int(m_hangId), Variant::Int(kHangPrototype)});
        // One menu item left as the host makes it, one disabled.
        HostCall("AddMenuItem", {Variant::Int(opt), Variant::Text(kOpenItem), Variant::RefInt(&m_openItem)});
        HostCall("AddMenuItem", {Variant::Int(opt), Variant::Text(kClosedItem), Variant::RefInt(&m_closedItem)});
        HostCall("EnableMenuItem", {Variant::Int(opt), Variant::Int(m_closedItem), Variant::Int(0)});
        HostCall("DisplayStatus",
                 {Variant::Int(opt), Variant::Text(plat::Format("installed wnd=%d sim=%d exe=", wnd, simulating) +
                                                   plat::OwnExecutablePath())});
        return 0;
    }

    int UnInstall() {
        JoinWorkers();
        HostCall("ClrSeqCmdItem", {Variant::Int(m_opt), Variant::Int(m_runId), Variant::Int(kRunPrototype)});
        HostCall("UnRegisterMeasurement", {Variant::Int(m_opt), Variant::Int(m_runId)});
        HostCall("ClrSeqCmdItem", {Variant::Int(m_opt), Variant::Int(m_hangId), Variant::Int(kHangPrototype)});
        HostCall("UnRegisterMeasurement", {Variant::Int(m_opt), Variant::Int(m_hangId)});
        HostCall("DeleteMenuItem", {Variant::Int(m_opt), Variant::Text(kOpenItem), Variant::Int(m_openItem)});
        HostCall("DeleteMenuItem", {Variant::Int(m_opt), Variant::Text(kClosedItem), Variant::Int(m_closedItem)});
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host.Reset();
        return 1;
    }

    int GetClassItem(int id) {
        if (id == 0 || (id != m_runId && id != m_hangId)) return 0;
        std::lock_guard<std::mutex> lock(m_);
        int handle = m_nextHandle++;
        m_lines[handle] = "";
        std::lock_guard<std::mutex> live(g_liveMutex);
        ++g_liveLineObjects;
        return handle;
    }

    int Parse(int handle, const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(m_);
            auto it = m_lines.find(handle);
            if (it == m_lines.end()) return 1;
            it->second = text;
        }
        const std::vector<std::string> words = Words(text);
        if (!HasWord(words, "bad")) return 0;
        if (HasWord(words, "why")) {
            LogError(2, "fake refusal");
            LogError(2, "its second reason");
        }
        return 1;
    }

    std::string Line(int handle) {
        std::lock_guard<std::mutex> lock(m_);
        auto it = m_lines.find(handle);
        return it == m_lines.end() ? "" : it->second;
    }

    std::string Editor(int handle) {
        std::string line = Line(handle);
        size_t blank = line.find(' ');
        return "Fake: " + (blank == std::string::npos ? std::string() : line.substr(blank + 1));
    }

    int Destroy(int handle) {
        std::lock_guard<std::mutex> lock(m_);
        if (m_lines.erase(handle)) {
            std::lock_guard<std::mutex> live(g_liveMutex);
            --g_liveLineObjects;
        }
        return 0;
    }

    int Run(int id, const std::string& params) {
        HostCall("DisplayStatus", {Variant::Int(m_opt), Variant::Text("run " + params)});
        std::vector<std::string> words = Words(params);
        if (id == m_hangId) {
            std::lock_guard<std::mutex> lock(m_);
            m_releaseOnAbort = HasWord(words, "abortable");
            return 0;
        }
        if (id != m_runId) return 0;
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "error") LogError(2, "fake failure");
            if (words[i] == "warn") LogError(1, "fake warning");
            if (words[i] == "warnlf") LogError(1, "fake warning ending its line\r\n");
            if (words[i] == "write" && i + 1 < words.size()) std::ofstream(words[i + 1], std::ios::app) << "row\r\n";
            if (words[i] == "change" && i + 1 < words.size())
                WriteLog("Sequence Changing Datafile to: " + words[i + 1]);
            if (words[i] == "graph" && i + 1 < words.size())
                HostCall("DisplayGraph", {Variant::Int(m_opt), Variant::Text(words[i + 1])});
        }
        if (HasWord(words, "measure")) {
            std::lock_guard<std::mutex> lock(m_);
            m_workers.emplace_back([this] {
                for (int i = 1; i <= 20; ++i) {
                    plat::Sleep(100);
                    HostCall("DisplayStatus", {Variant::Int(m_opt),
                                               Variant::Text(plat::Format("Fake: step %d of 20 (%d%%)", i, i * 5))});
                }
                HostCall("DisplayStatus", {Variant::Int(m_opt), Variant::Text(kFakeResults)});
                ReleaseHoldoff();
            });
            return 0;
        }
        if (HasWord(words, "worker")) {
            std::lock_guard<std::mutex> lock(m_);
            m_workers.emplace_back([this] {
                plat::Sleep(5000);
                ReleaseHoldoff();
            });
            return 0;
        }
        ReleaseHoldoff();
        return 0;
    }

    int Abort() {
        LogError(1, "abort requested");
        bool release = false;
        {
            std::lock_guard<std::mutex> lock(m_);
            release = m_releaseOnAbort;
            m_releaseOnAbort = false;
        }
        if (release) ReleaseHoldoff();
        return 0;
    }

    void JoinWorkers() {
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_);
            workers.swap(m_workers);
        }
        for (std::thread& t : workers) t.join();
    }

    std::mutex m_hostMutex;
    plat::DispatchCaller m_host;
    bool m_taiga = false;
    int m_opt = 0, m_runId = 0, m_hangId = 0;
    static constexpr const char* kOpenItem = "&Fake,Open";
    static constexpr const char* kClosedItem = "&Fake,Closed";
    int32_t m_openItem = 0, m_closedItem = 0;
    std::mutex m_;
    std::map<int, std::string> m_lines;
    int m_nextHandle = 100;
    bool m_releaseOnAbort = false;
    std::vector<std::thread> m_workers;
};

class CFakeFactory : public plat::IClassFactory {
public:
    HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        if (!out) return plat::E_POINTER;
        if (iid == plat::IID_IUnknown || iid == plat::IID_IClassFactory) {
            *out = this;
            AddRef();
            return plat::S_OK;
        }
        *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    // The factory is a static object of the module.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT CreateInstance(plat::IUnknown* outer, const plat::IID& iid, void** out) override {
        if (outer) return plat::CLASS_E_NOAGGREGATION;
        auto* option = new CFakeOption();
        HRESULT hr = option->QueryInterface(iid, out);
        option->Release();
        return hr;
    }
    HRESULT LockServer(bool) override { return plat::S_OK; }
};

CFakeFactory g_factory;
}  // namespace

extern "C" {
HRESULT DllRegisterServer() {
    return plat::RegisterServer(kFakeClsid, "Resistra", "Fake option for the host's tests",
                                plat::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)), false);
}
HRESULT DllUnregisterServer() { return plat::UnregisterServer(kFakeClsid, "Resistra"); }
HRESULT DllGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out) {
    if (!clsid || !iid || !out) return plat::E_POINTER;
    if (*clsid != kFakeClsid) return plat::CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(*iid, out);
}
// Never unloaded: worker threads of a test may still be on their way out.
HRESULT DllCanUnloadNow() { return plat::S_FALSE; }
// Line objects made by GetClassItem and not yet destroyed, across every option object.
int FakeOptionLiveLineObjects() {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return g_liveLineObjects;
}
}

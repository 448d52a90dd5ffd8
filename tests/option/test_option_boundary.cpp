// The option's automation boundary as a host meets it: a module is registered and the option
// object created by its identifier "Resistra". The real libResistra.so answers for the file, its
// registration and its exports; the test build of the module (same entry points, option and type
// library) answers IOptionTestHook, through which the five prototypes Install makes are test
// doubles, so every routing decision is visible in their journal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Automation.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Ports.h"
#include "platform/Registry.h"
#include "platform/Strings.h"
#include "tests/option/FakeCommands.h"
#include "tests/option/LogLines.h"
#include "tests/support/OptionTestHook.h"
#include "tests/support/TestSupport.h"

namespace {

namespace ts = testing_support;
using plat::HRESULT;
using plat::Variant;

// Both paths are macros set by the build. The registry test expects kModule back character for
// character as the registered server path.
constexpr const char* kModule = RESISTRA_MODULE_PATH;
constexpr const char* kTestModule = RESISTRA_TEST_MODULE_PATH;

// A file that can't be loaded and an entry point that can't be found both give E_FAIL. The result
// is stored before FreeLibrary, and the load is balanced here, so this call does not itself keep
// the module in memory.
HRESULT CallEntryPoint(const char* name, const char* module = kModule) {
    plat::LibraryHandle lib = plat::LoadLibrary(module);
    if (!lib) return plat::E_FAIL;
    auto fn = reinterpret_cast<plat::DllRegisterServerFn>(plat::GetProcAddress(lib, name));
    HRESULT hr = fn ? fn() : plat::E_FAIL;
    plat::FreeLibrary(lib);
    return hr;
}

using ts::LogTexts;

// The cast gives %x the unsigned argument it expects. The result is lower case without a prefix,
// so 255 becomes "ff", the form the trace lines use for handles.
std::string Hex(int v) { return plat::Format("%x", static_cast<unsigned>(v)); }

// Runs a program with the test's environment; its exit code and standard output.
std::pair<int, std::string> RunProgram(const std::string& command) {
    std::string out;
    // popen runs the command through the shell and captures standard output only. A program that
    // can't be found therefore ends with the shell's code 127, which can't be taken for the
    // client's own exit code 3.
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {-1, out};
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int status = ::pclose(p);
    // A process ended by a signal has no exit code and is reported as -1, the same value as a
    // failed popen.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// `module` registered (in the install tree's configuration home) and the option created from it.
class ModuleFixture : public ::testing::Test {
protected:
    explicit ModuleFixture(const char* module) : m_module(module) {}

    // The scripted message boxes go in first, so that nothing done from here on waits for a user.
    // A failed ASSERT leaves SetUp early; the test body is then skipped but TearDown still runs,
    // possibly without an option.
    void SetUp() override {
        plat::SetMessageBoxPort(boxes);
        ASSERT_EQ(CallEntryPoint("DllRegisterServer", m_module), plat::S_OK);
        option = Create();
        ASSERT_TRUE(option);
    }

    void TearDown() override {
        // A test may have dropped the option or uninstalled it already. The null check covers the
        // first case, and UnInstall also answers true when nothing is installed. The message box
        // port is removed last, so that a box shown during the clean-up still goes to the script.
        if (option) Call("UnInstall");
        option.Reset();
        plat::SetMessageBoxPort(nullptr);
    }

    static plat::ComPtr<plat::IDispatch> Create() {
        plat::ComPtr<plat::IDispatch> created;
        // The check does not end the test, so on failure the caller gets a null pointer; SetUp
        // asserts on it before the option is used.
        EXPECT_EQ(plat::CreateObject("Resistra", created.Put()), plat::S_OK) << plat::LastCreationError();
        return created;
    }

    plat::DISPID IdOf(const std::string& name) {
        // The id starts at -1, which is no method's id, so a failed lookup can't end in a call to
        // some real method.
        plat::DISPID id = -1;
        EXPECT_EQ(option->GetIDsOfNames(name.c_str(), &id), plat::S_OK) << name;
        return id;
    }
    // Arguments go to Invoke in the order the method declares them, not reversed as in a Windows
    // DISPPARAMS block. The call itself must succeed; what the method answered is left to the
    // caller.
    Variant CallId(plat::DISPID id, std::vector<Variant> args = {}) {
        Variant r;
        EXPECT_EQ(option->Invoke(id, args.data(), static_cast<uint32_t>(args.size()), &r), plat::S_OK) << "id " << id;
        return r;
    }
    Variant Call(const std::string& name, std::vector<Variant> args = {}) {
        return CallId(IdOf(name), std::move(args));
    }
    // This also reads the Bool results, with true as 1 and false as 0, so Int("UnInstall") is
    // compared with 1.
    int Int(const std::string& name, std::vector<Variant> args = {}) { return Call(name, std::move(args)).i4; }
    std::string Text(const std::string& name, std::vector<Variant> args = {}) {
        return Call(name, std::move(args)).str;
    }

    // The tests take 0, the Bool value false, as a successful Install. Most other Bool methods
    // here, such as Configure and UnInstall, report true instead, so don't turn this into a truth
    // check.
    int Install(int simulate = 1) {
        return Int("Install", {Variant::Int(77), Variant::Int(0), Variant::Int(simulate)});
    }
    std::vector<std::string> Log() { return LogTexts(tree.LogPath()); }

    const char* m_module;
    // The order of these members matters. The tree comes before the objects that work inside it,
    // clock must exist before scopedClock is built from it, and host before published takes its
    // raw pointer. Destruction runs the other way, so the publication ends while the host still
    // exists.
    ts::InstallTree tree;
    std::shared_ptr<plat::InstantClock> clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scopedClock{clock};
    std::shared_ptr<plat::ScriptedMessageBox> boxes = std::make_shared<plat::ScriptedMessageBox>();
    plat::ComPtr<ts::RecordingHost> host = ts::RecordingHost::Create();
    ts::PublishedHost published{host.get(), "HD.LABORA.FJORD.1"};
    plat::ComPtr<plat::IDispatch> option;
};

// Tests on this fixture see the shipped module through its automation interface and exports alone,
// since it does not answer the test hook.
class RealModule : public ModuleFixture {
protected:
    RealModule() : ModuleFixture(kModule) {}
};

// Tests on this fixture run with fake commands, which lets them compare the journal with the exact
// operations expected.
class OptionBoundary : public ModuleFixture {
protected:
    OptionBoundary() : ModuleFixture(kTestModule) {}

    void SetUp() override {
        ModuleFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only. Without this check
        // the next line would go through a null option.
        if (HasFatalFailure()) return;
        ASSERT_EQ(option->QueryInterface(IID_IOptionTestHook, reinterpret_cast<void**>(hook.Put())), plat::S_OK);
        // The factory has to be in place before Install, because that is when the prototypes are
        // made. SetUp leaves the Install itself to the test, so that the state before it can be
        // tested too.
        hook->SetPrototypeFactory(ts::FakeFactory(journal));
    }

    void TearDown() override {
        // The hook holds its own reference to the option, so it must go first; otherwise the
        // option would survive the base TearDown.
        hook.Reset();
        ModuleFixture::TearDown();
    }

    // The id is read from the prototype itself, so the tests don't depend on its number. This
    // needs an installed option: without prototypes FindCommand has nothing to return and the call
    // would go through null.
    int KindId(CmdKind kind) { return hook->FindCommand(hook->PrototypeHandle(kind))->CommandId(); }
    int Proto(CmdKind kind) { return hook->PrototypeHandle(kind); }
    // The result is null for a handle that is not listed. The option keeps ownership, so the
    // pointer is good only until the command is destroyed or the option is uninstalled.
    ts::FakeCommand* Fake(int handle) { return dynamic_cast<ts::FakeCommand*>(hook->FindCommand(handle)); }
    // A source of 0 stands for no source, so the new command starts with its defaults. The result
    // is the new handle, or 0 when nothing was made.
    int NewItem(CmdKind kind, int source = 0) {
        return Int("GetClassItem", {Variant::Int(KindId(kind)), Variant::Int(0), Variant::Int(source)});
    }

    // The fakes share ownership of the journal, because their destructors still write to it and
    // may run late in the clean-up.
    std::shared_ptr<ts::CommandJournal> journal = std::make_shared<ts::CommandJournal>();
    plat::ComPtr<IOptionTestHook> hook;
};

// ---- the type library and the registration ----

TEST_F(RealModule, TypeLibraryInTheFileDeclaresTheSixteenMethods) {
    using plat::ParamType;
    using plat::ResultType;
    constexpr ParamType I = ParamType::Int, S = ParamType::Text;
    struct Row {
        int id;
        const char* name;
        ResultType result;
        std::vector<plat::ParamDesc> params;
    };
    // The rows are in the order of the file's methods: row i is compared with method i, so row 0
    // must have id 1. Moving a method in the library breaks this test even if its id stays the
    // same.
    const std::vector<Row> expected = {
        {1, "SubmitDatafile", ResultType::Int, {{"szDatafilePath", S}, {"mode", I}}},
        {2, "CommandMessage", ResultType::Bool, {{"messageId", I}, {"wparam", I}, {"lParam", I}}},
        {3, "Install", ResultType::Bool, {{"optHandle", I}, {"mainWndHandle", I}, {"bSimulating", I}}},
        {4, "UnInstall", ResultType::Bool, {}},
        {5, "Configure", ResultType::Bool, {}},
        {6, "RunSequenceMeasurement", ResultType::Int, {{"hMeasure", I}, {"szParams", S}}},
        {7, "AbortMeasurement", ResultType::Int, {{"hMeasure", I}, {"bQuery", I}}},
        {8, "QueryAbort", ResultType::Int, {{"hMeasure", I}}},
        {9, "DestroySeqCmd", ResultType::Int, {{"hMeasure", I}, {"HSeqCmd", I}}},
        {10, "ParseCommandString", ResultType::Int, {{"hMeasure", I}, {"HSeqCmd", I}, {"szParams", S}}},
        {11, "GetEditorString", ResultType::Text, {{"hMeasure", I}, {"HSeqCmd", I}}},
        {12, "GetFileString", ResultType::Text, {{"hMeasure", I}, {"HSeqCmd", I}}},
        {13, "GetToolbarString", ResultType::Text, {{"hMeasure", I}, {"HSeqCmd", I}}},
        {14, "EditSeqCommand", ResultType::Int, {{"hMeasure", I}, {"HSeqCmd", I}}},
        {15, "GetClassItem", ResultType::Int, {{"hMeasure", I}, {"lMode", I}, {"HSeqCmd", I}}},
        {16, "InitParms", ResultType::Int, {{"hMeasure", I}, {"HSeqCmd", I}}},
    };
    // The library is read straight from the module file, so this half of the test depends on
    // neither the registry nor the created object.
    std::optional<plat::TypeLibDesc> lib = plat::LoadTypeLibFromFile(kModule);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->name, "OPTIONLib");
    EXPECT_EQ(lib->helpString, "Option OLE Control module");
    EXPECT_EQ(lib->major, 1);
    EXPECT_EQ(lib->minor, 0);
    EXPECT_EQ(lib->iface.name, "IOption");
    EXPECT_EQ(lib->coclassName, "OPTION");
    // The sizes must match before the loop indexes both lists; a mere EXPECT would let it run past
    // the shorter one. The same holds for the parameter counts below.
    ASSERT_EQ(lib->iface.methods.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const plat::MethodDesc& m = lib->iface.methods[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(m.id, expected[i].id);
        EXPECT_EQ(m.name, expected[i].name);
        EXPECT_EQ(m.result, expected[i].result);
        ASSERT_EQ(m.params.size(), expected[i].params.size());
        for (size_t p = 0; p < m.params.size(); ++p) {
            EXPECT_EQ(m.params[p].name, expected[i].params[p].name);
            EXPECT_EQ(m.params[p].type, expected[i].params[p].type);
        }
    }
    // The longer name is an alias: it has no row of its own above, yet looking it up must give the
    // very entry that id 9 gives.
    EXPECT_EQ(lib->iface.Find("DestroySeqCommand"), lib->iface.Find(9));

    // The registration names the same identifiers as the library file.
    plat::CLSID clsid;
    ASSERT_EQ(plat::CLSIDFromProgID("Resistra", &clsid), plat::S_OK);
    EXPECT_EQ(clsid, lib->clsid);
    EXPECT_EQ(plat::InprocServerPath(clsid).value_or(""), kModule);
    plat::RegistryStore store = plat::RegistryStore::User();
    const std::string classKey = "Software\\Classes\\CLSID\\" + clsid.ToString();
    // Each fallback differs from the text expected, so a missing value shows up as a failed
    // comparison.
    EXPECT_EQ(store.GetString(classKey + "\\MultiInstance", "").value_or("?"), "0");
    EXPECT_EQ(store.GetString(classKey + "\\ProgID", "").value_or(""), "Resistra");
    // The last part of the key is the library's version, the major 1 and minor 0 checked above.
    EXPECT_TRUE(store.KeyExists("Software\\Classes\\TypeLib\\" + lib->libid.ToString() + "\\1.0"));
}

TEST_F(RealModule, ClassFactoryAndUnloadQuery) {
    // This extra load keeps the library mapped for the whole test. The two function pointers below
    // would otherwise dangle once the last option object is gone.
    plat::LibraryHandle lib = plat::LoadLibrary(kModule);
    ASSERT_TRUE(lib);
    auto getClassObject = reinterpret_cast<plat::DllGetClassObjectFn>(plat::GetProcAddress(lib, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<plat::DllCanUnloadNowFn>(plat::GetProcAddress(lib, "DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject && canUnload);
    std::optional<plat::TypeLibDesc> desc = plat::LoadTypeLibFromFile(kModule);
    ASSERT_TRUE(desc);

    plat::ComPtr<plat::IClassFactory> factory;
    void* out = nullptr;
    // The library's identifier is a valid GUID but names no class, so the entry point has to
    // refuse it and leave the output null.
    EXPECT_EQ(getClassObject(&desc->libid, &plat::IID_IClassFactory, &out), plat::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(getClassObject(&desc->clsid, &plat::IID_IClassFactory, reinterpret_cast<void**>(factory.Put())),
              plat::S_OK);

    plat::ComPtr<plat::IDispatch> outer = Create();
    // A class that can't be aggregated has to refuse any outer object. The second option serves as
    // that outer object and is also one of the two live objects that hold the library below.
    EXPECT_EQ(factory->CreateInstance(outer.get(), plat::IID_IDispatch, &out), plat::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);

    // Every live option object keeps the library loaded; so does a server lock.
    EXPECT_EQ(canUnload(), plat::S_FALSE);
    outer.Reset();
    option.Reset();
    // The factory is still held at this point, and yet unloading is allowed: a reference to the
    // factory does not count, whereas a live option or a server lock does.
    EXPECT_EQ(canUnload(), plat::S_OK);
    factory->LockServer(true);
    EXPECT_EQ(canUnload(), plat::S_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(canUnload(), plat::S_OK);
    // The factory's code lives in the library, so it has to be released before the library is.
    factory.Reset();
    plat::FreeLibrary(lib);
}

TEST(OptionRegistration, RegisterThenAnotherProgramCreatesItThenUnregister) {
    ts::TempDir dir;
    // The child programs inherit this variable, so the registration tool and the client share one
    // empty configuration folder and the user's own registry is left alone. The module fixture
    // can't be used here, since it registers the module before the test starts.
    ts::ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    const std::string regsvr = REGSVR_PATH, client = OPTION_CLIENT_PATH, lib = kModule;

    EXPECT_EQ(RunProgram(client).first, 3) << "nothing registered yet";
    ASSERT_EQ(RunProgram(regsvr + " " + lib).first, 0);
    auto [code, out] = RunProgram(client);
    // The client never calls Install, so this also shows that Configure answers true on an option
    // that was just created.
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("Configure=true"), std::string::npos) << out;

    ASSERT_EQ(RunProgram(regsvr + " -u " + lib).first, 0);
    EXPECT_EQ(RunProgram(client).first, 3) << "the identifier is gone";
    // A second unregistration finds no type library.
    EXPECT_EQ(CallEntryPoint("DllUnregisterServer"), static_cast<HRESULT>(0x80040200u));

    // Listing reads the module file, so it still works after the registration has been removed.
    auto [listCode, listing] = RunProgram(regsvr + " --list " + lib);
    EXPECT_EQ(listCode, 0);
    EXPECT_NE(listing.find("OPTIONLib"), std::string::npos) << listing;
}

TEST(OptionRegistration, UnwritableRegistryFailsAsTypeLibraryError) {
    ts::TempDir dir;
    ts::WriteFile(dir.Path() + "/file", "not a folder");
    // The configuration folder would have to lie below a regular file, so it can't be created.
    // Unlike a folder without write permission, this also fails for a privileged user.
    ts::ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "/file/config");
    EXPECT_EQ(CallEntryPoint("DllRegisterServer"), static_cast<HRESULT>(0x80040200u));
}

// ---- what the modules expose ----

// The defined dynamic symbols of a module file, by name, as the linker left them.
std::set<std::string> ExportedSymbols(const std::string& module) {
    // The option -D lists the dynamic symbol table, which is what other programs can link to, and
    // --defined-only drops the symbols the module merely imports.
    auto [code, out] = RunProgram(std::string(NM_PATH) + " -D --defined-only " + module);
    EXPECT_EQ(code, 0) << out;
    std::set<std::string> names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <type> <name>"
        const size_t last = line.find_last_of(' ');
        // The name follows the last space, so a line such as "0000 T DllCanUnloadNow" gives
        // "DllCanUnloadNow". A line without a space is skipped.
        if (last != std::string::npos) names.insert(line.substr(last + 1));
    }
    return names;
}

TEST(ModuleExports, BothModulesExportTheFourEntryPointsAndNothingElse) {
    // Linker-made symbols some toolchains put in every shared object.
    const std::set<std::string> linkerMade = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    const std::set<std::string> entryPoints = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                               "DllUnregisterServer"};
    // The test build is held to the same list: its hook is reached through QueryInterface and
    // needs no export of its own.
    for (const char* module : {kModule, kTestModule}) {
        SCOPED_TRACE(module);
        std::set<std::string> exported;
        for (const std::string& name : ExportedSymbols(module))
            if (!linkerMade.count(name)) exported.insert(name);
        // Comparing whole sets catches both a missing entry point and an extra symbol that leaked
        // out.
        EXPECT_EQ(exported, entryPoints);
    }
}

TEST_F(RealModule, TheOptionAnswersOnlyItsOwnInterfaces) {
    std::optional<plat::TypeLibDesc> lib = plat::LoadTypeLibFromFile(kModule);
    ASSERT_TRUE(lib);
    // The test module's hook; the product must not know it.
    const plat::IID oldHook = *plat::GUID::Parse("{5C1D7A92-3E64-4B0F-A8D2-71F09B3C6E15}");
    struct Case {
        const char* what;
        plat::IID iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IUnknown", plat::IID_IUnknown, plat::S_OK},
        {"IDispatch", plat::IID_IDispatch, plat::S_OK},
        {"IOption", lib->iface.iid, plat::S_OK},
        {"IClassFactory", plat::IID_IClassFactory, plat::E_NOINTERFACE},
        {"the test hook", oldHook, plat::E_NOINTERFACE},
    };
    plat::ComPtr<plat::IUnknown> identity;
    ASSERT_EQ(option->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(identity.Put())), plat::S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer starts with a value that is neither null nor an object, so a refused query
        // that forgets to write null is noticed.
        plat::IUnknown* out = reinterpret_cast<plat::IUnknown*>(0x1);
        EXPECT_EQ(option->QueryInterface(c.iid, reinterpret_cast<void**>(&out)), c.expected);
        if (c.expected == plat::S_OK) {
            ASSERT_NE(out, nullptr);
            // The addresses are compared as plain pointers: IUnknown, IDispatch and IOption must
            // all be one and the same pointer, not merely belong to one object.
            EXPECT_EQ(static_cast<void*>(out), static_cast<void*>(identity.get()));
            // Each successful query added a reference, which has to be given back or the option
            // would stay alive after the test.
            out->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST_F(OptionBoundary, TheTestHookIsATearOffWithTheOptionsIdentity) {
    EXPECT_EQ(IID_IOptionTestHook, *plat::GUID::Parse("{5C1D7A92-3E64-4B0F-A8D2-71F09B3C6E15}"));
    // The helper returns the address after giving its reference back. That is sound because option
    // and hook keep both objects alive, and because the callers compare the address without using
    // it.
    auto query = [](plat::IUnknown* from, const plat::IID& iid) {
        void* out = nullptr;
        EXPECT_EQ(from->QueryInterface(iid, &out), plat::S_OK);
        if (out) static_cast<plat::IUnknown*>(out)->Release();
        return out;
    };
    void* identity = query(option.get(), plat::IID_IUnknown);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(query(hook.get(), plat::IID_IUnknown), identity);
    EXPECT_EQ(query(hook.get(), plat::IID_IDispatch), static_cast<void*>(option.get()));
    // Asking the tear-off returns the same tear-off; asking the option again would have made
    // another one.
    EXPECT_EQ(query(hook.get(), IID_IOptionTestHook), static_cast<void*>(hook.get()));
    // The tear-off keeps its option alive: the hook still works without the test's reference.
    option.Reset();
    // Nothing was installed, so there is no panel and the state is -1. With option empty, TearDown
    // also skips its UnInstall.
    EXPECT_EQ(hook->ControlPanelState(), -1);
    EXPECT_TRUE(hook->CommandHandles().empty());
}

// ---- the dispatch table ----

TEST_F(OptionBoundary, EveryMethodAnswersAlikeByNameAndById) {
    ASSERT_EQ(Install(), 0);
    // The id and the handle are read once and hold as long as this installation does, so the rows
    // that use them must come before UnInstall.
    const int co = KindId(CmdKind::VDPCO);
    const int proto = Proto(CmdKind::VDPCO);
    struct Case {
        const char* name;
        plat::DISPID id;
        std::vector<Variant> args;
        plat::VT vt;
        Variant expected;  // Empty: only the type is compared (a fresh handle each time)
    };
    // The rows run in this order and build on each other. ParseCommandString leaves "VDPCO hi" in
    // the prototype, which the two text rows after it expect; the fake puts its mnemonic in front,
    // hence "VDPCO VDPCO hi". DestroySeqCmd can come before them because it spares prototypes.
    // UnInstall and Install stand last, as they replace the state the others need.
    const std::vector<Case> cases = {
        {"SubmitDatafile", 1, {Variant::Text("a.dat"), Variant::Int(0)}, plat::VT::I4, Variant::Int(0)},
        {"CommandMessage",
         2,
         {Variant::Int(4242), Variant::Int(0), Variant::Int(0)},
         plat::VT::Bool,
         Variant::Bool(false)},
        {"Configure", 5, {}, plat::VT::Bool, Variant::Bool(true)},
        {"RunSequenceMeasurement", 6, {Variant::Int(4242), Variant::Text("x")}, plat::VT::I4, Variant::Int(0)},
        {"AbortMeasurement", 7, {Variant::Int(0), Variant::Int(0)}, plat::VT::I4, Variant::Int(0)},
        {"QueryAbort", 8, {Variant::Int(0)}, plat::VT::I4, Variant::Int(0)},
        {"DestroySeqCmd", 9, {Variant::Int(co), Variant::Int(proto)}, plat::VT::I4, Variant::Int(0)},
        {"ParseCommandString",
         10,
         {Variant::Int(co), Variant::Int(proto), Variant::Text("VDPCO hi")},
         plat::VT::I4,
         Variant::Int(0)},
        {"GetEditorString",
         11,
         {Variant::Int(co), Variant::Int(proto)},
         plat::VT::Str,
         Variant::Text("Datafile Comment [VDPCO hi]")},
        {"GetFileString", 12, {Variant::Int(co), Variant::Int(proto)}, plat::VT::Str, Variant::Text("VDPCO VDPCO hi")},
        {"GetToolbarString",
         13,
         {Variant::Int(co), Variant::Int(proto)},
         plat::VT::Str,
         Variant::Text("Datafile Comment")},
        {"EditSeqCommand", 14, {Variant::Int(co), Variant::Int(proto)}, plat::VT::I4, Variant::Int(1)},
        {"GetClassItem", 15, {Variant::Int(co), Variant::Int(0), Variant::Int(0)}, plat::VT::I4, Variant()},
        {"InitParms", 16, {Variant::Int(co), Variant::Int(proto)}, plat::VT::I4, Variant::Int(0)},
        {"UnInstall", 4, {}, plat::VT::Bool, Variant::Bool(true)},
        {"Install", 3, {Variant::Int(77), Variant::Int(0), Variant::Int(1)}, plat::VT::Bool, Variant::Bool(false)},
    };
    std::set<plat::DISPID> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdOf(c.name), c.id);
        ids.insert(c.id);
        for (bool byName : {true, false}) {
            // The call by name has just installed the option, so it is removed again and the call
            // by id starts from the same state.
            if (std::string(c.name) == "Install" && !byName) {
                Call("UnInstall");  // to install again
            }
            // The call by name has just removed the installation, so a new one is made to give the
            // call by id something to remove.
            if (std::string(c.name) == "UnInstall" && !byName) {
                ASSERT_EQ(Install(), 0);
            }
            Variant r = byName ? Call(c.name, c.args) : CallId(c.id, c.args);
            EXPECT_EQ(r.vt, c.vt) << (byName ? "by name" : "by id");
            if (c.expected.vt != plat::VT::Empty) {
                EXPECT_EQ(r.Describe(), c.expected.Describe()) << (byName ? "by name" : "by id");
            } else {
                // A handle can't be predicted, but 0 would mean that no command was made.
                EXPECT_NE(r.i4, 0);
            }
        }
    }
    EXPECT_EQ(ids.size(), 16u);
}

TEST_F(RealModule, WrongArgumentsAndUnknownNamesAreRefused) {
    struct Case {
        const char* what;
        plat::DISPID id;
        std::vector<Variant> args;
        HRESULT expected;
    };
    // Ids 0 and 17 lie just outside the valid range of 1 to 16. The type cases pass the right
    // number of arguments, so the mismatch is the only reason to refuse them.
    const std::vector<Case> cases = {
        {"Install with two arguments", 3, {Variant::Int(1), Variant::Int(0)}, plat::DISP_E_BADPARAMCOUNT},
        {"UnInstall with one", 4, {Variant::Int(1)}, plat::DISP_E_BADPARAMCOUNT},
        {"GetClassItem with four",
         15,
         {Variant::Int(1), Variant::Int(0), Variant::Int(0), Variant::Int(0)},
         plat::DISP_E_BADPARAMCOUNT},
        {"a number for a text", 1, {Variant::Int(5), Variant::Int(0)}, plat::DISP_E_TYPEMISMATCH},
        {"a text for a number", 6, {Variant::Text("101"), Variant::Text("x")}, plat::DISP_E_TYPEMISMATCH},
        {"a fraction for an integer", 11, {Variant::Double(1.5), Variant::Int(0)}, plat::DISP_E_TYPEMISMATCH},
        {"id 0", 0, {}, plat::DISP_E_MEMBERNOTFOUND},
        {"id 17", 17, {}, plat::DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Variant> args = c.args;
        Variant r;
        EXPECT_EQ(option->Invoke(c.id, args.data(), static_cast<uint32_t>(args.size()), &r), c.expected);
    }
    // A real Install adds menu items through the host, so an empty call list proves that the
    // argument check came before the method ran.
    EXPECT_TRUE(host->Calls().empty()) << "a refused Install must not run";

    plat::DISPID id = 0;
    EXPECT_EQ(option->GetIDsOfNames("Frobnicate", &id), plat::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(option->GetIDsOfNames("DestroySeqCommand", &id), plat::S_OK);
    EXPECT_EQ(id, 9);
    // Names are matched without regard to case, so the lower-case spelling finds id 15.
    EXPECT_EQ(option->GetIDsOfNames("getclassitem", &id), plat::S_OK);
    EXPECT_EQ(id, 15);
    // An integral double is an integer.
    EXPECT_EQ(CallId(16, {Variant::Double(3.0), Variant::Int(0)}).i4, 0);
}

TEST_F(OptionBoundary, MethodsBeforeInstallAndAfterUnInstallAreHarmless) {
    // The same checks run in both states, so an option that has been uninstalled must behave just
    // like one that was never installed.
    auto expectQuiet = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Int("SubmitDatafile", {Variant::Text("a"), Variant::Int(0)}), 0);
        // With an installation, 1006 is the id of the About item. Here it must not open a box,
        // which the check on boxes at the end confirms.
        EXPECT_EQ(Int("CommandMessage", {Variant::Int(1006), Variant::Int(0), Variant::Int(0)}), 0);
        EXPECT_EQ(Int("Configure"), 1);
        EXPECT_EQ(Int("RunSequenceMeasurement", {Variant::Int(101), Variant::Text("x")}), 0);
        EXPECT_EQ(Int("AbortMeasurement", {Variant::Int(101), Variant::Int(0)}), 0);
        EXPECT_EQ(Int("QueryAbort", {Variant::Int(101)}), 0);
        for (int handle : {0, 1, 2, 3, 4, 5, 6}) {
            std::vector<Variant> two = {Variant::Int(101), Variant::Int(handle)};
            EXPECT_EQ(Int("DestroySeqCmd", two), 0);
            // An unlisted handle makes ParseCommandString answer 1, while the other methods answer
            // 0 or an empty text.
            EXPECT_EQ(Int("ParseCommandString", {Variant::Int(101), Variant::Int(handle), Variant::Text("VDPCO x")}),
                      1);
            EXPECT_EQ(Text("GetEditorString", two), "");
            EXPECT_EQ(Text("GetFileString", two), "");
            EXPECT_EQ(Text("GetToolbarString", two), "");
            EXPECT_EQ(Int("EditSeqCommand", two), 0);
            EXPECT_EQ(Int("InitParms", two), 0);
            // The remainder keeps the ids between 101 and 105 while the handle runs from 0 to 6:
            // handle 4 gives 105 and handle 5 gives 101 again.
            EXPECT_EQ(Int("GetClassItem", {Variant::Int(101 + handle % 5), Variant::Int(0), Variant::Int(handle)}), 0);
        }
        EXPECT_EQ(Int("UnInstall"), 1);
        EXPECT_TRUE(journal->Events().empty());
        EXPECT_TRUE(host->Calls().empty());
        EXPECT_TRUE(boxes->Boxes().empty());
    };
    expectQuiet("before Install");
    ASSERT_EQ(Install(), 0);
    ASSERT_EQ(Int("UnInstall"), 1);
    // What the Install and UnInstall above recorded is dropped, so the second pass is judged by
    // its own calls. The message boxes are not cleared, so the second pass also fails if either of
    // them showed one.
    journal->Clear();
    host->ClearCalls();
    expectQuiet("after UnInstall");
}

// ---- routing to the command objects ----

TEST_F(OptionBoundary, RunSequenceMeasurementRoutesByKindAndReturnsZero) {
    ASSERT_EQ(Install(), 0);
    struct Case {
        CmdKind kind;
        const char* event;
    };
    // The resistivity kinds write "resist" lines because they are run through RunResistMeas; a
    // "run" line for them would mean that the option took the ordinary path.
    const Case cases[] = {
        {CmdKind::VDPCO, "run VDPCO p1 p2"},
        {CmdKind::VDPDF, "run VDPDF p1 p2"},
        {CmdKind::VDPRE, "resist VDPRE hall=0 p1 p2"},
        // The VDPHA prototype's own run is never used: the VDPRE prototype runs with Hall flag 1.
        {CmdKind::VDPHA, "resist VDPRE hall=1 p1 p2"},
        {CmdKind::VDPMO, "run VDPMO p1 p2"},
    };
    for (const Case& c : cases) {
        journal->Clear();
        // The plain fakes return 7 from their run, so the 0 expected here shows that the command's
        // own result is not passed on.
        EXPECT_EQ(Int("RunSequenceMeasurement", {Variant::Int(KindId(c.kind)), Variant::Text("p1 p2")}), 0);
        EXPECT_EQ(journal->Events(), std::vector<std::string>{c.event});
    }
    journal->Clear();
    EXPECT_EQ(Int("RunSequenceMeasurement", {Variant::Int(9999), Variant::Text("p")}), 0);
    // The result is 0 for a known kind as well, so the empty journal is what shows that nothing
    // ran for an unknown id.
    EXPECT_TRUE(journal->Events().empty());
}

TEST_F(OptionBoundary, GetClassItemMakesTheKindOfHMeasureAtTheHeadAndCopiesOnlyListedSources) {
    ASSERT_EQ(Install(), 0);
    const size_t before = hook->CommandHandles().size();
    // These are the five prototypes, which are listed like other commands; later counts start from
    // here.
    ASSERT_EQ(before, 5u);

    const int source = NewItem(CmdKind::VDPDF);
    ASSERT_NE(source, 0);
    // Setting the field directly leaves no parse line in the journal and gives the source a text
    // that can't be mistaken for the defaults.
    Fake(source)->params = "df settings";
    journal->Clear();

    // A listed source of another kind is handed to the new object, which has the kind of
    // hMeasure and keeps its defaults: one kind's parameters mean nothing to another.
    const int copied = NewItem(CmdKind::VDPCO, source);
    ASSERT_NE(copied, 0);
    EXPECT_EQ(hook->CommandHandles().front(), copied);
    EXPECT_EQ(hook->FindCommand(copied)->Mnemonic(), "VDPCO");
    EXPECT_EQ(hook->FindCommand(copied)->CommandId(), KindId(CmdKind::VDPCO));
    EXPECT_EQ(Fake(copied)->params, "defaults");
    // The copy line shows that the option did hand the source over; it was the new command that
    // declined the parameters.
    EXPECT_EQ(journal->Events(), std::vector<std::string>{"copy VDPDF -> VDPCO"});
    // A source of the new object's own class is copied.
    journal->Clear();
    EXPECT_EQ(Fake(NewItem(CmdKind::VDPDF, source))->params, "df settings");
    EXPECT_EQ(journal->Events(), std::vector<std::string>{"copy VDPDF -> VDPDF"});

    // A handle that is not listed is no source.
    journal->Clear();
    const int fresh = NewItem(CmdKind::VDPCO, 0x7ABC0000);
    EXPECT_EQ(Fake(fresh)->params, "defaults");
    EXPECT_TRUE(journal->Events().empty());

    // Each kind, VDPHA included, makes its own class.
    EXPECT_EQ(hook->FindCommand(NewItem(CmdKind::VDPHA))->Mnemonic(), "VDPHA");
    EXPECT_EQ(hook->FindCommand(NewItem(CmdKind::VDPRE))->Mnemonic(), "VDPRE");
    EXPECT_EQ(hook->FindCommand(NewItem(CmdKind::VDPMO))->Mnemonic(), "VDPMO");

    // An id that names no kind creates nothing.
    const size_t count = hook->CommandHandles().size();
    // The source is a listed handle, so the unknown id alone is the reason for the 0.
    EXPECT_EQ(Int("GetClassItem", {Variant::Int(4242), Variant::Int(0), Variant::Int(source)}), 0);
    EXPECT_EQ(hook->CommandHandles().size(), count);
    // The prototypes stay at the tail, in registration order.
    std::vector<int32_t> handles = hook->CommandHandles();
    // New commands go in at the head, so the last five entries are still the prototypes, however
    // many were added.
    std::vector<int32_t> tail(handles.end() - 5, handles.end());
    EXPECT_EQ(tail, (std::vector<int32_t>{Proto(CmdKind::VDPCO), Proto(CmdKind::VDPDF), Proto(CmdKind::VDPRE),
                                          Proto(CmdKind::VDPHA), Proto(CmdKind::VDPMO)}));
}

TEST_F(OptionBoundary, DestroySeqCmdKeepsPrototypesAndHandlesAreNeverReused) {
    ASSERT_EQ(Install(), 0);
    for (CmdKind kind : {CmdKind::VDPCO, CmdKind::VDPDF, CmdKind::VDPRE, CmdKind::VDPHA, CmdKind::VDPMO}) {
        const int proto = Proto(kind);
        // The answer is 0 whether or not something was destroyed, so the lookups that follow are
        // what prove that the prototype survived.
        EXPECT_EQ(Int("DestroySeqCmd", {Variant::Int(KindId(kind)), Variant::Int(proto)}), 0);
        EXPECT_NE(hook->FindCommand(proto), nullptr);
        EXPECT_NE(Text("GetToolbarString", {Variant::Int(KindId(kind)), Variant::Int(proto)}), "");
    }
    // The fakes record their own destruction, so an empty journal means none was destroyed. It has
    // not been cleared since SetUp, so it would also show an operation that Install had run on a
    // prototype.
    EXPECT_TRUE(journal->Events().empty());

    // seen spans the three rounds while live is emptied after each. A handle freed in one round
    // and given out again in the next is thus caught, and 3 times 20 commands must give 60
    // different handles.
    std::set<int> seen;
    std::vector<int> live;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) {
            int h = NewItem(CmdKind::VDPMO);
            EXPECT_NE(h, 0);
            EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " handed out twice";
            live.push_back(h);
        }
        for (int h : live) {
            journal->Clear();
            // The kind id passed is 0, which names no kind: the handle alone decides what is
            // destroyed.
            EXPECT_EQ(Int("DestroySeqCmd", {Variant::Int(0), Variant::Int(h)}), 0);
            // Exactly one line is expected, so the command is destroyed once, during this call,
            // and takes no other command with it.
            EXPECT_EQ(journal->Events(), std::vector<std::string>{"destroy VDPMO defaults"});
            EXPECT_EQ(hook->FindCommand(h), nullptr);
            EXPECT_EQ(Text("GetFileString", {Variant::Int(0), Variant::Int(h)}), "");
        }
        live.clear();
    }
    EXPECT_EQ(hook->CommandHandles().size(), 5u);
}

TEST_F(OptionBoundary, HandleMethodsReachOnlyListedObjects) {
    ASSERT_EQ(Install(), 0);
    const int id = KindId(CmdKind::VDPDF);
    const int line = NewItem(CmdKind::VDPDF);
    // This command is made only to be destroyed, which gives the test a handle that was once
    // valid.
    const int gone = NewItem(CmdKind::VDPDF);
    Int("DestroySeqCmd", {Variant::Int(id), Variant::Int(gone)});
    ts::FakeCommand* fake = Fake(line);
    ASSERT_TRUE(fake);
    journal->Clear();

    // The listed object answers.
    fake->parseResult = 1;
    EXPECT_EQ(Int("ParseCommandString", {Variant::Int(id), Variant::Int(line), Variant::Text("VDPDF 1 a.dat")}), 1);
    fake->parseResult = 0;
    EXPECT_EQ(Int("ParseCommandString", {Variant::Int(id), Variant::Int(line), Variant::Text("VDPDF 2 b.dat")}), 0);
    EXPECT_EQ(Text("GetFileString", {Variant::Int(id), Variant::Int(line)}), "VDPDF VDPDF 2 b.dat");
    EXPECT_EQ(Text("GetEditorString", {Variant::Int(id), Variant::Int(line)}), "Change Datafile [VDPDF 2 b.dat]");
    EXPECT_EQ(Text("GetToolbarString", {Variant::Int(id), Variant::Int(line)}), "Change Datafile");
    fake->editResult = 0;
    // Both edit results are tried, because 0 is also the answer for an unlisted handle and would
    // not prove on its own that the result is passed on.
    EXPECT_EQ(Int("EditSeqCommand", {Variant::Int(id), Variant::Int(line)}), 0);
    fake->editResult = 1;
    EXPECT_EQ(Int("EditSeqCommand", {Variant::Int(id), Variant::Int(line)}), 1);
    EXPECT_EQ(Int("InitParms", {Variant::Int(id), Variant::Int(line)}), 0);
    EXPECT_EQ(fake->params, "defaults");
    // Reading the three texts leaves no line, because the fakes don't record it; five lines are
    // therefore expected for two parses, two edits and one init.
    EXPECT_EQ(journal->Events(), (std::vector<std::string>{"parse VDPDF VDPDF 1 a.dat", "parse VDPDF VDPDF 2 b.dat",
                                                           "edit VDPDF", "edit VDPDF", "init VDPDF"}));

    // Values that are no listed handle are never dereferenced.
    journal->Clear();
    // The values cover zero, a negative number, a destroyed command, a number far beyond the
    // handles in use and the largest int.
    for (int bad : {0, -1, gone, line + 1000, 0x7FFFFFFF}) {
        SCOPED_TRACE(bad);
        std::vector<Variant> two = {Variant::Int(id), Variant::Int(bad)};
        EXPECT_EQ(Int("ParseCommandString", {Variant::Int(id), Variant::Int(bad), Variant::Text("VDPDF x")}), 1);
        EXPECT_EQ(Text("GetEditorString", two), "");
        EXPECT_EQ(Text("GetFileString", two), "");
        EXPECT_EQ(Text("GetToolbarString", two), "");
        EXPECT_EQ(Int("EditSeqCommand", two), 0);
        EXPECT_EQ(Int("InitParms", two), 0);
        EXPECT_EQ(Int("DestroySeqCmd", two), 0);
    }
    EXPECT_TRUE(journal->Events().empty());
}

// ---- log lines ----

TEST_F(OptionBoundary, TracingAddsTheIamhereLines) {
    for (bool tracing : {false, true}) {
        SCOPED_TRACE(tracing ? "trace=1" : "trace=0");
        // The untraced round writes 2 and not 0, so it also checks that tracing needs the value 1
        // and not merely a number other than zero. The settings are written before Install so that
        // the new installation finds them.
        tree.WriteSettings(tracing ? "[DEBUG]\r\ntrace=1\r\n" : "[DEBUG]\r\ntrace=2\r\n");
        ts::WriteFile(tree.LogPath(), "");
        ASSERT_EQ(Install(), 0);
        const int co = KindId(CmdKind::VDPCO), ha = KindId(CmdKind::VDPHA), mo = KindId(CmdKind::VDPMO);
        const int source = NewItem(CmdKind::VDPMO);
        // The two values differ from each other and from the default 0, so the mobility line
        // ending in "3 7" shows both their origin and their order.
        Fake(source)->trace1 = 3;
        Fake(source)->trace2 = 7;
        // Lines written by Install and by making the source are left out; the comparison starts
        // after them.
        const size_t start = Log().size();

        Int("SubmitDatafile", {Variant::Text("a.dat"), Variant::Int(2)});
        Int("RunSequenceMeasurement", {Variant::Int(co), Variant::Text("hello")});
        // The kind id is that of the comment command while the handle belongs to a mobility
        // command. The handle wins, which is why the editor text expected below begins with
        // "Mobility".
        Int("ParseCommandString", {Variant::Int(co), Variant::Int(source), Variant::Text("VDPCO words")});
        Text("GetEditorString", {Variant::Int(co), Variant::Int(source)});
        Int("InitParms", {Variant::Int(co), Variant::Int(source)});
        const int hall = Int("GetClassItem", {Variant::Int(ha), Variant::Int(0), Variant::Int(source)});
        const int mob = Int("GetClassItem", {Variant::Int(mo), Variant::Int(0), Variant::Int(source)});
        NewItem(CmdKind::VDPCO, source);  // no line for the other kinds

        std::vector<std::string> log = Log();
        std::vector<std::string> added(log.begin() + static_cast<long>(start), log.end());
        std::vector<std::string> expected;
        if (tracing) {
            // These lines follow the calls above in order. RunSequenceMeasurement and
            // GetEditorString write two lines each, the latter logging the text it returns as
            // well. Both handles in the creation lines are in hexadecimal, the new one first and
            // the source second.
            expected = {"Submit datafile Option",
                        "Starting sequence",
                        "iamhere-run1",
                        "iamhere Oparse VDPCO words",
                        plat::Format("iamhere get edit %d %x", co, static_cast<unsigned>(source)),
                        "Mobility [VDPCO words]",
                        "iamhere option initparms",
                        "iamhere Create Hall " + Hex(hall) + " " + Hex(source),
                        "iamhere Create Mob " + Hex(mob) + " " + Hex(source) + " 3 7"};
        } else {
            // The start of a sequence is logged whether or not tracing is on; the other lines
            // depend on the setting.
            expected = {"Starting sequence"};
        }
        EXPECT_EQ(added, expected);
        // Removing the installation lets the next round install again under its own settings.
        ASSERT_EQ(Int("UnInstall"), 1);
    }
}

TEST_F(OptionBoundary, AbortAndQueryAbortLogSequenceCompletedWithoutARun) {
    ASSERT_EQ(Install(), 0);
    const size_t start = Log().size();
    EXPECT_EQ(Int("AbortMeasurement", {Variant::Int(0), Variant::Int(1)}), 0);
    EXPECT_EQ(Int("QueryAbort", {Variant::Int(12345)}), 0);
    std::vector<std::string> log = Log();
    // One line is expected per call, although no measurement was started and neither id was looked
    // up through a prototype first.
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(start), log.end()),
              (std::vector<std::string>{"Sequence completed", "Sequence completed"}));
    EXPECT_TRUE(journal->Events().empty());
}

TEST_F(OptionBoundary, CommandMessageRunsTheMenuCommandAndRestoresTheControlPanel) {
    ASSERT_EQ(Install(), 0);
    // Menu ids in the order the items were added; item 6 is the About box.
    std::vector<int> menuIds;
    // The ids are rebuilt by counting the host's calls: the first item gets 1001 and the eleventh
    // 1011. Item 6, at index 5, is therefore 1006.
    for (const ts::HostCall& c : host->Calls())
        if (c.method == "AddMenuItem") menuIds.push_back(1001 + static_cast<int>(menuIds.size()));
    ASSERT_EQ(menuIds.size(), 11u);

    struct Case {
        const char* what;
        int messageId;
        bool minimize;
        bool aboutBox;
    };
    const Case cases[] = {
        {"an id no item has, panel hidden", 4242, false, false},
        {"an id no item has, panel minimized", 4242, true, false},
        {"&Utilities,Resistra", menuIds[0], false, false},
        {"&View,Resistra", menuIds[3], true, false},
        {"&Help,About Resistra", menuIds[5], false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->Clear();
        hook->HideControlPanel(c.minimize);
        // The panel must really be hidden or minimized first. If it were still in state 1, the
        // check after the command would pass without anything having been restored.
        EXPECT_NE(hook->ControlPanelState(), 1);
        // The answer is false even when the id belongs to a menu item that was run, so the effects
        // have to be checked through the panel and the boxes.
        EXPECT_EQ(Call("CommandMessage", {Variant::Int(c.messageId), Variant::Int(5), Variant::Int(6)}).i4, 0);
        EXPECT_EQ(hook->ControlPanelState(), 1) << "visible and not minimized";
        std::vector<plat::ScriptedMessageBox::Shown> shown = boxes->Boxes();
        if (c.aboutBox) {
            ASSERT_EQ(shown.size(), 1u);
            // Finding the text at position 0 means that it starts with these words; what follows
            // them is left open, so a new release does not break the test.
            EXPECT_EQ(shown[0].text.rfind("Fjord Resistra Option Release ", 0), 0u) << shown[0].text;
            // The mask keeps the bits of the flags that choose the icon, so the buttons and other
            // options of the box don't matter here.
            EXPECT_EQ(shown[0].flags & 0xF0u, static_cast<unsigned>(plat::MB_ICONINFORMATION));
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

}  // namespace

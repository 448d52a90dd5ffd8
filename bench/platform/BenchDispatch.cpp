// Dispatch cost on an interface shaped like the option's (16 methods): by cached id, by name
// (GetIDsOfNames then Invoke), through a DispatchCaller, and with an argument that needs coercion.
#include <benchmark/benchmark.h>

#include "platform/Automation.h"

namespace {

using namespace plat;

// Builds the method table that Bench hands to its base class. All methods share one signature of
// three Int parameters, so the benchmarks differ in how they reach a method, not in what it takes.
InterfaceDesc SixteenMethods() {
    InterfaceDesc d;
    d.name = "IBench";
    d.iid = *GUID::Parse("{66666666-0000-0000-0000-000000000001}");
    const char* names[] = {"SubmitDatafile",   "CommandMessage",         "Install",          "UnInstall",
                           "Configure",        "RunSequenceMeasurement", "AbortMeasurement", "QueryAbort",
                           "DestroySeqCmd",    "ParseCommandString",     "GetEditorString",  "GetFileString",
                           "GetToolbarString", "EditSeqCommand",         "GetClassItem",     "InitParms"};
    for (int i = 0; i < 16; ++i) {
        MethodDesc m;
        // Ids are the table position plus one: GetClassItem at index 14 gets 15, InitParms at
        // index 15 gets 16.
        m.id = i + 1;
        m.name = names[i];
        m.result = ResultType::Int;
        m.params = {{"hMeasure", ParamType::Int}, {"lMode", ParamType::Int}, {"HSeqCmd", ParamType::Int}};
        d.methods.push_back(m);
    }
    return d;
}

// Binds the same small handler to every method, so the measured time is mostly dispatch, whichever
// method is called.
class Bench : public DispatchObject {
public:
    Bench() : DispatchObject(SixteenMethods()) {
        for (const auto& m : Interface().methods)
            Bind(m.name, [this](Variant* a, Variant* r) {
                r->vt = VT::I4;
                // The call count's low bit makes the result alternate: with arguments 3 and 12345
                // the first call gives 12349, the second 12348.
                r->i4 = a[0].i4 + a[2].i4 + static_cast<int32_t>(++m_calls & 1);
                return S_OK;
            });
    }
    int64_t m_calls = 0;
};

void BM_InvokeById(benchmark::State& state) {
    auto obj = ComPtr<Bench>::Attach(new Bench);
    DISPID id = 0;
    // The name is looked up once, outside the loop, so only Invoke is timed.
    obj->GetIDsOfNames("GetClassItem", &id);
    Variant args[3] = {Variant::Int(3), Variant::Int(0), Variant::Int(12345)};
    Variant result;
    for (auto _ : state) {
        HRESULT hr = obj->Invoke(id, args, 3, &result);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(result.i4);
    }
}
BENCHMARK(BM_InvokeById);

void BM_InvokeByName(benchmark::State& state) {
    auto obj = ComPtr<Bench>::Attach(new Bench);
    Variant args[3] = {Variant::Int(3), Variant::Int(0), Variant::Int(12345)};
    Variant result;
    for (auto _ : state) {
        DISPID id = 0;
        HRESULT hr = obj->GetIDsOfNames("InitParms", &id);  // last in the table
        // S_OK is 0, so or-ing the two codes leaves a nonzero value if either step fails.
        hr |= obj->Invoke(id, args, 3, &result);
        benchmark::DoNotOptimize(hr);
        benchmark::DoNotOptimize(result.i4);
    }
}
BENCHMARK(BM_InvokeByName);

void BM_InvokeByIdCoerced(benchmark::State& state) {
    auto obj = ComPtr<Bench>::Attach(new Bench);
    // The first two arguments are a Double and a Bool where the table declares Int; the third
    // already matches.
    Variant args[3] = {Variant::Double(3.0), Variant::Bool(false), Variant::Int(12345)};
    Variant result;
    for (auto _ : state) {
        // 15 is GetClassItem's id, the same method as in BM_InvokeById, so the difference between
        // the two is the cost of coercion.
        HRESULT hr = obj->Invoke(15, args, 3, &result);
        benchmark::DoNotOptimize(hr);
    }
}
BENCHMARK(BM_InvokeByIdCoerced);

void BM_DispatchCallerCall(benchmark::State& state) {
    auto obj = ComPtr<Bench>::Attach(new Bench);
    DispatchCaller caller{ComPtr<IDispatch>(obj.get())};
    Variant result;
    for (auto _ : state) {
        // The argument list is built anew in each iteration, so its construction is part of the
        // measured time.
        HRESULT hr = caller.Call("GetClassItem", {Variant::Int(3), Variant::Int(0), Variant::Int(1)}, &result);
        benchmark::DoNotOptimize(hr);
    }
}
BENCHMARK(BM_DispatchCallerCall);

}  // namespace

BENCHMARK_MAIN();

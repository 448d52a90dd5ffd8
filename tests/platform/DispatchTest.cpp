#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Automation.h"

namespace plat {
namespace {

InterfaceDesc SampleInterface() {
    InterfaceDesc d;
    d.name = "ISample";
    d.iid = *GUID::Parse("{22222222-0000-0000-0000-000000000001}");
    d.methods = {
        {1, "Add", {{"a", ParamType::Int}, {"b", ParamType::Int}}, ResultType::Int, {}},
        {2, "Scale", {{"x", ParamType::Double}, {"on", ParamType::Bool}}, ResultType::Double, {}},
        {3, "Greet", {{"name", ParamType::Text}}, ResultType::Text, {"Hello"}},
        {4,
         "Outs",
         {{"n", ParamType::OutInt}, {"d", ParamType::OutDouble}, {"t", ParamType::OutText}},
         ResultType::Void,
         {}},
        {5, "Flag", {{"x", ParamType::Int}}, ResultType::Bool, {}},
        {6, "Throws", {}, ResultType::Int, {}},
        {7, "Unbound", {}, ResultType::Int, {}},
        {8, "Nothing", {}, ResultType::Text, {}},
        {9, "WrongResult", {}, ResultType::Int, {}},
        {10, "Fails", {}, ResultType::Int, {}},
        {11,
         "Sum9",
         {{"a", ParamType::Double},
          {"b", ParamType::Double},
          {"c", ParamType::Double},
          {"d", ParamType::Double},
          {"e", ParamType::Double},
          {"f", ParamType::Double},
          {"g", ParamType::Double},
          {"h", ParamType::Double},
          {"i", ParamType::Double}},
         ResultType::Double,
         {}},
    };
    return d;
}

class Sample : public DispatchObject {
public:
    explicit Sample(bool* destroyed = nullptr) : DispatchObject(SampleInterface()), m_destroyed(destroyed) {
        Bind("add", [](Variant* a, Variant* r) {
            *r = Variant::Int(a[0].i4 + a[1].i4);
            return S_OK;
        });
        Bind("Scale", [this](Variant* a, Variant* r) {
            lastScaleArgs[0] = a[0];
            lastScaleArgs[1] = a[1];
            *r = Variant::Double(a[1].i4 ? a[0].r8 * 2 : a[0].r8);
            return S_OK;
        });
        Bind("Hello", [](Variant* a, Variant* r) {
            *r = Variant::Text("hi " + a[0].str);
            return S_OK;
        });
        Bind("Outs", [](Variant* a, Variant* r) {
            *a[0].pI4 = 7;
            *a[1].pR8 = 0.5;
            *a[2].pStr = "out";
            *r = Variant::Int(99);  // ignored for a void method
            return S_OK;
        });
        Bind("Flag", [](Variant* a, Variant* r) {
            *r = Variant::Int(a[0].i4);
            return S_OK;
        });
        Bind("Throws", [](Variant*, Variant*) -> HRESULT { throw std::logic_error("no"); });
        Bind("Nothing", [](Variant*, Variant*) { return S_OK; });
        Bind("WrongResult", [](Variant*, Variant* r) {
            *r = Variant::Text("not a number");
            return S_OK;
        });
        Bind("Fails", [](Variant*, Variant* r) {
            *r = Variant::Int(5);
            return E_INVALIDARG;
        });
        Bind("Sum9", [](Variant* a, Variant* r) {
            double s = 0;
            for (int i = 0; i < 9; ++i) s += a[i].r8;
            *r = Variant::Double(s);
            return S_OK;
        });
        EXPECT_FALSE(Bind("NoSuchMethod", [](Variant*, Variant*) { return S_OK; }));
    }
    Variant lastScaleArgs[2];

protected:
    ~Sample() override {
        if (m_destroyed) *m_destroyed = true;
    }

private:
    bool* m_destroyed;
};

class Dispatch : public ::testing::Test {
protected:
    ComPtr<Sample> m_obj = ComPtr<Sample>::Attach(new Sample);
};

TEST_F(Dispatch, NamesResolveWithoutCaseIncludingAliases) {
    struct Case {
        const char* name;
        HRESULT hr;
        DISPID id;
    } cases[] = {{"Add", S_OK, 1},
                 {"ADD", S_OK, 1},
                 {"greet", S_OK, 3},
                 {"HELLO", S_OK, 3},
                 {"Unbound", S_OK, 7},
                 {"Addd", DISP_E_UNKNOWNNAME, -1},
                 {"", DISP_E_UNKNOWNNAME, -1}};
    for (const auto& c : cases) {
        DISPID id = -1;
        EXPECT_EQ(m_obj->GetIDsOfNames(c.name, &id), c.hr) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    EXPECT_EQ(m_obj->GetIDsOfNames(nullptr, nullptr), E_POINTER);
}

TEST_F(Dispatch, InvokeChecksCoercesAndReportsFailures) {
    struct Case {
        const char* what;
        DISPID id;
        std::vector<Variant> args;
        HRESULT hr;
        std::string result;  // Describe() of the result variant
    } cases[] = {
        {"ints", 1, {Variant::Int(2), Variant::Int(3)}, S_OK, "5"},
        {"bool and integral double to int", 1, {Variant::Bool(true), Variant::Double(4.0)}, S_OK, "5"},
        {"fractional double to int", 1, {Variant::Int(1), Variant::Double(4.5)}, DISP_E_TYPEMISMATCH, "empty"},
        {"text to int", 1, {Variant::Int(1), Variant::Text("4")}, DISP_E_TYPEMISMATCH, "empty"},
        {"too few", 1, {Variant::Int(1)}, DISP_E_BADPARAMCOUNT, "empty"},
        {"too many", 1, {Variant::Int(1), Variant::Int(2), Variant::Int(3)}, DISP_E_BADPARAMCOUNT, "empty"},
        {"int to double, int to bool", 2, {Variant::Int(3), Variant::Int(5)}, S_OK, "6"},
        {"text", 3, {Variant::Text("you")}, S_OK, "\"hi you\""},
        {"int to text", 3, {Variant::Int(1)}, DISP_E_TYPEMISMATCH, "empty"},
        {"out needs a reference",
         4,
         {Variant::Int(0), Variant::Double(0), Variant::Text("")},
         DISP_E_TYPEMISMATCH,
         "empty"},
        {"null reference",
         4,
         {Variant::RefInt(nullptr), Variant::RefDouble(nullptr), Variant::RefText(nullptr)},
         DISP_E_TYPEMISMATCH,
         "empty"},
        {"int result becomes bool", 5, {Variant::Int(42)}, S_OK, "true"},
        {"zero becomes false", 5, {Variant::Int(0)}, S_OK, "false"},
        {"exception", 6, {}, DISP_E_EXCEPTION, "empty"},
        {"unbound", 7, {}, DISP_E_MEMBERNOTFOUND, "empty"},
        {"unknown id", 77, {}, DISP_E_MEMBERNOTFOUND, "empty"},
        {"nothing set gives the type's zero", 8, {}, S_OK, "\"\""},
        {"result of the wrong type", 9, {}, DISP_E_TYPEMISMATCH, "\"not a number\""},
        {"handler failure passes through", 10, {}, E_INVALIDARG, "5"},
        {"many coerced arguments",
         11,
         {Variant::Int(1), Variant::Int(2), Variant::Int(3), Variant::Int(4), Variant::Int(5), Variant::Int(6),
          Variant::Int(7), Variant::Int(8), Variant::Bool(true)},
         S_OK,
         "37"},
    };
    for (auto& c : cases) {
        Variant result = Variant::Text("stale");
        EXPECT_EQ(m_obj->Invoke(c.id, c.args.data(), static_cast<uint32_t>(c.args.size()), &result), c.hr) << c.what;
        EXPECT_EQ(result.Describe(), c.result) << c.what;
    }
}

TEST_F(Dispatch, CoercionWorksOnACopyAndOutputsReachTheCaller) {
    Variant args[2] = {Variant::Int(3), Variant::Bool(true)};
    Variant r;
    ASSERT_EQ(m_obj->Invoke(2, args, 2, &r), S_OK);
    EXPECT_EQ(args[0].vt, VT::I4);  // the caller's argument is untouched
    EXPECT_EQ(m_obj->lastScaleArgs[0].vt, VT::R8);
    EXPECT_EQ(m_obj->lastScaleArgs[1].vt, VT::Bool);

    int32_t n = 0;
    double d = 0;
    std::string t;
    Variant outs[3] = {Variant::RefInt(&n), Variant::RefDouble(&d), Variant::RefText(&t)};
    ASSERT_EQ(m_obj->Invoke(4, outs, 3, &r), S_OK);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(t, "out");
    EXPECT_EQ(r.vt, VT::Empty);
    EXPECT_EQ(m_obj->Invoke(3, outs, 1, nullptr), DISP_E_TYPEMISMATCH);
    Variant greet = Variant::Text("x");
    EXPECT_EQ(m_obj->Invoke(3, &greet, 1, nullptr), S_OK);  // no result wanted
    EXPECT_EQ(m_obj->Invoke(1, nullptr, 2, &r), E_POINTER);
}

TEST(DispatchLifetime, QueryInterfaceAndFinalReleaseDeletes) {
    bool destroyed = false;
    auto* obj = new Sample(&destroyed);
    void* p = nullptr;
    EXPECT_EQ(obj->QueryInterface(IID_IDispatch, &p), S_OK);
    EXPECT_EQ(p, static_cast<IDispatch*>(obj));
    EXPECT_EQ(obj->QueryInterface(*GUID::Parse("{22222222-0000-0000-0000-000000000001}"), &p), S_OK);
    EXPECT_EQ(obj->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(obj->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(obj->Release(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST_F(Dispatch, CallerLooksEachNameUpOnce) {
    DispatchCaller caller(ComPtr<IDispatch>(m_obj.get()));
    Variant r;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(caller.Call("Add", {Variant::Int(i), Variant::Int(1)}, &r), S_OK);
        EXPECT_EQ(r.i4, i + 1);
    }
    EXPECT_EQ(caller.LookupCount(), 1);
    EXPECT_EQ(caller.Call("Missing", {}), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(caller.Call("Missing", {}), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(caller.LookupCount(), 3);  // failures are not cached
    DISPID id = 0;
    EXPECT_EQ(caller.IdOf("Greet", &id), S_OK);
    EXPECT_EQ(id, 3);
    caller.Reset();
    EXPECT_FALSE(caller.IsBound());
    EXPECT_EQ(caller.LookupCount(), 0);
    EXPECT_EQ(caller.Call("Add", {Variant::Int(1), Variant::Int(1)}, &r), E_POINTER);
}

}  // namespace
}  // namespace plat

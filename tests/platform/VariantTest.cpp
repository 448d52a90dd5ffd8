#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Automation.h"

namespace plat {
namespace {

TEST(Guid, FormatsUpperCaseAndParsesEitherCase) {
    GUID g{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
    EXPECT_EQ(g.ToString(), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(GUID::Parse("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), g);
    EXPECT_EQ(GUID::Parse(g.ToString()), g);
    EXPECT_NE(GUID::Parse("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F8}"), g);
    EXPECT_EQ(IID_IDispatch.ToString(), "{00020400-0000-0000-C000-000000000046}");
}

TEST(Guid, RejectsAnythingButTheBracedForm) {
    const char* bad[] = {
        "",
        "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}",
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}",
        "{0A1B2C3D4-E5F-6071-8293-A4B5C6D7E8F9}",
        "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}x",
        "{+A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",
        " {0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",
    };
    for (const char* b : bad) EXPECT_EQ(GUID::Parse(b), std::nullopt) << b;
}

TEST(Variant, InParameterCoercions) {
    struct Case {
        Variant v;
        bool intOk;
        int32_t asInt;
        bool doubleOk;
        double asDouble;
        bool textOk;
    } cases[] = {
        {Variant::Int(-5), true, -5, true, -5.0, false},
        {Variant::Bool(true), true, 1, true, 1.0, false},
        {Variant::Double(42.0), true, 42, true, 42.0, false},
        {Variant::Double(2.5), false, 0, true, 2.5, false},
        {Variant::Double(3e9), false, 0, true, 3e9, false},
        {Variant::Double(-2147483648.0), true, INT32_MIN, true, -2147483648.0, false},
        {Variant::Double(std::numeric_limits<double>::quiet_NaN()), false, 0, true, 0, false},
        {Variant::Text("12"), false, 0, false, 0, true},
        {Variant(), false, 0, false, 0, false},
        {Variant::RefInt(nullptr), false, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.Describe());
        int32_t i = 0;
        double d = 0;
        std::string s;
        EXPECT_EQ(c.v.ToInt(i), c.intOk);
        if (c.intOk) {
            EXPECT_EQ(i, c.asInt);
        }
        EXPECT_EQ(c.v.ToDouble(d), c.doubleOk);
        if (c.doubleOk && !std::isnan(c.asDouble) && c.asDouble != 0) {
            EXPECT_EQ(d, c.asDouble);
        }
        EXPECT_EQ(c.v.ToText(s), c.textOk);
    }
}

TEST(Variant, Describe) {
    int32_t i = 12;
    double d = 0.1;
    std::string s = "a\"b";
    struct Case {
        Variant v;
        const char* text;
    } cases[] = {
        {Variant(), "empty"},
        {Variant::Int(-3), "-3"},
        {Variant::Double(1.5), "1.5"},
        {Variant::Double(0.1), "0.1"},
        {Variant::Double(1e300), "1e+300"},
        {Variant::Bool(false), "false"},
        {Variant::Bool(true), "true"},
        {Variant::Text("line\nnext"), "\"line\\nnext\""},
        {Variant::RefInt(&i), "&12"},
        {Variant::RefDouble(&d), "&0.1"},
        {Variant::RefText(&s), "&\"a\\\"b\""},
        {Variant::RefText(nullptr), "&null"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.Describe(), c.text);
}

}  // namespace
}  // namespace plat

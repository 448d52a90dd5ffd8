#include "interfaces/HostInterface.h"

using plat::InterfaceDesc;
using plat::MethodDesc;
using plat::ParamType;
using plat::ResultType;

namespace {
constexpr ParamType I = ParamType::Int;
constexpr ParamType D = ParamType::Double;
constexpr ParamType S = ParamType::Text;
constexpr ParamType OI = ParamType::OutInt;
constexpr ParamType OD = ParamType::OutDouble;
constexpr ParamType OS = ParamType::OutText;

InterfaceDesc Build() {
    struct Row {
        const char* name;
        std::vector<plat::ParamDesc> params;
    };
    const std::vector<Row> rows = {
        {"RegisterMeasurement", {{"opt", I}, {"mnemonic", S}, {"group", S}, {"kind", I}}},
        {"SetSeqCmdItem", {{"opt", I}, {"id", I}, {"handle", I}}},
        {"ClrSeqCmdItem", {{"opt", I}, {"id", I}, {"handle", I}}},
        {"UnRegisterMeasurement", {{"opt", I}, {"id", I}}},
        {"AddMenuItem", {{"opt", I}, {"path", S}, {"id", OI}}},
        {"DeleteMenuItem", {{"opt", I}, {"path", S}, {"id", I}}},
        {"EnableMenuItem", {{"opt", I}, {"id", I}, {"enable", I}}},
        {"LogError", {{"opt", I}, {"level", I}, {"source", S}, {"message", S}, {"value", I}}},
        {"GetMacroState", {}},
        {"SetHoldoffState", {{"state", I}}},
        {"SendTaigaCommand", {{"command", S}, {"reply", OS}, {"error", OI}, {"retries", I}, {"timeout", D}}},
        {"DisplayGraph", {{"opt", I}, {"path", S}}},
        {"DisplayStatus", {{"opt", I}, {"text", S}}},
        {"GetTemperature", {{"value", OD}, {"status", OI}}},
        {"GetField", {{"value", OD}, {"status", OI}}},
        {"GetPosition", {{"name", S}, {"degrees", OD}, {"status", OI}}},
        {"GetPressure", {{"value", OD}, {"status", OI}}},
        {"GetChamber", {{"status", OI}}},
        {"GetTemperatureSetpoints", {{"setpoint", OD}, {"rate", OD}, {"approach", OI}}},
        {"SetTemperature", {{"kelvin", D}, {"rate", D}, {"approach", I}}},
        {"SetField", {{"oersted", D}, {"rate", D}, {"mode", I}, {"driven", I}}},
        {"SetPosition", {{"degrees", D}, {"mode", I}, {"speed", I}}},
        {"SetChamber", {{"code", I}}},
        {"RegisterRedirectEx", {{"opt", I}, {"a", I}, {"b", I}, {"c", I}, {"d", I}}},
        {"UnregisterRedirect", {{"opt", I}, {"a", I}}},
        {"GetMagnetLimits", {{"maxField", OD}, {"other", OD}, {"rate", OD}}},
    };
    InterfaceDesc desc;
    desc.name = "ILaboraHost";
    desc.iid = *plat::GUID::Parse("{6E0A3C41-2B7D-4F58-9C1E-5A4B3D2C1F07}");
    plat::DISPID id = 1;
    for (const Row& r : rows) {
        MethodDesc m;
        m.id = id++;
        m.name = r.name;
        m.params = r.params;
        m.result = ResultType::Int;
        desc.methods.push_back(std::move(m));
    }
    return desc;
}
}  // namespace

const plat::InterfaceDesc& HostInterfaceDesc() {
    static const InterfaceDesc desc = Build();
    return desc;
}

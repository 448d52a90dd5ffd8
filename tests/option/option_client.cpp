// A second program that creates the option by its identifier, as a host does, and calls two
// methods by name. Prints what it got; exit 0 when the object was created, 3 when not.
#include <cstdio>

#include "platform/Automation.h"

int main() {
    plat::ComPtr<plat::IDispatch> option;
    plat::HRESULT hr = plat::CreateObject("Resistra", option.Put());
    if (plat::Failed(hr) || !option) {
        std::printf("not created: %s\n", plat::HResultText(hr).c_str());
        return 3;
    }
    plat::DispatchCaller caller(option);
    plat::Variant configure, text;
    plat::HRESULT c1 = caller.Call("Configure", {}, &configure);
    plat::HRESULT c2 = caller.Call("GetToolbarString", {plat::Variant::Int(1), plat::Variant::Int(1)}, &text);
    std::printf("created Configure=%s GetToolbarString=%s hr=%d,%d\n", configure.Describe().c_str(),
                text.Describe().c_str(), c1, c2);
    return 0;
}

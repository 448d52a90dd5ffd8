#pragma once
// The platform's sample description held by the control panel.
#include <string>

struct CTaigaSample {
    std::string name = "Unnamed";
    double values[3] = {1.0, 1.0, 1.0};
    int installed = 0;
};

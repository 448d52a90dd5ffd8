#pragma once
// What the quick measure and IV curve dialogs leave with the option between openings. The
// dialogs read and write them on the window thread only.
#include <array>

struct stQUICK_MEASURE_SETTINGS {
    std::array<bool, 3> selected{true, false, false};
    std::array<float, 3> excitation_uA{100.0f, 100.0f, 100.0f};
    std::array<int, 3> mode{0, 0, 0};
    unsigned readings = 10;
    bool saveEnabled = false;  // the last run's results are there to save
};

struct stIV_SETTINGS {
    std::array<bool, 3> selected{true, false, false};
    std::array<float, 3> drive_uA{100.0f, 100.0f, 100.0f};
    std::array<unsigned, 3> steps{10, 10, 10};
    unsigned readings = 1;
    bool saveEnabled = false;
};

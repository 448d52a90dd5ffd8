#include "interfaces/MeasureTimes.h"

namespace {
constexpr double kPerConfiguration_s = 12.0;
constexpr double kPerReading_s = 0.25;
constexpr int kWeights[2][4] = {{2, 4, 2, 4}, {2, 4, 8, 0}};
}  // namespace

int ConfigurationWeight(bool hall, int mode) { return mode >= 0 && mode < 4 ? kWeights[hall ? 1 : 0][mode] : 0; }

double ConfigurationsTime_s(unsigned readings, int weight) {
    return (kPerReading_s * readings + kPerConfiguration_s) * weight;
}

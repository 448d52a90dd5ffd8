#pragma once
// The run routine of the resistivity/Hall command. The option runs both VDPRE and VDPHA lines
// through the VDPRE prototype's run routine, with the Hall flag of the line's kind, instead of the
// command's RunSequenceMeasurement slot.
#include <string>

class IResistRunner {
public:
    // params: the stored line without its mnemonic; hall: 0 VDPRE, 1 VDPHA. The option ignores
    // the result.
    virtual int RunResistMeas(const std::string& params, int hall) = 0;

protected:
    ~IResistRunner() = default;
};

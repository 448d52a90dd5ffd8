#include "option/Prototypes.h"

#include "seqcmd/CSeqCmdChangeDatafile.h"
#include "seqcmd/CSeqCmdDatafileComment.h"
#include "seqcmd/PendingCommands.h"

std::unique_ptr<CSeqCmd_Base> CreatePrototype(eCMD_KIND kind) {
    switch (kind) {
        case eCMD_KIND::VDPCO: return std::make_unique<CSeqCmdDatafileComment>();
        case eCMD_KIND::VDPDF: return std::make_unique<CSeqCmdChangeDatafile>();
        case eCMD_KIND::VDPRE: return std::make_unique<CSeqCmdResistMeas>(0);
        case eCMD_KIND::VDPHA: return std::make_unique<CSeqCmdResistMeas>(1);
        case eCMD_KIND::VDPMO: return std::make_unique<CSeqCmdMobiltyMeas>();
    }
    return nullptr;
}

#include "option/Prototypes.h"

#include "seqcmd/CSeqCmdChangeDatafile.h"
#include "seqcmd/CSeqCmdDatafileComment.h"
#include "seqcmd/CSeqCmdMobiltyMeas.h"
#include "seqcmd/CSeqCmdResistMeas.h"

std::unique_ptr<CSeqCmd_Base> CreatePrototype(eCMD_KIND kind, CSeqCmdContext& context) {
    switch (kind) {
        case eCMD_KIND::VDPCO: return std::make_unique<CSeqCmdDatafileComment>(context);
        case eCMD_KIND::VDPDF: return std::make_unique<CSeqCmdChangeDatafile>(context);
        case eCMD_KIND::VDPRE: return std::make_unique<CSeqCmdResistMeas>(context, 0);
        case eCMD_KIND::VDPHA: return std::make_unique<CSeqCmdResistMeas>(context, 1);
        case eCMD_KIND::VDPMO: return std::make_unique<CSeqCmdMobiltyMeas>(context);
    }
    return nullptr;
}

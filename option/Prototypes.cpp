/*
 * Maps a command kind to a new command object, owned by the caller and built on the given context.
 */
#include "option/Prototypes.h"

#include "seqcmd/CSeqCmdChangeDatafile.h"
#include "seqcmd/CSeqCmdDatafileComment.h"
#include "seqcmd/CSeqCmdMobiltyMeas.h"
#include "seqcmd/CSeqCmdResistMeas.h"

std::unique_ptr<CSeqCmd_Base> CreatePrototype(CmdKind kind, CSeqCmdContext& context) {
    switch (kind) {
        case CmdKind::VDPCO: return std::make_unique<CSeqCmdDatafileComment>(context);
        case CmdKind::VDPDF: return std::make_unique<CSeqCmdChangeDatafile>(context);
        case CmdKind::VDPRE: return std::make_unique<CSeqCmdResistMeas>(context, 0);
        // Same class as VDPRE; only the second argument differs.
        case CmdKind::VDPHA: return std::make_unique<CSeqCmdResistMeas>(context, 1);
        case CmdKind::VDPMO: return std::make_unique<CSeqCmdMobiltyMeas>(context);
    }
    // Reached for a value outside the five cases, so callers must expect null.
    return nullptr;
}

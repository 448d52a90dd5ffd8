#pragma once
// The command objects Install registers as the five prototypes.
#include <functional>
#include <memory>

#include "option/CommandList.h"

class CSeqCmdContext;

// Makes the prototype of one kind (VDPRE with Hall flag 0, VDPHA with Hall flag 1); the commands
// keep `context`, which outlives them.
using PrototypeFactory = std::function<std::unique_ptr<CSeqCmd_Base>(CmdKind kind, CSeqCmdContext& context)>;

// The build's own command classes.
std::unique_ptr<CSeqCmd_Base> CreatePrototype(CmdKind kind, CSeqCmdContext& context);

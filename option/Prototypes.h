#pragma once
// The command objects Install registers as the five prototypes.
#include <functional>
#include <memory>

#include "option/CommandList.h"

// Makes the prototype of one kind (VDPRE with Hall flag 0, VDPHA with Hall flag 1).
using PrototypeFactory = std::function<std::unique_ptr<CSeqCmd_Base>(eCMD_KIND kind)>;

// The build's own command classes.
std::unique_ptr<CSeqCmd_Base> CreatePrototype(eCMD_KIND kind);

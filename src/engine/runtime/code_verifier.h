#pragma once
// Checks an instruction list before anything of it runs: loaded code when it is read, and
// every list again when its addresses are solved. Compiled code comes from files, so it may
// have been altered by hand or by accident; the machine's handlers rely on what is checked
// here:
// - every opcode is one the machine knows, and no debugger instruction is stored;
// - jump, branch, try and call targets lie inside the code at an instruction start, a call
//   target is a routine entry (inPrepare), and no target is the call an inWithObject feeds;
// - an inWithObject is followed by the host call it feeds (an inCallProc on the with object);
// - local slots lie within their routine's arguments and locals, globals within the slots
//   the global prelude reserves, counts and constants within their ranges;
// - try blocks are well nested;
// - no path through a routine pops below its locals, paths meet with the same stack depth,
//   and a routine never runs on into another one.
// A violation throws Exception("Invalid compiled code: ... at instruction N").
#include "engine/runtime/instruction.h"

#include <vector>

namespace tarn {

class TatScriptInfo;

// `code` is the list in order (index = instruction number).
void VerifyCompiledCode(const std::vector<TSimplifiedCode *> &code, const TatScriptInfo &info);

} // namespace tarn

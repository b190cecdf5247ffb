// What the program asks of the memory checker it may be built with (AddressSanitizer): whether it watches
// freed memory, so that code that keeps freed blocks for reuse gives them back to the heap instead. (In such a
// build no shared library is unloaded either: see SanitizerHooks.cpp.)
#pragma once

namespace SanitizerHooks {

// True in a build with AddressSanitizer: a block given back to the heap is kept from reuse for a while and
// every use of it is reported. Memory that a program keeps for reuse itself would hide such uses, so what
// keeps freed blocks bypasses its own lists when this is true.
bool WatchesFreedMemory();

} // namespace SanitizerHooks

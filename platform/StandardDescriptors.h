// The standard descriptors 0, 1 and 2: opened on "/dev/null" where the program was started with them closed,
// so that no file or connection of the program's own takes one of those numbers.
#pragma once

namespace StandardDescriptors {

// Opens each of the descriptors 0, 1 and 2 that is closed on "/dev/null" (0 for reading, 1 and 2 for writing)
// and leaves the open ones as they are; false when one of them could not be opened. A program that links this
// file has it done before its own initialisers and those of its libraries run (main calls it as well, which
// links the file in; the calls after the first find the three open and do nothing).
bool OpenMissing();

} // namespace StandardDescriptors

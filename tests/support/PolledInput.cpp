// Input played by a callback at every poll.
// The callback runs before the keyboard is read, once per poll.
#include "tests/support/PolledInput.h"

void PolledInput::BeforeRead(InputDeviceKind kind, bool retry) {
    if (kind != InputDeviceKind::SysKeyboard || retry || !OnPoll)
        return;
    OnPoll();
}

// The handler of SIGHUP only sets a flag (no call that is unsafe in a signal handler); the event pump turns the
// flag into the quit request a SIGTERM makes.
#include "platform/HangUpSignal.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> hungUp{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler's flag is lock-free");
// Catch and Release run on the main thread only.
int catches = 0;
bool installed = false;

void OnHangUp(int)
{
    hungUp.store(true);
}

} // namespace

namespace HangUpSignal {

bool Catch()
{
    if (catches++ > 0)
        return installed;
    struct sigaction current = {};
    if (::sigaction(SIGHUP, nullptr, &current) != 0)
        return false;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
        return false;
    struct sigaction caught = {};
    caught.sa_handler = &OnHangUp;
    sigemptyset(&caught.sa_mask);
    // Calls broken off by the signal go on, as after SIGTERM, whose handler SDL installs the same way.
    caught.sa_flags = SA_RESTART;
    hungUp = false;
    installed = ::sigaction(SIGHUP, &caught, nullptr) == 0;
    return installed;
}

void Release()
{
    if (catches == 0 || --catches > 0)
        return;
    // (Only the handler of this file gives way: one put there since stays.)
    struct sigaction current = {};
    if (installed && ::sigaction(SIGHUP, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == &OnHangUp) {
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(SIGHUP, &standard, nullptr);
    }
    installed = false;
}

bool Take()
{
    return hungUp.exchange(false);
}

} // namespace HangUpSignal

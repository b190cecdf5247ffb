// The one OpenAL output device and context of the process, shared by the sound device and the music player;
// it mixes by DirectSound's distance law.
#include "platform/al/AlContext.h"

#include "platform/al/AlLibraryLog.h"

#include <AL/alext.h>

#include <mutex>

namespace {
std::mutex contextMutex;
std::weak_ptr<AlContext> sharedContext;
} // namespace

std::shared_ptr<AlContext> AlContext::Acquire()
{
    std::lock_guard<std::mutex> lock(contextMutex);
    if (std::shared_ptr<AlContext> existing = sharedContext.lock())
        return existing;
    // What the libraries say about the output goes to the game's log, not to standard error.
    AlLibraryLog::BeforeOpen();
    ALCdevice* device = alcOpenDevice(nullptr);
    AlLibraryLog::AfterOpen();
    if (device == nullptr)
        return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr) {
        alcCloseDevice(device);
        return nullptr;
    }
    if (alcMakeContextCurrent(context) != ALC_TRUE) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    // DirectSound's distance law: min distance / (min distance + rolloff x (distance - min distance)).
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::shared_ptr<AlContext> made(new AlContext(device, context));
    sharedContext = made;
    return made;
}

AlContext::AlContext(ALCdevice* device, ALCcontext* context)
    : device_(device), context_(context), canTellLoss_(alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE)
{
}

AlContext::~AlContext()
{
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

int AlContext::MonoSources() const
{
    ALCint count = 0;
    alcGetIntegerv(device_, ALC_MONO_SOURCES, 1, &count);
    return count > 0 ? count : 1;
}

bool AlContext::Connected()
{
    if (lost_.load())
        return false;
    if (!canTellLoss_)
        return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
    if (connected != ALC_FALSE)
        return true;
    lost_.store(true);
    return false;
}

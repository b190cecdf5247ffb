// The choice of audio backend for sound systems that are given none: OpenAL unless a test set another
// (tests of other areas set the silent one so that they never open an output).
#include "platform/AudioDevice.h"

#include "platform/al/AlAudio.h"

namespace {
AudioBackend* chosenBackend = nullptr;
} // namespace

AudioBackend& DefaultAudioBackend()
{
    if (chosenBackend != nullptr)
        return *chosenBackend;
    return OpenAlBackend();
}

void SetDefaultAudioBackend(AudioBackend* backend)
{
    chosenBackend = backend;
}

// The choice of audio backend for sound systems that are given none: OpenAL unless a test set another.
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

// The one OpenAL output device and context of the process, shared by the sound device and the music player
// and closed when the last of them lets it go.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <memory>

class AlContext {
public:
    // The shared context, opened on the default output when nobody holds it; null when no output can be opened.
    static std::shared_ptr<AlContext> Acquire();

    ~AlContext();
    AlContext(const AlContext&) = delete;
    AlContext& operator=(const AlContext&) = delete;

    ALCdevice* Device() const { return device_; }
    // How many mono voices the output mixes at once (at least 1).
    int MonoSources() const;

private:
    AlContext(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}

    ALCdevice* device_;
    ALCcontext* context_;
};

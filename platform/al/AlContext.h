// The one OpenAL output device and context of the process, shared by the sound device and the music player
// and closed when the last of them lets it go.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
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
    // False once the output has gone away (the sound server ended, the card was taken out), and from then on:
    // OpenAL Soft then stops every source at once and counts every queued buffer as played. True when the
    // library cannot tell. Safe from any thread.
    bool Connected();

private:
    AlContext(ALCdevice* device, ALCcontext* context);

    ALCdevice* device_;
    ALCcontext* context_;
    bool canTellLoss_;  // the device has ALC_EXT_disconnect
    std::atomic<bool> lost_{false};
};

// The OpenAL Soft audio backend: DirectSound-shaped devices whose buffers play through a pool of OpenAL
// sources, and MP3 music decoded by libmpg123 (AlMusic).
#pragma once

#include "platform/AudioDevice.h"

class AlAudio : public AudioBackend {
public:
    const char* Name() const override { return "openal"; }
    // DSERR_NODRIVER when OpenAL opens no output.
    SoundResult CreateDevice(AudioDevice** device) override;
    // An MP3 player on the shared OpenAL output (it opens the output when it renders a file).
    MusicPlayer* CreateMusicPlayer() override;
    // ALSA's and OpenAL Soft's messages, kept away from standard error.
    std::string TakeLibraryMessages() override;
};

// The process's OpenAL backend.
AlAudio& OpenAlBackend();

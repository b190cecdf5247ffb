// MP3 music on the shared OpenAL output: libmpg123 decodes, a streaming OpenAL source plays, a thread of the
// player keeps the stream fed. Positions are in 100 ns units; at the end of the file the position equals the
// duration until the player is moved. Once the output is lost the player stops for good where it was.
#pragma once

#include "platform/AudioDevice.h"
#include "platform/al/AlContext.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct mpg123_handle_struct;

class AlMusic : public MusicPlayer {
public:
    AlMusic();
    ~AlMusic() override;
    AlMusic(const AlMusic&) = delete;
    AlMusic& operator=(const AlMusic&) = delete;

    bool RenderFile(const char* path) override;
    bool Run() override;
    bool Stop() override;
    bool GetDuration(std::int64_t* duration) override;
    bool GetCurrentPosition(std::int64_t* position) override;
    bool SetCurrentPosition(std::int64_t position) override;

private:
    static constexpr int kBufferCount = 4;
    static constexpr int kFramesPerBuffer = 8192;

    void Close();
    // True when the open file holds a real MP3 stream within its first frames (not false frames found in other
    // data); the decoder is back at the start then.
    bool HoldsFramesInARow();
    // The frames in a row that end the decoder's reading from where it is: it stops at kFramesInARow, after
    // kFramesLookedAt frames, or at the end or an error. *ended (when given) tells whether the stream ended
    // after frames that all followed one another.
    int FramesInARow(bool* ended);
    // With the lock held: takes back played buffers, refills them, restarts after a gap; nothing once the
    // output is lost.
    void Feed();
    // With the lock held: true once the output is lost, when the stream is emptied (the first time) and
    // never fed again.
    bool OutputLost();
    bool FillBuffer(ALuint buffer);
    bool Ended() const { return endOfFile_ && queued_.empty(); }
    std::int64_t Duration() const;
    void ThreadMain();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool quit_ = false;

    std::shared_ptr<AlContext> context_;
    mpg123_handle_struct* decoder_ = nullptr;
    ALuint source_ = 0;
    ALuint buffers_[kBufferCount] = {};
    std::vector<ALuint> spare_;
    std::deque<std::pair<ALuint, std::int64_t>> queued_;  // buffers in the stream with their frame counts
    std::vector<unsigned char> scratch_;
    ALenum format_ = 0;
    long rate_ = 0;
    int channels_ = 0;
    std::int64_t length_ = -1;  // frames of the file; -1 when unknown
    std::int64_t played_ = 0;   // frames before the first queued buffer
    bool endOfFile_ = false;
    bool running_ = false;
    bool lost_ = false;
};

// MP3 music: libmpg123 decodes 16-bit PCM into a few OpenAL buffers that a streaming source plays; the
// player's thread takes back played buffers and refills them, so music goes on while the game is busy, and
// rests once the output is lost.
#include "platform/al/AlMusic.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;  // 100 ns units
// A real MP3 stream has this many frames that follow one another without a gap among its first frames (or is
// whole before that). In other files, PCM samples above all, the decoder finds false frame headers, but never
// many in a row; in a real stream a damaged header only makes the decoder skip to the next frame.
constexpr int kFramesInARow = 8;
// How many frames are read at most to find them.
constexpr int kFramesLookedAt = 4 * kFramesInARow;

void InitDecoderLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

AlMusic::AlMusic() = default;

AlMusic::~AlMusic()
{
    Close();
}

void AlMusic::Close()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    quit_ = false;
    if (source_ != 0) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        source_ = 0;
    }
    if (buffers_[0] != 0) {
        alDeleteBuffers(kBufferCount, buffers_);
        std::fill(buffers_, buffers_ + kBufferCount, 0u);
    }
    if (decoder_ != nullptr) {
        mpg123_close(decoder_);
        mpg123_delete(decoder_);
        decoder_ = nullptr;
    }
    spare_.clear();
    queued_.clear();
    context_.reset();
    running_ = false;
    endOfFile_ = false;
    lost_ = false;
    played_ = 0;
    length_ = -1;
}

bool AlMusic::RenderFile(const char* path)
{
    Close();
    if (path == nullptr)
        return false;
    InitDecoderLibrary();
    context_ = AlContext::Acquire();
    if (!context_)
        return false;
    int error = MPG123_OK;
    decoder_ = mpg123_new(nullptr, &error);
    if (decoder_ == nullptr) {
        Close();
        return false;
    }
    mpg123_param(decoder_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // 16-bit output at the file's own rate and channel count.
    mpg123_format_none(decoder_);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    if (mpg123_open(decoder_, path) != MPG123_OK ||
        mpg123_getformat(decoder_, &rate_, &channels_, &encoding) != MPG123_OK || rate_ <= 0 ||
        (channels_ != 1 && channels_ != 2) || encoding != MPG123_ENC_SIGNED_16) {
        Close();
        return false;
    }
    mpg123_format_none(decoder_);
    mpg123_format(decoder_, rate_, channels_, encoding);
    if (!HoldsFramesInARow()) {
        Close();
        return false;
    }
    if (mpg123_scan(decoder_) == MPG123_OK) {
        off_t frames = mpg123_length(decoder_);
        length_ = frames > 0 ? static_cast<std::int64_t>(frames) : -1;
    }
    format_ = channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    scratch_.resize(static_cast<std::size_t>(kFramesPerBuffer) * channels_ * 2);

    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        Close();
        return false;
    }
    alGenBuffers(kBufferCount, buffers_);
    if (alGetError() != AL_NO_ERROR) {
        std::fill(buffers_, buffers_ + kBufferCount, 0u);
        Close();
        return false;
    }
    // Music is flat: at the listener, never attenuated.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
    spare_.assign(buffers_, buffers_ + kBufferCount);
    thread_ = std::thread(&AlMusic::ThreadMain, this);
    return true;
}

bool AlMusic::HoldsFramesInARow()
{
    // First as a stream that starts at once: without resync the decoder stops at the first frame that the one
    // before does not lead to. Such a stream may also be whole in fewer frames.
    mpg123_param(decoder_, MPG123_ADD_FLAGS, MPG123_NO_RESYNC, 0.0);
    bool ended = false;
    int run = FramesInARow(&ended);
    mpg123_param(decoder_, MPG123_REMOVE_FLAGS, MPG123_NO_RESYNC, 0.0);
    bool found = run >= kFramesInARow || (ended && run > 0);
    // Then past damage: with resync the decoder skips a damaged header to the next frame it finds, which
    // starts a new run.
    if (!found && mpg123_seek(decoder_, 0, SEEK_SET) == 0)
        found = FramesInARow(nullptr) >= kFramesInARow;
    return found && mpg123_seek(decoder_, 0, SEEK_SET) == 0;
}

int AlMusic::FramesInARow(bool* ended)
{
    // A frame follows the one before when it starts where that one ended.
    int frames = 0;
    int run = 0;
    bool oneRun = true;  // every frame so far followed the one before
    off_t next = -1;     // where the frame after the last one would start
    int result = MPG123_OK;
    for (int calls = 0; run < kFramesInARow && frames < kFramesLookedAt && calls < 2 * kFramesLookedAt; ++calls) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        result = mpg123_decode_frame(decoder_, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result != MPG123_OK)
            break;
        ++frames;
        off_t at = mpg123_framepos(decoder_);
        if (at >= 0 && at == next) {
            ++run;
        } else {
            oneRun = frames == 1;
            run = 1;
        }
        mpg123_frameinfo info{};
        next = at >= 0 && mpg123_info(decoder_, &info) == MPG123_OK && info.framesize > 0 ? at + info.framesize : -1;
    }
    if (ended != nullptr)
        *ended = result == MPG123_DONE && oneRun;
    return run;
}

bool AlMusic::Run()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (decoder_ == nullptr)
        return false;
    running_ = true;
    Feed();
    return true;
}

bool AlMusic::Stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (decoder_ == nullptr)
        return false;
    running_ = false;
    alSourcePause(source_);
    return true;
}

std::int64_t AlMusic::Duration() const
{
    return length_ * kUnitsPerSecond / rate_;
}

bool AlMusic::GetDuration(std::int64_t* duration)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (decoder_ == nullptr || length_ <= 0 || duration == nullptr)
        return false;
    *duration = Duration();
    return true;
}

bool AlMusic::GetCurrentPosition(std::int64_t* position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (decoder_ == nullptr || position == nullptr)
        return false;
    Feed();
    if (lost_) {
        // Where the output stopped: the start of what was still queued then.
        std::int64_t at = played_ * kUnitsPerSecond / rate_;
        *position = length_ > 0 ? std::min(at, Duration()) : at;
        return true;
    }
    if (Ended()) {
        // The end is reached exactly, so "position has reached the duration" holds.
        *position = length_ > 0 ? Duration() : played_ * kUnitsPerSecond / rate_;
        return true;
    }
    std::int64_t frames = played_;
    if (!queued_.empty()) {
        ALint offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        frames += std::max<ALint>(0, offset);
    }
    std::int64_t at = frames * kUnitsPerSecond / rate_;
    if (length_ > 0)
        at = std::min(at, Duration());
    *position = at;
    return true;
}

bool AlMusic::SetCurrentPosition(std::int64_t position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (decoder_ == nullptr)
        return false;
    std::int64_t frame = std::max<std::int64_t>(0, position) * rate_ / kUnitsPerSecond;
    if (length_ > 0)
        frame = std::min(frame, length_);
    if (OutputLost()) {
        played_ = frame;
        return true;
    }
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    queued_.clear();
    spare_.assign(buffers_, buffers_ + kBufferCount);
    off_t reached = mpg123_seek(decoder_, static_cast<off_t>(frame), SEEK_SET);
    played_ = reached >= 0 ? static_cast<std::int64_t>(reached) : 0;
    endOfFile_ = false;
    Feed();
    return true;
}

bool AlMusic::OutputLost()
{
    if (lost_)
        return true;
    if (context_->Connected())
        return false;
    // OpenAL has stopped the stream and counts every queued buffer as played: refilling them would decode the
    // whole file again and again. What was queued is dropped unplayed.
    lost_ = true;
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    queued_.clear();
    spare_.assign(buffers_, buffers_ + kBufferCount);
    return true;
}

void AlMusic::Feed()
{
    if (OutputLost())
        return;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !queued_.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        played_ += queued_.front().second;
        queued_.pop_front();
        spare_.push_back(buffer);
    }
    if (!running_)
        return;
    while (!spare_.empty() && !endOfFile_) {
        if (FillBuffer(spare_.back()))
            spare_.pop_back();
        else
            endOfFile_ = true;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && !queued_.empty())
        alSourcePlay(source_);
}

bool AlMusic::FillBuffer(ALuint buffer)
{
    std::size_t filled = 0;
    while (filled < scratch_.size()) {
        std::size_t done = 0;
        int result = mpg123_read(decoder_, scratch_.data() + filled, scratch_.size() - filled, &done);
        filled += done;
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result != MPG123_OK || done == 0)
            break;
    }
    std::size_t frameBytes = static_cast<std::size_t>(channels_) * 2;
    filled -= filled % frameBytes;
    if (filled == 0)
        return false;
    alBufferData(buffer, format_, scratch_.data(), static_cast<ALsizei>(filled), static_cast<ALsizei>(rate_));
    alSourceQueueBuffers(source_, 1, &buffer);
    queued_.emplace_back(buffer, static_cast<std::int64_t>(filled / frameBytes));
    return true;
}

void AlMusic::ThreadMain()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        // Without an output there is nothing to feed: only the player's end wakes the thread then.
        if (lost_)
            wake_.wait(lock);
        else
            wake_.wait_for(lock, std::chrono::milliseconds(10));
        if (!quit_)
            Feed();
    }
}

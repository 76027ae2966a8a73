// The software mixer: buffers, duplicates, cursors, notifications, and the
// offline device.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioCore.h"
#include "platform/mixer_lines.h"

namespace plat {

namespace {

// Sums the playing sound buffers into 16-bit output, resampling each to the device's rate. Play
// puts a buffer on the core's playing list; a pass of MixLocked, run by Render or by the system
// device's callback, reads its samples, moves its position, signals its notifications and drops it
// from the list at its end. Control calls and passes meet only in the core's mutex, so a change of
// volume or position takes effect between passes. Methods ending in Locked expect that mutex to be
// held already; it is not recursive, so they must not call the public methods that take it.
constexpr uint32_t kWriteLeadMs = 10;
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 384000;

// Brings both sample widths to the 16-bit scale. 8-bit samples are unsigned around 128: 128 gives
// 0, 0 gives -32768 and 255 gives 32512. The 16-bit case copies through memcpy because the frame
// pointer is a plain byte pointer with no alignment promise.
inline float SampleAt(const uint8_t* frame, uint16_t bits, uint32_t channel) {
    if (bits == 8) return (static_cast<float>(frame[channel]) - 128.0f) * 256.0f;
    int16_t s;
    std::memcpy(&s, frame + 2 * channel, 2);
    return static_cast<float>(s);
}

}  // namespace

// Later divisions rest on this check: a playable format has a BlockAlign of 1 to 4 and a non-zero
// rate, so neither can be a zero divisor.
bool PcmFormat::IsPlayable() const {
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
           samplesPerSec >= kMinRate && samplesPerSec <= kMaxRate;
}

// Amplitude changes tenfold per 20 dB, which is 2000 hundredths: -2000 gives 0.1 and -600 about
// 0.5. The lower bound is cut to a true 0, where the formula would still leave 0.00001.
float AudioDbToGain(int32_t hundredthsDb) {
    if (hundredthsDb <= kAudioVolumeMin) return 0.0f;
    if (hundredthsDb == 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

AudioBuffer::AudioBuffer(std::shared_ptr<AudioCore> core, const PcmFormat& format,
                         std::shared_ptr<std::vector<uint8_t>> data)
    : core_(std::move(core)), format_(format), data_(std::move(data)) {
    size_ = static_cast<uint32_t>(data_->size());
    // Needs a playable format and a size of whole frames; CreateBuffer ensures both, and Duplicate
    // passes on data that already met them.
    frames_ = size_ / format_.BlockAlign();
}

// The playing list holds raw pointers, so the buffer must leave it under the lock before its
// memory goes. The lock is released at the end of the body, before the core_ member lets go of the
// core that holds the mutex.
AudioBuffer::~AudioBuffer() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    StopLocked();
}

// Keeps playing_ and membership of the playing list in step. pos_ stays, so a later Play resumes
// where this stopped.
void AudioBuffer::StopLocked() {
    if (playing_) core_->RemovePlayingLocked(this);
    playing_ = false;
}

bool AudioBuffer::Write(uint32_t offset, const void* src, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (lost_ || bytes > size_ || size_ == 0) return false;
    offset %= size_;
    // Splits the copy at the end of the buffer: with size 100, offset 90 and 30 bytes, 10 go to
    // the end and 20 to the front. Duplicates share these samples and hear the change too.
    const uint32_t first = std::min(bytes, size_ - offset);
    auto* s = static_cast<const uint8_t*>(src);
    std::memcpy(data_->data() + offset, s, first);
    std::memcpy(data_->data(), s + first, bytes - first);
    return true;
}

bool AudioBuffer::Read(uint32_t offset, void* dst, uint32_t bytes) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (bytes > size_ || size_ == 0) return false;
    offset %= size_;
    const uint32_t first = std::min(bytes, size_ - offset);
    auto* d = static_cast<uint8_t*>(dst);
    std::memcpy(d, data_->data() + offset, first);
    std::memcpy(d + first, data_->data(), bytes - first);
    return true;
}

bool AudioBuffer::IsLost() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return lost_;
}

void AudioBuffer::Restore() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    lost_ = false;
}

// Only this buffer's flag is set; the samples stay intact, and duplicates keep their own flag.
void AudioBuffer::SimulateLoss() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    StopLocked();
    lost_ = true;
}

void AudioBuffer::SetCurrentPosition(uint32_t byteOffset) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Rounds down to a whole frame and wraps: in 16-bit stereo (4 bytes a frame), byte 10 becomes
    // frame 2.
    const uint32_t frame = frames_ ? (byteOffset / format_.BlockAlign()) % frames_ : 0;
    pos_ = static_cast<uint64_t>(frame) << 32;
    freshStart_ = true;
}

void AudioBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    const uint32_t ba = format_.BlockAlign();
    const uint32_t playFrame = static_cast<uint32_t>(pos_ >> 32);
    uint32_t writeFrame = playFrame;
    if (playing_ && frames_) {
        const uint32_t rate = frequency_ ? frequency_ : format_.samplesPerSec;
        // The lead is counted in the buffer's own frames and rounded up: at 22050 Hz, 10 ms is
        // 220.5 frames, so 221.
        writeFrame = static_cast<uint32_t>((playFrame + (static_cast<uint64_t>(rate) * kWriteLeadMs + 999) / 1000) % frames_);
    }
    if (play) *play = playFrame * ba;
    if (write) *write = writeFrame * ba;
}

// On a buffer already playing this changes only the looping flag; adding it again would list it
// twice and mix it twice per pass.
bool AudioBuffer::Play(bool loop) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (lost_ || frames_ == 0) return false;
    looping_ = loop;
    if (!playing_) {
        playing_ = true;
        freshStart_ = true;
        core_->AddPlayingLocked(this);
    }
    return true;
}

void AudioBuffer::Stop() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    StopLocked();
}

bool AudioBuffer::IsPlaying() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return playing_;
}

bool AudioBuffer::IsLooping() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return playing_ && looping_;
}

void AudioBuffer::SetVolume(int32_t hundredthsDb) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    volume_ = std::clamp(hundredthsDb, kAudioVolumeMin, kAudioVolumeMax);
}

int32_t AudioBuffer::GetVolume() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return volume_;
}

void AudioBuffer::SetPan(int32_t hundredthsDb) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    pan_ = std::clamp(hundredthsDb, kAudioPanLeft, kAudioPanRight);
}

int32_t AudioBuffer::GetPan() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return pan_;
}

void AudioBuffer::SetFrequency(uint32_t hz) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // 0 is stored as it is and stands for the format's rate wherever the frequency is read.
    frequency_ = hz == 0 ? 0 : std::clamp(hz, kMinRate, kMaxRate);
}

uint32_t AudioBuffer::GetFrequency() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return frequency_ ? frequency_ : format_.samplesPerSec;
}

bool AudioBuffer::SetNotificationPositions(const std::vector<AudioNotify>& positions) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (playing_) return false;
    // The whole list is checked before any of it is stored, so a refusal leaves the old positions
    // in force. An empty list clears them.
    for (const AudioNotify& n : positions)
        if (n.offset >= size_ || !n.event) return false;
    notify_ = positions;
    return true;
}

// Position, looping, loss and notifications are not carried over; the copy starts at frame 0 with
// none set.
std::shared_ptr<AudioBuffer> AudioBuffer::Duplicate() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    std::shared_ptr<AudioBuffer> copy(new AudioBuffer(core_, format_, data_));
    copy->frequency_ = frequency_;
    copy->volume_ = volume_;
    copy->pan_ = pan_;
    return copy;
}

// ---------------------------------------------------------------------------
// Mixing
// ---------------------------------------------------------------------------

void AudioCore::AddPlayingLocked(AudioBuffer* buffer) { playing.push_back(buffer); }

void AudioCore::RemovePlayingLocked(AudioBuffer* buffer) {
    auto it = std::find(playing.begin(), playing.end(), buffer);
    if (it != playing.end()) playing.erase(it);
}

// The caller holds the mutex, and out has room for frames times the output channels. Buffers are
// summed as floats, so a sum may pass the 16-bit range on the way and is clamped only once at the
// end. With nothing playing the output is silence.
void AudioCore::MixLocked(int16_t* out, uint32_t frames) {
    const uint32_t outCh = output.channels;
    scratch.assign(static_cast<size_t>(frames) * outCh, 0.0f);
    float* acc = scratch.data();

    // Finished buffers are squeezed out in place: keep never runs ahead of v, so no unvisited
    // entry is overwritten and the order holds.
    size_t keep = 0;
    for (size_t v = 0; v < playing.size(); ++v) {
        AudioBuffer& b = *playing[v];
        const uint8_t* data = b.data_->data();
        const uint32_t ba = b.format_.BlockAlign();
        const uint16_t bits = b.format_.bitsPerSample;
        const bool stereo = b.format_.channels == 2;
        const uint64_t length = static_cast<uint64_t>(b.frames_) << 32;
        const uint32_t rate = b.frequency_ ? b.frequency_ : b.format_.samplesPerSec;
        // Buffer frames per output frame in 32.32 fixed point: a 22050 Hz buffer on a 44100 Hz
        // device steps by half a frame, 0x80000000.
        const uint64_t step = (static_cast<uint64_t>(rate) << 32) / output.samplesPerSec;
        const float gain = AudioDbToGain(b.volume_);
        // Pan only weakens the opposite side: +600 leaves the right at full gain and takes the
        // left to about half.
        const float gainL = gain * (b.pan_ > 0 ? AudioDbToGain(-b.pan_) : 1.0f);
        const float gainR = gain * (b.pan_ < 0 ? AudioDbToGain(b.pan_) : 1.0f);

        const uint64_t start = b.pos_;
        // Counts the distance travelled without wrapping, unlike pos_, so that the notification
        // step can see how many laps the pass made.
        uint64_t advanced = 0;
        bool ended = false;
        for (uint32_t i = 0; i < frames; ++i) {
            const uint32_t idx = static_cast<uint32_t>(b.pos_ >> 32);
            uint32_t next = idx + 1;
            // The frame to interpolate towards. At the end a looping buffer blends into its first
            // frame; otherwise the last frame is held.
            if (next >= b.frames_) next = b.looping_ ? 0 : idx;
            const float frac = static_cast<float>(b.pos_ & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
            const uint8_t* f0 = data + static_cast<size_t>(idx) * ba;
            const uint8_t* f1 = data + static_cast<size_t>(next) * ba;
            float l = SampleAt(f0, bits, 0);
            float r = stereo ? SampleAt(f0, bits, 1) : l;
            if (frac != 0.0f) {
                const float l1 = SampleAt(f1, bits, 0);
                const float r1 = stereo ? SampleAt(f1, bits, 1) : l1;
                l += (l1 - l) * frac;
                r += (r1 - r) * frac;
            }
            if (outCh == 2) {
                acc[2 * i] += l * gainL;
                acc[2 * i + 1] += r * gainR;
            } else {
                // Mono output averages the panned sides of a stereo buffer, while a mono buffer
                // ignores pan here.
                acc[i] += stereo ? (l * gainL + r * gainR) * 0.5f : l * gain;
            }
            b.pos_ += step;
            advanced += step;
            if (b.pos_ >= length) {
                if (!b.looping_) {
                    ended = true;
                    break;
                }
                // A remainder rather than one subtraction, since a single step can exceed the
                // length of a very short buffer.
                b.pos_ %= length;
            }
        }

        // A position counts as reached when the cursor moves onto or past it;
        // the position a play starts from counts once.
        const uint64_t hi = start + advanced;
        for (const AudioNotify& n : b.notify_) {
            const uint64_t at = static_cast<uint64_t>(n.offset / ba) << 32;
            // Tries the position once per lap. A looping 4-frame buffer that moves 10 frames from
            // 0 reaches frame 1 at 1, 5 and 9, giving three signals. A position exactly at hi is
            // signalled now and not by the next pass, which starts on it.
            for (uint64_t t = at; t <= hi; t += length) {
                if (t > start || (b.freshStart_ && t == start)) {
                    n.event->Set();
                    notifications.fetch_add(1, std::memory_order_relaxed);
                }
                if (length == 0) break;
            }
        }
        b.freshStart_ = false;

        if (ended) {
            b.playing_ = false;
            b.pos_ = 0;
        } else {
            playing[keep++] = &b;
        }
    }
    playing.resize(keep);

    // The process's own mixer lines stand where a system mixer would.
    const float lineGain = MixerOutputGain();
    const size_t n = static_cast<size_t>(frames) * outCh;
    for (size_t i = 0; i < n; ++i) {
        // The line gain comes before the clamp, so a sum of 40000 at gain 0.5 comes out as 20000,
        // not as a clipped peak halved.
        const float s = std::nearbyint(acc[i] * lineGain);
        out[i] = static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
    }
}

// ---------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------

std::unique_ptr<AudioDevice> AudioDevice::OpenOffline(const PcmFormat& output) {
    PcmFormat out = output;
    out.channels = std::clamp<uint16_t>(out.channels, 1, 2);
    // MixLocked writes 16-bit samples whatever depth was asked for. Channels are forced to 1 or 2,
    // but a rate out of range is refused.
    out.bitsPerSample = 16;
    if (!out.IsPlayable()) return nullptr;
    std::unique_ptr<AudioDevice> device(new AudioDevice);
    device->core_ = std::make_shared<AudioCore>(out);
    return device;
}

std::unique_ptr<AudioDevice> AudioDevice::OpenSystem(int index, const PcmFormat& output) {
    PcmFormat out = output;
    out.channels = std::clamp<uint16_t>(out.channels, 1, 2);
    out.bitsPerSample = 16;
    if (!out.IsPlayable()) return nullptr;
    std::unique_ptr<AudioDevice> device(new AudioDevice);
    device->core_ = std::make_shared<AudioCore>(out);
    PcmFormat obtained = out;
    // The core must exist first, as the callback may run before this call returns. On failure
    // systemId_ is still 0, so the destructor closes nothing.
    if (!OpenSystemOutput(index, out, device->core_.get(), &device->systemId_, &obtained)) return nullptr;
    return device;
}

AudioDevice::~AudioDevice() {
    // Done before taking the mutex: closing waits for a running callback, which itself needs that
    // mutex, so holding it here could deadlock.
    if (systemId_) CloseSystemOutput(systemId_);
    // Buffers may outlive the device; they keep the core, which is no longer
    // mixed.
    std::lock_guard<std::mutex> lock(core_->mutex);
    for (AudioBuffer* b : core_->playing) b->playing_ = false;
    core_->playing.clear();
}

const PcmFormat& AudioDevice::OutputFormat() const { return core_->output; }

bool AudioDevice::IsOffline() const { return systemId_ == 0; }

std::shared_ptr<AudioBuffer> AudioDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
    if (!format.IsPlayable() || bytes < format.BlockAlign()) return nullptr;
    // Drops a trailing partial frame: 1003 bytes of 16-bit stereo become 1000. The fill below is
    // silence, which for unsigned 8-bit samples is 0x80.
    bytes -= bytes % format.BlockAlign();
    auto data = std::make_shared<std::vector<uint8_t>>(bytes, format.bitsPerSample == 8 ? 0x80 : 0x00);
    return std::shared_ptr<AudioBuffer>(new AudioBuffer(core_, format, std::move(data)));
}

bool AudioDevice::Render(int16_t* out, uint32_t frames) {
    // A system device's callback already advances the buffers; a second mixer would take part of
    // the sound away from it.
    if (systemId_) return false;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->MixLocked(out, frames);
    return true;
}

uint32_t AudioDevice::PlayingCount() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return static_cast<uint32_t>(core_->playing.size());
}

uint64_t AudioDevice::NotificationsSignalled() const {
    // Read without the mutex, so polling does not wait for a pass. The relaxed count orders no
    // other memory.
    return core_->notifications.load(std::memory_order_relaxed);
}

}  // namespace plat

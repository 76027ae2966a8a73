/*
 * Turns float volumes and pans into device decibels, opens one mixer device, and plays wave, raw
 * and streamed buffers on it. With sound unavailable, valid create calls return 0 and leave the
 * object empty, and Play, Pause and Stop on an empty buffer do nothing, so callers need no special
 * case. A buffer keeps a plain pointer to its CNextSound and asks it for volume and pan at each
 * start, so the CNextSound must outlive it. A stream uses its buffer as a ring: the event fires at
 * block starts, IsBlockDue tells whether to refill, and WriteBlock refills.
 */
#include "engine/NextSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/NextDebug.h"
#include "engine/NextWave.h"

// ---------------------------------------------------------------------------
// Decibel conversions
// ---------------------------------------------------------------------------

namespace NextSoundDb {

int32_t FromVolume(float volume) {
    // Works in whole percent, cut toward zero: 0.5 is 50 percent, 20 * log10(0.5) * 100 = -602.06,
    // returned as -602. A volume of 0.005 is 0 percent and returns early, because the logarithm of
    // 0 is not finite; above 1 it is held at 100 percent, which is 0 dB.
    const int percent = static_cast<int>(volume * 100.0f);
    if (percent <= 0) return plat::kAudioVolumeMin;
    const double ratio = std::min(percent, 100) / 100.0;
    return static_cast<int32_t>(20.0 * std::log10(ratio) * 100.0);
}

int32_t FromPan(float pan) {
    const float p = std::clamp(pan, -1.0f, 1.0f);
    if (p == 0.0f) return 0;
    const int32_t db = FromVolume(1.0f - std::fabs(p));
    // A pan of -0.5 gives -602 and 0.5 gives 602; at full left or right FromVolume gets 0, and the
    // result is the silence value or its negation.
    return p < 0.0f ? db : -db;
}

float ToVolume(int32_t hundredthsDb) {
    if (hundredthsDb <= plat::kAudioVolumeMin) return 0.0f;
    // Dividing by 2000 undoes the factors 20 and 100 of FromVolume: -602 gives 10^-0.301, about
    // 0.5. Positive input is held at 0, so the result does not exceed 1.
    return static_cast<float>(std::pow(10.0, std::min(hundredthsDb, 0) / 2000.0));
}

}  // namespace NextSoundDb

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

CNextSound::CNextSound() {
    for (auto& v : volumes_) v.store(1.0f, std::memory_order_relaxed);
}

CNextSound::~CNextSound() { Release(); }

int CNextSound::EnumerateDevices() {
    devices_.clear();
    for (const plat::AudioDeviceInfo& info : plat::AudioDevice::Enumerate()) {
        DeviceEntry e;
        e.hasId = !info.isDefault;
        std::copy(std::begin(info.id), std::end(info.id), e.id);
        std::snprintf(e.description, sizeof e.description, "%s", info.description.c_str());
        std::snprintf(e.module, sizeof e.module, "%s", info.module.c_str());
        devices_.push_back(e);
    }
    return GetDeviceCount();
}

const CNextSound::DeviceEntry* CNextSound::GetDevice(int index) const {
    if (index < 0 || index >= GetDeviceCount()) return nullptr;
    return &devices_[static_cast<size_t>(index)];
}

int CNextSound::Open(std::unique_ptr<plat::AudioDevice> device) {
    // The previous device is dropped even when the new one is null. A successful open clears mute,
    // while category volumes and pan carry over.
    device_ = std::move(device);
    if (!device_) {
        available_ = false;
        return -1;
    }
    mute_.store(false, std::memory_order_relaxed);
    available_ = true;
    return 0;
}

int CNextSound::Init(void* window, int deviceIndex, int rate, int bits, int channels) {
    window_ = window;
    device_.reset();
    if (devices_.empty()) EnumerateDevices();
    if (devices_.empty()) {
        NextDebug::Printf("CNextSound: no output device, sound is off\n");
        available_ = false;
        return 0;
    }
    if (deviceIndex < 0 || deviceIndex >= GetDeviceCount()) deviceIndex = 0;
    plat::PcmFormat format;
    format.channels = static_cast<uint16_t>(std::clamp(channels, 1, 2));
    format.samplesPerSec = static_cast<uint32_t>(std::max(rate, 0));
    format.bitsPerSample = static_cast<uint16_t>(bits);
    const int result = Open(plat::AudioDevice::OpenSystem(deviceIndex, format));
    if (result != 0) NextDebug::Printf("CNextSound: the output device cannot be opened\n");
    return result;
}

int CNextSound::InitOffline(int rate, int bits, int channels) {
    plat::PcmFormat format;
    format.channels = static_cast<uint16_t>(std::clamp(channels, 1, 2));
    format.samplesPerSec = static_cast<uint32_t>(std::max(rate, 0));
    format.bitsPerSample = static_cast<uint16_t>(bits);
    return Open(plat::AudioDevice::OpenOffline(format));
}

void CNextSound::SetVolume(float volume, int category) {
    // A category that is neither kAllCategories nor a valid index is ignored. Buffers already
    // playing keep their level, since the stored volume is read when a buffer starts.
    if (category == kAllCategories) {
        for (auto& v : volumes_) v.store(volume, std::memory_order_relaxed);
    } else if (category >= 0 && category < kCategoryCount) {
        volumes_[category].store(volume, std::memory_order_relaxed);
    }
}

float CNextSound::GetVolume(int category) const {
    // Mute only hides the stored volumes, so unmuting brings back each category's level.
    if (category < 0 || category >= kCategoryCount || IsMuted()) return 0.0f;
    return volumes_[category].load(std::memory_order_relaxed);
}

void CNextSound::SetPan(float pan) { pan_.store(std::clamp(pan, -1.0f, 1.0f), std::memory_order_relaxed); }

void CNextSound::Release() {
    device_.reset();
    devices_.clear();
    available_ = false;
}

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

CNextSoundBuffer::~CNextSoundBuffer() { CNextSoundBuffer::Release(); }

int CNextSoundBuffer::CreateFromWave(CNextSound* sound, const NextWaveInfo& wave, int category) {
    Release();
    // Returns 0 with no buffer when sound is off, so a result of 0 does not prove that a buffer
    // exists; IsCreated tells.
    if (!sound || !sound->IsAvailable()) return 0;
    auto buffer = sound->Device()->CreateBuffer(wave.format, wave.size);
    if (!buffer || !buffer->Write(0, wave.data, buffer->Size())) return -1;
    buffer_ = std::move(buffer);
    sound_ = sound;
    category_ = category;
    fixedVolume_ = false;
    return 0;
}

int CNextSoundBuffer::CreateRaw(CNextSound* sound, const plat::PcmFormat& format, int category, uint32_t size) {
    Release();
    if (!sound || !sound->IsAvailable()) return 0;
    buffer_ = sound->Device()->CreateBuffer(format, size);
    if (!buffer_) return -1;
    sound_ = sound;
    category_ = category;
    // A raw buffer starts at full volume: category volume and mute are not consulted. Filling in
    // the samples is left to the caller, through Raw().
    fixedVolume_ = true;
    return 0;
}

int CNextSoundBuffer::CreateDuplicate(const CNextSoundBuffer& source) {
    // Runs before source is read, so source must be a different buffer.
    Release();
    if (!source.buffer_) return (source.sound_ && source.sound_->IsAvailable()) ? -1 : 0;
    buffer_ = source.buffer_->Duplicate();
    if (!buffer_) return -1;
    sound_ = source.sound_;
    category_ = source.category_;
    fixedVolume_ = source.fixedVolume_;
    return 0;
}

float CNextSoundBuffer::StartVolume() const {
    if (fixedVolume_) return 1.0f;
    return sound_ ? sound_->GetVolume(category_) : 0.0f;
}

// Needs a buffer, which the callers have checked. Each start writes volume and pan afresh, so
// values set with SetVolume or SetPan last only until the next Play or RestartLoop.
void CNextSoundBuffer::ApplyStartVolumeAndPan() {
    buffer_->SetVolume(NextSoundDb::FromVolume(StartVolume()));
    buffer_->SetPan(NextSoundDb::FromPan(sound_ ? sound_->GetPan() : 0.0f));
}

int CNextSoundBuffer::Play(bool loop) {
    if (!buffer_) return 0;
    // Only a paused buffer goes on from its position; otherwise playback starts at the beginning,
    // even if the buffer is already playing. A failed start keeps paused_, so a later try still
    // resumes.
    if (!paused_) buffer_->SetCurrentPosition(0);
    ApplyStartVolumeAndPan();
    if (!buffer_->Play(loop)) return -1;
    paused_ = false;
    return 0;
}

void CNextSoundBuffer::Pause() {
    if (!buffer_) return;
    buffer_->Stop();
    // The one difference from Stop: the flag makes the next Play keep the position.
    paused_ = true;
}

void CNextSoundBuffer::Stop() {
    if (!buffer_) return;
    buffer_->Stop();
    paused_ = false;
}

bool CNextSoundBuffer::IsPlaying() const { return buffer_ && buffer_->IsPlaying(); }

void CNextSoundBuffer::SetVolume(float volume) {
    if (buffer_) buffer_->SetVolume(NextSoundDb::FromVolume(volume));
}

float CNextSoundBuffer::GetVolume() const {
    return buffer_ ? NextSoundDb::ToVolume(buffer_->GetVolume()) : 0.0f;
}

void CNextSoundBuffer::SetPan(float pan) {
    if (buffer_) buffer_->SetPan(NextSoundDb::FromPan(pan));
}

void CNextSoundBuffer::Release() {
    // buffer_ is a shared pointer, so dropping it need not destroy the buffer; the stop ends the
    // sound in either case.
    if (buffer_) buffer_->Stop();
    Reset();
}

void CNextSoundBuffer::Reset() {
    buffer_.reset();
    sound_ = nullptr;
    paused_ = false;
    category_ = 0;
    fixedVolume_ = false;
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

CNextSoundStream::~CNextSoundStream() { CNextSoundStream::Release(); }

int CNextSoundStream::Create(CNextSound* sound, int category, int rate, int bits, int channels,
                             uint32_t blockSize, uint32_t blockCount) {
    Release();
    if (!sound || !sound->IsAvailable()) return 0;
    plat::PcmFormat format;
    format.channels = static_cast<uint16_t>(channels);
    format.samplesPerSec = static_cast<uint32_t>(rate);
    format.bitsPerSample = static_cast<uint16_t>(bits);
    // A block has to hold whole sample frames: with 16-bit stereo, 4 bytes a frame, 4410 bytes are
    // refused. The zero test on blockCount comes before the division, which keeps blockSize *
    // blockCount within 32 bits.
    if (!format.IsPlayable() || blockSize == 0 || blockCount == 0 || blockSize % format.BlockAlign() != 0 ||
        blockSize > UINT32_MAX / blockCount)
        return -1;
    const uint32_t size = blockSize * blockCount;
    buffer_ = sound->Device()->CreateBuffer(format, size);
    if (!buffer_ || buffer_->Size() != size) {
        buffer_.reset();
        return -1;
    }
    std::vector<plat::AudioNotify> positions;
    // Four blocks of 4096 bytes give offsets 0, 4096, 8192 and 12288. The buffer gets pointers to
    // event_, a member of the stream, so the stream's own destructor calls Release before event_
    // goes away.
    for (uint32_t i = 0; i < blockCount; ++i) positions.push_back({i * blockSize, &event_});
    if (!buffer_->SetNotificationPositions(positions)) {
        buffer_.reset();
        return -1;
    }
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
    sound_ = sound;
    category_ = category;
    fixedVolume_ = false;
    blockCount_ = blockCount;
    blockSize_ = blockSize;
    bufferSize_ = size;
    writePos_ = 0;
    currentBlock_ = 0;
    ready_ = true;
    return 0;
}

int CNextSoundStream::WriteBlock(const void* bytes, uint32_t length) {
    if (blockCount_ == 0 || !buffer_) return -2;
    // Moves on before the write, so once the first block has gone to offset 0 this is already 1;
    // the two-block test in IsBlockDue counts on that.
    currentBlock_ = (currentBlock_ + 1) % blockCount_;
    if (buffer_->IsLost()) {
        buffer_->Restore();
        return -2;
    }
    if (!buffer_->Write(writePos_, bytes, length)) return -2;
    // The sum is made in 64 bits so that it cannot wrap before the modulo. In a 16384-byte ring,
    // 12288 + 4096 returns to 0.
    writePos_ = static_cast<uint32_t>((static_cast<uint64_t>(writePos_) + length) % bufferSize_);
    return 0;
}

bool CNextSoundStream::IsBlockDue() const {
    if (!buffer_ || blockCount_ == 0) return false;
    uint32_t play = 0, write = 0;
    buffer_->GetCurrentPosition(&play, &write);
    if (blockCount_ == 2) {
        const uint32_t middle = bufferSize_ / 2;
        // After the first block is written at offset 0, currentBlock_ is 1, so the second half is
        // due while the write cursor is in the first half; an even number is the reverse.
        return (currentBlock_ & 1u) ? write <= middle : write > middle;
    }
    const uint32_t start = currentBlock_ * blockSize_;
    return start <= write || (currentBlock_ == blockCount_ - 1 && write == 0);
}

int CNextSoundStream::RestartLoop() {
    if (!buffer_) return 0;
    buffer_->SetCurrentPosition(0);
    ApplyStartVolumeAndPan();
    if (!buffer_->Play(true)) return -1;
    paused_ = false;
    return 0;
}

void CNextSoundStream::Release() {
    // The base call stops and drops the buffer; the cleared fields then make WriteBlock return -2
    // and IsBlockDue false until Create succeeds.
    CNextSoundBuffer::Release();
    blockCount_ = 0;
    bufferSize_ = 0;
    blockSize_ = 0;
    writePos_ = 0;
    currentBlock_ = 0;
    ready_ = false;
}

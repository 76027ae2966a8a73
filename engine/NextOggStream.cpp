/*
 * Plays one music track at a time from a pack file, decoding it on a worker thread into a sound
 * stream. The main thread reads the pack's table, then leaves requests under a mutex and sets
 * events; the worker's loop answers them by starting a track, refilling a block, changing volume
 * or pan, or stopping. Callbacks confine the Vorbis decoder to the track's byte range. Refilling
 * jumps back at the loop end, or runs through silence to a stop when the track is over. A pack
 * must be open before a track is asked for, and closing joins the worker before the table is
 * cleared.
 */
#include "engine/NextOggStream.h"

#include "engine/NextBytes.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/NextDebug.h"

namespace {

// The end alone decides whether a track loops: track 26, {0, 2925568}, loops back to its first
// sample, while {0, 0} plays once.
constexpr CNextOggStream::LoopPoints kLoops[CNextOggStream::kBuiltInLoopTracks] = {
    {0, 0},             {2016159, 9696028}, {190930, 4570360},  {878592, 15929344}, {990359, 9413440},
    {856100, 11933172}, {845680, 6367557},  {296075, 9157453},  {318702, 9552845},  {679567, 5605390},
    {1230533, 9198396}, {423535, 9317491},  {164932, 4908026},  {0, 0},             {0, 0},
    {0, 0},             {0, 0},             {0, 0},             {1464320, 3561472}, {184320, 4928512},
    {370688, 4357120},  {235519, 3813376},  {205953, 5954802},  {155648, 2625536},  {181248, 6024192},
    {1333728, 6496344}, {0, 2925568},       {1104896, 4883456}, {848896, 3483647},  {316059, 3942400},
    {315392, 5583572},  {911360, 4290560},  {0, 0},
};

// Serialises track starts of every music stream.
std::mutex& TrackStartLock() {
    // A function-local static is built on first use, even when several workers arrive together.
    static std::mutex lock;
    return lock;
}

using NextBytes::ReadU32;

}  // namespace

// The decoder and the file range it reads: the track record of the worker.
struct CNextOggStream::Decoder {
    // The file is a member, so it still exists when the destructor's ov_clear calls the Close
    // callback.
    plat::File file;
    uint64_t start = 0;
    // Stays within 0 to length. Read relies on this, since length - pos is unsigned and would
    // wrap.
    uint64_t pos = 0;  // relative to start
    uint64_t length = 0;
    OggVorbis_File vf{};
    bool open = false;

    static size_t Read(void* dst, size_t size, size_t count, void* self) {
        auto* d = static_cast<Decoder*>(self);
        if (size == 0) return 0;
        // Never beyond the track's end: a read crossing it stops there.
        const uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(size) * count, d->length - d->pos);
        const int64_t got = d->file.ReadAt(d->start + d->pos, dst, static_cast<size_t>(want));
        // A failed read and the end of the track both report 0 items, so the decoder sees either
        // as the end of data.
        if (got <= 0) return 0;
        d->pos += static_cast<uint64_t>(got);
        return static_cast<size_t>(got) / size;
    }
    static int Seek(void* self, ogg_int64_t offset, int whence) {
        auto* d = static_cast<Decoder*>(self);
        // Offsets count from the track's start, not the pack's. In a track of 1000 bytes, SEEK_END
        // with -100 gives position 900.
        const int64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(d->pos)
                                                  : static_cast<int64_t>(d->length);
        const int64_t to = base + offset;
        if (to < 0) return -1;
        if (static_cast<uint64_t>(to) > d->length) {
            // A seek past the end fails but leaves the position at the end, so a following read
            // returns 0.
            d->pos = d->length;
            return -1;
        }
        d->pos = static_cast<uint64_t>(to);
        return 0;
    }
    static int Close(void* self) {
        static_cast<Decoder*>(self)->file.Close();
        return 0;
    }
    static long Tell(void* self) { return static_cast<long>(static_cast<Decoder*>(self)->pos); }

    ~Decoder() {
        // Only a successful open is cleared here; ov_open_callbacks cleans up the decoder state
        // itself when it fails.
        if (open) ov_clear(&vf);
    }
};

CNextOggStream::LoopPoints CNextOggStream::BuiltInLoop(int track) {
    if (track < 0 || track >= kBuiltInLoopTracks) return {0, 0};
    return kLoops[track];
}

CNextOggStream::CNextOggStream() = default;

// Joins the worker while the members it uses still exist; the base class destructor would come too
// late.
CNextOggStream::~CNextOggStream() { Close(); }

// Fills local tables first and assigns the members only once everything has been read, so a failed
// open leaves the stream closed. It does not start the worker.
int CNextOggStream::Open(CNextSound* sound, const char* packPath, int category) {
    Close();
    if (!packPath) return -1;
    plat::File file;
    if (!file.Open(packPath, plat::File::Mode::ReadExisting)) return -1;
    const int64_t fileSize = file.Size();
    uint8_t header[8];
    if (fileSize < 8 || file.ReadAt(0, header, 8) != 8) return -1;
    const uint64_t count = ReadU32(header + 4);
    // Computed in 64 bits, so a huge count cannot wrap. Three tracks need 8 + 24 = 32 bytes. The
    // test also comes before the allocation, which keeps the table no larger than the file.
    if (8 + 8 * count > static_cast<uint64_t>(fileSize)) return -1;
    std::vector<uint8_t> table;
    std::vector<Range> tracks;
    try {
        table.resize(8 * count);
        tracks.resize(count);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    if (count && file.ReadAt(8, table.data(), table.size()) != static_cast<int64_t>(table.size())) return -1;
    const uint64_t size = static_cast<uint64_t>(fileSize);
    for (uint64_t i = 0; i < count; ++i) {
        // Ranges are clamped to the file; one that lies outside is empty and
        // does not play.
        const uint64_t offset = std::min<uint64_t>(ReadU32(&table[8 * i]), size);
        // In a file of 1000 bytes, {900, 200} becomes {900, 100} and {1200, 50} becomes {1000, 0}.
        tracks[i] = {offset, std::min<uint64_t>(ReadU32(&table[8 * i + 4]), size - offset)};
    }
    // Requests left over from an earlier use must not reach the next worker.
    for (plat::AutoResetEvent* e : {&playEvent_, &stopEvent_, &quitEvent_, &volumeEvent_, &panEvent_}) e->Reset();
    sound_ = sound;
    path_ = packPath;
    tracks_ = std::move(tracks);
    category_ = category;
    open_ = true;
    return 0;
}

// Only leaves a request: the worker opens the track later, so 0 does not mean that it plays. A
// second call before the worker wakes replaces the first.
int CNextOggStream::PlayTrack(int track, bool loop) {
    if (track < 0 || track >= GetTrackCount()) return -1;
    const Range& r = tracks_[static_cast<size_t>(track)];
    Pending p;
    p.start = r.offset;
    p.end = r.offset + r.size;
    p.loop = loop;
    if (track < kBuiltInLoopTracks) {
        p.loopStart = kLoops[track].start;
        p.loopEnd = kLoops[track].end;
        // For tracks in the table the loop argument is overruled. Track 0 plays once even with
        // loop true, while track 33 or above follows the argument and loops as a whole.
        p.loop = p.loopEnd != 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before the event is set, so the worker that wakes finds the new request.
        pending_ = p;
    }
    // The worker takes a pending play before a pending stop; a stop asked for
    // before this play must not silence it afterwards.
    stopEvent_.Reset();
    playEvent_.Set();
    return 0;
}

void CNextOggStream::Stop() { stopEvent_.Set(); }

void CNextOggStream::SetVolume(float volume, float baseVolume) {
    // A volume set before the worker has started the track is dropped, since playing_ turns true
    // only at the end of StartTrack.
    if (!IsPlaying()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        volumeFactor_ = volume;
        if (baseVolume >= 0.0f) baseVolume_ = baseVolume;
        // Numbers the request. The worker copies the number when it applies the volume, so one
        // pass can settle several calls.
        ++volumeAsked_;
    }
    volumeEvent_.Set();
}

bool CNextOggStream::VolumeApplied() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // When nothing plays there is no volume to wait for, so the answer is true.
    return !IsPlaying() || volumeApplied_ == volumeAsked_;
}

float CNextOggStream::GetVolume() const {
    if (!IsPlaying()) return 0.0f;
    std::lock_guard<std::mutex> lock(mutex_);
    return volumeFactor_;
}

void CNextOggStream::SetPan(float pan) {
    if (!IsPlaying()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pan_ = pan;
    }
    panEvent_.Set();
}

void CNextOggStream::Close() {
    if (IsRunning()) {
        // A running worker silences the stream and frees the decoder itself on its way out;
        // touching them from here before the join would race with it.
        quitEvent_.Set();
        Join();
    } else {
        // The worker is no longer running, so its members can be cleaned up from this thread.
        Join();
        Silence();
        stream_.Release();
        CloseDecoder();
        playing_.store(false, std::memory_order_release);
    }
    tracks_.clear();
    open_ = false;
}

// ---------------------------------------------------------------------------
// Worker
// ---------------------------------------------------------------------------

int CNextOggStream::Run() {
    for (;;) {
        // Built again on each pass, because StartTrack replaces the stream and its event has to be
        // asked for anew. Play stands before stop, the order PlayTrack counts on.
        plat::Waitable* const events[6] = {&playEvent_, &stopEvent_, &quitEvent_, stream_.Event(), &volumeEvent_,
                                           &panEvent_};
        const int signalled = plat::WaitAny(events, 6);
        switch (signalled) {
        case 0:
            StartTrack();
            break;
        case 1:
            Silence();
            playing_.store(false, std::memory_order_release);
            break;
        case 3:
            // The signal alone is not enough: a block is written only if the stream still plays
            // and one is due.
            if (stream_.IsPlaying() && stream_.IsBlockDue()) FillBlock();
            handled_.fetch_add(1, std::memory_order_acq_rel);
            break;
        case 4:
            if (stream_.IsPlaying()) {
                std::lock_guard<std::mutex> lock(mutex_);
                // The two factors multiply: a volume of 0.5 on a base of 0.8 plays at 0.4.
                stream_.SetVolume(volumeFactor_ * baseVolume_);
                volumeApplied_ = volumeAsked_;
            }
            break;
        case 5:
            if (stream_.IsPlaying()) {
                std::lock_guard<std::mutex> lock(mutex_);
                stream_.SetPan(pan_);
            }
            break;
        default:  // quit, or a failed wait
            Silence();
            playing_.store(false, std::memory_order_release);
            stream_.Release();
            ready_.store(false, std::memory_order_release);
            CloseDecoder();
            return 0;
        }
        // Counted after the work, so a caller that sees the number rise knows the request has been
        // dealt with. Block notifications have their own counter.
        if (signalled != 3) commands_.fetch_add(1, std::memory_order_acq_rel);
    }
}

void CNextOggStream::Silence() {
    stream_.SetVolume(0.0f);
    stream_.Stop();
}

void CNextOggStream::CloseDecoder() { decoder_.reset(); }

// Run ignores the result; after a failure IsPlaying simply stays false. The old track is torn down
// first, so a request that fails still ends the music.
int CNextOggStream::StartTrack() {
    std::lock_guard<std::mutex> startLock(TrackStartLock());
    Silence();
    playing_.store(false, std::memory_order_release);
    stream_.Release();
    ready_.store(false, std::memory_order_release);
    CloseDecoder();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The worker's own copy. The loop points are rescaled in it below, and a new PlayTrack
        // cannot change it in mid-track.
        current_ = pending_;
    }

    // On the heap because vorbisfile keeps the pointer given as its data source; moving the
    // unique_ptr later leaves the address unchanged. An early return destroys it.
    auto decoder = std::make_unique<Decoder>();
    if (!decoder->file.Open(path_, plat::File::Mode::ReadExisting)) return -1;
    decoder->start = current_.start;
    decoder->length = current_.end - current_.start;
    const ov_callbacks callbacks{Decoder::Read, Decoder::Seek, Decoder::Close, Decoder::Tell};
    if (ov_open_callbacks(decoder.get(), &decoder->vf, nullptr, 0, callbacks) != 0) {
        NextDebug::Printf("CNextOggStream: the track is not an Ogg Vorbis stream\n");
        return -1;
    }
    decoder->open = true;
    const vorbis_info* info = ov_info(&decoder->vf, -1);
    // Only mono and stereo are played.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) return -1;
    const uint32_t channels = static_cast<uint32_t>(info->channels);
    const uint32_t rate = static_cast<uint32_t>(info->rate);

    // 1.5 s of 16-bit audio; the block buffer is sized from the stream.
    frameBytes_ = channels * 2;
    // Two bytes times 1.5 s make the factor 3: stereo at 48000 Hz gives 288000 bytes, or 72000
    // frames.
    blockSize_ = channels * rate * 3;
    // Trims to whole frames: stereo at 11025 Hz gives 66150 bytes, cut to 66148, so that a block
    // does not split a frame.
    blockSize_ -= blockSize_ % frameBytes_;
    if (stream_.Create(sound_, category_, static_cast<int>(rate), 16, static_cast<int>(channels), blockSize_,
                       kBlockCount) != 0 ||
        !stream_.IsReady())
        return -1;
    ready_.store(true, std::memory_order_release);
    decoder_ = std::move(decoder);

    if (current_.loopEnd != 0) {
        // Multiplies before dividing, in 64 bits, to lose less than one sample. At 44100 Hz track
        // 18's points 1464320 and 3561472 become 1345344 and 3272102.
        current_.loopStart = current_.loopStart * rate / kLoopPointRate;
        current_.loopEnd = current_.loopEnd * rate / kLoopPointRate;
    }
    fillState_ = 0;
    pcm_.assign(blockSize_, 0);
    // The first block is written before the stream is restarted; later ones follow the
    // notifications in Run.
    FillBlock();
    stream_.RestartLoop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        baseVolume_ = sound_ ? sound_->GetVolume(category_) : 0.0f;
        volumeFactor_ = 1.0f;
        pan_ = 0.0f;
    }
    // Comes after the defaults are set, or a SetVolume let in early would be overwritten by them.
    playing_.store(true, std::memory_order_release);
    return 0;
}

// Fills one whole block, however many reads and loop jumps that takes, as ov_read may return less
// than asked for.
void CNextOggStream::FillFromDecoder() {
    OggVorbis_File* vf = &decoder_->vf;
    uint8_t* pcm = pcm_.data();
    uint32_t filled = 0;
    bool end = false;
    bool seekedWithoutData = false;
    int holes = 0;
    while (filled < blockSize_) {
        int section = 0;
        long n = ov_read(vf, reinterpret_cast<char*>(pcm + filled), static_cast<int>(blockSize_ - filled), 0, 2, 1,
                         &section);
        // A hole is a gap in the data and is skipped. The 64th within one block falls through and
        // counts as the end, which bounds the retries.
        if (n == OV_HOLE && ++holes < 64) continue;
        if (n < 0) n = 0;  // a decoding error ends the track
        const int64_t pos = ov_pcm_tell(vf);
        const bool pastLoop = current_.loopEnd != 0 && pos >= static_cast<int64_t>(current_.loopEnd);
        if (n > 0 && !pastLoop) {
            filled += static_cast<uint32_t>(n);
            seekedWithoutData = false;
            continue;
        }
        if (pastLoop) {
            // The position is read after the decode, so it may lie beyond the loop end. With an
            // end of 1000, a position of 1024 and 4096 bytes read at 4 bytes a frame, 96 are
            // excess and 4000 are kept. The next read overwrites the rest.
            const int64_t excess = (pos - static_cast<int64_t>(current_.loopEnd)) * frameBytes_;
            const int64_t keep = std::max<int64_t>(0, n - excess);
            filled += static_cast<uint32_t>(keep);
            if (keep > 0) seekedWithoutData = false;
        }
        // No data right after a seek means that the loop target yields nothing, and trying again
        // would never end.
        if (!current_.loop || (n == 0 && seekedWithoutData)) {
            end = true;
            break;
        }
        // Without loop points a looping track goes back to its first sample.
        const int64_t target = current_.loopEnd != 0 ? static_cast<int64_t>(current_.loopStart) : 0;
        if (ov_pcm_seek(vf, target) != 0) {
            end = true;
            break;
        }
        seekedWithoutData = true;
    }
    // Clears what the previous block left in the buffer behind the last samples.
    if (end) std::memset(pcm + filled, 0, blockSize_ - filled);
    stream_.WriteBlock(pcm, blockSize_);
    if (end) fillState_ = 1;
}

// State 0 decodes, 1 writes a block of silence, 2 stops and 3 does nothing. The stop thus comes
// two notifications after the last samples were written, which lets them play out with silence
// behind them.
void CNextOggStream::FillBlock() {
    switch (fillState_) {
    case 0:
        FillFromDecoder();
        break;
    case 1:
        std::fill(pcm_.begin(), pcm_.end(), uint8_t{0});
        stream_.WriteBlock(pcm_.data(), blockSize_);
        fillState_ = 2;
        break;
    case 2:
        Silence();
        playing_.store(false, std::memory_order_release);
        fillState_ = 3;
        break;
    default:
        break;
    }
}

/*
 * Plays numbered sounds from one pack and decides how long each lasts by counting Update calls.
 * Create makes a buffer and a length for each pack entry, a voice for each buffer slot, and chains
 * the play handles into a free list. Play moves a handle to the active list and ties it to a
 * voice; Update advances the frame count and gives finished handles back. Before a successful
 * Create, and after Release, the free list is empty and Play starts nothing.
 */
#include "engine/NextSoundBank.h"

#include "engine/NextBlob.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextWave.h"

CNextSoundBank::CNextSoundBank() {
    for (auto& d : duplicates_) d = std::make_unique<CNextSoundBuffer>();
}

CNextSoundBank::~CNextSoundBank() { Release(); }

int CNextSoundBank::CreateFromFile(CNextSound* sound, int category, const char* path, int handleCount) {
    uint8_t* data = nullptr;
    int32_t size = 0;
    NextFile::LoadSync(path, &data, &size);
    if (!data) {
        // As a failed Create: the old sounds are gone either way.
        Release();
        return -1;
    }
    NextBuffer file{data, size};
    const int result = Create(sound, category, data, static_cast<size_t>(size), handleCount);
    NextBuffer::Free(&file);
    return result;
}

// Release runs first, so a pack that cannot be bound or a negative handle count leaves an empty
// bank. A single sound that cannot be read or buffered does not fail the call: it keeps its place,
// so later sounds keep their pack numbers.
int CNextSoundBank::Create(CNextSound* sound, int category, void* pack, size_t size, int handleCount) {
    Release();
    const NextBlob::View view = NextBlob::Relocate(pack, size);
    if (!view || handleCount < 0) return -1;
    sound_ = sound;
    const uint32_t count = view.Count();
    sounds_.reserve(count);
    lengths_.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        sounds_.push_back(std::make_unique<CNextSoundBuffer>());
        const NextBlobEntry entry = view.Entry(i);
        NextWaveInfo wave;
        if (NextWave::Read(entry.data, entry.size, &wave) != 0) {
            NextDebug::Printf("CNextSoundBank: sound %u is not a playable WAVE image\n", i);
            continue;
        }
        lengths_[i] = NextWave::LengthInFrames(wave);
        if (sounds_.back()->CreateFromWave(sound, wave, category) != 0)
            NextDebug::Printf("CNextSoundBank: no buffer for sound %u\n", i);
    }
    // Slots 0 to count - 1 belong to the sounds and the next 16 to the duplicates: with 40 sounds,
    // duplicate 3 is slot 43.
    voices_.assign(count + kDuplicateCount, Voice{});
    handles_.assign(static_cast<size_t>(handleCount), Handle{});
    for (int i = 0; i < handleCount; ++i) handles_[i].next = i + 1 < handleCount ? i + 1 : -1;
    freeHead_ = handleCount > 0 ? 0 : -1;
    freeTail_ = handleCount > 0 ? handleCount - 1 : -1;
    freeCount_ = handleCount;
    activeHead_ = -1;
    activeCount_ = 0;
    return 0;
}

// A start at frame 100 with length 30 gives endFrame 130, so the 30th Update after it ends the
// voice. Looping is refused for length 0, or a silent sound would hold its handle. The new
// generation makes older handles on this slot count as finished.
void CNextSoundBank::StartVoice(int slot, int number, bool loop) {
    Voice& v = voices_[static_cast<size_t>(slot)];
    const uint32_t length = lengths_[static_cast<size_t>(number)];
    v.endFrame = frame_ + length;
    v.looping = loop && length > 0;
    ++v.generation;
}

// The handle is taken before the number is checked. On an unknown number or a failed copy its slot
// stays -1, and the next Update frees it.
int CNextSoundBank::Play(int number, bool loop) {
    if (freeHead_ < 0) return 0;
    const int h = freeHead_;
    freeHead_ = handles_[h].next;
    if (freeHead_ < 0) freeTail_ = -1;
    --freeCount_;
    handles_[h].next = activeHead_;
    handles_[h].slot = -1;
    activeHead_ = h;
    ++activeCount_;

    if (number < 0 || number >= GetSoundCount()) return 0;
    CNextSoundBuffer& own = *sounds_[static_cast<size_t>(number)];
    if (Playing(voices_[static_cast<size_t>(number)])) {
        // Duplicates are used in turn, so a 17th overlapping start takes over the buffer of the
        // first, even if that one still plays.
        const int d = nextDuplicate_;
        nextDuplicate_ = (nextDuplicate_ + 1) % kDuplicateCount;
        CNextSoundBuffer& dup = *duplicates_[d];
        dup.Release();
        // The slot's generation moves on even if the copy fails, so an older
        // handle on this duplicate counts as finished.
        const int slot = GetSoundCount() + d;
        StartVoice(slot, number, loop);
        if (dup.CreateDuplicate(own) != 0) {
            dup.Release();
            voices_[static_cast<size_t>(slot)] = Voice{0, false, voices_[static_cast<size_t>(slot)].generation};
            return 0;
        }
        handles_[h].slot = slot;
        handles_[h].generation = voices_[static_cast<size_t>(slot)].generation;
        return dup.Play(loop);
    }
    StartVoice(number, number, loop);
    handles_[h].slot = number;
    handles_[h].generation = voices_[static_cast<size_t>(number)].generation;
    return own.Play(loop);
}

// A negative number stops every sound's own slot. Duplicate slots are not touched, and handles
// stay active until the next Update collects them.
void CNextSoundBank::Stop(int number) {
    const int count = GetSoundCount();
    if (number >= count) return;
    const int first = number < 0 ? 0 : number;
    const int last = number < 0 ? count : number + 1;
    for (int i = first; i < last; ++i) {
        Voice& v = voices_[static_cast<size_t>(i)];
        v.endFrame = 0;
        v.looping = false;
        if (sounds_[static_cast<size_t>(i)]->IsPlaying()) sounds_[static_cast<size_t>(i)]->Stop();
    }
}

bool CNextSoundBank::IsPlaying(int number) const {
    const int count = GetSoundCount();
    if (number >= count) return false;
    if (number >= 0) return Playing(voices_[static_cast<size_t>(number)]);
    for (int i = 0; i < count; ++i)
        if (Playing(voices_[static_cast<size_t>(i)])) return true;
    return false;
}

bool CNextSoundBank::HandlePlays(const Handle& h) const {
    if (h.slot < 0) return false;
    const Voice& v = voices_[static_cast<size_t>(h.slot)];
    return v.generation == h.generation && Playing(v);
}

int CNextSoundBank::Update() {
    ++frame_;

    // link points at the index that leads to the current handle, either the list head or the
    // previous handle's next, so unhooking needs no separate predecessor. Freed handles join the
    // tail while Play takes from the head, so the one freed longest ago is reused first.
    int* link = &activeHead_;
    while (*link >= 0) {
        const int h = *link;
        if (HandlePlays(handles_[h])) {
            link = &handles_[h].next;
            continue;
        }
        *link = handles_[h].next;
        handles_[h].next = -1;
        handles_[h].slot = -1;
        if (freeTail_ >= 0) handles_[freeTail_].next = h;
        else freeHead_ = h;
        freeTail_ = h;
        --activeCount_;
        ++freeCount_;
    }
    lastUpdate_ = freeCount_;
    return lastUpdate_;
}

void CNextSoundBank::Release() {
    for (auto& s : sounds_) s->Stop();
    for (auto& d : duplicates_) {
        d->Stop();
        d->Release();
    }
    sounds_.clear();
    lengths_.clear();
    voices_.clear();
    handles_.clear();
    nextDuplicate_ = 0;
    activeHead_ = freeHead_ = freeTail_ = -1;
    activeCount_ = freeCount_ = lastUpdate_ = 0;
    frame_ = 0;
    sound_ = nullptr;
}

uint32_t CNextSoundBank::GetLength(int number) const {
    if (number < 0 || number >= GetSoundCount()) return 0;
    return lengths_[static_cast<size_t>(number)];
}

const CNextSoundBuffer* CNextSoundBank::GetBuffer(int number) const {
    if (number < 0 || number >= GetSoundCount()) return nullptr;
    return sounds_[static_cast<size_t>(number)].get();
}

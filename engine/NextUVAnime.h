// Sprite-sheet animation of a texture: a list of rectangles, each shown for
// its duration plus one updates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct NextUVFrame {
    int32_t duration = 0;  // in updates
    float u = 0, v = 0, width = 0, height = 0;  // texels of the first texture
};

class CNextUVAnime {
public:
    static constexpr int32_t kMaxTextFrames = 512;

    CNextUVAnime() = default;
    virtual ~CNextUVAnime() { Clear(); }
    CNextUVAnime(const CNextUVAnime&) = delete;
    CNextUVAnime& operator=(const CNextUVAnime&) = delete;

    // Copies count frames (none for a count of 0 or less); index and counter
    // restart. -1 when the copy cannot be made (the old frames are gone then).
    int SetFrames(const NextUVFrame* frames, int32_t count);
    // A header line, then one "duration,u,v,width,height" line per frame; a
    // missing field is 0. Lines after the 512th frame are not read. Text
    // without frame lines changes nothing.
    int LoadText(const char* text, size_t length);
    void Update();
    void CloneInto(CNextUVAnime& target) const;
    void Clear();

    int32_t GetFrameCount() const { return count_; }
    int32_t GetIndex() const { return index_; }
    int32_t GetCounter() const { return counter_; }
    // Null without frames.
    const NextUVFrame* GetCurrentFrame() const { return count_ > 0 ? &frames_[index_] : nullptr; }
    const NextUVFrame* GetFrame(int32_t i) const { return i >= 0 && i < count_ ? &frames_[i] : nullptr; }

private:
    std::unique_ptr<NextUVFrame[]> frames_;
    int32_t counter_ = 0;
    int32_t index_ = 0;
    int32_t count_ = 0;
};

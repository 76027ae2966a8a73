// The opening movie of the configured language, shown full screen; a movie
// that cannot be opened goes straight to the title.
#pragma once

#include <cstdint>
#include <string>

#include "engine/NextMovie.h"
#include "engine/NextSequence.h"
#include "engine/NextSprite.h"

class GameOptions;

namespace Opening {

// Frames the movie may go without a picture after it reported its end
// before the opening gives up on it.
constexpr int32_t kNoPictureFrames = 60;

// Volume 0..1 from the options (0 with the attract sound off) and balance -1..1.
float MovieVolume(const GameOptions& options);
float MovieBalance(const GameOptions& options);

class Sequence final : public CNextSequence {
public:
    Sequence() = default;
    ~Sequence() override;
    void Run() override;

    // The movie file the opening tried to open last (for checks).
    static const std::string& LastMoviePath();

private:
    bool Start();
    void Show();

    CNextSprite sprite_;
    CNextMovie movie_;
    int32_t noPicture_ = 0;
    bool done_ = false;
};

}  // namespace Opening

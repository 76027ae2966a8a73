// Headless driving of the game for tests, read once from the environment.
// None of it changes what the game does; it only feeds keys and takes
// pictures at fixed frames.
//
//   KD10_QUIT_AFTER_FRAMES=n   end the run after n frames, as a quit does
//   KD10_INPUT_SCRIPT=path     a file of key events, one per line:
//                                <frame> <key> <down|up|tap>
//                              key: a keyboard code (decimal or 0x..) or a
//                              name: Esc, Enter, Space, Up, Down, Left, Right,
//                              A-Z, 0-9; "#" starts a comment; tap is down at
//                              the frame and up at the next; "<frame> test
//                              <down|up|tap>" lines are the scripted arcade
//                              board's (KD10_BOARD=scripted) and skipped here
//   KD10_INPUT=lines           the same lines inline, separated by ';'
//   KD10_SCREENSHOT_FRAMES=a,b frames after whose drawing the off-screen
//                              frame (1280 x 768) is saved as a PNG
//   KD10_SCREENSHOT_DIR=dir    where they go, as <dir>/frame_<n>.png (".")
//   KD10_FRAME_LIMIT=n         pace at n frames a second, 0 for no pacing
//                              (benchmarks); 60 when unset
//   KD10_SLEEP_PACING=1        the frame limiter sleeps through the end of
//                              its waits instead of spinning: the same
//                              frames at the same pace, for a fraction of
//                              the CPU (test runs that share few cores)
//   KD10_PAD_UNPLUG=n          a software controller is plugged in at start
//                              and pulled out at frame n
//   KD10_DRAW_SHOTS_ONLY=1     draw only the first frame and the screenshot
//                              frames (the game runs the same: drawing never
//                              changes it, as the draw-every-other-frame
//                              setting shows); for long test runs on a
//                              software renderer
//   KD10_DRAW_LEAD=n           with the above, also draw the n frames before
//                              each screenshot (0-8): a screen that builds a
//                              picture while it draws (a text's glyphs, a
//                              copy of the last frame) shows it a frame later
//   KD10_FRAME_LOG=n           every n frames, "kd10: frame <f> at <ms> ms"
//                              goes to the debug output: a test that waits
//                              on the game counts its budget in the game's
//                              frames and sees a stalled game stand still
//   KD10_SEED=n                the game's generator starts from n instead of
//                              the clock, so a run's random choices repeat
//   KD10_WAIT_LOADS=1          each frame ends once the file loader has
//                              served every request made so far, so a load
//                              takes the same frames however fast the
//                              frames or the disk are (with the above, a
//                              run's frame numbers stay those of a drawn run);
//                              a movie's frames then come by the game's
//                              frames (1/60 s each), not the wall clock
//
// Frames count the updates from game start, the first being 0. Under SDL's
// offscreen video driver no window ever gets the focus; the driver then makes
// the window count as active, as a focused desktop window would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct ScriptedKey {
    uint32_t frame = 0;
    uint32_t code = 0;  // keyboard code
    bool down = false;
};

// The keyboard code of a script key name or number; 0 when it names none.
uint32_t ScriptKeyCode(std::string_view name);

// One line of a script, "<frame> <name> <action>": its first three words
// and how many words it has ('#' starts a comment).
struct ScriptWords {
    std::string_view parts[3];
    int count = 0;
};
// Takes the next line (lines end at a newline or ';') off the front of text.
ScriptWords NextScriptLine(std::string_view& text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Parses script lines (newline or ';' separated). False at the first bad
// line, with its number and text in *error; events stay sorted by frame.
bool ParseInputScript(std::string_view text, std::vector<ScriptedKey>& out, std::string* error);
// A comma-separated list of frame numbers; false on anything else.
bool ParseFrameList(std::string_view text, std::vector<uint32_t>& out);

class HeadlessDriver {
public:
    // Reads the variables above. A script or list that does not parse is
    // reported through DebugOutput and left out.
    void LoadFromEnvironment();

    void SetScript(std::vector<ScriptedKey> keys) { keys_ = std::move(keys); }
    void SetScreenshots(std::vector<uint32_t> frames, std::string dir);
    void SetQuitAfter(long frames) { quitAfter_ = frames; }

    // Pushes the events of that frame into the window's event queue; answers
    // how many went in.
    int PushEventsFor(uint32_t frame);
    bool WantsScreenshot(uint32_t frame) const;
    // False for a frame that KD10_DRAW_SHOTS_ONLY leaves undrawn.
    bool WantsDraw(uint32_t frame) const;
    void SetDrawShotsOnly(bool on, uint32_t lead = 0) { drawShotsOnly_ = on, drawLead_ = lead; }
    // Every n frames PushEventsFor logs the frame; 0 logs none.
    void SetFrameLog(uint32_t every) { frameLogEvery_ = every, frameLogged_ = -1; }
    // The seed KD10_SEED gives; false when the clock seeds the game.
    bool Seed(uint32_t* seed) const {
        if (seed_ < 0) return false;
        *seed = static_cast<uint32_t>(seed_);
        return true;
    }
    // True under KD10_WAIT_LOADS=1.
    bool WaitsForLoads() const { return waitLoads_; }
    void SetWaitLoads(bool on) { waitLoads_ = on; }
    std::string ScreenshotPath(uint32_t frame) const;
    // -1 when no limit was given.
    long QuitAfter() const { return quitAfter_; }
    // The frame rate the limiter holds (60 unless set).
    uint32_t FrameLimit() const { return frameLimit_; }
    // True under KD10_SLEEP_PACING=1.
    bool SleepsWhilePacing() const { return sleepPacing_; }
    void SetFrameLimit(uint32_t fps) { frameLimit_ = fps; }
    // Milliseconds since LoadFromEnvironment (the process start in the game).
    uint32_t ElapsedMs() const;
    bool QuitDue(uint32_t framesRun) const { return quitAfter_ >= 0 && framesRun >= static_cast<uint64_t>(quitAfter_); }
    // True when the window must count as active whatever its focus says.
    bool ForcesActive() const;

    const std::vector<ScriptedKey>& Script() const { return keys_; }

private:
    std::vector<ScriptedKey> keys_;
    size_t next_ = 0;
    std::vector<uint32_t> shots_;
    std::string shotDir_ = ".";
    long quitAfter_ = -1;
    long padUnplug_ = -1;
    uint32_t frameLimit_ = 60;
    bool sleepPacing_ = false;
    uint32_t startMs_ = 0;
    bool drawShotsOnly_ = false;
    uint32_t drawLead_ = 0;
    bool waitLoads_ = false;
    int64_t seed_ = -1;
    uint32_t frameLogEvery_ = 0;
    int64_t frameLogged_ = -1;  // the last frame logged
};

HeadlessDriver& GetHeadlessDriver();

}  // namespace plat

// A duel of two fighter classes for the class tests: the harness with the
// character effects recorded, input by frames from now, the action trace
// of each side, and script messages built as the script sends them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaTask.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "tests/fighters/RecordingEffects.h"
#include "tools/duel/DuelHarness.h"

namespace classduel {

inline std::string Name(const ActionKey& k) { return std::string(k.Text()); }

// A script message: its number, then up to four values.
struct Message {
    uint8_t bytes[20] = {};
    explicit Message(int32_t number, float a = 0.0f, float b = 0.0f, float c = 0.0f, float d = 0.0f) {
        std::memcpy(bytes, &number, 4);
        const float v[4] = {a, b, c, d};
        std::memcpy(bytes + 4, v, sizeof v);
    }
    ScriptParams Params() const {
        ScriptParams p;
        p.bytes = bytes;
        p.size = sizeof bytes;
        return p;
    }
};

class ClassDuel : public ::testing::Test {
protected:
    // record: the character effects go to the recorder (a second start).
    void Start(int32_t c0, int32_t c1, bool cpu = false, bool record = false) {
        duel::DuelConfig config;
        config.stagingDir = KD_TEST_STAGING;
        config.character[0] = c0;
        config.character[1] = c1;
        config.cpu = cpu;
        // One harness per suite and set of characters: its data is packed
        // once, each test starts a new battle on it.
        if (!shared_ || shared_c0_ != c0 || shared_c1_ != c1 || shared_cpu_ != cpu) {
            shared_.reset();
            shared_ = std::make_unique<duel::DuelHarness>(config);
            shared_c0_ = c0, shared_c1_ = c1, shared_cpu_ = cpu;
        }
        harness = shared_.get();
        std::string error;
        // The first start installs the game's effects; the recorder replaces them.
        ASSERT_TRUE(harness->Start(&error)) << error;
        if (record) {
            recfx::Recorder::Instance().Clear();
            recfx::Recorder::Instance().Install();
            ASSERT_TRUE(harness->Start(&error)) << error;
        }
        harness->SetInput(&script);
        for (int s = 0; s < 2; ++s) F(s).magic = F(s).magicMax = 5000;
    }
    void TearDown() override {
        recfx::Recorder::Instance().Clear();
        recfx::Recorder::Instance().Uninstall();
    }
    static void TearDownTestSuite() { shared_.reset(); }
    PlayerTask& F(int side) { return *harness->Fighter(side); }
    PlayerTask* Companion(int side) { return harness->Manager()->GetCompanion(side); }

    void Press(int player, int at, const char* buttons) {
        uint32_t m = 0;
        EXPECT_TRUE(duel::ParseButtons(buttons, &m)) << buttons;
        script.Hold(harness->FrameNumber() + static_cast<uint32_t>(at), player, m);
    }
    // A stick motion by numpad digits for the side's facing, then the button
    // with the last direction; frames from now.
    void Motion(int player, const std::string& dirs, const char* button, int at = 0) {
        const bool right = F(player).facing != 0;
        const std::string fwd = right ? "R" : "L", back = right ? "L" : "R";
        auto dir = [&](char d) -> std::string {
            switch (d) {
                case '1': return "D" + back;
                case '2': return "D";
                case '3': return "D" + fwd;
                case '4': return back;
                case '6': return fwd;
                default: return "-";
            }
        };
        int t = at;
        for (char d : dirs) {
            Press(player, t, dir(d).c_str());
            t += 2;
        }
        std::string held = dir(dirs.back());
        if (held == "-") held.clear();
        Press(player, t, (held + button).c_str());
        Press(player, t + 3, "-");
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            harness->Step();
            recfx::Recorder::Instance().Tick();
            Note();
        }
    }
    void Note() {
        for (int s = 0; s < 2; ++s)
            if (actions[s].empty() || actions[s].back() != Name(F(s).actionKey))
                actions[s].push_back(Name(F(s).actionKey));
    }
    bool Visited(int side, const std::string& a) const {
        for (const std::string& x : actions[side])
            if (x == a) return true;
        return false;
    }
    std::string Trace(int side) const {
        std::string t;
        for (const std::string& a : actions[side]) t += a + " ";
        return t;
    }
    void Forget() { actions[0].clear(), actions[1].clear(); }

    duel::InputScript script;
    duel::DuelHarness* harness = nullptr;
    static inline std::unique_ptr<duel::DuelHarness> shared_;
    static inline int32_t shared_c0_ = -1, shared_c1_ = -1;
    static inline bool shared_cpu_ = false;
    std::vector<std::string> actions[2];
};

}  // namespace classduel

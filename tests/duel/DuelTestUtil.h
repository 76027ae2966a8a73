// A duel of the two sample fighters started fresh for each test, with the
// frames' actions and positions recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/PlayerTask.h"
#include "tools/duel/DuelHarness.h"

namespace dueltest {

struct Snapshot {
    ActionKey action;
    float x, y;
    int32_t facing, life, magic, hitStop;
    uint32_t actionFlag;
};

inline std::string Name(const ActionKey& k) {
    std::string s;
    for (uint8_t c : k.name)
        if (c) s += static_cast<char>(c);
    return s;
}

class DuelTest : public ::testing::Test {
protected:
    void SetUp() override {
        duel::DuelConfig config;
        config.stagingDir = KD_TEST_STAGING;
        harness = std::make_unique<duel::DuelHarness>(config);
        std::string error;
        ASSERT_TRUE(harness->Start(&error)) << error;
        harness->SetInput(&script);
    }

    PlayerTask& F(int side) { return *harness->Fighter(side); }

    // Script lines "<frame> <player> <buttons>".
    void Script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(script.Parse(text, &error)) << error;
    }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            harness->Step();
            for (int s = 0; s < 2; ++s) {
                const PlayerTask& p = F(s);
                log[s].push_back({p.actionKey, p.position[0], p.position[1], p.facing, p.life, p.magic, p.hitStop,
                                  p.actionFlag.value});
            }
        }
    }

    // The actions side went through, each once per run of frames.
    std::vector<std::string> Actions(int side) const {
        std::vector<std::string> out;
        for (const Snapshot& s : log[side])
            if (out.empty() || out.back() != Name(s.action)) out.push_back(Name(s.action));
        return out;
    }
    bool Visited(int side, const std::string& action) const {
        for (const std::string& a : Actions(side))
            if (a == action) return true;
        return false;
    }
    // Each of names appears in the side's actions in this order (others may
    // come between them).
    bool VisitedInOrder(int side, const std::vector<std::string>& names) const {
        size_t next = 0;
        for (const std::string& a : Actions(side))
            if (next < names.size() && a == names[next]) ++next;
        return next == names.size();
    }
    float MaxY(int side) const {
        float m = 0.0f;
        for (const Snapshot& s : log[side]) m = std::max(m, s.y);
        return m;
    }
    std::string Trace(int side) const {
        std::string t;
        for (const std::string& a : Actions(side)) t += a + " ";
        return t;
    }

    duel::InputScript script;
    std::unique_ptr<duel::DuelHarness> harness;
    std::vector<Snapshot> log[2];
};

}  // namespace dueltest

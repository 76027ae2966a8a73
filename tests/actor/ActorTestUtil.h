// Helpers of the actor tests: scripts compiled in process, a recording
// actor that logs its virtual operations, and recording services.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "actor/KDScript.h"
#include "engine/NextRandom.h"
#include "scriptc/KrtParser.h"

namespace actortest {

using Bytes = std::vector<uint8_t>;

// Declared separately because GCC does not accept this attribute on a function definition. It lets
// the compiler check arguments against the format.
inline std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* fmt, ...) {
    // Longer text is cut to 255 characters, so an expected string beyond that length could not
    // match.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Compiles preprocessed action-script text; fails the test on an error.
inline Bytes Compile(const std::string& text) {
    Bytes object;
    std::string messages;
    krt::Reporter rep;
    // Compiler and preprocessor messages go into one string, in the order they come, and are
    // printed only if compilation fails.
    rep.compile = [&messages](const char* m) { messages += m; };
    rep.preprocess = rep.compile;
    bool ok = krt::CompileText(text, object, rep);
    // EXPECT does not stop the test, so the object is returned even after a failed compilation and
    // the caller carries on with whatever it holds.
    EXPECT_TRUE(ok) << messages << "\nsource:\n" << text;
    return object;
}

// A compiled image and the script bound to it.
struct Script {
    // The script is created over these bytes, so the image must stay unchanged and outlive it.
    Bytes image;
    CKDScript* script = nullptr;

    explicit Script(const std::string& text) : image(Compile(text)) {
        script = CKDScript::Create(image.data(), image.size());
        EXPECT_NE(nullptr, script) << text;
    }
    // The destructor body runs before the members are destroyed, so the script goes while its
    // image still exists.
    ~Script() { delete script; }
    // A copy would delete the same script twice and leave it bound to the other object's image.
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
};

// An actor whose virtual operations log their calls and answer from
// settable values.
class RecordingActor : public CharaTask {
public:
    // No task manager or scene is passed, so a test can create the actor on its own, as a plain
    // local object.
    explicit RecordingActor(int32_t kind = 0) : CharaTask(kind, nullptr, nullptr, 0) {}

    std::vector<std::string> log;
    float motionFrame = 0.0f, motionProgress = 0.0f;
    // Motions count as finished from the start; a test of a script that waits for the end of a
    // motion has to set this to false first.
    bool motionEnd = true;
    bool sePlaying = false;
    int32_t stateWord = 0;
    bool player = false;
    float bonePos[3] = {0, 0, 0};
    float boneMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t scriptMessageResult = 0;

    void Note(const std::string& s) { log.push_back(s); }
    // Compares whole entries, so the expected text must have the exact format, for example
    // "SetMotion(5,1)" for motion 5 with true. It says nothing about order or repeats; check the
    // log itself for those.
    bool Logged(const std::string& s) const {
        for (const std::string& l : log)
            if (l == s) return true;
        return false;
    }

    bool IsPlayer() const override { return player; }
    void AddMagicPoint(int32_t v) override { Note(Fmt("AddMagicPoint(%d)", v)); }
    void SetMotion(int32_t m, bool o) override { Note(Fmt("SetMotion(%d,%d)", m, int(o))); }
    void SetMotionStartFrame(int32_t a, int32_t b) override { Note(Fmt("SetMotionStartFrame(%d,%d)", a, b)); }
    void SetMotionDuration(int32_t v) override { Note(Fmt("SetMotionDuration(%d)", v)); }
    void AddMotionDuration(int32_t v) override { Note(Fmt("AddMotionDuration(%d)", v)); }
    // %g drops trailing zeros: a speed of 1.0 is logged as "SetMotionSpeed(1)" and 1.5 as
    // "SetMotionSpeed(1.5)".
    void SetMotionSpeed(float v) override { Note(Fmt("SetMotionSpeed(%g)", v)); }
    // The motion queries answer from the fields and leave no entry, so polling them does not fill
    // the log.
    float GetMotionFrame() override { return motionFrame; }
    float GetMotionProgress() override { return motionProgress; }
    bool IsMotionEnd() override { return motionEnd; }
    void SetMotionParam(int32_t v) override { Note(Fmt("SetMotionParam(%d)", v)); }
    void SetModelTint(int32_t a, int32_t b, int32_t c, float d, int32_t e) override {
        Note(Fmt("SetModelTint(%d,%d,%d,%g,%d)", a, b, c, d, e));
    }
    void SetMotionTime(float v) override { Note(Fmt("SetMotionTime(%g)", v)); }
    void PlaySECommon(int32_t n) override { Note(Fmt("PlaySECommon(%d)", n)); }
    void PlaySESelf(int32_t a, int32_t b, int32_t c, int32_t d) override {
        Note(Fmt("PlaySESelf(%d,%d,%d,%d)", a, b, c, d));
    }
    // The answer is the same for every sound, and the arguments are not recorded.
    bool IsSEPlaying(int32_t, int32_t) override { return sePlaying; }
    // The kind number is added so that a log shows which actor received the call: mesh 1 set to 0
    // on kind 2 reads "SetMeshDisplay(1,0)@2".
    void SetMeshDisplay(int32_t a, int32_t b) override { Note(Fmt("SetMeshDisplay(%d,%d)@%d", a, b, kindNo)); }
    void SetMeshDefaultDisplay(int32_t a, int32_t b) override { Note(Fmt("SetMeshDefaultDisplay(%d,%d)", a, b)); }
    void SetMeshPointSample(int32_t a, int32_t b) override { Note(Fmt("SetMeshPointSample(%d,%d)", a, b)); }
    void SetMeshOption(int32_t a, int32_t b) override { Note(Fmt("SetMeshOption(%d,%d)", a, b)); }
    void SetMeshPassDefault(int32_t a, int32_t b) override { Note(Fmt("SetMeshPassDefault(%d,%d)", a, b)); }
    void SetMeshPass(int32_t a, int32_t b) override { Note(Fmt("SetMeshPass(%d,%d)", a, b)); }
    void SetModelVariant(int32_t v) override { Note(Fmt("SetModelVariant(%d)", v)); }
    void SetUVScrollPos(int32_t a, int32_t b, float c, float d) override {
        Note(Fmt("SetUVScrollPos(%d,%d,%g,%g)", a, b, c, d));
    }
    void SetUVScrollSpeed(int32_t a, int32_t b, float c, float d) override {
        Note(Fmt("SetUVScrollSpeed(%d,%d,%g,%g)", a, b, c, d));
    }
    // Four values are read whatever n says, so v must point to at least four.
    void SetCharaStateValue(int32_t k, int32_t n, const int32_t* v) override {
        Note(Fmt("SetCharaStateValue(%d,%d,%d,%d,%d,%d)", k, n, v[0], v[1], v[2], v[3]));
    }
    // As with the integer form, four floats must be readable even for a smaller n.
    void SetCharaStateFloat(int32_t k, int32_t n, const float* v) override {
        Note(Fmt("SetCharaStateFloat(%d,%d,%g,%g,%g,%g)", k, n, v[0], v[1], v[2], v[3]));
    }
    void CreateEffect(const EffectEvent& e) override {
        // The log holds only the effect number; the full event is kept here for tests that check
        // its other fields, and each call replaces the one before.
        lastEffect = e;
        Note(Fmt("CreateEffect(%d)", e.effectNo));
    }
    // Every bone has the same position, so the log is the only sign of which bone was asked for.
    // The result is the caller's own buffer.
    float* GetBonePosition(int32_t bone, float out[3]) override {
        Note(Fmt("GetBonePosition(%d)", bone));
        for (int i = 0; i < 3; ++i) out[i] = bonePos[i];
        return out;
    }
    float* GetBoneMatrix(int32_t bone, float out[16]) override {
        Note(Fmt("GetBoneMatrix(%d)", bone));
        for (int i = 0; i < 16; ++i) out[i] = boneMatrix[i];
        return out;
    }
    void SetThrowInfo(int32_t a, float b, float c, int32_t d, ActionKey e, ActionKey f, ActionKey g) override {
        // The temporary strings live until the end of this full expression, so their character
        // pointers stay valid throughout the formatting.
        Note(Fmt("SetThrowInfo(%d,%g,%g,%d,%s,%s,%s)", a, b, c, d, std::string(e.Text()).c_str(),
                 std::string(f.Text()).c_str(), std::string(g.Text()).c_str()));
    }
    void SetThrowInfoRelative(int32_t a, int32_t b, ActionKey c, ActionKey d) override {
        Note(Fmt("SetThrowInfoRelative(%d,%d,%s,%s)", a, b, std::string(c.Text()).c_str(),
                 std::string(d.Text()).c_str()));
    }
    void DummyCollisionSetSize(int32_t a, int32_t b, float c) override {
        Note(Fmt("DummyCollisionSetSize(%d,%d,%g)", a, b, c));
    }
    void DummyCollisionAddSize(int32_t a, int32_t b, float c) override {
        Note(Fmt("DummyCollisionAddSize(%d,%d,%g)", a, b, c));
    }
    void DummyCollisionSetOffset(int32_t a, int32_t b, float c, float d, float e) override {
        Note(Fmt("DummyCollisionSetOffset(%d,%d,%g,%g,%g)", a, b, c, d, e));
    }
    void DummyCollisionAddOffset(int32_t a, int32_t b, float c, float d, float e) override {
        Note(Fmt("DummyCollisionAddOffset(%d,%d,%g,%g,%g)", a, b, c, d, e));
    }
    // Logs one parameter and always answers 0; unlike OnScriptMessage, it has no field through
    // which a test can change the result.
    int32_t EvalScriptCondition(const ScriptParams& p) override {
        Note(Fmt("EvalScriptCondition(%u)", p.U(4)));
        return 0;
    }
    int32_t OnScriptMessage(const ScriptParams& p) override {
        Note(Fmt("OnScriptMessage(%d,%g)", p.I(0), p.F(4)));
        return scriptMessageResult;
    }
    // Only a sample of the parameters is logged here, enough to show that values of different
    // types reached the call.
    void ZanzoStart(const ScriptParams& p) override { Note(Fmt("ZanzoStart(%d,%u,%g)", p.I(0), p.U(28), p.F(48))); }
    void ZanzoFlag(const ScriptParams& p) override { Note(Fmt("ZanzoFlag(%d,%d,%d)", p.I(0), p.I(4), p.I(8))); }
    void ZanzoOffset(const ScriptParams& p) override { Note(Fmt("ZanzoOffset(%d,%d,%g)", p.I(0), p.I(4), p.F(20))); }
    int32_t SetBaseValueEx(const ScriptParams& p) override {
        Note(Fmt("SetBaseValueEx(%d,%g)", p.I(0), p.F(4)));
        return 0;
    }
    // The flag words are logged in hexadecimal without a prefix: 0x10 with 1 gives
    // "SetAttackFlagWord0(10,1)".
    void SetAttackFlagWord0(uint32_t v, int32_t f) override { Note(Fmt("SetAttackFlagWord0(%x,%d)", v, f)); }
    void SetAttackFlagWord1(uint32_t v, int32_t f) override { Note(Fmt("SetAttackFlagWord1(%x,%d)", v, f)); }
    void SetAttackFlagWord2(uint32_t v, int32_t f) override { Note(Fmt("SetAttackFlagWord2(%x,%d)", v, f)); }
    void SetAttackFlagWord3(uint32_t v, int32_t f) override { Note(Fmt("SetAttackFlagWord3(%x,%d)", v, f)); }
    void MergeAttackFlagWord0(uint32_t v, int32_t f) override { Note(Fmt("MergeAttackFlagWord0(%x,%d)", v, f)); }
    void MergeAttackFlagWord1(uint32_t v, int32_t f) override { Note(Fmt("MergeAttackFlagWord1(%x,%d)", v, f)); }
    void MergeAttackFlagWord2(uint32_t v, int32_t f) override { Note(Fmt("MergeAttackFlagWord2(%x,%d)", v, f)); }
    int32_t GetCharaStateWord() override { return stateWord; }
    // Events are kept whole in their own list, so their order relative to the logged calls is not
    // recorded.
    void OnCharaEvent(const CharaEvent& e) override { events.push_back(e); }
    void OnStunClear() override { ++stunClears; }

    EffectEvent lastEffect{};
    std::vector<CharaEvent> events;
    int stunClears = 0;
};

// Logs the effect framework's calls.
class RecordingEffects : public IEffectServices {
public:
    std::vector<std::string> log;
    bool contains = false;
    EffectEvent lastSpawn{};

    void SpawnCommon(const EffectEvent& e, INextTaskManager*, CNextScene*) override {
        // Keeps a full copy, since the log entry has just the effect number. The task manager and
        // scene passed in are ignored.
        lastSpawn = e;
        log.push_back(Fmt("SpawnCommon(%d)", e.effectNo));
    }
    // Answers the preset flag without looking at the list, so a test can steer either outcome
    // without creating effects.
    bool Contains(const CharaEffectList&, int32_t a, int32_t b, int32_t c) override {
        log.push_back(Fmt("Contains(%d,%d,%d)", a, b, c));
        return contains;
    }
    void FindAndNotify(CharaEffectList&, int32_t a, int32_t b, int32_t c) override {
        log.push_back(Fmt("FindAndNotify(%d,%d,%d)", a, b, c));
    }
    void FindAndNotify2(CharaEffectList&, int32_t a, int32_t b, int32_t c) override {
        log.push_back(Fmt("FindAndNotify2(%d,%d,%d)", a, b, c));
    }
    void BroadcastA(CharaEffectList&, int32_t v) override { log.push_back(Fmt("BroadcastA(%d)", v)); }
};

// Expected strings must use the logged names, which differ from the methods: SetLocks writes
// "Mode", SetEyeOffset "OffsetA" and SetTargetOffset "OffsetB". SetMode writes nothing, and the
// queries give fixed answers.
class RecordingCamera : public IGameCamera {
public:
    std::vector<std::string> log;
    void SetLocks(int32_t a, int32_t b, int32_t c) override { log.push_back(Fmt("Mode(%d,%d,%d)", a, b, c)); }
    void SetEyeOffset(float a, float b, float c) override { log.push_back(Fmt("OffsetA(%g,%g,%g)", a, b, c)); }
    void SetTargetOffset(float a, float b, float c) override { log.push_back(Fmt("OffsetB(%g,%g,%g)", a, b, c)); }
    int32_t GetMode() const override { return 0; }
    void SetMode(int32_t) override {}
    void AddTarget(CharaTask*) override {}
    void ClearTargets() override {}
    void ResetForFight() override {}
    void SetFreeze(int32_t) override {}
    bool IsHeld() const override { return false; }
};

// Puts the process-wide actor state back to its start.
class ActorTest : public ::testing::Test {
protected:
    // A fixture that overrides this must call it before its own setup, since it clears the effect
    // services and the battle state.
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        SetEffectServices(nullptr);
        GetBattleState() = BattleState{};
        // A fixed seed and draw counter make random results repeat from run to run, whichever
        // tests ran before.
        RandomSeed(1234);
        SetRandomDrawCounter(0);
    }
    void TearDown() override {
        // Unhooks the test's effect recorder, which is often a local of the test body and already
        // gone by now; later calls would otherwise reach a dead object.
        SetEffectServices(nullptr);
        GetBattleState() = BattleState{};
        ResetCharaEvents();
    }
};

// A single action "T" whose in list (or loop list) holds body.
inline std::string InAction(const std::string& body) { return "Action \"T\" {\nin {\n" + body + "\n}\n}\n"; }
// The body begins on the third line of the generated text, which helps when matching a compile
// message to the test's source.
inline std::string LoopAction(const std::string& body) { return "Action \"T\" {\nloop {\n" + body + "\n}\n}\n"; }

}  // namespace actortest

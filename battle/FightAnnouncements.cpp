/*
 * Announces fights, rounds and results by binding 2D action keys to creators of banner tasks,
 * whose parts run as separate effects. When an event is applied, a banner part finds its index in
 * its sprite set and runs Start, which picks a picture and the timing. StepEffect then hands the
 * elapsed frame to Timed, where sounds, particle bursts and texture changes are tied to exact
 * frame numbers. Part 0 also puts the fixed-camera scenes into the scene list, and the base
 * destructor takes them out again. Cues go to one shared listener or, without one, to the debug
 * log. The versus message derives from the plain effect instead and changes textures as its fades
 * begin.
 */
#include "battle/FightAnnouncements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "actor/EffectEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "records/GameMode.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "engine/NextDebug.h"

namespace {

// The render space's centre: banners stand around it whatever the window.
constexpr float kCentreX = 640.0f, kCentreY = 384.0f;
// The camera scenes go in at levels 22 and 24, and the bursts and blurs at 23. That keeps them
// between the scene that opens the fixed camera and the one that closes it.
constexpr uint32_t kBannerLevel = 21;

// A function-local static is built on first use, so a listener can be set during static
// initialisation of another source file.
std::function<void(const BannerCue&)>& Listener() {
    static std::function<void(const BannerCue&)> listener;
    return listener;
}

// The effect's user pair holds integer words, and banners keep float offsets in them by bit
// pattern. A plain conversion would change the stored value.
float BitsFloat(int32_t i) {
    float f;
    std::memcpy(&f, &i, sizeof f);
    return f;
}
int32_t FloatBits(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

// A parameter word as an integer: truncated, saturated, NaN 0.
int32_t WordToInt(float f) {
    // NaN is the one value unequal to itself. It and the out-of-range values must be caught before
    // the cast, which is undefined for them. INT32_MAX rounds up to 2147483648 as a float, so the
    // largest value that reaches the cast is 2147483520.
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

// Gives null when memory runs out. The extra arguments carry the variant that lets one class serve
// several keys.
template <class T, class... A>
EffectTask* Make(INextTaskManager* m, CNextScene* s, uint32_t p, A... a) {
    return new (std::nothrow) T(m, s, p, a...);
}

}  // namespace

// Replaces the former listener; an empty function brings back the debug log.
void SetBannerCueListener(std::function<void(const BannerCue&)> listener) { Listener() = std::move(listener); }

void RegisterFightAnnouncements() {
    EffectKeyChain& c = CommonKeyChain2D();
    c.Bind2D(ActionKey{"22"}, &FightFontTask::Create);
    c.Bind2D(ActionKey{"39"}, &RoundFontEffectTask::Create);
    c.Bind2D(ActionKey{"54"}, &FinalRoundFontEffectTask::Create);
    c.Bind2D(ActionKey{"28"}, &KOFontEffectTask::Create);
    c.Bind2D(ActionKey{"23"}, &KOFontEffectTask::Create2);
    c.Bind2D(ActionKey{"27"}, &KOFontEffectTask::Create3);
    c.Bind2D(ActionKey{"40"}, &PerfectFontEffectTask::Create);
    c.Bind2D(ActionKey{"55"}, &WinFontEffectTask::Create);
    c.Bind2D(ActionKey{"56"}, &WinFontEffectTask::Create2);
    c.Bind2D(ActionKey{"30"}, &YouWinFontEffectTask::Create);
    c.Bind2D(ActionKey{"41"}, &YouWinFontEffectTask::Create2);
    c.Bind2D(ActionKey{"24"}, &YouWinFontEffectTask::Create3);
    c.Bind2D(ActionKey{"53"}, &VSMessageEffectTask::Create);
}

// --- the banner base -------------------------------------------------------------------

namespace {
// The index is the distance of the instance's definition from the start of its entry's sprite
// list. The range check comes first because subtracting pointers into different arrays is
// undefined.
int32_t MemberOf(EffectSpriteInstance* inst) {
    if (!inst || !inst->IsValid() || !inst->Entry()) return -1;
    const std::vector<EffectSpriteDef>& list = inst->Entry()->sprites;
    const EffectSpriteDef* d = inst->Def();
    if (list.empty() || d < list.data() || d >= list.data() + list.size()) return -1;
    return int32_t(d - list.data());
}
}  // namespace

// The camera scenes are members of this task, so they must leave the scene list before they are
// destroyed. A burst may have gone already, so its handle is resolved again and skipped when that
// gives null.
MenuBaseEffectTask::~MenuBaseEffectTask() {
    RemoveScenes();
    for (ParticleWorkHandle h : works_)
        if (CParticleWork* w = CParticleTask::Resolve(h)) {
            w->alive = 0;
            w->autoRelease = 1;
        }
    works_.clear();
}

int32_t MenuBaseEffectTask::PartIndex() { return MemberOf(instance_); }

void MenuBaseEffectTask::RemoveScenes() {
    if (!scenesIn_) return;
    top_.Detach();
    end_.Detach();
    scenesIn_ = false;
}

// The part index must be known before Start, because Begin and the picture choices depend on it.
// With an invalid instance, part_ stays as it was and Start does not run.
void MenuBaseEffectTask::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid()) return;
    part_ = PartIndex();
    Start(e);
}

// Without a scene list scenesIn_ stays false, so RemoveScenes later has nothing to detach.
void MenuBaseEffectTask::Begin() {
    if (part_ != 0) return;
    ResetFixedView();
    if (CNextScene* list = GetScene()) {
        list->InsertByPriority(&top_, TaskPriority(kBannerLevel + 1));
        list->InsertByPriority(&end_, TaskPriority(kBannerLevel + 3));
        top_.SetEnabled(true);
        end_.SetEnabled(true);
        scenesIn_ = true;
    }
}

// Timed handlers compare the frame for equality, so a cue is lost if its frame is not passed in,
// and repeated if the frame is passed in twice.
void MenuBaseEffectTask::StepEffect() {
    if (!instance_ || !instance_->IsValid() || !IsRunning()) return;
    Timed(elapsed_);
}

void MenuBaseEffectTask::StepAnimation() {
    EffectTask::StepAnimation();
    // Applied after the base step, which may have put the animation step's own texture back. A
    // texture_ of -1 leaves that one in place.
    if (texture_ >= 0 && spriteCount_) sprite_.SetTexture(instance_->GetTexture(texture_));
}

// The number is kept even while there is no sprite; StepAnimation applies it once there is one.
void MenuBaseEffectTask::Texture(int32_t n) {
    texture_ = n;
    if (spriteCount_) sprite_.SetTexture(instance_->GetTexture(n));
}

// Reads the step current at the time of the call, so a Start that picks a picture calls Frame
// first. A missing step or a negative duration gives 0.
int32_t MenuBaseEffectTask::StepLength() {
    const EffectStep* s = instance_ ? instance_->GetStep(step_) : nullptr;
    return s ? std::max(0, s->duration) : 0;
}

void MenuBaseEffectTask::Cue(BannerCue::Kind kind, int32_t number, float x, float y, int32_t param) {
    if (!Listener()) {
        // Indexed by BannerCue::Kind, so the order must match the enum.
        static const char* const kKinds[3] = {"sound", "particle", "blur"};
        NextDebug::Printf("banner %d part %d frame %d %s %d\n", GetEffectIndex(), part_, elapsed_, kKinds[kind], number);
        return;
    }
    BannerCue c;
    c.effect = GetEffectIndex();
    c.part = part_;
    c.frame = elapsed_;
    c.kind = kind;
    c.number = number;
    c.x = x;
    c.y = y;
    c.param = param;
    Listener()(c);
}

float MenuBaseEffectTask::PlacedX() { return motion_.result.offsetX + BitsFloat(userPair_[0]); }
float MenuBaseEffectTask::PlacedY() { return motion_.result.offsetY + BitsFloat(userPair_[1]); }

void MenuBaseEffectTask::Sound(int32_t number) {
    Cue(BannerCue::Sound, number);
    PlaySE(number);
}

// The cue goes out before the particle system is looked up, so a listener hears of the burst even
// when there is no system to show it. Offset (0, 0) is screen point (640, 384).
void MenuBaseEffectTask::SpawnParticle(int32_t number, int32_t param, float x, float y) {
    const float sx = kCentreX + x, sy = kCentreY + y;
    Cue(BannerCue::Particle, number, sx, sy, param);
    CParticleTask* task = CParticleTask::Get();
    if (!task) return;
    Vec3f world;
    UnprojectOnView(&world, sx, sy);
    // A negative parameter becomes 0 first, since the unsigned cast would turn -1 into 4294967295.
    // The handle is kept for the destructor.
    const ParticleWorkHandle h = task->SpawnAtUnitScale(number, m3d::Vec3{world.x, world.y, world.z}, m3d::Vec3{0, 0, 0},
                                                        TaskPriority(kBannerLevel + 2), uint32_t(std::max(0, param)));
    if (h) works_.push_back(h);
}

// --- the banners ------------------------------------------------------------------------

EffectTask* FightFontTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) { return Make<FightFontTask>(m, s, p); }

void FightFontTask::Start(const EffectEvent&) {
    Begin();
    SetLength(StepLength());
}

void FightFontTask::Timed(int32_t e) {
    if (e == 0) {
        Frame(part_);
        if (part_ == 0) Sound(107);
    } else if (e == 1 && part_ == 0) {
        SpawnParticle(137, 0, 0.0f, 0.0f);
        // The two screen blurs; the plain effect of a set without the blur
        // class would only draw a spot, so they wait for the class.
        const EffectKeyRow* row = CommonKeyChain2D().Find(ActionKey{"129"});
        const struct {
            int32_t length;
            float words[4];
        } blurs[2] = {{30, {0.02f, 0.02f, 0.99f, 0.99f}}, {10, {0.05f, 0.05f, 1.02f, 1.02f}}};
        for (const auto& b : blurs) {
            // Sent before the check for the class, so listeners get both blurs even when neither
            // is spawned.
            Cue(BannerCue::Blur, 129, 0, 0, b.length);
            if (!row || !row->create2D) continue;
            EffectEvent ev;
            ev.Reset();
            ev.effectNo = 129;
            // Level 23, between the camera scenes at 22 and 24.
            ev.priority = int32_t(TaskPriority(kBannerLevel + 1 + 1));
            ev.colour[0] = 0xF0A0A0A0u;
            ev.colour[1] = 0x00A0A0A0u;
            ev.timeSwitch = 1;
            ev.length = b.length;
            std::copy(std::begin(b.words), std::end(b.words), ev.exParam);
            CommonEffectFactory::Spawn(ev, GetManager(), GetScene());
        }
    }
}

EffectTask* RoundFontEffectTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<RoundFontEffectTask>(m, s, p);
}

// Start reads the round for the digit parts, so the parameters must arrive before the event is
// applied. Without any, the round stays 0.
void RoundFontEffectTask::SetParams(const float* words, int32_t count) {
    if (words && count > 0) round_ = WordToInt(words[0]);
}

void RoundFontEffectTask::Start(const EffectEvent&) {
    Begin();
    // Parts 6 and 7 show the round's digit, with round 12 shown as 9. Parts 9 to 15 take steps 0
    // to 6, so part 12 takes step 3; other parts keep the step they have.
    if (part_ == 6 || part_ == 7) Frame(std::clamp(round_, 0, 9));
    else if (part_ >= 9 && part_ <= 15) Frame(part_ - 9);
    SetLength(StepLength());
}

void RoundFontEffectTask::Timed(int32_t e) {
    if (part_ != 0) return;
    if (e == 5) SpawnParticle(136, 0, 0.0f, 0.0f);
    // Round 1 calls sound 122 and round 9 calls 130. Rounds outside 1 to 9 also use 130.
    if (e == 25) Sound(round_ >= 1 && round_ <= 9 ? 122 + round_ - 1 : 130);
}

EffectTask* FinalRoundFontEffectTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<FinalRoundFontEffectTask>(m, s, p);
}

void FinalRoundFontEffectTask::Start(const EffectEvent&) {
    Begin();
    // Two runs of parts reuse the same first steps: part 7 takes step 2, and so does part 13.
    if (part_ >= 5 && part_ <= 9) Frame(part_ - 5);
    else if (part_ >= 11 && part_ <= 17) Frame(part_ - 11);
    SetLength(StepLength());
}

void FinalRoundFontEffectTask::Timed(int32_t e) {
    if (part_ != 0) return;
    if (e == 15) SpawnParticle(161, 0, 0.0f, 0.0f);
    if (e == 25) Sound(106);
}

EffectTask* KOFontEffectTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<KOFontEffectTask>(m, s, p, 1);
}
EffectTask* KOFontEffectTask::Create2(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<KOFontEffectTask>(m, s, p, 0);
}
EffectTask* KOFontEffectTask::Create3(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<KOFontEffectTask>(m, s, p, 2);
}

void KOFontEffectTask::Start(const EffectEvent& e) {
    Begin();
    // The length includes the delay, so a part delayed by 20 gets 110. A negative delay counts as
    // 0.
    SetLength(std::max(0, e.delay) + 90);
}

void KOFontEffectTask::Timed(int32_t e) {
    if (e != 0) return;
    Frame(part_);
    if (part_ != 0) return;
    SpawnParticle(141, 0, 0.0f, 0.0f);
    // Indexed by the variant given by the creator: Create passes 1 and calls 132, Create2 passes 0
    // and calls 108, Create3 passes 2 and calls 109.
    static constexpr int32_t kSounds[3] = {108, 132, 109};
    Sound(kSounds[std::clamp(variant_, 0, 2)]);
}

EffectTask* PerfectFontEffectTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<PerfectFontEffectTask>(m, s, p);
}

void PerfectFontEffectTask::Start(const EffectEvent&) {
    Begin();
    // Both runs of seven parts share steps 0 to 6: parts 2 and 9 show the same picture.
    if (part_ >= 0 && part_ <= 6) Frame(part_);
    else if (part_ >= 7 && part_ <= 13) Frame(part_ - 7);
    SetLength(StepLength());
}

void PerfectFontEffectTask::Timed(int32_t e) {
    if (part_ != 0) return;
    if (e == 0) Sound(113);
    if (e == 5) SpawnParticle(167, 0, 0.0f, 0.0f);
}

// --- the winner's name -------------------------------------------------------------------

EffectTask* WinFontEffectTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<WinFontEffectTask>(m, s, p, 0);
}
EffectTask* WinFontEffectTask::Create2(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<WinFontEffectTask>(m, s, p, 1);
}

namespace {
// The boss goes by the dark knight's name.
int32_t NamedAs(int32_t c) { return c == 14 ? 10 : c; }
// The full length, not cut at 13. LetterFrame adds up these uncut lengths, because a long name
// still takes up all its steps in the set.
int32_t RawNameLength(int32_t c) {
    const char* name = c >= 0 && c < 15 ? GetCharaName(c) : nullptr;
    return name ? int32_t(std::strlen(name)) : 0;
}
}  // namespace

int32_t WinFontEffectTask::NameLength(int32_t character) {
    return std::min(kMaxLetters, RawNameLength(NamedAs(character)));
}

int32_t WinFontEffectTask::LetterFrame(int32_t character, int32_t letter) {
    const int32_t c = NamedAs(character);
    if (c < 0 || c >= 15 || letter < 0 || letter >= NameLength(character)) return -1;
    // Letter pictures follow three other steps, name after name in character order, with some
    // characters left out of the sum. If characters 0 and 1 had names of 4 and 6 letters, letter 1
    // of character 2 would be step 3 + 1 + 4 + 6 = 14.
    int32_t frame = 3 + letter;
    for (int32_t i = 0; i < c; ++i)
        if (i != 8 && i != 11 && i != 14) frame += RawNameLength(i);
    return frame;
}

void WinFontEffectTask::Start(const EffectEvent& e) {
    Begin();
    // With no player manager or no such fighter the name length is 0, which hides all the letter
    // parts below.
    const PlayerManagerTask* pm = GetBattleState().playerManager;
    const PlayerTask* winner = pm ? pm->GetFighter(variant_) : nullptr;
    chara_ = winner ? winner->kindNo : -1;
    nameLength_ = chara_ >= 0 ? NameLength(chara_) : 0;
    int32_t wait = 0;
    if (part_ >= 3) {
        // Parts 3 to 15 are letters 0 to 12, and the count starts again at part 16, so parts 7 and
        // 20 both stand for letter 4.
        letter_ = (part_ - 3) % kMaxLetters;
        const int32_t frame = letter_ < nameLength_ ? LetterFrame(chara_, letter_) : -1;
        if (frame < 0 || frame >= instance_->GetStepCount()) {
            // Outside the name, or a letter the set has no picture of.
            shown_ = false;
            // The early return skips the placing and the wait, and shown_ keeps Timed from
            // sounding or changing textures for this part.
            SetFadeIn(0);
            SetLength(1);
            SetFadeOut(0);
            SetFlag(0);
            Disable();
            return;
        }
        letterFrame_ = frame;
        Frame(frame);
        // The row stands edge to edge about the middle letter (odd) or the
        // gap between the middle two (even); each letter spans twice its
        // half width.
        auto half = [&](int32_t i) {
            // A letter without a step counts as zero width, so its neighbours close up.
            const EffectStep* s = instance_->GetStep(LetterFrame(chara_, i));
            return s ? std::floor(s->width / 2.0f) : 0.0f;
        };
        const int32_t n = nameLength_;
        float centres[kMaxLetters] = {};
        const int32_t mid = n / 2;
        // With half widths of 10, three letters stand at -20, 0 and 20, and four at -30, -10, 10
        // and 30. A valid frame means n is at least 1, so mid is inside the array, and an even n
        // has a letter at mid - 1.
        centres[mid] = n % 2 ? 0.0f : half(mid);
        if (n % 2 == 0) centres[mid - 1] = -half(mid - 1);
        for (int32_t i = mid + 1; i < n; ++i) centres[i] = centres[i - 1] + half(i - 1) + half(i);
        // Starts left of the letters already placed: mid - 1 for an odd count, mid - 2 for an even
        // one.
        for (int32_t i = (n % 2 ? mid : mid - 1) - 1; i >= 0; --i) centres[i] = centres[i + 1] - half(i + 1) - half(i);
        const float centre = centres[letter_];
        // Added to the offset the event gave, so the whole row moves with it.
        SetUserPair(FloatBits(BitsFloat(userPair_[0]) + centre), userPair_[1]);
        // In a name of 5, the middle letter waits 5 frames and the outer two wait 9. Parts from 16
        // on wait 24 together, 15 frames after the last letter of the first run.
        wait = part_ < 16 ? LetterWait(letter_, n) : n + 19;
        SetWait(GetWait() + wait);
    }
    SetFadeIn(30);
    // The wait comes off the hold so that the parts start leaving together: with no delay, waits
    // of 9 and 24 give lengths of 51 and 36, each adding up to 60.
    SetLength(std::max(0, 60 - std::max(0, e.delay) - wait));
    SetFadeOut(30);
}

void WinFontEffectTask::Timed(int32_t e) {
    if (!shown_) return;
    if (e == 0) {
        Texture(part_ <= 2 ? 0 : part_ <= 15 ? 1 : 2);
        // With no winner found, character 0's call is used.
        if (part_ == 0) Sound(GetCharaCallSE(chara_ >= 0 ? chara_ : 0));
    }
    if (e == 1 && part_ <= 2)
        SpawnParticle(132, 5, PlacedX() - kCentreX, PlacedY() - kCentreY);
    if (part_ == 0 && e == 7) SpawnParticle(162, 0, 0.0f, 0.0f);
    if (part_ == 0 && e == 60) Sound(114);
    // The frame on which the hold ends, 30 + 60 = 90 for a part with no delay or wait.
    if (e == fadeIn_ + length_ && part_ < 16) Texture(3);
}

// --- you win, you lose, draw --------------------------------------------------------------

EffectTask* YouWinFontEffectTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    // The last two arguments are the variant, which picks the sound and the burst, and the split,
    // the first part to draw texture 1 instead of 0.
    return Make<YouWinFontEffectTask>(m, s, p, 2, 2);
}
EffectTask* YouWinFontEffectTask::Create2(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<YouWinFontEffectTask>(m, s, p, 1, 3);
}
EffectTask* YouWinFontEffectTask::Create3(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<YouWinFontEffectTask>(m, s, p, 0, 3);
}

void YouWinFontEffectTask::Start(const EffectEvent& e) {
    Begin();
    Frame(part_);
    SetFadeIn(30);
    // A delay shortens the hold: 20 leaves 40, and 60 or more leaves none.
    SetLength(std::max(0, 60 - std::max(0, e.delay)));
    SetFadeOut(30);
}

void YouWinFontEffectTask::Timed(int32_t e) {
    if (e == 0) {
        Texture(part_ >= split_ ? 1 : 0);
        // Variant 0 calls sound 110, 1 calls 111 and 2 calls 112.
        if (part_ == 0) Sound(110 + std::clamp(variant_, 0, 2));
    }
    if (e == 1) SpawnParticle(132, 5, PlacedX() - kCentreX, PlacedY() - kCentreY);
    if (e == 7 && part_ == 0) SpawnParticle(variant_ == 1 ? 165 : variant_ == 2 ? 166 : 162, 0, 0.0f, 0.0f);
    // Textures 0 and 1 serve the entry and hold, so the parts' leaving textures start at 2: part 1
    // changes to texture 3.
    if (e == fadeIn_ + length_) Texture(part_ + 2);
}

// --- the versus message -------------------------------------------------------------------

EffectTask* VSMessageEffectTask::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return Make<VSMessageEffectTask>(m, s, p);
}

// The table alternates between the players: part 2 of player 1 is entry 5, texture 14. The
// matching exit texture is 6 higher, here 20.
int32_t VSMessageEffectTask::EntryTexture(int32_t part, int32_t player) {
    static constexpr int32_t kEntry[12] = {0, 12, 1, 13, 2, 14, 3, 15, 4, 16, 5, 17};
    if (part < 0 || player < 0 || player > 1) return -1;
    const int32_t i = 2 * part + player;
    return i < 12 ? kEntry[i] : -1;
}

int32_t VSMessageEffectTask::ExitTexture(int32_t part, int32_t player) {
    static constexpr int32_t kExit[12] = {6, 18, 7, 19, 8, 20, 9, 21, 10, 22, 11, 23};
    if (part < 0 || player < 0 || player > 1) return -1;
    const int32_t i = 2 * part + player;
    return i < 12 ? kExit[i] : -1;
}

int32_t VSMessageEffectTask::PartIndex() { return MemberOf(instance_); }

// A word that is not given leaves its default, 0 for the first index and 1 for the second.
void VSMessageEffectTask::SetParams(const float* words, int32_t count) {
    if (!words) return;
    if (count > 0) index_[0] = WordToInt(words[0]);
    if (count > 1) index_[1] = WordToInt(words[1]);
}

void VSMessageEffectTask::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid()) return;
    // Maps an index of 0 to 14 to a step, and several indices share one: 6, 10 and 14 all give
    // step 10. Part 4 uses the first index and part 5 the second; an index out of range leaves the
    // step alone.
    static constexpr int32_t kFrames[15] = {0, 1, 2, 3, 4, 5, 10, 7, 8, 9, 10, 0, 11, 0, 10};
    const int32_t part = PartIndex();
    if (part == 4 || part == 5) {
        const int32_t i = index_[part - 4];
        if (i >= 0 && i < 15) SetAnimeFrame(kFrames[i]);
    }
    SetFadeIn(90);
    // The length is left open, so the message holds until RequestEnd, which tests for a negative
    // length_.
    ClearLength();
    SetFadeOut(30);
}

void VSMessageEffectTask::RequestEnd() {
    // Cuts the entry short at the current frame: asked at frame 40 of 90, fadeIn_ becomes 40. This
    // must come before the base call, so that the base works with the shortened entry.
    if (length_ < 0 && elapsed_ < fadeIn_) fadeIn_ = elapsed_;
    EffectTask::RequestEnd();
}

void VSMessageEffectTask::ShowTexture(int32_t n) {
    // A part or side outside the tables gives -1, which keeps the texture already shown.
    if (n < 0) return;
    texture_ = n;
    if (spriteCount_) sprite_.SetTexture(instance_->GetTexture(n));
}

void VSMessageEffectTask::StepEffect() {
    if (!instance_ || !instance_->IsValid() || !IsRunning()) return;
    const int32_t player = side;
    // The two flags make each change happen once, on the first step seen in that fade. They are
    // independent, so a message that leaves before its entry was seen still gets its exit texture.
    if (!entrySet_ && IsFadingIn()) {
        entrySet_ = true;
        ShowTexture(EntryTexture(PartIndex(), player));
        NextDebug::Printf("versus message part %d player %d step %d texture %d\n", PartIndex(), player,
                          GetStepIndex(), texture_);
    }
    if (!exitSet_ && IsFadingOut()) {
        exitSet_ = true;
        ShowTexture(ExitTexture(PartIndex(), player));
        NextDebug::Printf("versus message part %d leaves with texture %d\n", PartIndex(), texture_);
    }
}

void VSMessageEffectTask::StepAnimation() {
    EffectTask::StepAnimation();
    // Set again after the base step, which may have restored the step's own texture.
    if (texture_ >= 0 && spriteCount_) sprite_.SetTexture(instance_->GetTexture(texture_));
}

// The built-in CPU actions, the virtual pad and the hard-wired reactions.
#include <algorithm>
#include <cmath>

#include "actor/CharaTask.h"
#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "input/GameInputHistory.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "engine/NextRandom.h"
#include "fighters/cpu/CpuThink.h"

namespace cpu {

namespace {

// Code below draws through this helper or RandomFraction instead of calling the generator
// directly, so the draw counter moves in step with the numbers consumed. An extra or skipped draw
// shifts the results of later ones.
uint32_t Random() {
    IncrementRandomDrawCounter();
    return RandomUInt32();
}
double RandomFraction() {
    IncrementRandomDrawCounter();
    return RandomReal();
}

// Magnitudes below this count as zero, for the knock velocity in DefenceStance and the gravity
// test in React.
constexpr float kTiny = 0.00001f;

// Falls in a straight line as level rises: level 0 gives 55 + 10 = 65, level 50 gives 55, level
// 100 gives 55 - 10 = 45.
int32_t CoolDownFor(int32_t level) { return 55 - SaturateToInt((1.0 - level / 100.0 * 2.0) * -10.0); }

// --- start functions -----------------------------------------------------------------

int StartA(CpuThink& t) {
    int32_t* m = t.mood.m;
    // Integer division puts level on a 0 to 32 scale first. Level 50 gives l = 16, so m[4] gains
    // 16 * 180 / 4 + 8 = 728; level 0 still gains 8.
    const int32_t l = t.level * 32 / 100;
    m[0] += 400;
    m[1] -= 400;
    m[2] -= 300;
    m[3] += 100;
    m[4] += (l * 180) / 4 + 8;
    return 0;
}
int StartB(CpuThink& t) {
    int32_t* m = t.mood.m;
    m[0] += 600;
    m[1] += 300;
    m[2] += 1000;
    m[3] -= 200;
    // The halving is an integer division, so levels 50 and 51 both add 20 * 25 + 400 = 900.
    m[4] += 20 * (t.level / 2) + 400;
    return 0;
}
int StartC(CpuThink& t) {
    int32_t* m = t.mood.m;
    m[0] -= 600;
    m[1] -= 200;
    m[2] -= 300;
    m[3] -= 400;
    return 0;
}
int StartD(CpuThink& t) {
    const int32_t l = t.level;
    // Multiplies m[4] rather than adding to it, and higher levels keep more: 1000 becomes 650 at
    // level 40 but 200 at level 3. It runs at the start of PressAndHold.
    const double f = l < 5 ? 0.2 : l < 10 ? 0.35 : l < 30 ? 0.5 : l < 50 ? 0.65 : l < 70 ? 0.8 : 0.9;
    t.mood.m[4] = SaturateToInt(t.mood.m[4] * f);
    return 0;
}
int StartE(CpuThink& t) {
    t.mood.m[5] = SaturateToInt(t.mood.m[5] * 0.45);
    return 0;
}

// --- updates ---------------------------------------------------------------------------

PlayerTask& F(CpuThink& t) { return *t.fighter; }

// Stretches the current duration for levels up to 32; higher levels keep it unchanged. Level 5
// triples it (45 / 15), level 20 doubles it, level 32 gives 1.2 times. It multiplies in place, so
// call it once per action; a call on each frame would compound.
void LengthenByLevel(CpuThink& t) {
    if (t.level <= 32) t.duration = SaturateToInt(t.duration * static_cast<double>(50 - t.level) / 15.0);
}

int Wait(CpuThink& t) {
    if (t.frameCount == 0) {
        t.flags |= 0xF;
        LengthenByLevel(t);
    }
    return 0;
}

// Decides on each frame after the first whether a guard goes on. Codes 0, 1, 4 and 5 are read by
// RunAction: 0 lets the duration run, 1 ends the guard, 4 freezes the frame count and 5 means
// another action has already taken over.
int GuardContinuation(CpuThink& t) {
    PlayerTask* o = t.Target();
    const int32_t hits = o ? o->GetCombo().GetHits() : 0;
    // A change in the target's hit count applies StartA's mood shift again. Guard presets the
    // stored count to 1, so a count of exactly 1 on the first check adds nothing.
    if (hits != t.lastComboHits) {
        t.lastComboHits = hits;
        StartA(t);
    }
    const int32_t id = t.memory.LearnedId();
    if (F(t).actionFlag.Test(0x2000)) return (id == 1901 || id == 10407 || id == 10901 || id == 12901) ? 1 : 4;
    // Dropping 0x4 keeps React from calling DefendCheck for the rest of this guard.
    if (F(t).actionFlag.Test(0x80)) t.flags &= ~0x4u;
    // GuardCheck can swap standing for crouching guard through StartReaction. Comparing the action
    // number detects that, and returning 5 then keeps RunAction from ending or advancing the guard
    // that was just started.
    const int32_t before = t.action;
    if (t.GuardCheck() && t.action != before) return 5;
    if (id == 1801 || id == 4802 || id == 11801) return 0;
    if (t.HasOpening()) return 1;
    if (F(t).actionFlag.Test(0x80 | 0x800)) return 0;
    if (t.memory.Stretches() >= t.memory.LearnedStretches()) return 1;
    // Keeps guarding when the next active part of the attack is 1 to 9 frames off. At 10 or more,
    // or at zero or below, the guard is released.
    const int32_t until = t.memory.FramesUntilActive();
    return until >= 1 && until <= 9 ? 0 : 1;
}

// Presses the guard direction on each frame, first one included. The first frame also replaces the
// low four flag bits with just 0x4, which shuts off React's guard, jump and throw checks but
// leaves DefendCheck possible.
int Guard(CpuThink& t, uint32_t pad, uint32_t guardBit) {
    t.PressPad(pad);
    if (t.frameCount == 0) {
        t.lastComboHits = 1;
        t.flags = (t.flags & ~0xBu) | 0x4u;
        if (F(t).hitThisFrame) F(t).guardFlag.Set(guardBit);
        return 0;
    }
    return GuardContinuation(t);
}
int StandGuard(CpuThink& t) { return Guard(t, Pad::Back, 0x1); }
int CrouchGuard(CpuThink& t) { return Guard(t, Pad::Back | Pad::Down, 0x2); }

int WalkForward(CpuThink& t) {
    t.PressPad(Pad::Forward);
    if (t.frameCount == 0) {
        t.flags |= 0xF;
        return 0;
    }
    // Frames count toward the duration while the fighter really moves under one of these
    // ignoreCommand bits. Otherwise code 4 holds the count, so start-up frames don't use up the
    // walk.
    return (F(t).ignoreCommand.Test(0x2 | 0x100) && F(t).velocity[0] != 0.0f) ? 0 : 4;
}

int WalkBack(CpuThink& t) {
    if (t.frameCount == 0) t.flags |= 0xF;
    t.PressPad(Pad::Back);
    // Once 0x80 shows up, the walk is handed to action 1, StandGuard, with list 2 to follow.
    // Clearing 0x2 keeps JumpCheck from breaking that guard.
    if (F(t).actionFlag.Test(0x80) && t.action != 1) {
        t.StartReaction(1, 2, 0);
        t.flags &= ~0x2u;
    }
    return 0;
}

int Dash(CpuThink& t) {
    t.PressPad(Pad::kRowForwardDash);
    if (t.frameCount == 0) {
        t.flags |= 0x2;
        t.coolDown = CoolDownFor(t.level);
    }
    // Code 3 advances the count without comparing it with the duration, so the dash lasts until
    // 0x4000 is set, however long that takes.
    return F(t).actionFlag.Test(0x4000) ? 2 : 3;
}

int DashIn(CpuThink& t) {
    if (t.frameCount == 0) {
        t.flags |= 0xF;
        t.duration = kIdleDuration;
        t.coolDown = CoolDownFor(t.level);
        t.PressPad(Pad::kRowForwardDash);
        return 0;
    }
    // Here param is a distance. With param 8 the dash stops at a gap of 7.5 but goes on at exactly
    // 8, since the comparison is strict.
    if (static_cast<float>(t.param) > CpuThink::HorizontalGap(t.fighter, t.Opponent(), true)) return 2;
    t.PressPad(Pad::kRowForwardDash);
    return 0;
}

int BackDash(CpuThink& t) {
    if (t.frameCount == 0) t.flags |= 0xF;
    t.PressPad(Pad::kRowBackDash);
    return 0;
}

// Shared by the three jumps. Normally it presses until the fighter is airborne and then ends. With
// 0x8000 set it goes on pressing under code 3, and React ends the action once the fighter is no
// longer locked.
int Jump(CpuThink& t, uint32_t pad) {
    if (t.frameCount == 0) t.flags = (t.flags & ~0xBu) | 0x4u;
    if (t.flags & 0x8000) {
        t.PressPad(pad);
        return 3;
    }
    if (t.IsAirborne()) return 1;
    t.PressPad(pad);
    return 0;
}
int JumpUp(CpuThink& t) { return Jump(t, Pad::Up); }
int JumpForward(CpuThink& t) { return Jump(t, Pad::Up | Pad::Forward); }
int JumpBack(CpuThink& t) { return Jump(t, Pad::Up | Pad::Back); }

constexpr uint32_t kButtons[4] = {Pad::A, Pad::B, Pad::C, Pad::D};

// Picks an input and turns itself into action 14, PressAndHold. Code 5 leaves the frame count at
// 0, so the next RunAction still runs StartD and the first-frame setup. For example, r = 6 picks
// Pad::C, while r = 10 has bit 8 set and picks Down.
int RandomAttack(CpuThink& t) {
    const uint32_t r = Random();
    t.param = static_cast<int32_t>((r & 8) ? Pad::Down : kButtons[r & 3]);
    t.action = 14;
    return 5;
}

// Like RandomAttack, but the node's own param can survive. The second test overrides the first: r
// = 2 gives Pad::C, r = 13 gives Down, and r = 5 passes neither test and keeps param, which
// happens for a quarter of the values.
int RandomAttackOrParam(CpuThink& t) {
    const uint32_t r = Random();
    if ((r & 7) <= 3) t.param = static_cast<int32_t>(kButtons[r & 3]);
    if (r & 8) t.param = static_cast<int32_t>(Pad::Down);
    t.action = 14;
    return 5;
}

int LandWait(CpuThink& t) {
    if (t.frameCount == 0) t.flags |= 0x4;
    if (!t.IsAirborne()) return 1;
    // Waits until the estimated frames to the ground are down to param. With param 5 it goes on at
    // n = 8 and ends at n = 5; a negative param ends at once while still airborne.
    const int32_t n = CpuThink::TimeToDistance(F(t).position[1], F(t).velocity[1], F(t).gravity);
    return (t.param < 0 || t.param >= n) ? 2 : 3;
}

// Runs in phases held in state. While Met is set the word is pressed until requested is set; then
// an optional Keep phase holds the buttons, and after that ChainWaiting presses the input of the
// node React has chosen to follow.
int PressAndHold(CpuThink& t) {
    const uint32_t word = static_cast<uint32_t>(t.param);
    // Bits 20 to 28 hold a count from 0 to 511. It is the hold length here when KeepAfter is set,
    // and SetPadMasks reads the same bits as the previous hold value when SetPreviousHold is set.
    const int32_t n = static_cast<int32_t>((word >> 20) & 0x1FF);
    if (t.frameCount == 0) {
        t.state |= State::Met;
        t.flags |= 0xF;
        t.duration = 1;
    }
    if (t.state & State::Met) {
        if (t.requested || word < 256) {
            // The press phase is over: clearing the low four flags turns off the reaction checks
            // in React, and NoRecheck stops it from ending the action when the node's condition no
            // longer holds.
            t.flags &= ~0xFu;
            t.state &= ~State::Met;
            t.state |= State::NoRecheck;
            if ((word & Pad::KeepAfter) && n > 0) {
                t.state |= State::Keep;
                // The duration becomes absolute, counted from the start of the action. Leaving the
                // press phase at frame 4 with n = 10 gives 14, so the buttons are held on frames 5
                // to 13.
                t.duration = t.frameCount + n;
            }
        } else {
            t.PressPad(word);
        }
    } else if ((t.state & State::Keep) && t.frameCount < t.duration) {
        // The low byte names a command pattern. Masking it off holds the buttons without writing
        // that pattern into the history again.
        t.PressPad(word & ~0xFFu);
    } else if ((t.state & State::ChainWaiting) && t.runningNode >= 0) {
        t.PressPad(static_cast<uint32_t>(t.Image().nodes[static_cast<size_t>(t.runningNode)].param));
    }
    // While anything is still under way, code 3 lets the count pass the duration. The duration can
    // end the action only when none of these holds.
    if ((t.flags & 0xF) || (t.state & State::Met) || t.requested || t.IsLocked()) return 3;
    return 0;
}

// Moves to another node list and ends itself. A param of -1 stays on the list just entered, -2
// returns to a popped one, and other values name a list by number.
int SwitchList(CpuThink& t) {
    const int32_t p = t.param;
    if (p == -2) t.currentList = -1;
    if (t.nextList >= 0) {
        const int32_t l = t.nextList;
        // nextList is read and reset before SetList, so a pending jump is used once.
        t.nextList = -1;
        t.SetList(l);
    } else {
        t.SetList(t.Root());
    }
    int32_t l;
    if (p == -1) l = t.currentList;
    else if (p == -2) l = t.Pop();
    else l = t.ListStart(p);
    // An empty list would offer no node to pick, so Root takes its place.
    t.nextList = t.IsEmptyList(l) ? t.Root() : l;
    // The action is ended here, so code 5 is returned; code 1 would make RunAction call EndAction
    // a second time.
    t.EndAction(true);
    return 5;
}

int GetUp(CpuThink& t) {
    PlayerTask* o = t.Target();
    if (t.frameCount == 0) {
        t.flags |= 0xF;
        t.state |= State::Pending;
        t.lastComboTotal = 1;
    }
    // Damage is tracked the way GuardContinuation tracks hits: each change of the total applies
    // StartB's mood shift again.
    const int32_t total = o ? o->GetCombo().GetDamage() : 0;
    if (total != t.lastComboTotal) {
        t.lastComboTotal = total;
        StartB(t);
    }
    PlayerTask& f = F(t);
    if (f.actionFlag.Test(0x8)) {
        // Pending allows a single roll per action. It is cleared whether the roll succeeds or not;
        // otherwise repeated rolls on later frames would make success nearly certain.
        if ((t.state & State::Pending) && f.branchFlag.Test(0x200000 | 0x8)) {
            const double p = t.chara == 14 ? 0.35 : 1.0;
            // A ReactionChance of 200 becomes 160, which a 0 to 255 draw beats about 62% of the
            // time. For chara 14 the same value shrinks to about 56, or 22%.
            const int32_t chance = SaturateToInt(CpuMood::ReactionChance(t.level, t.mood.m[1]) * p * 0.8);
            if (static_cast<int32_t>(Random() & 0xFF) < chance) t.state |= State::Met;
            t.state &= ~State::Pending;
        }
        if (t.state & State::Met) {
            // In the air with positive gravity, the press is held back until the ground is less
            // than 4 frames away.
            bool wait = false;
            if (f.position[1] > 0.0f && f.gravity > 0.0f)
                wait = CpuThink::TimeToDistance(f.position[1], f.velocity[1], f.gravity) >= 4;
            if (!wait) {
                static constexpr uint32_t kWays[3] = {Pad::Forward, Pad::Back, 0};
                // The direction is drawn anew on each frame the press is made, so it can change
                // from frame to frame while 0x8 stays set.
                t.PressPad(Pad::Gachi | kWays[Random() % 3]);
                t.state |= State::Recovering;
            }
        }
        return 3;
    }
    // After 0x8 clears, a fighter that made the press waits here until 0x10 clears too, so the
    // action doesn't end in the middle of the recovery.
    if (t.state & State::Recovering) {
        if (f.actionFlag.Test(0x10)) return 3;
        t.state &= ~State::Recovering;
        return 1;
    }
    t.state &= ~(State::Met | State::Pending | State::Recovering);
    return 1;
}

int PressParam(CpuThink& t) {
    t.PressPad(static_cast<uint32_t>(t.param));
    return 0;
}

// Works in two phases told apart by the stance bits in state. With none set it waits for a hit and
// picks a stance; with one set it waits for the push-back to die down and looks for the next hit.
int DefenceStance(CpuThink& t, int kind) {
    PlayerTask& f = F(t);
    PlayerTask* o = t.Opponent();
    if ((t.state & (State::StanceBack | State::StanceOpp | State::StanceOther)) == 0) {
        if (!f.hitThisFrame) {
            const int32_t until = t.memory.FramesUntilActive();
            const bool attacking = o && o->actionFlag.Test(0x20);
            // No hit yet: keep waiting while the opponent has 0x20 set or the next active part is
            // 0 to 9 frames away, otherwise give up.
            return (!attacking && (until < 0 || until > 9)) ? 1 : 3;
        }
        f.actionFlag.Set(0x10000);
        const int v = t.ChooseDefence();
        // Old stance bits go first, so that at most one of them is set when the new choice is
        // written below.
        f.branchFlag.Clear(0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x1000000);
        uint32_t pad = Pad::Gachi;
        if (kind == 0) {
            if (v == 0) {
                f.branchFlag.Set(0x200);
                t.state |= State::StanceBack;
                pad |= Pad::Back;
            } else if (v > 0) {
                f.branchFlag.Set(0x800);
                t.state |= State::StanceOther;
            }
        } else if (kind == 1) {
            pad |= Pad::Down;
            if (v == 0) {
                f.branchFlag.Set(0x100);
                t.state |= State::StanceBack;
                pad |= Pad::Back;
            } else if (v > 0) {
                f.branchFlag.Set(0x400);
                t.state |= State::StanceOther;
            }
        } else {
            f.branchFlag.Set(0x1000);
            t.state |= State::StanceOther;
        }
        t.PressPad(pad);
        // All commands are ignored and none enabled on this frame, so the stance written to
        // branchFlag isn't contested by another command.
        f.ignoreCommand.Assign(0xFFFFFFFFu);
        f.enableCommand.Assign(0);
        return 3;
    }
    // The stance request lasts one frame; its bits and 0x10000 are removed on the next call,
    // before any of the waits below can return.
    f.branchFlag.Clear(0xF00);
    f.actionFlag.Clear(0x10000);
    if ((t.state & State::StanceBack) && std::fabs(f.knockVelocityX) >= kTiny && !f.hitLanded) return 0;
    if ((t.state & State::StanceOpp) && o && o->pushBack != 0.0f) return 0;
    if (t.memory.HasLearned() && t.memory.Stretches() < t.memory.LearnedStretches()) {
        const int32_t until = t.memory.FramesUntilActive();
        // More of a known attack is due within 9 frames, so try to defend or guard again. Code 4
        // protects the newly started action from the EndAction that code 1 would trigger.
        if (until >= 1 && until <= 9) return (t.DefendCheck() || t.GuardCheck()) ? 4 : 1;
    }
    return 1;
}
int StanceStand(CpuThink& t) { return DefenceStance(t, 0); }
int StanceCrouch(CpuThink& t) { return DefenceStance(t, 1); }
int StanceAir(CpuThink& t) { return DefenceStance(t, 2); }

int Crouch(CpuThink& t) {
    t.PressPad(Pad::Down);
    if (t.frameCount == 0) {
        t.flags |= 0xF;
        LengthenByLevel(t);
        return 0;
    }
    // As in WalkForward, the count is held until the crouch shows in 0x100, so the duration
    // measures time actually spent crouching.
    return F(t).actionFlag.Test(0x100) ? 0 : 4;
}

int WaitOpponent(CpuThink& t, uint32_t pad) {
    if (t.frameCount == 0) {
        t.flags |= 0xF;
        t.duration = kIdleDuration;
    }
    if (pad) t.PressPad(pad);
    // Ends as soon as the target matches the state in param. Otherwise only the long idle duration
    // set on the first frame ends it from here.
    return t.TestState(t.Target(), static_cast<uint32_t>(t.param), -1) ? 2 : 0;
}
int WaitForOpponent(CpuThink& t) { return WaitOpponent(t, 0); }
int WaitForOpponentDown(CpuThink& t) { return WaitOpponent(t, Pad::Down); }

int WaitFrames(CpuThink& t, uint32_t pad) {
    if (t.frameCount == 0) {
        t.flags |= 0xF;
        t.duration = t.param;
    }
    if (pad) t.PressPad(pad);
    return 0;
}
int WaitParam(CpuThink& t) { return WaitFrames(t, 0); }
int WaitParamDown(CpuThink& t) { return WaitFrames(t, Pad::Down); }

// Settles a posture and a length of 10 to 59 frames on the first frame, then holds them. It
// overwrites param with the pad word, so the original value of param is read just once.
int Wander(CpuThink& t) {
    if (t.frameCount == 0) {
        const uint32_t r = Random();
        t.flags |= 0xF;
        t.duration = static_cast<int32_t>(r % 50) + 10;
        if (t.param == 1) {
            t.param = 0;
        } else if (t.param == 2) {
            t.param = static_cast<int32_t>(Pad::Down);
        } else if (r % 50 <= 20) {
            t.param = F(t).actionFlag.Test(0x100) ? static_cast<int32_t>(Pad::Down) : 0;
        } else {
            t.param = (Random() & 1) ? static_cast<int32_t>(Pad::Down) : 0;
        }
    }
    t.PressPad(static_cast<uint32_t>(t.param));
    return 0;
}

int Throw(CpuThink& t) {
    if (F(t).actionFlag.Test(0x80000 | 0x40000)) return 1;
    t.PressPad(Pad::A | Pad::B);
    // Holding the frame count means the duration can't end this: the buttons are pressed again on
    // each call until one of the two action bits appears.
    return 4;
}

int DashThrow(CpuThink& t) {
    if (t.frameCount == 0) {
        // This flag makes React skip Answer10800, which could otherwise replace the approach with
        // a fresh reaction. It is dropped when the throw is pressed.
        t.flags |= 0x10000;
        t.duration = kIdleDuration;
        return 0;
    }
    if (F(t).ignoreCommand.Test(0x80)) return 0;
    if (CpuThink::HorizontalGap(t.fighter, t.Opponent(), true) < 4.0f) {
        t.PressPad(Pad::A | Pad::B);
        t.flags &= ~0x10000u;
        return 2;
    }
    t.PressPad(Pad::kRowForwardDash);
    return 0;
}

int ApproachGuard(CpuThink& t) {
    if (t.frameCount == 0) {
        t.flags &= ~0xFu;
        t.duration = 10 + static_cast<int32_t>(Random() % 3);
    }
    const uint32_t f = t.AttackThreat();
    // Walks on when there is no threat, or when a guard is fresh and the fighter can't act anyway.
    // Otherwise a reaction is tried below, a defensive stance up to 30% of the time and a guard in
    // the remaining cases.
    if (f == 0 || (t.GuardIsFresh() && t.CannotAct())) {
        t.PressPad(Pad::Forward);
        if (t.frameCount == 0) return 0;
        return (F(t).ignoreCommand.Test(0x2 | 0x100) && F(t).velocity[0] != 0.0f) ? 0 : 4;
    }
    if (RandomFraction() < 0.3 && !t.GuardIsFresh()) t.StartDefence(f);
    else if (!t.CannotAct()) t.StartGuard(f);
    return 5;
}

int PressOnce(CpuThink& t) {
    if (t.frameCount == 0) t.PressPad(static_cast<uint32_t>(t.param));
    return 1;
}

}  // namespace

// The position in this table is the action number. Reactions name actions by literal number, such
// as 8 to 10 for jumps, 14 for PressAndHold, 16 for GetUp and 18 to 20 for stances, so inserting
// or reordering rows breaks them.
const CpuActionEntry kActionTable[kActionCount] = {
    {Wait, nullptr},          {StandGuard, StartA},    {CrouchGuard, StartA},    {WalkForward, nullptr},
    {WalkBack, nullptr},      {Dash, nullptr},         {DashIn, StartC},         {BackDash, nullptr},
    {JumpUp, StartE},         {JumpForward, StartE},   {JumpBack, StartE},       {RandomAttack, nullptr},
    {RandomAttackOrParam, nullptr}, {LandWait, nullptr}, {PressAndHold, StartD}, {SwitchList, nullptr},
    {GetUp, StartB},          {PressParam, nullptr},   {StanceStand, StartA},    {StanceCrouch, StartA},
    {StanceAir, StartA},      {Crouch, nullptr},       {WaitForOpponent, nullptr}, {WaitForOpponentDown, nullptr},
    {WaitParam, nullptr},     {WaitParamDown, nullptr}, {Wander, nullptr},       {Throw, StartA},
    {DashThrow, StartC},      {ApproachGuard, nullptr}, {PressOnce, nullptr},
};

// Runs one frame of the current action and carries out the code its update returns. With an action
// number outside the table or no fighter, it just counts the frame unless stopped, and returns 6.
int CpuThink::RunAction() {
    if (action < 0 || action >= kActionCount || !fighter) {
        if (!IsStopped()) ++frameCount;
        return 6;
    }
    const CpuActionEntry& e = kActionTable[action];
    // The start function runs before the first update, so mood changes are in place when that
    // update makes its rolls.
    if (frameCount == 0 && e.start) {
        e.start(*this);
    }
    const int code = e.update(*this);
    switch (code) {
        case 0:
            // The comparison comes before the increment, so a duration of 3 gives four updates, at
            // counts 0, 1, 2 and 3, and the last one ends the action.
            if (frameCount < duration) ++frameCount;
            else EndAction(false);
            break;
        case 1: EndAction(true); break;
        case 2: EndAction(false); break;
        case 3: ++frameCount; break;
        // Codes 4 and 5 land here on purpose: the update either wants the count frozen or has
        // already set up another action that must not be touched.
        default: break;
    }
    return code;
}

// --- pad -----------------------------------------------------------------------------------

CGameInput* CpuThink::Record() const { return fighter ? fighter->PlayerInput() : nullptr; }

void CpuThink::ClearPad() {
    if (CGameInput* r = Record()) r->Clear();
}

// Writes a pad word into the fighter's input record as if it had been played. The low byte selects
// a command pattern for the history, the rest sets directions and buttons. It does nothing while
// the player input group is disabled.
void CpuThink::PressPad(uint32_t word) {
    if (!fighter || GetGameInputs().groupDisabled[GameInputs::kPlayerGroup]) return;
    CGameInput* r = Record();
    if (!r) return;
    // In the air the fighter's own facing decides the mirroring, on the ground the side the target
    // is on. Pattern and masks must share this one result, or they would point in opposite
    // directions.
    const bool flip = IsAirborne() ? fighter->facing == 0 : fighter->GetTargetSide() == 0;
    InjectPattern(*r, word & 0xFF, flip);
    SetPadMasks(*r, word & ~0xFFu, fighter->InputKeyMap(), flip);
}

void CpuThink::InjectPattern(CGameInput& record, uint32_t row, bool flip) {
    if (row == 0) return;
    // An unknown row is ignored. The full history size is passed as the count, so a shorter row
    // must end with the 0xFF symbol to stop the copy.
    if (const CommandElement* e = FindPatternRow(static_cast<int32_t>(row)))
        InjectElements(record, e, CGameInput::kHistorySize, flip);
}

// Overwrites the newest history entries. Element 0 goes into the newest slot and later elements
// into ever older ones, so the row is stored latest input first.
void CpuThink::InjectElements(CGameInput& record, const CommandElement* e, size_t count, bool flip) {
    static constexpr uint16_t kCodes[15] = {0, 32, 0, 1, 33, 17, 16, 18, 34, 2, 33, 34, 16, 0, 16};
    const int32_t n = CGameInput::kHistorySize;
    // The double remainder also brings a negative newest into range: -1 becomes n - 1.
    const int32_t current = ((record.newest % n) + n) % n;
    for (int i = 0; i < n && static_cast<size_t>(i) < count; ++i) {
        const uint16_t symbol = e[i].kindAndFlags & 0xFF;
        if (symbol == 0xFF) break;
        uint16_t code = symbol < 15 ? kCodes[symbol] : 0x20;
        // Codes with 0x20 set are left alone; the others are mirrored by toggling 0x10. Symbol 3
        // gives code 1, which becomes 17 when flipped.
        if (flip && !(code & 0x20)) code ^= 0x10;
        record.history[(current - i + n) % n] = InputHistoryEntry{code, static_cast<int16_t>(e[i].frames)};
    }
}

// Builds one mask relative to the fighter, where Back is Left and Forward is Right, and derives
// the raw one from it. Both are assigned rather than merged, so a second press in the same frame
// replaces the first one's masks.
void CpuThink::SetPadMasks(CGameInput& record, uint32_t word, const KeyMap& keys, bool flip) {
    uint32_t mask = 0;
    if (word & Pad::Up) mask |= InputBit(InputBits::Up);
    if (word & Pad::Down) mask |= InputBit(InputBits::Down);
    if (word & Pad::Back) mask |= InputBit(InputBits::Left);
    if (word & Pad::Forward) mask |= InputBit(InputBits::Right);
    const int32_t n = static_cast<int32_t>((word >> 20) & 0x1FF);
    for (int s = 0; s < CGameInput::kCounterSlots; ++s) {
        // Slot s belongs to bit 0x1000 << s. Slots that aren't pressed keep their old counters.
        if (!(word & (0x1000u << s))) continue;
        mask |= InputBit(keys.slot[s]);
        record.holdCounter[s] = 1;
        record.previousHoldCounter[s] = (word & Pad::SetPreviousHold) ? n : 0;
        record.pressTicks[s] = (word & Pad::AllTicks) ? 0xFFFFFFFFu : 0u;
    }
    record.relative.held = record.relative.pressed = record.relative.released = mask;
    uint32_t raw = mask;
    if (flip) {
        const uint32_t l = InputBit(InputBits::Left), r = InputBit(InputBits::Right);
        // The raw state is in screen directions, so Left and Right trade places when flipped,
        // while the other bits carry over.
        raw = (mask & ~(l | r)) | ((mask & l) ? r : 0) | ((mask & r) ? l : 0);
    }
    record.raw.held = record.raw.pressed = record.raw.released = raw;
}

// --- reactions -------------------------------------------------------------------------------

void CpuThink::StartReaction(int32_t a, int32_t list, int32_t frames) {
    // The running action is ended before the new one is filled in, so the fields below are those
    // of the reaction whatever EndAction does to them. Callers adjust flags after this call for
    // the same reason.
    EndAction(true);
    action = a;
    frameCount = 0;
    // Callers pass 0 to get the default of 3 frames.
    duration = frames > 0 ? frames : 3;
    nextList = list < 0 ? Root() : ListOrRoot(list);
    // With no running node, React has no node condition to test and won't cancel the reaction for
    // that reason.
    runningNode = -1;
}

// Picks the guard height from the threat bits: 0x2 alone means crouching, both 0x2 and 0x4 keep
// the present posture, anything else means standing. If that guard is already running nothing
// happens, so its frame count isn't reset.
void CpuThink::StartGuard(uint32_t f) {
    int32_t a = 1;
    if ((f & 0x2) && !(f & 0x4)) a = 2;
    else if ((f & 0x2) && (f & 0x4)) a = fighter->actionFlag.Test(0x100) ? 2 : 1;
    if (action == a) return;
    StartReaction(a, 2, 0);
    flags &= ~0x2u;
}

void CpuThink::StartDefence(uint32_t f) {
    int32_t a = 18;
    // The air stance takes precedence over the threat's height bits.
    if (IsAirborne()) a = 20;
    else if ((f & 0x2) && !(f & 0x4)) a = 19;
    StartReaction(a, 2, 0);
    flags &= ~0xBu;
}

// Returns the number a reaction chance has to beat, so lower means more likely to react. Above
// level 24 it shrinks as the target repeats an attack.
int32_t CpuThink::ReactRoll() {
    // The range is ten times the usual one, so with chances on the normal scale a reaction becomes
    // about ten times rarer.
    if (chara == 9 && fighter->actionFlag.Test(0x4000000)) return static_cast<int32_t>(Random() % 2550);
    const int32_t r = static_cast<int32_t>(Random() % 255);
    if (level <= 24) return r;
    PlayerTask* t = Target();
    const int32_t k = memory.UseCount(t ? t->attackId : -1);
    // The repeat count at which the roll drops to 0. It is 6 at level 50 and 4 at level 100. At
    // level 50 a third use halves the roll (1 - 3 / 6), and from the sixth on any positive chance
    // succeeds.
    const int32_t a = (100 - level) * 4 / 100 + 4;
    if (k >= a) return 0;
    if (k > 2) return SaturateToInt((1.0 - static_cast<double>(k) / a) * r);
    return r;
}

// Returns the attack flags of the target if its hit landed, else those of the first opposing actor
// in the chain whose hit did, else 0.
uint32_t CpuThink::AttackThreat() {
    PlayerTask* t = Target();
    if (t && t->hitLanded) return t->attack.flags;
    for (CharaNode* n = GetCharaChainHead(); n; n = n->next) {
        CharaTask* c = n->actor;
        if (!c || c->side == fighter->side) continue;
        if (c->hitLanded) return c->attack.flags;
    }
    return 0;
}

// DefendCheck spells out this same test inline, so a change here has to be made there too.
bool CpuThink::GuardIsFresh() {
    PlayerTask* o = Opponent();
    if (fighter->ignoreCommand.Test(0x800) && !(o && o->actionFlag.Test(0x20000))) return true;
    return currentList == ListOrRoot(2) && frameCount == 0;
}

// Being stopped rules out acting in every case. Being locked or airborne does too, unless 0x800 is
// set.
bool CpuThink::CannotAct() {
    if (IsStopped()) return true;
    return (IsLocked() || IsAirborne()) && !fighter->actionFlag.Test(0x800);
}

bool CpuThink::GuardCheck() {
    const bool guarding = fighter->actionFlag.Test(0x80) != 0;
    // A fighter already guarding may get past CannotAct, because it can still change guard height.
    // The early exits here leave flag 0x1 set, so React tries again later.
    if (!guarding && CannotAct()) return false;
    if (HasOpening()) return false;
    uint32_t f = AttackThreat();
    if (!f) {
        // Bit 0x10 is hidden from the search and the saved flags are put back right after. Don't
        // add a return between the two, or the fighter would lose the bit.
        const uint32_t saved = fighter->actionFlag.Get();
        fighter->actionFlag.Clear(0x10);
        f = FindNearestTarget(fighter, GetCharaChainHead(), 1.0f, false);
        fighter->actionFlag.Assign(saved);
    }
    // A threat made up solely of bits in 0x0E000000 doesn't call for a guard.
    if (!(f & 0xF1FFFFFFu)) return false;
    const int32_t roll = ReactRoll();
    PlayerTask* o = Opponent();
    const bool oppAir = o && o->actionFlag.Test(0x4);
    // Flags in 0x104000 triple the odds. With ReactionChance 200 and a grounded opponent, an
    // ordinary attack gives 200 * 0.5 = 100 against a roll of 0 to 254, while a marked one gives
    // 300 and succeeds on any such roll.
    double b = (f & 0x104000) ? 1.5 : 0.5;
    if (oppAir) b *= 0.5;
    if (chara == 14) b *= 0.35;
    double c = 1.0;
    if (fighter->actionFlag.Test(0x800)) c = oppAir ? 0.3 * 0.4 : 0.3;
    bool started = false;
    if (SaturateToInt(CpuMood::ReactionChance(level, mood.m[1]) * c * b) > roll || guarding) {
        const int32_t before = action;
        StartGuard(f);
        started = action != before || before == -1;
    }
    // The roll has been made, so the bit is cleared and React won't repeat it on each following
    // frame.
    flags &= ~0x1u;
    return started;
}

bool CpuThink::DefendCheck() {
    PlayerTask* o = Opponent();
    bool ok = true;
    if (fighter->ignoreCommand.Test(0x800) && !(o && o->actionFlag.Test(0x20000))) ok = false;
    if (currentList == ListOrRoot(2) && frameCount == 0) ok = false;
    bool started = false;
    if (ok) {
        double x = 0.4;
        // Inside a stance the factor grows by 0.1 for every three filed entries, up to 1.5: nine
        // entries give 0.7. With ReactionChance 200 at level 50, the base factor 0.4 gives a
        // chance of 40 out of 255.
        if (action >= 18 && action <= 20) x = std::min(1.5, (memory.LearnedFiled() / 3) * 0.1 + 0.4);
        const int32_t chance = SaturateToInt(CpuMood::ReactionChance(level, mood.m[1]) * level / 100.0 * x);
        if (static_cast<int32_t>(Random() % 255) < chance) {
            StartDefence(fighter->receivedHit.hit.flags);
            started = true;
        }
    }
    flags &= ~0x4u;
    return started;
}

bool CpuThink::ThrowCheck() {
    if (fighter->actionFlag.Test(0x80000) || fighter->ignoreCommand.Test(0x80)) return false;
    PlayerTask* o = Opponent();
    bool started = false;
    // The opponent must have 0x40000 without 0x400, and its reach must cover the distance; the
    // answer is action 27, Throw.
    if (o && o->actionFlag.Test(0x40000) && !o->actionFlag.Test(0x400) && o->reach >= o->GetDistanceToOpponent()) {
        if (static_cast<int32_t>(Random() % 255) < SaturateToInt(CpuMood::ReactionChance(level, mood.m[1]) * 0.55)) {
            StartReaction(27, 2, 0);
            started = true;
        }
    }
    flags &= ~0x8u;
    return started;
}

// Returns a bit set of jumps that fit an incoming projectile: 0x2 straight up, 0x4 forward, 0x8
// back. JumpCheck turns these into actions 8, 9 and 10. Live projectiles are tried first, then one
// predicted from memory.
uint32_t CpuThink::ProjectileJumpTest() {
    constexpr double kRise = 1.3, kGravity = 0.077, kSide = 0.45;
    const float ownX = fighter->position[0], ownY = fighter->position[1];
    auto test = [&](double d, double h, double e, double extra) -> uint32_t {
        if (!(e > 0.0)) return 0;
        const double g = kRise;
        const double disc = g * g - 2 * kGravity * (ownY - h);
        if (!(disc > 0.0)) return 0;
        // t1 and t2 bound the usable time in the jump. With h equal to ownY they are 0 and about
        // 33.8. For d = 20 and e = 1 the arrival at 20 fits a straight jump. Moving forward closes
        // 0.45 a frame and fits as well, but moving back needs 35.2 and fails, so the result is 6.
        const double t1 = (std::sqrt(disc) - g) / -kGravity, t2 = (-g - std::sqrt(disc)) / -kGravity;
        uint32_t j = 0;
        const double arrive = d / e + extra;
        if (t1 < arrive && arrive <= t2) j |= 2;
        if (t1 < (d - kSide * t1) / e + extra && t2 > (d - kSide * t2) / e + extra) j |= 4;
        if (t1 < (d + kSide * t1) / e + extra && t2 > (d + kSide * t2) / e + extra) j |= 8;
        return j;
    };
    const PushBoxExtent own = GetBasePushBox(*fighter);
    const float ownReach = (own.right - own.left) * 0.5f;
    for (CharaNode* n = GetCharaChainHead(); n; n = n->next) {
        CharaTask* c = n->actor;
        if (!c || c->side == fighter->side || !c->actionFlag.Test(0x20) || !(c->attack.flags & 0x104000)) continue;
        if (!c->GetAttackCollision()) continue;
        // Speed toward the fighter; a still or departing projectile is skipped.
        const float toward = c->position[0] < ownX ? c->velocity[0] : -c->velocity[0];
        if (!(toward > 0.0f)) continue;
        // Half the push box width comes off, so the distance runs to the fighter's edge instead of
        // its centre.
        const double d = std::fabs(c->position[0] - ownX) - ownReach;
        const double h = c->position[1];
        const uint32_t j = test(d, h, toward, 0.0);
        if (j) return j;
    }
    // No live projectile fits, but the learned attack is known to produce one and isn't over yet,
    // so its start point and speed stand in for it.
    const CpuTrackedObject* p = memory.LearnedProjectile();
    if (p && (memory.LearnedFlags() & 0x4) && memory.Stretches() < memory.LearnedStretches()) {
        PlayerTask* o = Target();
        const double speed = std::fabs(p->averageSpeed[0]);
        if (o && speed > 0.0) {
            // The learned offset is relative to facing, so it is mirrored when the thrower faces
            // the other way. The frames until release, at least 0, are added to the travel time.
            const double sx = o->position[0] + (o->facing == 1 ? p->startOffset[0] : -p->startOffset[0]);
            const double d = std::fabs(sx - ownX) - ownReach;
            const double h = o->position[1] + p->startOffset[1];
            return test(d, h, speed, std::max(0, memory.FramesUntilActive()));
        }
    }
    return 0;
}

bool CpuThink::JumpCheck() {
    bool started = false;
    if (!fighter->ignoreCommand.Test(0x10)) {
        const uint32_t j = ProjectileJumpTest();
        // Level 0 accepts rolls up to 48, about 19%, and level 100 up to 112, about 44%.
        if (j && static_cast<int32_t>(Random() % 255) <= level * 64 / 100 + 48) {
            // When several jumps fit, forward wins over straight up, and back is taken last.
            // Clearing 0x1 then keeps GuardCheck from cutting the jump short.
            StartReaction((j & 0x4) ? 9 : (j & 0x2) ? 8 : 10, 2, 0);
            flags &= ~0x1u;
            started = true;
        }
    }
    flags &= ~0x2u;
    return started;
}

// The weights add up to 40, the size of the draw: 0 to 14 returns 0 (37.5%) and 15 to 39 returns 1
// (62.5%). Change the weights and the modulus together, or the fallback -1 becomes reachable.
int CpuThink::ChooseDefence() {
    static constexpr int32_t kWeights[3] = {15, 25, 0};
    const uint32_t r = Random() % 40;
    int32_t acc = 0;
    for (int i = 0; i < 3; ++i) {
        acc += kWeights[i];
        if (static_cast<int32_t>(r) < acc) return i;
    }
    return -1;
}

// Answers attack 10800 by distance: above 30 it crouches and waits, under 4 it goes for DashThrow,
// and in between it mostly backs off. It returns true whenever there is an opponent, so React
// stops there.
bool CpuThink::Answer10800() {
    PlayerTask* o = Opponent();
    if (!o) return false;
    const float d = std::fabs(fighter->position[0] - o->position[0]);
    if (d > 30) {
        StartReaction(23, -1, 0);
    } else if (d < 4) {
        StartReaction(28, -1, 0);
        // The whole flag word is replaced at once, so React can't come back here on the next frame
        // and restart action 28.
        flags = 0x10000;
        return true;
    } else if (std::fabs(o->position[0]) > std::fabs(fighter->position[0]) || std::fabs(o->position[0]) < 30) {
        if (memory.Elapsed() > 30 && RandomFraction() < 0.1) StartReaction(4, -1, 3);
        else StartReaction((chara == 10 || chara == 14) ? 4 : 7, -1, 3);
    } else if (RandomFraction() < SituationFactor() * 0.01) {
        StartReaction(28, -1, 0);
        flags = 0x10000;
        return true;
    } else {
        StartReaction(4, -1, 3);
    }
    // The waiting and retreating answers switch off all four low reaction checks; the two throw
    // branches return earlier.
    flags &= ~0xFu;
    return true;
}

// Answers tied to the target's kindNo. True makes React stop for this frame, and some paths return
// it without starting anything. False lets the other checks run, unless the low flags were cleared
// on the way, which disables them too.
bool CpuThink::AnswerOpponent() {
    PlayerTask* o = Opponent();
    PlayerTask* t = Target();
    if (!o || !t) return false;
    const int32_t chance = CpuMood::ReactionChance(level, mood.m[1]);
    const int32_t id = memory.LearnedId();
    const float ox = o->position[0], x = fighter->position[0];
    auto notAway = [&]() {
        const float rel = ox - x;
        return !((rel > 0 && o->velocity[0] > 0) || (rel < 0 && o->velocity[0] < 0));
    };
    switch (t->kindNo) {
        case 0: {
            // A lower roll reacts, so scaling the chance by 0.2 makes this answer rare: a chance
            // of 200 needs a roll below 40.
            if (ReactRoll() >= 0.2 * chance) return false;
            if (!memory.SlotsHold(400)) return false;
            if (memory.SlotsHold(401) ||
                (HorizontalGap(fighter, o, true) >= 20 && RandomFraction() < 0.2)) {
                StartReaction(29, -1, 0);
                flags &= ~0xFu;
                return true;
            }
            return false;
        }
        case 3: {
            int32_t p = -1;
            for (int32_t i : {3402, 3403, 3800})
                if (memory.SlotsHold(i)) {
                    p = i;
                    break;
                }
            // The first id held in the slots wins, in the order listed. An id equal to the learned
            // one is left to the general checks.
            if (p < 0 || p == id) return false;
            const CpuTrackedObject* obj = memory.FirstObject(p);
            if (!obj) return false;
            const float e = std::fabs(x - obj->position[0]);
            const bool front = fighter->facing == 1 ? obj->position[0] >= x : obj->position[0] <= x;
            const bool dodge = fighter->ignoreCommand.Test(0x102);
            // True when an approach under guard isn't possible. The branches below then try a jump
            // where one is allowed, or do nothing.
            const bool stuck = dodge || (GuardIsFresh() && CannotAct()) || (flags & 0x5) == 0;
            auto walk = [&]() {
                StartReaction(3, -1, 10 + static_cast<int32_t>(Random() % 3));
                flags &= ~0xFu;
                return true;
            };
            auto jump = [&](int32_t a) {
                StartReaction(a, 2, 0);
                flags &= ~0x3u;
                return true;
            };
            if (p != 3800) {
                if (ReactRoll() >= 0.2 * chance) return false;
                if (front && e <= 10) {
                    if (!(flags & 0xF)) return false;
                    if (stuck) {
                        if (!fighter->ignoreCommand.Test(0x10) && (flags & 0x2)) return jump(e < 4 ? 8 : 9);
                        return false;
                    }
                    StartReaction(29, -1, 0);
                    flags &= ~0xFu;
                    return true;
                }
                // Walks forward in two cases: the object is ahead between 10 and 25 while dodge
                // holds, or it is less than 4 behind while it doesn't.
                if ((front && e > 10 && e < 25 && dodge) || (!front && e < 4 && !dodge)) {
                    if (fighter->actionKey == ActionKey("BWalk")) return false;
                    return walk();
                }
                return false;
            }
            if (ReactRoll() >= 0.4 * chance) return false;
            if (!front) return (e < 5 && !dodge) ? walk() : false;
            if (e > 10) return e < 25 ? walk() : false;
            if (e > 5) {
                if (stuck) return false;
                StartReaction(29, -1, 0);
                flags &= ~0xFu;
                return true;
            }
            if ((flags & 0xF) && RandomFraction() >= 0.7) return false;
            if (stuck) {
                if (!fighter->ignoreCommand.Test(0x10) && (flags & 0x2)) return jump(9);
                return true;
            }
            StartReaction(29, -1, 0);
            flags &= ~0xFu;
            return true;
        }
        case 1:
        case 4:
        case 9: {
            const int k = t->kindNo;
            if ((k == 1 && id == 1413) || (k == 4 && (id == 4400 || id == 4401)) ||
                (k == 9 && (id == 9400 || id == 9801))) {
                if (RandomFraction() < 0.4 * chance / 255.0 && std::fabs(x - ox) <= 10) {
                    StartReaction(8, 2, 0);
                    return true;
                }
                // Returning false with the low bits cleared also disables the defence, guard,
                // throw and jump checks, so the fighter doesn't react to these attacks in other
                // ways.
                flags &= ~0xFu;
                return false;
            }
            if (k == 4 && (id == 4416 || id == 4417)) {
                if (ReactRoll() < SaturateToInt(1.5 * chance) && std::fabs(x - ox) <= 20 &&
                    memory.Stretches() < memory.LearnedStretches() && notAway()) {
                    StartReaction(23, -1, 0);
                    flags &= ~0xFu;
                    return true;
                }
                flags &= ~0xFu;
                return false;
            }
            if (k != 9) return false;
            if (t->actionFlag.Test(0x4000000)) return true;
            if ((flags & 0x2) && o->actionFlag.Test(0x4000000) && !o->actionFlag.Test(0x4) &&
                !fighter->ignoreCommand.Test(0x10) && HorizontalGap(fighter, o, true) < 10) {
                if (static_cast<int32_t>(Random() % 255) <= level * 64 / 100 + 48) {
                    StartReaction(10, 2, 0);
                    return true;
                }
                flags &= ~0x2u;
            }
            if (id == 9404 && ReactRoll() < chance) {
                if ((flags & 0x2) && !fighter->ignoreCommand.Test(0x10) &&
                    memory.Stretches() < memory.LearnedStretches() && notAway()) {
                    // Half the air time of a jump with rise 1.3 and gravity 0.077, about 16.9
                    // frames from the ground. At opponent speed 1 a gap of 20 passes (16 <= 16.9)
                    // and the jump goes straight up; a gap of 25 needs the forward drift of 0.45
                    // and is taken about a quarter of the time.
                    const double m = (-1.3 - std::sqrt(1.69 + 0.154 * fighter->position[1])) / -0.077 * 0.5;
                    const double s = std::fabs(o->velocity[0]);
                    const double g = HorizontalGap(fighter, o, false);
                    if (g - 4 <= m * s) {
                        StartReaction(8, 2, 0);
                        return true;
                    }
                    if ((Random() & 0xFF) < 63 && g - 4 <= (s + 0.45) * m) {
                        StartReaction(9, 2, 0);
                        return true;
                    }
                }
                flags &= ~0x2u;
            }
            return false;
        }
        default: return false;
    }
}

// Runs the reaction checks in order of priority and then the end conditions chosen by the flag
// bits. It returns as soon as something has changed the action, because the later tests would
// otherwise judge the new action by the old one's situation.
void CpuThink::React() {
    if (!fighter || IsStopped()) return;
    PlayerTask* o = Opponent();
    PlayerTask* t = Target();
    if (!o || !t) return;
    if ((flags & 0x4) && fighter->hitThisFrame && DefendCheck()) return;
    if (!(flags & 0x10000) && t->attackId == 10800 && Answer10800()) return;
    if ((flags & 0xF) && AnswerOpponent()) return;
    if ((flags & 0x1) && GuardCheck()) return;
    if ((flags & 0x8) && ThrowCheck()) return;
    // Being in state 0x8 overrides whatever runs, except GetUp itself, which would restart on each
    // frame without the second test.
    if (fighter->actionFlag.Test(0x8) && action != 16) {
        StartReaction(16, 1, 0);
        return;
    }
    // The node that launched the action must still meet its condition, or the action is dropped.
    // PressAndHold sets NoRecheck after its press phase to be spared this.
    if (!(state & State::NoRecheck) && runningNode >= 0) {
        const float dx = HorizontalGap(fighter, o, false);
        const float dy = std::fabs(fighter->position[1] - o->position[1]);
        if (!TestNodeCondition(image_.nodes[static_cast<size_t>(runningNode)], dx, dy)) {
            EndAction(true);
            return;
        }
    }
    if (flags == 0) return;
    const bool locked = IsLocked();
    if (flags & 0x2000) {
        if (!locked) {
            EndAction(true);
            return;
        }
        // While locked and past the press and keep phases, look for a follow-up. A selected node
        // with action 14 is stored and PressAndHold presses its input; the node starts once
        // requested is set.
        if (!(state & (State::Met | State::Keep))) {
            if (state & State::ChainWaiting) {
                state &= ~State::ChainWaiting;
                if (requested) {
                    StartNode(runningNode);
                    return;
                }
            } else {
                const int32_t n = SelectNode();
                if (n >= 0 && image_.nodes[static_cast<size_t>(n)].action == 14) {
                    runningNode = n;
                    state |= State::ChainWaiting;
                }
            }
        }
    }
    // The cool-down is set once, after the press phase, because the flag that asks for it is
    // cleared here.
    if ((flags & 0x4000) && !(state & State::Met)) {
        coolDown = CoolDownFor(level);
        flags &= ~0x4000u;
    }
    if ((flags & 0x2) && JumpCheck()) return;
    const bool air = IsAirborne();
    if ((flags & 0x200) && std::fabs(fighter->gravity) < kTiny) {
        EndAction(!air);
        return;
    }
    if (((flags & 0x400) && !air) || ((flags & 0x800) && fighter->velocity[0] == 0.0f) || (flags & 0x1000)) {
        EndAction(false);
        return;
    }
    // During the press phase the end conditions below don't apply yet; a fighter that hasn't
    // become locked would otherwise look finished.
    if (state & State::Met) return;
    if (flags & 0x8000) {
        if (!locked) {
            EndAction(!air);
            return;
        }
    }
    if (flags & 0x10) {
        if (!locked) {
            EndAction(false);
            return;
        }
    }
    if (flags & 0x20) {
        if (fighter->hitLanded) {
            EndAction(false);
            return;
        }
        if (!locked) {
            EndAction(true);
            return;
        }
    }
    if (flags & 0x40) {
        // HitSeen remembers the contact, so the test of the target's 0x8 goes on in later frames
        // after the hit itself is no longer reported.
        if (fighter->hitLanded || (state & State::HitSeen) || t->receivedHit.valid) {
            state |= State::HitSeen;
            if (fighter->hitLanded) {
                EndAction(true);
                return;
            }
            if (t->actionFlag.Test(0x8)) {
                EndAction(false);
                return;
            }
        }
        if (!locked) {
            EndAction(true);
            return;
        }
    }
    if (flags & 0x80) {
        EndAction(!locked);
        return;
    }
    if (flags & 0x100) {
        // Setting Met makes later calls return before these end tests for as long as it stays set.
        if (!locked) EndAction(false);
        else state |= State::Met;
    }
}

}  // namespace cpu

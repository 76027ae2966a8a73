// The roster of fifteen fighters and what every fighter class shares: its
// row of the roster's constants, the arcade score of hits and defences, the
// appear and win choice, and the small helpers the classes' handlers and
// command checks use.
//
// Every class derives from FighterClass (a PlayerTask). A character whose
// class is not built yet is a RosterFighter: its row's constants, the common
// actions only.
#pragma once

#include <cstdint>
#include <new>

#include "actor/PlayerTask.h"

class IComboCounter;

namespace roster {

constexpr int32_t kCharaCount = 15;

// Character indexes the classes compare against.
enum Chara : int32_t {
    kYusya = 0,
    kHime = 1,
    kSouryo = 2,
    kWizard = 3,
    kAssassin = 4,
    kGunner = 5,
    kDancer = 6,
    kCaptain = 7,
    kNinja = 8,
    kDwarf = 9,
    kDNight = 10,
    kNecro = 11,
    kOdile = 12,
    kHero = 13,
    kLastBoss = 14,
};

struct Constants {
    const char* className;
    int32_t rank;
    int32_t heatUpEffectParam;
    int32_t kindValue;
    float factor;
    float reserved;
    int32_t jumpsInHeatUp;  // jumps before landing while heat-up runs (else 1)
};

// The row of a character index; null outside 0..14.
const Constants* ConstantsOf(int32_t chara);

// The arcade score of one hit, in hundreds of points: the base from the
// damage, then the combo's count of earlier hits of the attack's kind.
int32_t HitScoreBase(int32_t damage);
int32_t ComputeHitScore(int32_t base, const IComboCounter& combo, uint32_t attackFlags);

}  // namespace roster

class FighterClass : public PlayerTask {
public:
    FighterClass(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    // The roster's constants of the fighter's character index.
    int32_t GetCharaRank() override;
    int32_t GetHeatUpEffectParam() override;
    int32_t GetCharaKindValue() override;
    float GetCharaFactor() override;
    float GetReservedValue() override;
    int32_t GetMaxJumpCount() override;

    // The arcade score: only the human side of an arcade run, while the
    // battle scores and the opponent stands; points are hundreds.
    void AddScore(int32_t points);
    void AddHitScore(int32_t damage, IComboCounter& combo, uint32_t attackFlags) override;
    void AddDefenseScore() override;

    // The handler of a special move's frame that the classes' tables share:
    // the special state, then "Stand0" (upright) once the script pass has
    // finished.
    void SpecialEnd();

protected:
    // The opponent's character index; -1 without one.
    int32_t OpponentIndex() const;
    // The held button group minus one when a group is held, else one counted
    // draw of the game generator; even picks the second-named alternative.
    uint32_t ChoiceValue();
    // The per-frame command masks of a special move: every command ignored,
    // none enabled.
    void EnterSpecialState();
    bool InAction(const char* key) const { return actionKey == ActionKey(key); }
    // Under the extended rules, from the 20th combo hit on, attacks of the
    // plain kinds push the opponent back harder by 0.075 a hit.
    void ApplyLongComboPushBonus(AttackRecord* record);
    // A text of the message table on the side's info line (nothing without
    // the line or the text).
    void ShowSideMessage(int32_t message);
    // The current action's hit landed and was neither guarded nor repelled.
    bool AttackConnected() const;
    bool IsArcade() const;
    bool IsStory() const;
    void UnlockAchievement(int32_t number);
    // The fighter's own effects (of its character factory), by number.
    bool OwnEffectAlive(int32_t number) const;
    CharaTask* FindOwnEffect(int32_t number, int32_t subId = -1) const;
    bool SendOwnEffect(int32_t number, int32_t message);
    // The voice of a situation from a class's table of twelve; -1 outside it.
    static int32_t VoiceFromTable(const int32_t (&table)[12], int32_t kind);
    void HintComputer(int32_t kind, float value);
};

// The create function of a class (null when memory runs out).
template <class Class>
PlayerTask* CreateFighterOf(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) Class(manager, scene, priority);
}

// A character whose class is not built yet.
class RosterFighter final : public FighterClass {
public:
    using FighterClass::FighterClass;
    void Step() override {}
};

// Create functions of the roster stand-ins (null when memory runs out).
PlayerTask* CreateRosterFighter(int32_t chara, INextTaskManager* manager, CNextScene* scene, uint32_t priority);

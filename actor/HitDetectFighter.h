// What hit detection, fighter spacing and attack scaling read of a fighter
// beyond the actor base. The fighter class implements it; an actor without
// it answers as a fighter with no special traits: not the boss, boss damage
// factors 1, its target as the opponent, the air-push switch off.
#pragma once

class CharaTask;

class IHitFighter {
public:
    virtual ~IHitFighter() = default;
    virtual bool IsBoss() const { return false; }
    // The damage factors against the final boss: the second for attacks with
    // flag 0x2000, the first for all others.
    virtual float GetBossPowerFactor(bool special) const {
        (void)special;
        return 1.0f;
    }
    virtual CharaTask* GetOpponent() const { return nullptr; }
    // Which way an airborne fighter held at a wall pushes (push-apart).
    virtual bool GetAirPushSwitch() const { return false; }
};

// The actor's fighter traits; null when it has none.
IHitFighter* GetHitFighter(CharaTask* actor);
// The opponent of a fighter: its IHitFighter's, else its target.
CharaTask* GetFighterOpponent(CharaTask* fighter);

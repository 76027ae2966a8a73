// What the input records and the command matcher need of a fighter: its
// facing, the side its target stands on, whether its commands follow its
// facing, its button layout, and the input side that the history step keeps
// for it.
#pragma once

#include <cstdint>

struct KeyMap;

class IFighterInputView {
public:
    virtual ~IFighterInputView() = default;

    // 1 when the fighter faces +x, 0 when it faces -x.
    virtual int32_t Facing() const = 0;
    // 1 when the target stands on the +x side, 0 on the -x side; 2 when the
    // fighter has no target.
    virtual int32_t TargetSide() const = 0;
    virtual bool CommandsFollowFacing() const = 0;
    virtual const KeyMap& InputKeyMap() const = 0;

    virtual int32_t InputSide() const = 0;
    virtual void SetInputSide(int32_t side) = 0;
};

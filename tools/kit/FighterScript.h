// A fighter class's action-script source, generated from its small table:
// the common actions (an include every fighter's script shares) and one
// action per own key on a motion of its own, with its attack window and the
// script messages it sends at given frames.
//
// Table, one own key a line ('#' starts a comment):
//
//     <key> <length> <posture S|C|A|L> <first active> <last active> <level> <damage> <flags>
//           [<frame>:<message>:<value>[:<value 2>[:<value 3>[:<value 4>]]] ...]
//           [throw:<throw action>:<thrown action>] [slam:<frame>] [move:<forward speed>] [hold]
//           [points:<level points>]
//           [fx:<frame>:<own 0|common 1>:<effect>:<length>[:<p0>[:<p1>[:<p2>[:<p3>]]]] ...]
//           [aim:<frame>:<height>:<speed> ...]
//           [shot:<frame>:<effect>:<forward>:<height>[:<speed>[:<upward speed>[:<own 0|common 1>[:<p0>..]]]] ...]
//
// and lines that give a common pose effects of the class's own as it starts
// (the pose's fx words at frame 0), and an appeal (Appl1..Appl3) script
// messages at given frames of its motion:
//
//     pose <common action> [fx:0:<own 0|common 1>:<effect>:<length>[:<p0>..] ...]
//          [<frame>:<message>:<value>[:<value 2>..] ...]
//
// A first active frame of 0 is no attack; flags are the attack's guard and
// kind bits (decimal or 0x hex). A throw key catches as the common catch
// does and goes on to its throw action, the caught fighter to its thrown one.
// A slam word makes a key without an attack window deal its damage (with its
// flags, and no reaction of its own) as a direct hit on the fighter it holds
// at the frame given: the damage of a throw action.
// A moving key walks forward at its speed from its first frame. A holding
// key keeps the fighter at its height (no vertical motion) until it ends.
// An attack with points gives that many level points (of kind 0) when it
// lands. An fx word asks at its frame for an effect of the fighter's own set
// (0) or the common one (1) at the fighter, for length frames (0: the
// effect's own), with up to four parameter words. An aim word places the
// fighter's next effects at its body at the height given, flying forward at
// the speed given (for the shots a class fires on a script message). A
// shot word throws an effect of the fighter's own set from its body: the
// given distance ahead of it and height above it, flying forward and upward
// at the speeds given (none given: as the effect's own script says), with up
// to four parameter words after its set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

enum class FighterPosture : uint8_t { Standing, Crouching, Airborne, Lying };

struct FighterScriptMessage {
    uint32_t frame = 0;
    int32_t number = 0;
    float value = 0.0f;
    float value2 = 0.0f, value3 = 0.0f, value4 = 0.0f;
};

struct FighterScriptEffect {
    uint32_t frame = 0;
    int32_t kind = 1;  // 0 own, 1 common
    int32_t number = 0;
    int32_t length = 0;
    float params[4] = {0, 0, 0, 0};
    int32_t paramCount = 0;
    bool aimOnly = false;  // an aim word: the placement alone, no effect
    bool thrown = false;   // a shot word: an effect (own unless told) at the body
    float height = 0.0f, speed = 0.0f;
    float forward = 0.0f, speedY = 0.0f;  // a shot word's offset ahead and upward speed
};

struct FighterOwnKey {
    std::string key;  // at most 8 characters
    uint32_t length = 1;
    FighterPosture posture = FighterPosture::Standing;
    uint32_t attackFrom = 0, attackTo = 0;
    int32_t level = 0;
    int32_t damage = 0;
    uint32_t flags = 0;
    std::vector<FighterScriptMessage> messages;
    std::string throwAction, thrownAction;  // empty: no throw
    uint32_t slamFrame = 0;                  // direct hit on the held fighter at this frame (0: none)
    float moveSpeed = 0.0f;                  // forward speed from the start (0: none)
    bool hold = false;                       // no vertical motion while it runs
    int32_t levelPoints = 0;                 // level points of its hit (0: none)
    std::vector<FighterScriptEffect> effects;
};

// Effects a common action (an entrance, a win pose, an appeal) asks for
// as it starts, and the messages an appeal sends, for this class only.
struct FighterPoseEffects {
    std::string action;
    std::vector<FighterScriptEffect> effects;
    std::vector<FighterScriptMessage> messages;  // by frame
};

struct FighterTable {
    std::vector<FighterOwnKey> keys;
    std::vector<FighterPoseEffects> poses;
};

// False with a message naming the line for a malformed line (a key longer
// than 8 characters, a length of 0, an attack window outside the motion, a
// message frame past it, a key given twice).
bool ParseFighterTable(std::string_view text, FighterTable* out, std::string* error);

// The script of a class: firstMotion numbers the first own key's motion
// (the common motions come before it); title names the class in its header;
// includeDir is the shared include folder relative to the script.
std::string FighterScriptSource(const FighterTable& table, uint32_t firstMotion, std::string_view title,
                                std::string_view includeDir = "../../../include");

}  // namespace kit

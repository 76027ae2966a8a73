/*
 * Turns a fighter's text table into script source in two stages. ParseFighterTable hands each line
 * to ParsePose or ParseLine, which split its words at the colons, check them and fill plain
 * records, and it stops at the first bad line. FighterScriptSource then writes the pose macros,
 * the includes and one action per key, for which LoopBody merges attack window, slam, messages and
 * effects into a single timeline. Ranges are checked only while parsing, so a table built by other
 * means has to keep the same rules before it is written out.
 */
#include "tools/kit/FighterScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace kit {

namespace {

// The whole string must be a number. Base 0 lets the prefix choose the notation, so "0x20" is 32
// and "010" is read as octal 8. The output is written only on success.
bool ParseUnsigned(const std::string& s, uint32_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 0);
    // strtoul accepts a minus sign and wraps the value into the unsigned range, hence the separate
    // test for it.
    if (*end != '\0' || v > 0xFFFFFFFFul || s[0] == '-') return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ParseInt(const std::string& s, int32_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 0);
    // The range is tested on the long, before the cast could cut it down to 32 bits.
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool ParseFloat(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    // Unlike the integer parsers, this one has already stored a value when it reports failure, so
    // a caller must discard the record then.
    return *end == '\0';
}

bool ParsePosture(const std::string& s, FighterPosture* out) {
    if (s.size() != 1) return false;
    switch (s[0]) {
        case 'S': *out = FighterPosture::Standing; return true;
        case 'C': *out = FighterPosture::Crouching; return true;
        case 'A': *out = FighterPosture::Airborne; return true;
        case 'L': *out = FighterPosture::Lying; return true;
        default: return false;
    }
}

bool ParseMessage(const std::string& s, FighterScriptMessage* m) {
    // If either colon is missing, b ends up as npos, so a message needs at least a frame, a number
    // and one value.
    const size_t a = s.find(':'), b = a == std::string::npos ? a : s.find(':', a + 1);
    if (b == std::string::npos) return false;
    if (!ParseUnsigned(s.substr(0, a), &m->frame) || !ParseInt(s.substr(a + 1, b - a - 1), &m->number)) return false;
    // One to four values, each after a colon.
    float* values[4] = {&m->value, &m->value2, &m->value3, &m->value4};
    size_t from = b + 1;
    // Fills the values in order and succeeds at the last part: "12:3:0.5:1" sets value to 0.5 and
    // value2 to 1 and leaves the other two as they were.
    for (float* v : values) {
        const size_t end = s.find(':', from);
        if (!ParseFloat(s.substr(from, end == std::string::npos ? end : end - from), v)) return false;
        if (end == std::string::npos) return true;
        from = end + 1;
    }
    // Reached only when a colon follows the fourth value, so a fifth one is refused.
    return false;
}

// fx:<frame>:<kind>:<effect>:<length>[:<p0>..:<p3>]
bool ParseEffect(const std::string& w, FighterScriptEffect* fx) {
    std::vector<std::string> f;
    // Starts behind the three characters of "fx:". A colon at the very end yields an empty last
    // field, which the number parsers then refuse.
    for (size_t from = 3;;) {
        const size_t end = w.find(':', from);
        f.push_back(w.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    // Four fields are required and up to four parameters may follow, which keeps paramCount
    // between 0 and 4.
    if (f.size() < 4 || f.size() > 8) return false;
    if (!ParseUnsigned(f[0], &fx->frame) || !ParseInt(f[1], &fx->kind) || !ParseInt(f[2], &fx->number) ||
        !ParseInt(f[3], &fx->length))
        return false;
    if ((fx->kind != 0 && fx->kind != 1) || fx->number < 0 || fx->length < 0) return false;
    // Six fields, for example, mean two parameters, taken from f[4] and f[5].
    fx->paramCount = int32_t(f.size()) - 4;
    for (int32_t i = 0; i < fx->paramCount; ++i)
        if (!ParseFloat(f[size_t(4 + i)], &fx->params[i])) return false;
    return true;
}

// aim:<frame>:<height>:<speed>
bool ParseAim(const std::string& w, FighterScriptEffect* fx) {
    std::vector<std::string> f;
    for (size_t from = 4;;) {
        const size_t end = w.find(':', from);
        f.push_back(w.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    if (f.size() != 3) return false;
    if (!ParseUnsigned(f[0], &fx->frame) || !ParseFloat(f[1], &fx->height) || !ParseFloat(f[2], &fx->speed))
        return false;
    // Makes LoopBody set only a position and a speed at this frame, without requesting an effect.
    fx->aimOnly = true;
    return true;
}

// pose <action> fx:0:... ...
bool ParsePose(const std::string& line, FighterPoseEffects* pose, std::string* why) {
    std::istringstream in(line);
    std::string word;
    in >> word >> pose->action;
    // The name is pasted into the macro names POSE_FX_ and POSE_MSG_, so only letters and digits
    // can be allowed. A line without an action leaves the name empty and fails here too.
    if (pose->action.empty() || pose->action.size() > 8 ||
        pose->action.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
            std::string::npos) {
        *why = "bad pose action";
        return false;
    }
    const bool appeal = pose->action == "Appl1" || pose->action == "Appl2" || pose->action == "Appl3";
    while (in >> word) {
        if (word.rfind("fx:", 0) != 0) {
            // Only an appeal's motion carries messages of its class.
            FighterScriptMessage m;
            if (!appeal || !ParseMessage(word, &m)) {
                *why = "bad pose word " + word;
                return false;
            }
            pose->messages.push_back(m);
            continue;
        }
        FighterScriptEffect fx;
        // Pose effects are written into a macro that has no waits, so a frame other than 0 could
        // not be honoured.
        if (!ParseEffect(word, &fx) || fx.frame != 0) {
            *why = "bad pose effect " + word;
            return false;
        }
        pose->effects.push_back(fx);
    }
    if (pose->effects.empty() && pose->messages.empty()) {
        *why = "a pose without effects";
        return false;
    }
    // PoseDefinitions walks the messages once and writes waits that only go forward, so they must
    // be in frame order. The stable sort keeps messages of one frame in the order of the table.
    std::stable_sort(pose->messages.begin(), pose->messages.end(),
                     [](const FighterScriptMessage& a, const FighterScriptMessage& b) { return a.frame < b.frame; });
    return true;
}

// shot:<frame>:<effect>:<forward>:<height>[:<speed x>[:<speed y>[:<own 0|common 1>[:<p0>..[:<p3>]]]]]
bool ParseShot(const std::string& w, FighterScriptEffect* fx) {
    std::vector<std::string> f;
    for (size_t from = 5;;) {
        const size_t end = w.find(':', from);
        f.push_back(w.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    // Four required fields, three optional ones and up to four parameters.
    if (f.size() < 4 || f.size() > 11) return false;
    if (!ParseUnsigned(f[0], &fx->frame) || !ParseInt(f[1], &fx->number) || fx->number < 0 ||
        !ParseFloat(f[2], &fx->forward) || !ParseFloat(f[3], &fx->height))
        return false;
    // The optional fields go by position: to give a parameter, a line must also spell out both
    // speeds and the kind.
    if (f.size() > 4 && !ParseFloat(f[4], &fx->speed)) return false;
    if (f.size() > 5 && !ParseFloat(f[5], &fx->speedY)) return false;
    fx->kind = 0;
    if (f.size() > 6 && (!ParseInt(f[6], &fx->kind) || (fx->kind != 0 && fx->kind != 1))) return false;
    // Nine fields give two parameters, f[7] and f[8]; seven or fewer give none.
    fx->paramCount = f.size() > 7 ? int32_t(f.size()) - 7 : 0;
    for (int32_t i = 0; i < fx->paramCount; ++i)
        if (!ParseFloat(f[size_t(7 + i)], &fx->params[i])) return false;
    fx->thrown = true;
    return true;
}

// Reads eight fixed fields and then option words in any order. Effects, aims, shots and messages
// accumulate, while for the other options a repeated word replaces the earlier one. On failure k
// may be half filled and why holds the reason.
bool ParseLine(const std::string& line, FighterOwnKey* k, std::string* why) {
    std::istringstream in(line);
    std::string f[8];
    for (std::string& w : f)
        if (!(in >> w)) {
            *why = "expected 8 fields";
            return false;
        }
    k->key = f[0];
    if (k->key.size() > 8) {
        *why = "key longer than 8 characters";
        return false;
    }
    if (!ParseUnsigned(f[1], &k->length) || k->length == 0 || !ParsePosture(f[2], &k->posture) ||
        !ParseUnsigned(f[3], &k->attackFrom) || !ParseUnsigned(f[4], &k->attackTo) || !ParseInt(f[5], &k->level) ||
        !ParseInt(f[6], &k->damage) || !ParseUnsigned(f[7], &k->flags)) {
        *why = "bad field";
        return false;
    }
    // An attackFrom of 0 means no attack and skips the test. Otherwise LoopBody switches the
    // attack off at attackTo + 1, and that frame must still lie inside the motion: with length 30,
    // an attackTo of 28 passes and 29 fails.
    if (k->attackFrom && (k->attackTo < k->attackFrom || k->attackTo + 1 >= k->length || k->attackFrom < 2)) {
        *why = "attack window outside the motion";
        return false;
    }
    if (k->level < 0 || k->level > 4) {
        *why = "attack level outside 0..4";
        return false;
    }
    for (std::string w; in >> w;) {
        if (w.rfind("throw:", 0) == 0) {
            // Both names are needed. Without a second colon thrownAction stays empty and the check
            // below refuses the word.
            const size_t colon = w.find(':', 6);
            k->throwAction = w.substr(6, colon == std::string::npos ? std::string::npos : colon - 6);
            k->thrownAction = colon == std::string::npos ? std::string() : w.substr(colon + 1);
            if (k->throwAction.empty() || k->throwAction.size() > 8 || k->thrownAction.empty() ||
                k->thrownAction.size() > 8) {
                *why = "bad throw " + w;
                return false;
            }
            continue;
        }
        if (w.rfind("slam:", 0) == 0) {
            // A slam needs damage to deal and excludes an attack window, so an action gets its
            // _AttackParam from one of the two, never from both.
            if (!ParseUnsigned(w.substr(5), &k->slamFrame) || k->slamFrame == 0 || k->slamFrame >= k->length ||
                k->attackFrom != 0 || k->damage <= 0) {
                *why = "bad slam " + w;
                return false;
            }
            continue;
        }
        if (w == "hold") {
            k->hold = true;
            continue;
        }
        if (w.rfind("points:", 0) == 0) {
            // The points are written out only for a key that has an attack window; on other keys
            // they have no effect on the script.
            if (!ParseInt(w.substr(7), &k->levelPoints) || k->levelPoints <= 0) {
                *why = "bad points " + w;
                return false;
            }
            continue;
        }
        if (w.rfind("fx:", 0) == 0) {
            FighterScriptEffect fx;
            // As with aims, shots and messages, the frame must come before the motion's length, or
            // the timeline would wait for a frame the motion does not have.
            if (!ParseEffect(w, &fx) || fx.frame >= k->length) {
                *why = "bad effect " + w;
                return false;
            }
            k->effects.push_back(fx);
            continue;
        }
        if (w.rfind("aim:", 0) == 0) {
            FighterScriptEffect fx;
            if (!ParseAim(w, &fx) || fx.frame >= k->length) {
                *why = "bad aim " + w;
                return false;
            }
            k->effects.push_back(fx);
            continue;
        }
        if (w.rfind("shot:", 0) == 0) {
            FighterScriptEffect fx;
            if (!ParseShot(w, &fx) || fx.frame >= k->length) {
                *why = "bad shot " + w;
                return false;
            }
            k->effects.push_back(fx);
            continue;
        }
        if (w.rfind("move:", 0) == 0) {
            if (!ParseFloat(w.substr(5), &k->moveSpeed)) {
                *why = "bad move " + w;
                return false;
            }
            continue;
        }
        // A word matching none of the options above is tried as a message, so a misspelt option is
        // reported as a bad message.
        FighterScriptMessage m;
        if (!ParseMessage(w, &m) || m.frame >= k->length) {
            *why = "bad message " + w;
            return false;
        }
        k->messages.push_back(m);
    }
    std::stable_sort(k->messages.begin(), k->messages.end(),
                     [](const FighterScriptMessage& a, const FighterScriptMessage& b) { return a.frame < b.frame; });
    return true;
}

const char* PostureName(FighterPosture p) {
    switch (p) {
        case FighterPosture::Crouching: return "crouching";
        case FighterPosture::Airborne: return "airborne";
        case FighterPosture::Lying: return "lying";
        default: return "standing";
    }
}

// Writes six significant digits and makes sure the text reads as a floating-point literal: 8
// becomes "8.0", 0.25 stays as it is, and 1000000 becomes "1e+06", which needs no suffix.
std::string Float(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", static_cast<double>(v));
    std::string s = b;
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// All four values are always written, including those the table line left out.
std::string SendMessageText(const FighterScriptMessage& m) {
    return "_SendMessage(" + std::to_string(m.number) + ", " + Float(m.value) + ", " + Float(m.value2) + ", " +
           Float(m.value3) + ", " + Float(m.value4) + ");";
}

// An effect's timing, parameters and request, after its placement.
std::string EffectText(const FighterScriptEffect& fx) {
    std::string t;
    // The settings must precede the _Effect request at the end, which is the call that uses them.
    // A length of 0 writes no time calls at all.
    if (fx.length > 0) t += " _EffectSetTime(0, 1); _EffectSetTime(3, " + std::to_string(fx.length) + ");";
    for (int32_t i = 0; i < fx.paramCount; ++i)
        t += " _EffectExParam(" + std::to_string(i) + ", " + Float(fx.params[i]) + ");";
    return t + " _Effect(" + std::to_string(fx.number) + ", " + std::to_string(fx.kind) + ");";
}

// The pass of an own action: its frame events in order, then the motion's end.
std::string LoopBody(const FighterOwnKey& k) {
    // Made in place in the list: gcc 12 misreads a temporary's text moved
    // into it as a copy past the short-string buffer (-Warray-bounds).
    struct Event {
        Event(uint32_t f, int o, std::string_view t) : frame(f), order(o), text(t) {}
        uint32_t frame;
        int order;
        std::string text;
    };
    // Events are gathered in any sequence and sorted afterwards. The order field ranks those of
    // one frame: 0 for state changes and aims, 1 for messages, 2 for effects and shots.
    std::vector<Event> events;
    if (k.slamFrame) events.emplace_back(k.slamFrame, 0, "_SetCharaState(STATE_DIRECT_HIT, 0, 0, 0, 0);");
    if (k.attackFrom) {
        events.emplace_back(k.attackFrom, 0, "_AtkSetFlag(ATK_ACTIVE, 1);");
        // attackTo is the last active frame, so the flag drops one later: a window from 5 to 8
        // switches on at 5 and off at 9.
        events.emplace_back(k.attackTo + 1, 0, "_AtkSetFlag(ATK_ACTIVE, 0);");
    }
    for (const FighterScriptMessage& m : k.messages) events.emplace_back(m.frame, 1, SendMessageText(m));
    for (const FighterScriptEffect& fx : k.effects) {
        // At the fighter's body: its x and height plus the offset, the
        // offset's x and the speed's x turned with the fighter's facing.
        const std::string atBody = "_EffectStack(2); _EffectPosBase(0, 0, 0x3);";
        if (fx.aimOnly) {
            // Before the frame's messages, which may fire from it.
            events.emplace_back(fx.frame, 0,
                                atBody + " _EffectPos(0, " + Float(fx.height) + ", 0, 0x3); _EffectSpeed(" +
                                    Float(fx.speed) + ", 0, 0, 0x3);");
            continue;
        }
        if (fx.thrown) {
            std::string t = atBody + " _EffectPos(" + Float(fx.forward) + ", " + Float(fx.height) + ", 0, 0x3);";
            // The speed call is left out when both components are zero.
            if (fx.speed != 0.0f || fx.speedY != 0.0f)
                t += " _EffectSpeed(" + Float(fx.speed) + ", " + Float(fx.speedY) + ", 0, 0x3);";
            for (int32_t i = 0; i < fx.paramCount; ++i)
                t += " _EffectExParam(" + std::to_string(i) + ", " + Float(fx.params[i]) + ");";
            events.emplace_back(fx.frame, 2,
                                t + " _Effect(" + std::to_string(fx.number) + ", " + std::to_string(fx.kind) + ");");
            continue;
        }
        // At the fighter: its position added on every axis.
        events.emplace_back(fx.frame, 2, "_EffectStack(2); _EffectPosBase(0, 0, 7);" + EffectText(fx));
    }
    // Being stable, the sort keeps events equal in both frame and order as they were added, so
    // effects of one frame run in table order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
    });
    std::string out;
    // The last frame waited for. _FrameWait is given the event's own frame, not the gap: events at
    // 0, 5, 5 and 9 produce just two waits, for 5 and for 9.
    uint32_t at = 0;
    for (const Event& e : events) {
        if (e.frame > at) {
            out += " _FrameWait(" + std::to_string(e.frame) + ", 0);";
            at = e.frame;
        }
        out += " " + e.text;
    }
    // Ends the pass with the motion, after the last event; an action with no events consists of
    // this wait alone.
    return out + " WaitMotion();";
}

// The class's pose effects, each a POSE_FX_<action> form that the common
// action's entry list runs (the shared include leaves the others empty).
// An appeal's messages are a POSE_MSG_<action> form its pass runs before
// the motion's end.
std::string PoseDefinitions(const FighterTable& table) {
    std::string s;
    for (const FighterPoseEffects& p : table.poses) {
        if (!p.effects.empty()) {
            // Each macro must stay on a single line, as the newline added after the loop ends the
            // definition.
            s += "#define POSE_FX_" + p.action + " ";
            for (const FighterScriptEffect& fx : p.effects)
                s += "_EffectStack(2); _EffectPosBase(0, 0, 7);" + EffectText(fx) + " ";
            s += "\n";
        }
        if (p.messages.empty()) continue;
        s += "#define POSE_MSG_" + p.action;
        uint32_t at = 0;
        for (const FighterScriptMessage& m : p.messages) {
            // Relies on the order ParsePose sorted the messages into; several at one frame share a
            // single wait, and frame 0 needs none.
            if (m.frame > at) s += " _FrameWait(" + std::to_string(m.frame) + ", 0);";
            at = std::max(at, m.frame);
            s += " " + SendMessageText(m);
        }
        s += "\n";
    }
    return s;
}

}  // namespace

// Collects everything in a local table and moves it out only at the end, so on failure *out keeps
// its old content. The error pointer may be null. An empty text succeeds with an empty table.
bool ParseFighterTable(std::string_view text, FighterTable* out, std::string* error) {
    FighterTable t;
    std::set<std::string> seen, seenPoses;
    std::istringstream in{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // text.
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        // This test must come before the next one, whose compare would throw on a line with
        // nothing but blanks.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // The space is part of the match, so a key that merely begins with "pose" is still read as
        // a key line.
        if (line.compare(line.find_first_not_of(" \t"), 5, "pose ") == 0) {
            FighterPoseEffects pose;
            std::string why;
            // The name is recorded only after a successful parse. A failed parse always sets why,
            // so an empty why means the name was already taken.
            if (!ParsePose(line, &pose, &why) || !seenPoses.insert(pose.action).second) {
                if (error) *error = "line " + std::to_string(number) + ": " + (why.empty() ? "pose given twice" : why);
                return false;
            }
            t.poses.push_back(std::move(pose));
            continue;
        }
        FighterOwnKey k;
        std::string why;
        // Works like the pose check, but with a set of its own, so a key and a pose may share a
        // name.
        if (!ParseLine(line, &k, &why) || !seen.insert(k.key).second) {
            if (error) *error = "line " + std::to_string(number) + ": " + (why.empty() ? "key given twice" : why);
            return false;
        }
        t.keys.push_back(std::move(k));
    }
    *out = std::move(t);
    return true;
}

// Keys take consecutive motion numbers in table order: with firstMotion 200 the third key gets
// 202. Inserting or reordering keys therefore shifts the numbers of those behind, and the motions
// have to be laid out in the same order. The pose macros go before the includes so that they are
// defined by the time the included text is read.
std::string FighterScriptSource(const FighterTable& table, uint32_t firstMotion, std::string_view title,
                                std::string_view includeDir) {
    const std::string dir(includeDir);
    std::string s = "// " + std::string(title) +
                    ": generated by mkfighter from its table in data/fighters; the common actions, then its own.\n" +
                    PoseDefinitions(table) +
                    "#include \"" + dir + "/common.krh\"\n"
                    "#include \"" + dir + "/common_actions.krh\"\n";
    if (!table.keys.empty()) s += "\n// --- its own actions (motion, posture) ---\n\n";
    uint32_t motion = firstMotion;
    for (const FighterOwnKey& k : table.keys) {
        s += "// motion " + std::to_string(motion) + ", " + PostureName(k.posture) + "\n";
        s += "Action \"" + k.key + "\" { in { _Motion(" + std::to_string(motion) + ", 0, 0, ONCE_MOTION);";
        if (!k.throwAction.empty())
            s += " _ThrowInfo(2, 8.0, 0, 0, \"" + k.throwAction + "\", \"" + k.thrownAction + "\", \"thinthi\");";
        // Zero writes nothing, so "move:0" has the same result as no move word.
        if (k.moveSpeed != 0.0f) s += " _PhysicSetParam(PHYS_SPEED, PHYS_VX, 0, " + Float(k.moveSpeed) + ");";
        // Holding stops the vertical speed and clears ACT_VERTICAL; the out block below sets the
        // flag again when the action ends.
        if (k.hold) s += " _PhysicSetParam(PHYS_SPEED, PHYS_VY, 0, 0.0); _ActFlag(ACT_VERTICAL, 0);";
        // The attack is described on entry but left inactive; LoopBody activates it when its
        // window opens.
        if (k.attackFrom)
            s += " SECommon(SE_SWING); _AttackParam(" + std::to_string(k.flags) + ", " + std::to_string(k.level) +
                 ", " + std::to_string(k.damage) + ", 0, ATK_BOTH_RECORDS); _AtkSetFlag(ATK_ACTIVE, 0);";
        // The slam's hit leaves the held fighter in its thrown action.
        if (k.slamFrame)
            s += " _AttackParam(" + std::to_string(k.flags | 0x20000u) + ", " + std::to_string(k.level) + ", " +
                 std::to_string(k.damage) + ", 0, ATK_BOTH_RECORDS); _AtkSetFlag(ATK_ACTIVE, 0);";
        if (k.attackFrom && k.levelPoints > 0)
            s += " _AtkSet2(7, 0.0, " + Float(static_cast<float>(k.levelPoints)) + ", ATK_BOTH_RECORDS);";
        s += " } loop {" + LoopBody(k) + " }";
        // The out block repeats the switch-off for an action that is left before its timeline gets
        // to the end of the window. It is written only when there is something to undo.
        std::string out;
        if (k.attackFrom) out += " _AtkSetFlag(ATK_ACTIVE, 0);";
        if (k.hold) out += " _ActFlag(ACT_VERTICAL, 1);";
        if (!out.empty()) s += " out {" + out + " }";
        s += " }\n";
        ++motion;
    }
    return s;
}

}  // namespace kit

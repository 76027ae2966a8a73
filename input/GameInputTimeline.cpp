/*
 * Turns step text into one mask per frame, plays the masks into an input record and notes which
 * predicates hold after each frame. RunTimeline feeds the masks straight to StepRecord, while
 * RunTimelineThroughDevice presents them as held keys and lets the device and the record update
 * carry them. Both end in the same fighter steps and FiredPredicates, so their results can be
 * compared. The record carries state from frame to frame, so masks must be played in order.
 */
#include "input/GameInputTimeline.h"

#include <cctype>
#include <charconv>
#include <memory>

#include "input/GameInputHistory.h"
#include "board/Jvs.h"
#include "engine/XDInput.h"
#include "platform/input.h"

namespace {

struct ButtonLetter {
    char letter;
    int32_t bit;
};
// Read by both the parser and MaskText, so the two agree on letters; the order here is the order
// MaskText prints. Lower case x cannot become a button, since it starts the frame count.
constexpr ButtonLetter kButtons[] = {
    {'A', InputBits::A},      {'B', InputBits::B},     {'C', InputBits::C},      {'D', InputBits::D},
    {'G', InputBits::Gachi},  {'P', InputBits::Appeal}, {'T', InputBits::Throw}, {'H', InputBits::HeatUp},
    {'S', InputBits::Start},  {'K', InputBits::Back},
};

// Numpad digit to stick bits (raw directions).
uint32_t StickMask(int digit) {
    // For 3, the second test adds Right and the last adds Down; 5 matches none and gives 0. The
    // digit must be 1 to 9, as 0 would read as Down.
    uint32_t m = 0;
    if (digit == 1 || digit == 4 || digit == 7) m |= InputBit(InputBits::Left);
    if (digit == 3 || digit == 6 || digit == 9) m |= InputBit(InputBits::Right);
    if (digit >= 7) m |= InputBit(InputBits::Up);
    if (digit <= 3) m |= InputBit(InputBits::Down);
    return m;
}

using Predicate = bool (*)(const CGameInput&, const IFighterInputView&);
struct Named {
    const char* name;
    Predicate test;
};
// The names are the strings FramesWhere compares with, and the table order is the order of the
// output.
constexpr Named kCommands[] = {
    {"236", IsCommand236},         {"214", IsCommand214},         {"623", IsCommand623},
    {"2369", IsCommand2369},       {"2147", IsCommand2147},       {"23623", IsCommand23623},
    {"21421", IsCommand21421},     {"2362369", IsCommand2362369}, {"41236", IsCommand41236},
    {"63214", IsCommand63214},     {"NDU", IsCommandNDU},         {"[2]8", IsChargeDownUp40},
    {"[4]6", IsChargeBackForward45}, {"66", IsDoubleTapForward},  {"44", IsDoubleTapBack},
    {"AB", ArePressedTogetherAB},  {"AC", ArePressedTogetherAC},  {"BD", ArePressedTogetherBD},
};
constexpr Named kPressed[] = {
    {"+A", IsButtonAPressed}, {"+B", IsButtonBPressed}, {"+C", IsButtonCPressed},
    {"+D", IsButtonDPressed}, {"+G", IsGachiPressed},   {"+P", IsAppealPressed},
};

// A keyboard whose keys the timeline sets: key code 1 + n stands for input
// bit n.
class TimelineKeyboard final : public plat::InputBackend {
public:
    void Pump() override {}
    bool HasKeyboard() const override { return true; }
    bool HasMouse() const override { return false; }
    int PadCount() const override { return 0; }
    bool ReadKeyboard(uint8_t* state) override {
        for (int k = 0; k < 256; ++k) state[k] = keys[k];
        return true;
    }
    bool ReadMouse(plat::MouseState&) override { return false; }
    bool ReadPad(int, plat::PadState&) override { return false; }
    bool ReacquirePad(int) override { return false; }

    void Hold(uint32_t mask) {
        // Rewrites keys 1 to 32 on each call, so a key whose bit has left the mask is released.
        for (int n = 0; n < 32; ++n) keys[1 + n] = (mask & InputBit(n)) ? 0x80 : 0;
    }
    uint8_t keys[256] = {};
};

// Pad bits back to input bits through the default bindings.
uint32_t InputBitsOfPad(uint32_t pad) {
    // Pad bits that no default binding names are dropped.
    uint32_t mask = 0;
    for (const InputBinding& b : CGameInput::kDefaultBindings)
        if (pad & b.deviceCode) mask |= InputBit(b.inputBit);
    return mask;
}

}  // namespace

TimelineFighter::TimelineFighter(int32_t facing_, int32_t targetSide_, bool followFacing_)
    : facing(facing_), targetSide(targetSide_), followFacing(followFacing_), keyMap(kButtonPresets[0]) {}

bool ParseTimelineStep(std::string_view step, uint32_t* mask, int* frames) {
    // The stick digit is required even at rest: "5A" is a step, "A" is not. The outputs are
    // written only on success.
    if (step.empty() || step[0] < '1' || step[0] > '9') return false;
    uint32_t m = StickMask(step[0] - '0');
    size_t i = 1;
    for (; i < step.size() && step[i] != 'x'; ++i) {
        bool known = false;
        for (const ButtonLetter& b : kButtons) {
            if (b.letter == step[i]) {
                m |= InputBit(b.bit);
                known = true;
            }
        }
        if (!known) return false;
    }
    // A step without x lasts one frame. For "6Ax2" the letter loop stops at x and the digits after
    // it give 2. Requiring the number to reach the end of the step refuses "6x2A", and the range
    // check refuses "6x0".
    int n = 1;
    if (i < step.size()) {
        const char* first = step.data() + i + 1;
        const char* last = step.data() + step.size();
        auto [end, ec] = std::from_chars(first, last, n);
        if (ec != std::errc() || end != last || first == last || n < 1 || n > 100000) return false;
    }
    *mask = m;
    *frames = n;
    return true;
}

bool ParseTimeline(std::string_view text, std::vector<uint32_t>* masks, std::string* error) {
    // On failure the list keeps the frames of the steps before the bad one, so callers must heed
    // the result. Empty text succeeds with no frames.
    masks->clear();
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        // Trailing whitespace ends here; otherwise an empty step would be reported as bad.
        if (end == pos) break;
        const std::string_view step = text.substr(pos, end - pos);
        uint32_t mask = 0;
        int frames = 0;
        if (!ParseTimelineStep(step, &mask, &frames)) {
            if (error) *error = "bad step \"" + std::string(step) + "\"";
            return false;
        }
        // "2x3 3x4 6Ax2" adds 3, then 4, then 2 masks, 9 frames in total.
        masks->insert(masks->end(), static_cast<size_t>(frames), mask);
        pos = end;
    }
    return true;
}

void StepRecord(CGameInput& record, TimelineFighter& fighter, uint32_t mask, bool macroKeys) {
    // The shift comes first so that the last frame's masks become the previous ones before new
    // ones arrive. History is pushed last, after macro expansion and the side-relative step.
    record.ShiftMasks();
    record.UpdateMasks(mask, false);
    if (macroKeys) record.ExpandMacroButtons(fighter);
    record.MakeSideRelative(fighter);
    record.PushHistory(fighter);
}

std::vector<std::string> FiredPredicates(const CGameInput& record, const TimelineFighter& fighter) {
    std::vector<std::string> fired;
    for (const Named& n : kCommands)
        if (n.test(record, fighter)) fired.emplace_back(n.name);
    // Counts appear only above zero, with the number as part of the name.
    if (const int rot = CountStickRotationsGap12(record, fighter); rot > 0) fired.push_back("rot=" + std::to_string(rot));
    if (const int m = GetButtonBMashCount(record, fighter); m > 0) fired.push_back("mashB=" + std::to_string(m));
    if (const int m = GetButtonDMashCount(record, fighter); m > 0) fired.push_back("mashD=" + std::to_string(m));
    for (const Named& n : kPressed)
        if (n.test(record, fighter)) fired.emplace_back(n.name);
    if (IsButtonAReleased(record, fighter)) fired.emplace_back("-A");
    if (IsButtonCReleased(record, fighter)) fired.emplace_back("-C");
    if (record.raw.repeat != 0) fired.push_back("rep:" + MaskText(record.raw.repeat));
    return fired;
}

std::vector<TimelineFrame> RunTimeline(const std::vector<uint32_t>& masks, TimelineFighter& fighter, bool macroKeys) {
    // The record is new for each run, but the fighter is the caller's, so an input side set during
    // one run is still there in the next.
    CGameInput record;
    std::vector<TimelineFrame> run;
    run.reserve(masks.size());
    for (size_t f = 0; f < masks.size(); ++f) {
        StepRecord(record, fighter, masks[f], macroKeys);
        run.push_back(TimelineFrame{static_cast<int>(f), masks[f], FiredPredicates(record, fighter)});
    }
    return run;
}

std::vector<TimelineFrame> RunTimelineThroughDevice(const std::vector<uint32_t>& masks, TimelineFighter& fighter,
                                                    bool macroKeys) {
    auto owned = std::make_unique<TimelineKeyboard>();
    // The device takes over the keyboard; this plain pointer stays behind so the loop can set
    // keys, and is good only while the device lives.
    TimelineKeyboard* keyboard = owned.get();
    CXDInput device(std::move(owned));
    device.Init(nullptr, CXDInput::kUseKeyboard);
    std::vector<NextKeyMapEntry> map;
    // The key code 1 + inputBit must match the numbering in TimelineKeyboard::Hold.
    for (const InputBinding& b : CGameInput::kDefaultBindings)
        map.push_back(NextKeyMapEntry{static_cast<uint32_t>(1 + b.inputBit), b.deviceCode});
    device.SetKeyMap(0, map.data(), map.size());
    GameInputs records;
    records.Reset();
    CJVS_NULL board;
    CGameInput& record = records.Record(GameInputs::kPlayerGroup, 0);

    std::vector<TimelineFrame> run;
    run.reserve(masks.size());
    for (size_t f = 0; f < masks.size(); ++f) {
        // Keys are set before the device reads them, and the device is updated before the records
        // read it. UpdateAll stands where StepRecord shifts and updates the masks; the fighter
        // steps after it keep the same order.
        keyboard->Hold(masks[f]);
        device.Update();
        records.UpdateAll(&device, &board);
        if (macroKeys) record.ExpandMacroButtons(fighter);
        record.MakeSideRelative(fighter);
        record.PushHistory(fighter);
        TimelineFrame frame{static_cast<int>(f), masks[f], FiredPredicates(record, fighter)};
        // The device reports repeats as pad bits, so they are turned back into input bits before
        // being written as step text.
        if (const uint32_t rep = device.IsRepeat(0, 0xFFFFFFFFu)) frame.fired.push_back("dev:" + MaskText(InputBitsOfPad(rep)));
        run.push_back(std::move(frame));
    }
    return run;
}

std::vector<int> FramesWhere(const std::vector<TimelineFrame>& run, std::string_view name) {
    std::vector<int> frames;
    // Names must match in full: "rot=2" is found, "rot" is not.
    for (const TimelineFrame& f : run)
        for (const std::string& n : f.fired)
            if (n == name) frames.push_back(f.frame);
    return frames;
}

std::string MaskText(uint32_t mask) {
    static constexpr char kDigits[3][3] = {{'7', '8', '9'}, {'4', '5', '6'}, {'1', '2', '3'}};
    // Up wins over Down and Left over Right when opposites are both set. Down, Right and A give
    // row 2, column 2 and so "3A". Bits without a letter are not shown.
    const int row = (mask & InputBit(InputBits::Up)) ? 0 : (mask & InputBit(InputBits::Down)) ? 2 : 1;
    const int col = (mask & InputBit(InputBits::Left)) ? 0 : (mask & InputBit(InputBits::Right)) ? 2 : 1;
    std::string text(1, kDigits[row][col]);
    for (const ButtonLetter& b : kButtons)
        if (mask & InputBit(b.bit)) text += b.letter;
    return text;
}

std::string FormatTimeline(const std::vector<TimelineFrame>& run) {
    std::string out;
    for (const TimelineFrame& f : run) {
        // Right with A on frame 7 starts the line as "7 6A:"; a frame where nothing fired ends at
        // the colon.
        out += std::to_string(f.frame) + " " + MaskText(f.mask) + ":";
        for (const std::string& n : f.fired) out += " " + n;
        out += "\n";
    }
    return out;
}

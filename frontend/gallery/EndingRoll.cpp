/*
 * Plays the staff rolls that follow a story or an arcade run, each as a chain of states timed by
 * the menu's effects. Files are requested first, then BuildExtra turns them into a texture and
 * fonts and sets the ready flag, without which UpdateMenu does nothing. The first ready frame
 * places the items, and the roll then waits in state 1 for a start command. The story roll also
 * scrolls a generated staff table as text, with a speed carried from state to state. At its end a
 * roll raises the finished flag, which the owner polls by command, and returns to state 1, ready
 * to be started again.
 */
#include "frontend/gallery/EndingRoll.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "text/CockpitFont.h"
#include "input/GameInputMenu.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/UnicodeFont.h"

namespace kdcs {

// One shared, writable record. It has to be filled in before RequestExtraFiles runs, because the
// picture is chosen there.
StoryEndingSelectors& GetStoryEndingSelectors() {
    static StoryEndingSelectors selectors;
    return selectors;
}

namespace menu {

namespace {

constexpr const char* kEndingFolder = "data/menu/ending_eng/";
constexpr const char* kEndingMessageFolder = "/data/menu/ending_eng/message/";
constexpr int32_t kRollMusic = 16;
// Above the items' batch, which runs from 1000 to 2000.
constexpr uint32_t kTextPriority = 2100;
constexpr float kHeadingScale = 1.6f, kRoleScale = 1.1f, kThirdScale = 0.6f;
// The role and name offsets are measured left and right from the centre of the screen. The margin
// is how far beyond the top and bottom edges text is still drawn, so lines slide in and out
// instead of popping.
constexpr float kRoleOffset = 500.0f, kNameOffset = 500.0f, kMargin = 128.0f;
constexpr int32_t kSpeedBit = 6;

// Characters 0, 8 and 11 share a name and therefore the same picture files.
const char* const kEndingNames[kEndingCharacters] = {
    "yusya", "hime", "souryo", "wizard", "assassin", "gunner", "dancer",
    "captain", "yusya", "dwarf", "dnight", "yusya", "odile", "hero",
};

// An item of a roll: the effects' animation speed follows the roll's.
class EndingItemTask final : public MenuTaskBase {
public:
    using MenuTaskBase::MenuTaskBase;
    void SetSpeed(float speed) { speed_ = speed; }
};

// The project's own staff table, built from its sections: a heading, a
// blank, the roles with their lines of names, a blank. Headings and roles
// take the 8-bit messages from 357 in order; first names take the ending
// table's 0, 1, 2...; a second name (a reading, not drawn) is its first
// name's number + 300; a third name (a studio, drawn small) is 400 + the
// studio.
struct RoleSpec {
    int lines;
    int second;  // 1: the lines carry a reading
    int studio;  // -1 none
};
// A section without roles takes only its heading label; its names then stand alone, as in the
// centred special thanks.
struct SectionSpec {
    int centred;
    int hasRoles;
    std::vector<RoleSpec> roles;
};

struct StaffTable {
    StaffRollEntry entries[kStaffRollEntries];
    int32_t labels = 0;
    int32_t names = 0;
};

// Builds the table by counting, so inserting a section, role or line shifts the number of every
// later label and name, and the message files have to follow. The first section gives a heading
// with label 357 in entry 11, a blank in 12, role 358 with name 0 in 13 and a blank in 14; the
// next heading is label 359 in entry 15.
StaffTable BuildStaffTable() {
    const std::vector<SectionSpec> sections = {
        {0, 1, {{1, 0, -1}}},                                                      // director
        {0, 1, {{1, 0, -1}, {2, 0, -1}, {2, 0, -1}}},                              // game design
        {0, 1, {{1, 0, -1}, {4, 0, -1}, {3, 0, -1}, {1, 0, -1}, {1, 0, -1}}},      // programming
        {0, 1, {{5, 0, -1}, {3, 0, -1}}},                                          // character art
        {0, 1, {{5, 0, -1}, {1, 0, -1}}},                                          // animation
        {0, 1, {{4, 0, -1}, {1, 0, -1}}},                                          // background art
        {0, 1, {{3, 0, -1}, {1, 0, -1}}},                                          // visual effects
        {0, 1, {{2, 0, -1}, {2, 0, -1}}},                                          // illustration
        {0, 1, {{1, 0, -1}, {2, 0, -1}}},                                          // music
        {0, 1, {{2, 0, -1}, {1, 0, -1}}},                                          // sound
        {0, 1, std::vector<RoleSpec>(12, RoleSpec{1, 1, -1})},                     // voice cast
        {0, 1, {{1, 0, -1}, {1, 0, -1}}},                                          // scenario
        {0, 1, {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {1, 0, 4}, {1, 0, 5}}}, // localisation
        {0, 1, {{1, 0, -1}, {8, 0, -1}}},                                          // quality assurance
        {0, 1, {{1, 0, -1}, {1, 0, -1}}},                                          // production
        {1, 0, {{8, 0, -1}}},                                                      // special thanks
        {0, 1, {{1, 0, 6}}},                                                       // executive producer
    };
    StaffTable t;
    // Minus one means no message, so a blank entry draws nothing and only adds its line gap.
    const StaffRollEntry empty{-1, -1, -1, -1, -1, 0, 0};
    std::fill(std::begin(t.entries), std::end(t.entries), empty);
    int32_t at = 11;                       // entries 0 to 10 are blank
    const int32_t end = kStaffRollEntries - 6;  // and so are the last six
    int16_t label = kStaffRollFirstLabel, name = 0;
    auto put = [&](const StaffRollEntry& e) {
        // Entries that do not fit are dropped, which keeps the closing blanks intact, but the
        // label and name counters still advance.
        if (at < end) t.entries[at++] = e;
    };
    for (const SectionSpec& s : sections) {
        StaffRollEntry heading = empty;
        heading.heading = label++;
        put(heading);
        put(empty);
        for (const RoleSpec& r : s.roles) {
            const int16_t role = s.hasRoles ? label++ : -1;
            for (int line = 0; line < r.lines; ++line) {
                StaffRollEntry e = empty;
                // Only the first line of a role carries its label, so a role with four names shows
                // it once, beside the first.
                e.role = line == 0 ? role : -1;
                e.first = name++;
                // The first voice line is name 49, so its reading is 349.
                if (r.second) e.second = static_cast<int16_t>(e.first + 300);
                if (r.studio >= 0) e.third = static_cast<int16_t>(400 + r.studio);
                e.centred = s.centred;
                put(e);
            }
        }
        put(empty);
    }
    t.labels = label - kStaffRollFirstLabel;
    t.names = name;
    return t;
}

const StaffTable& Staff() {
    // Built on first use and kept until the program ends, so pointers into it stay valid.
    static const StaffTable table = BuildStaffTable();
    return table;
}


}  // namespace

// A writable switch: at 0, SetUpItems hides the picture item even when the picture was loaded.
int32_t& EndingPictureFlag() {
    static int32_t flag = 1;
    return flag;
}

const char* EndingPictureFile(int32_t character, int32_t variant) {
    if (character < 0 || character >= kEndingCharacters || variant < 0 || variant > 1) return nullptr;
    // Each pair has its own buffer, so a returned name is not overwritten by a call for another
    // pair. Character 3 with variant 1 gives "story_wizard.dds".
    static char names[kEndingCharacters][2][32];
    char* name = names[character][variant];
    std::snprintf(name, 32, "%s_%s.dds", variant == 0 ? "ending" : "story", kEndingNames[character]);
    return name;
}

const StaffRollEntry* GetStaffRollTable() { return Staff().entries; }
int32_t StaffRollLabelCount() { return Staff().labels; }
int32_t StaffRollNameCount() { return Staff().names; }

// Changes the speed by a tenth per frame between the floor and 20. Held from 1.5 it goes 1.65,
// 1.815 and so on, reaching 20 after 28 frames; released from there it is back at 1.5 after 25.
float RampRollSpeed(float speed, bool held, float floor) {
    if (held) return std::min(speed * 1.1f, 20.0f);
    return std::max(speed * 0.9f, floor);
}

// ---------------------------------------------------------------------------
// Both rolls
// ---------------------------------------------------------------------------

EndingManagerBase::EndingManagerBase(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : MenuManagerTaskBase(manager, scene, priority) {}

EndingManagerBase::~EndingManagerBase() {
    NextBuffer::Free(&pictureBuffer_);
    if (picture_) picture_->Release();
}

MenuTaskBase* EndingManagerBase::CreateItemTask(const MenuSpriteItem&) {
    // SetItemSpeeds recognises items by this type, so the items of a roll must be made here to
    // follow its speed.
    return new (std::nothrow) EndingItemTask(GetManager(), GetScene(), 1000);
}

namespace {
// Replaces the buffer's contents with its own copy of the bytes. The old contents go first, so
// empty or oversized input, or a failed allocation, leaves the buffer without new data.
void CopyInto(NextBuffer* buffer, const uint8_t* bytes, size_t size) {
    NextBuffer::Free(buffer);
    if (!bytes || size == 0 || size > INT32_MAX) return;
    buffer->data = static_cast<uint8_t*>(std::malloc(size));
    if (!buffer->data) return;
    std::memcpy(buffer->data, bytes, size);
    buffer->size = static_cast<int32_t>(size);
}
}  // namespace

void EndingManagerBase::HoldPicture(const uint8_t* bytes, size_t size) {
    CopyInto(&pictureBuffer_, bytes, size);
    // Set even when nothing was copied: empty bytes then mean a roll without a picture, not a read
    // from disk. It has an effect only before RequestExtraFiles.
    pictureHeld_ = 1;
}

void EndingManagerBase::RequestExtraFiles() {
    const StoryEndingSelectors& s = GetStoryEndingSelectors();
    // A selector outside the table means no picture, not a read past it.
    pictureFile_ = EndingPictureFile(s.character, s.variant);
    if (!pictureFile_ || pictureHeld_) return;
    // The folder is set just around this request and reset afterwards, so that later requests do
    // not inherit it.
    NextFile::RequestSetDirectory(kEndingFolder);
    NextFile::RequestRead(pictureFile_, &pictureBuffer_);
    NextFile::RequestResetDirectory();
}

int32_t EndingManagerBase::BuildExtra() {
    CNextGraphic* graphic = Graphic();
    if (graphic && graphic->TexManager() && pictureBuffer_.data && pictureBuffer_.size > 0)
        picture_ = graphic->TexManager()->LoadFromMemory(pictureBuffer_.data, static_cast<size_t>(pictureBuffer_.size),
                                                         nullptr, false);
    // The file bytes are needed only to make the texture, so they go whether or not that worked.
    NextBuffer::Free(&pictureBuffer_);
    // A roll without its picture still plays (its picture item stays
    // hidden): an owner polling for the end must see one.
    ready_ = 1;
    if (!picture_) NextDebug::Printf("staff roll: no ending picture; the roll plays without it\n");
    return picture_ ? 1 : 0;
}

void EndingManagerBase::Command(MenuCommand* command) {
    if (!command) return;
    switch (command->number) {
    case 3:
    case 6:
        // Both numbers start a roll, and only 6 gives it music. Here the answer field is an input,
        // telling the roll to skip its last effect, while for command 4 it carries the finished
        // flag back.
        started_ = 1, rollFinished_ = 0, skipLast_ = command->answer, music_ = command->number == 6 ? 1 : 0;
        break;
    case 4: command->answer = rollFinished_; break;
    case 5:
        PlayEffect(0);
        ChangeState(FinishingState());
        break;
    default: break;
    }
}

bool EndingManagerBase::SpeedHeld() const {
    // A negative device means none was assigned, and the current menu device is read instead.
    return IsMenuHeld(kSpeedBit, device_ >= 0 ? device_ : GetKDCSInfo().menuDevice);
}

// Starts an effect on the state's first frame and answers true once its length has been counted
// down. It must be called on each frame of the state, with drop equal to the speed of the items,
// so that the wait and the animation end together. A length of 60 takes 60 calls at drop 1 and 6
// at drop 10, the entering call included.
bool EndingManagerBase::WaitEffect(int32_t effect, bool entering, float drop) {
    if (entering) countdown_ = static_cast<float>(PlayEffect(effect));
    countdown_ -= drop;
    return countdown_ <= FLT_MIN;
}

void EndingManagerBase::SetItemSpeeds(float speed) {
    for (MenuTaskBase* item : items_)
        if (auto* e = dynamic_cast<EndingItemTask*>(item)) e->SetSpeed(speed);
}

void EndingManagerBase::StopMusicIfPlaying() {
    if (music_) StopBGM();
}

void EndingManagerBase::SetUpItems() {
    for (MenuTaskBase* item : items_) {
        item->SetActive(true);
        const float w = static_cast<float>(item->GetRect().width), h = static_cast<float>(item->GetRect().height);
        const float* label = item->GetEntry().label;
        // The first non-zero label decides the horizontal shift: none, half the width to the
        // right, or half to the left. The vertical shift is half the height in each case, and an
        // item with three zeros keeps its offset.
        if (label[0] != 0.0f) item->Rect().SetOffset(0, h / 2);
        else if (label[1] != 0.0f) item->Rect().SetOffset(w / 2, h / 2);
        else if (label[2] != 0.0f) item->Rect().SetOffset(-w / 2, h / 2);
    }
    // Item 0 is the picture. It comes after the loop because the loop has just activated every
    // item, and this one may have to be hidden again.
    if (MenuTaskBase* item = Item(0)) {
        if (picture_) {
            item->Sprite().SetAnime(-100, picture_);
            item->Rect().Set(0, 0, kRenderWidth, kRenderHeight);
        }
        if (!EndingPictureFlag() || !picture_) item->SetActive(false);
    }
    PlayEffect(1);
}

void EndingManagerBase::UpdateMenu() {
    if (!ready_) return;
    // Placing the items takes a frame of its own; RunRoll first runs on the next update, in state
    // 1.
    if (state_ == 0) {
        SetUpItems();
        ChangeState(1);
        return;
    }
    RunRoll();
}

// ---------------------------------------------------------------------------
// The story roll
// ---------------------------------------------------------------------------

MenuManagerTaskBase* StoryEndingManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) StoryEndingManagerTask(manager, scene, priority);
}

StoryEndingManagerTask::StoryEndingManagerTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : EndingManagerBase(manager, scene, priority) {}

StoryEndingManagerTask::~StoryEndingManagerTask() {
    // The texts are detached before they are deleted, so the scene is not left holding dead
    // pointers. The messages go last because the name text was created on their font.
    for (CNextScene* text : {static_cast<CNextScene*>(names_), static_cast<CNextScene*>(heading_),
                             static_cast<CNextScene*>(role_)})
        if (text) text->Detach();
    delete names_;
    delete heading_;
    delete role_;
    messages_.Clear();
}

void StoryEndingManagerTask::HoldMessages(const std::vector<uint8_t>& table, const std::vector<uint8_t>& fontTexture,
                                          const std::vector<uint8_t>& fontGlyphs) {
    messages_.SetMessageFile(table.data(), table.size());
    CopyInto(messages_.TextureBuffer(), fontTexture.data(), fontTexture.size());
    CopyInto(messages_.GlyphBuffer(), fontGlyphs.data(), fontGlyphs.size());
    // Keeps RequestExtraFiles from requesting the message files, so this must be called before it.
    messagesHeld_ = 1;
}

void StoryEndingManagerTask::RequestExtraFiles() {
    EndingManagerBase::RequestExtraFiles();
    if (messagesHeld_) return;
    const char* code = LanguageSuffix(GetKDCSInfo().language);
    // A language without a suffix falls back to English, giving "message_eng.bin" and the two
    // matching font files.
    if (!code) code = "eng";
    char message[32], texture[32], glyphs[32];
    std::snprintf(message, sizeof message, "message_%s.bin", code);
    std::snprintf(texture, sizeof texture, "font_%s.dds", code);
    std::snprintf(glyphs, sizeof glyphs, "font_%s.abc", code);
    messages_.RequestFiles(kEndingMessageFolder, message, texture, glyphs);
}

int32_t StoryEndingManagerTask::BuildExtra() {
    // Must come before the name text, which is created on the font of these messages.
    messages_.Build(Graphic());
    names_ = ZQUnicodeFont::Create(&messages_.Font(), 128);
    heading_ = CockpitFont::Create(2, 128);
    role_ = CockpitFont::Create(8, 128);
    CNextScene* scene = GetScene();
    if (names_) {
        // The texts keep their contents after drawing, so RunRoll has to clear them each frame
        // before writing the new lines.
        names_->SetClearAfterDraw(false);
        if (scene) scene->InsertByPriority(names_, kTextPriority);
    }
    for (CockpitFont* text : {heading_, role_}) {
        if (!text) continue;
        text->SetClearAfterDraw(false);
        text->SetProportional(true);
        text->SetEnabled(true);
        if (scene) scene->InsertByPriority(text, kTextPriority);
    }
    // The base call comes last because it sets the ready flag, and the texts must exist before the
    // roll can run.
    return EndingManagerBase::BuildExtra();
}

bool StoryEndingManagerTask::Visible(int32_t y) const {
    return static_cast<float>(y) > -kMargin && static_cast<float>(y) < static_cast<float>(kRenderHeight) + kMargin;
}

// Lays the whole roll out anew each frame from rollY_, the top of the first entry, which starts at
// the bottom edge and moves up by the speed. A table set in table_ replaces the built one. Without
// fonts the walk uses heights of 16, so the roll still moves on and ends.
void StoryEndingManagerTask::TextRoll(bool entering) {
    if (entering) {
        countdown_ = 0;
        centreX_ = static_cast<float>(kRenderWidth) / 2.0f;
        rollY_ = static_cast<float>(kRenderHeight);
    }
    const StaffRollEntry* table = table_ ? table_ : GetStaffRollTable();
    const int32_t count = table_ ? tableCount_ : kStaffRollEntries;
    const float fontHeight = names_ ? names_->GetFontHeight() : 16.0f;
    const float headingHeight = heading_ ? static_cast<float>(heading_->GetLineHeight(-1)) * kHeadingScale : 16.0f;
    const int32_t start = static_cast<int32_t>(rollY_);
    float y = static_cast<float>(start);
    const float bottom = static_cast<float>(kRenderHeight) + kMargin;
    const int32_t cx = static_cast<int32_t>(centreX_);
    // Entries above the screen are still walked, since their heights place the later ones; only
    // the part below the screen is skipped.
    for (int32_t i = 0; i < count && y <= bottom; ++i) {
        const StaffRollEntry& e = table[i];
        if (e.heading >= 0) {
            if (Visible(static_cast<int32_t>(y)) && heading_)
                heading_->DrawTextCenteredScaled(AsciiOrEmpty(GetAsciiMessage(e.heading)), cx, static_cast<int32_t>(y),
                                                 0xFFFFFFFFu, kHeadingScale, kHeadingScale);
            y += headingHeight;
        }
        // A role does not advance y, so it shares its line with the first name.
        if (e.role >= 0 && Visible(static_cast<int32_t>(y)) && role_)
            role_->DrawTextScaled(AsciiOrEmpty(GetAsciiMessage(e.role)), static_cast<int32_t>(centreX_ - kRoleOffset),
                                  static_cast<int32_t>(y), 0xFFFFFFFFu, kRoleScale, kRoleScale);
        auto drawName = [&](int16_t n, float r, float g, float b, float scale) {
            if (!names_ || !Visible(static_cast<int32_t>(y))) return;
            const char16_t* text = UnicodeOrEmpty(messages_.GetMessage(static_cast<uint32_t>(n)));
            if (e.centred) names_->DrawTextCentered(text, centreX_, y, r, g, b, 1.0f, scale, scale);
            else names_->DrawTextRight(text, centreX_ + kNameOffset, y, r, g, b, 1.0f, scale, scale);
        };
        if (e.first >= 0) {
            drawName(e.first, 1.0f, 1.0f, 160.0f / 255.0f, 1.0f);
            y += fontHeight;
        }
        if (e.third >= 0) {
            drawName(e.third, 1.0f, 1.0f, 1.0f, kThirdScale);
            if (!e.tight) y += fontHeight;
        }
        // With a font height of 20, a plain name row takes 20 + 23 = 43 pixels, one with a studio
        // 63, a blank entry 23 and a tight name row just 20.
        if (!e.tight) y += fontHeight * 1.15f;
    }
    const float walked = y - static_cast<float>(start);
    rollY_ -= speed_;
    speed_ = RampRollSpeed(speed_, SpeedHeld(), 1.5f);
    // The roll ends when its last entry has passed the top. It cannot end early: while entries
    // remain below the screen, the walk stops past the bottom edge, so the walked height still
    // exceeds the distance scrolled.
    if (rollY_ < -walked) ChangeState(4);
}

void StoryEndingManagerTask::RunRoll() {
    for (CockpitFont* text : {heading_, role_})
        if (text) text->ClearText();
    if (names_) names_->Clear();
    // Read before the switch, because ChangeState below may alter it.
    const bool entering = stateChanged_ != 0;
    switch (state_) {
    case 1:
        if (!started_) break;
        if (music_) PlayBGM(kRollMusic, true);
        ChangeState(2);
        break;
    case 2:
        if (entering) speed_ = 1.5f;
        // The countdown drops by the same speed the items are given, so holding the button
        // shortens the effect and the wait alike. The speed then carries over into the text.
        if (WaitEffect(2, entering, speed_)) ChangeState(3);
        SetItemSpeeds(speed_);
        speed_ = RampRollSpeed(speed_, SpeedHeld(), 1.5f);
        break;
    case 3: TextRoll(entering); break;
    case 4:
        if (WaitEffect(5, entering, speed_)) ChangeState(5);
        SetItemSpeeds(speed_);
        // The floor falls from 1.5 to 1.0 here, easing the roll towards the normal speed that
        // state 5 sets.
        speed_ = RampRollSpeed(speed_, SpeedHeld(), 1.0f);
        break;
    case 5:
        if (entering) SetItemSpeeds(1.0f);
        if (WaitEffect(4, entering, 1.0f)) ChangeState(skipLast_ ? 7 : 6);
        break;
    case 6:
        if (WaitEffect(3, entering, 1.0f)) ChangeState(7);
        break;
    case 7:
        // Clearing the start flag holds the roll in state 1 until the next start command, and the
        // finished flag stays up until then for the owner to read.
        rollFinished_ = 1, started_ = 0;
        StopMusicIfPlaying();
        ChangeState(1);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// The arcade roll
// ---------------------------------------------------------------------------

MenuManagerTaskBase* ArcadeEndingManagerTask::Make(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    return new (std::nothrow) ArcadeEndingManagerTask(manager, scene, priority);
}

// Works like the story roll but without text, and its speed switches straight between 1 and 10
// instead of ramping.
void ArcadeEndingManagerTask::RunRoll() {
    const bool entering = stateChanged_ != 0;
    switch (state_) {
    case 1:
        if (started_) ChangeState(2);
        break;
    case 2: {
        if (entering) rollFrames_ = 0;
        const float speed = SpeedHeld() ? 10.0f : 1.0f;
        SetItemSpeeds(speed);
        // This counts frames, not effect time, so the music waits for the 160th frame of the state
        // even while the roll is sped up.
        if (music_ && ++rollFrames_ == 160) PlayBGM(kRollMusic, true);
        if (WaitEffect(4, entering, speed)) ChangeState(3);
        break;
    }
    case 3:
        if (entering) SetItemSpeeds(1.0f);
        // The skip flag given with the start command leaves out state 4 and its effect.
        if (WaitEffect(3, entering, 1.0f)) ChangeState(skipLast_ ? 5 : 4);
        break;
    case 4:
        if (WaitEffect(2, entering, 1.0f)) ChangeState(5);
        break;
    case 5:
        rollFinished_ = 1, started_ = 0;
        StopMusicIfPlaying();
        ChangeState(1);
        break;
    default: break;
    }
}

}  // namespace menu
}  // namespace kdcs

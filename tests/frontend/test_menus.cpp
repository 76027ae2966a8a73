// The menu framework and the main menu on the null device: the main menu
// layout's start-up shift, item values and groups, item steps and
// animations, effects and sprites with indexes out of range, parent cycles,
// the animation evaluator, the main menu's cursor rules and pulse, the
// results' hand-over table, and the storage task's start-save.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "frontend/widgets/NowLoading.h"
#include "records/SaveImage.h"
#include "app/SequenceFactory.h"
#include "records/StoryInfo.h"
#include "records/TrainingInfo.h"
#include "records/UnlockRecord.h"
#include "app/ViewSettings.h"
#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextGraphic.h"
#include "engine/NextLight.h"
#include "engine/NextView.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "frontend/menu/MainMenu.h"
#include "frontend/menu/MenuFramework.h"
#include "frontend/menu/MenuSprite.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/MainMenuArt.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/ParticlePackWriter.h"
#include "tools/kit/TypeFace.h"

namespace {

using namespace kdcs::menu;

// ---------------------------------------------------------------------------
// Start-up shift of the 89-entry layout
// ---------------------------------------------------------------------------

std::vector<MenuSpriteItem> Entries(size_t n) {
    // Each entry starts with its own height, 100 plus its index, so a wrong distance or a shift
    // applied to the wrong entry shows up as a mismatch at that index.
    std::vector<MenuSpriteItem> e(n, kit::DefaultMenuItem());
    for (size_t i = 0; i < n; ++i) e[i].y = 100.0f + static_cast<float>(i);
    // The gap between entries 5 and 6 is what the shift is measured from. The fraction .6 is
    // deliberate: cutting it off gives 37 while rounding would give 38, so the test can tell the
    // two apart.
    if (n > 6) e[5].y = 200.0f, e[6].y = 237.6f;
    if (n > 12) e[12].type = 8, e[13].type = 9;
    return e;
}

TEST(MainMenuLayoutShift, EightyNineEntriesMoveByTheWholeDistanceAndTypesEightAndNineByForty) {
    std::vector<MenuSpriteItem> e = Entries(89);
    // The shift works in place, so the untouched heights are copied first to compare against.
    const std::vector<MenuSpriteItem> before = e;
    ApplyMainMenuLayoutShift(e);
    // Entry 6 goes from 237.6 to 200.6 and keeps its fraction; only the distance is cut to a whole
    // number, not the resulting height.
    EXPECT_FLOAT_EQ(200.6f, e[6].y) << "37.6 gives 37";
    // Entries 7 to 9 share the distance measured at entry 6: 107, 108 and 109 become 70, 71 and
    // 72.
    for (size_t i : {7u, 8u, 9u}) EXPECT_FLOAT_EQ(before[i].y - 37.0f, e[i].y) << i;
    // Entries 5 and 10 sit just outside the moved run 6 to 9 on either side, and 0 and 88 are the
    // ends of the list.
    for (size_t i : {0u, 5u, 10u, 88u}) EXPECT_FLOAT_EQ(before[i].y, e[i].y) << i;
    // The types 8 and 9 move by a fixed 40 that does not depend on the measured gap: 112 becomes
    // 72 and 113 becomes 73.
    EXPECT_FLOAT_EQ(before[12].y - 40.0f, e[12].y);
    EXPECT_FLOAT_EQ(before[13].y - 40.0f, e[13].y);
    // The shift is chosen by the exact entry count. One entry fewer or more leaves every height
    // alone, even though these lists hold the same gap and the same types 8 and 9.
    for (size_t n : {88u, 90u}) {
        std::vector<MenuSpriteItem> other = Entries(n);
        const std::vector<MenuSpriteItem> copy = other;
        ApplyMainMenuLayoutShift(other);
        for (size_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(copy[i].y, other[i].y) << n << " entries, entry " << i;
    }
    EXPECT_EQ(89u, kit::MakeMainMenuLayout().items.size()) << "the kit's main menu layout has 89 entries";
}

// ---------------------------------------------------------------------------
// Item values and groups
// ---------------------------------------------------------------------------

class ValueInfo final : public MenuInfo {
public:
    // The record carries its own limits, so each test sets its range in the MenuValue it passes
    // and needs no setup in ValueInfo.
    void GetValue(void* record, int32_t* v, int32_t* lo, int32_t* hi) override {
        const auto* r = static_cast<MenuValue*>(record);
        *v = r->value, *lo = r->minimum, *hi = r->maximum;
    }
    // A negative setting enables no key at all; otherwise exactly one key is enabled. The group
    // test uses this to steer where the cursor lands on entry.
    int32_t IsEnabled(int32_t key) override { return enabled < 0 ? 0 : key == enabled; }
    // Writes are counted because the value alone cannot tell "not written" from "written with the
    // same value".
    void SetValue(void* record, int32_t v) override { static_cast<MenuValue*>(record)->value = v, ++writes; }
    void Load() override {}
    void ResetGroup() override {}
    int32_t enabled = -1;
    int32_t writes = 0;
};

TEST(MenuValues, WrapAndClampOverARangeAndAnEmptyOne) {
    ValueInfo info;
    struct Case {
        int32_t value, delta;
        bool wrap;
        int32_t want;
    };
    // The range 0 to 4 has five values, so wrapping works modulo 5: 2 + 12 = 14 leaves 4, and 0 -
    // 11 = -11 comes up to 4 after adding 15. Steps longer than the range matter here, since
    // adding or subtracting 5 just once would leave them outside. Clamping stops at the nearer
    // limit instead.
    for (const Case c : {Case{4, 1, true, 0}, Case{0, -1, true, 4}, Case{2, 12, true, 4}, Case{0, -11, true, 4},
                         Case{4, 1, false, 4}, Case{0, -3, false, 0}, Case{2, 1, false, 3}}) {
        MenuValue v{c.value, 0, 4};
        if (c.wrap) info.StepWrap(&v, c.delta);
        else info.StepClamp(&v, c.delta);
        EXPECT_EQ(c.want, v.value) << c.value << (c.wrap ? " wrap " : " clamp ") << c.delta;
    }
    // A value far below the range comes back inside it.
    MenuValue far{-17, 0, 4};
    // A step of 0 still normalises the value: -17 + 20 = 3. The start is several range lengths
    // away, so a single correction by 5 would only reach -12.
    info.StepWrap(&far, 0);
    EXPECT_EQ(3, far.value);
    // An empty range changes nothing, and divides by nothing.
    const int32_t writes = info.writes;
    // The minimum 5 lies above the maximum 4, which makes the count of values 4 - 5 + 1 = 0. A
    // modulo by that count would be a division by zero, so the range has to be checked before
    // wrapping.
    MenuValue empty{7, 5, 4};
    info.StepWrap(&empty, 1);
    info.StepClamp(&empty, 1);
    EXPECT_EQ(7, empty.value);
    // The unchanged counter shows that SetValue was not called for the empty range, by either kind
    // of step.
    EXPECT_EQ(writes, info.writes);
}

TEST(MenuValues, GroupsPushAndPopAndGroupZeroOnlyAsksToLeave) {
    ValueInfo info;
    // This cursor belongs to group 0 and has to survive two nested groups; it is checked again
    // once both have been left.
    info.cursor = 3;
    info.EnterGroup(2);  // nothing enabled: the cursor goes to 0
    info.ApplyPending();
    EXPECT_EQ(0, info.cursor);
    EXPECT_EQ(2, info.group);
    // With key 5 enabled, entering a group puts the cursor on that key instead of on 0.
    info.enabled = 5;
    info.EnterGroup(4);
    info.ApplyPending();
    EXPECT_EQ(5, info.cursor);
    info.LeaveGroup();
    info.ApplyPending();
    // Key 5 is still enabled at this point, so a cursor of 0 can only be the one remembered from
    // group 2; a new search for an enabled key would have given 5.
    EXPECT_EQ(0, info.cursor);
    EXPECT_EQ(2, info.group);
    info.LeaveGroup();
    info.ApplyPending();
    EXPECT_EQ(3, info.cursor);
    EXPECT_EQ(0, info.group);
    EXPECT_EQ(0, info.exitRequested);
    // Group 0 has nothing to go back to. The request is visible at once, with no ApplyPending in
    // between, and both group and cursor stay as they were.
    info.LeaveGroup();
    EXPECT_EQ(1, info.exitRequested);
    EXPECT_EQ(3, info.cursor) << "leaving group 0 only asks to leave";
    // AddItem returns the index of the slot it filled, and a null item takes up a slot like any
    // other. Once kMaxItems slots are used, the next call reports -1.
    for (int i = 0; i < MenuInfo::kMaxItems; ++i) EXPECT_EQ(i, info.AddItem(nullptr));
    EXPECT_EQ(-1, info.AddItem(nullptr)) << "30 items at most";
}

// ---------------------------------------------------------------------------
// Items on a small layout
// ---------------------------------------------------------------------------

class PlainInfo final : public MenuInfo {
public:
    void GetValue(void*, int32_t*, int32_t*, int32_t*) override {}
    int32_t IsEnabled(int32_t) override { return 1; }
    void SetValue(void*, int32_t) override {}
    void Load() override {}
    void ResetGroup() override {}
};
class PlainScreen final : public MenuManagerTaskBase {
public:
    using MenuManagerTaskBase::MenuManagerTaskBase;
    // The info is a member of the screen, so the pointer handed out is good for as long as the
    // screen itself.
    MenuInfo* GetMenuInfo() override { return &info; }
    PlainInfo info;
};

// Gives each test its own null device and task manager. The fixture does not delete the screen it
// points to; it is built on the task manager, and TearDown releases that manager.
struct Screen : ::testing::Test {
    CNextGraphic graphic;
    CNextSceneManager scene;
    CNextTaskManager* tasks = nullptr;
    PlainScreen* screen = nullptr;

    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        // A failed assertion leaves SetUp before the task manager exists, and TearDown still runs
        // afterwards. That is why TearDown tests tasks for null.
        ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
        tasks = CNextTaskManager::Create(&scene, "menu");
    }
    void TearDown() override {
        // The tasks go first because screens hold a pointer to graphic through SetGraphic. The
        // device and the shader pool follow once the tasks have been released.
        if (tasks) tasks->Release();
        graphic.Release();
        NextShader::ReleasePool();
    }
    // Items 0..n-1 (item 1 the child of 0, item 2 of 1), animations:
    // 0 ten frames long, 1 looping position, 2 one key.
    static kit::MenuLayout Layout(int n = 4) {
        kit::MenuLayout l;
        // The two pictures differ in size, 16 by 16 and 8 by 4, so a change of sprite can be seen
        // in the width of an item's rectangle.
        l.pictures = {kit::Picture(16, 16, 0xFFFFFFFFu).ToDds(), kit::Picture(8, 4, 0xFF00FF00u).ToDds()};
        for (int i = 0; i < n; ++i) {
            MenuSpriteItem item = kit::DefaultMenuItem();
            // Items stand at x 100, 200, 300 and so on. The parent test relies on these numbers
            // when it adds a child's position to its parent's.
            item.x = 100.0f * static_cast<float>(i + 1), item.y = 50.0f;
            item.picture = 0;
            item.priority = 1500;
            l.items.push_back(item);
        }
        l.anims.resize(3);
        // An animation's length comes from its last key, so this one is 10 frames long. The step
        // tests count their frames from that.
        l.anims[0].color = {{0, 1, 1, 1, 0, 0}, {10, 1, 1, 1, 1, 0}};
        // Nothing in these keys makes the animation loop; looping is asked for by the last field
        // of the step that plays it.
        l.anims[1].position = {{0, 0, 0, 0, 0}, {4, 8, 0, 0, 0}};
        l.anims[2].pairs[0] = {{0, 2.0f, 3.0f, 0}};
        return l;
    }
    void Build(kit::MenuLayout layout) {
        screen = new PlainScreen(tasks, &scene, 1);
        screen->SetGraphic(&graphic);
        const kit::Bytes pack = kit::WriteMenuLayoutPack(layout);
        // The graphic and the layout have to be in place before Initialise, which creates the
        // items that Item() returns. The pack stays alive across both calls.
        screen->HoldLayout(pack.data(), pack.size());
        ASSERT_TRUE(screen->Initialise());
    }
    // One Run is one advance of every item, so the waits and lengths in these tests are counted in
    // calls to Run.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) tasks->Run();
    }
};

TEST_F(Screen, AStepWithWaitZeroStartsOnTheNextAdvanceAndHidesUntilThen) {
    Build(Layout());
    MenuTaskBase* item = screen->Item(0);
    ASSERT_NE(nullptr, item);
    screen->PlayItemAnimation(0, 0, 0, 0, 1);
    EXPECT_FALSE(item->IsVisible()) << "hidden while waiting";
    EXPECT_FALSE(item->HasAnimation());
    Frames(1);
    EXPECT_TRUE(item->IsVisible());
    EXPECT_TRUE(item->HasAnimation());
    EXPECT_EQ(0u, item->AnimationIndex());
    // An animation played directly does not belong to the item's step list, so the step index
    // stays at -1. Steps started with StartStep report their position instead.
    EXPECT_EQ(-1, item->GetCurrentStep());
    // A wait of 3 starts three advances later.
    screen->PlayItemAnimation(1, 0, 0, 3, 0);
    // The start comes on advance wait + 1: a wait of 0 starts on the first advance and a wait of 3
    // on the fourth. The check after three frames pins the last advance on which nothing plays.
    Frames(3);
    EXPECT_FALSE(screen->Item(1)->HasAnimation());
    Frames(1);
    EXPECT_TRUE(screen->Item(1)->HasAnimation());
}

TEST_F(Screen, ALoopingAnimationHoldsTheLaterStepsAndAPlainOneHandsOn) {
    Build(Layout());
    MenuTaskBase* item = screen->Item(0);
    item->ClearSteps();
    item->AddStep(MenuSpriteStep{1, 0, 0, 1.0f, 1});
    item->AddStep(MenuSpriteStep{2, 0, 0, 1.0f, 0});
    item->StartStep(0);
    // Forty frames are ten times the length of animation 1, plenty for the second step to take
    // over if a loop ever counted as finished.
    Frames(40);
    EXPECT_TRUE(item->HasAnimation());
    EXPECT_EQ(1u, item->AnimationIndex()) << "the loop never ends, so step 1 waits";
    item->ClearSteps();
    item->AddStep(MenuSpriteStep{0, 0, 0, 1.0f, 0});
    item->AddStep(MenuSpriteStep{1, 2, 0, 1.0f, 1});
    item->StartStep(0);
    Frames(12);  // one to start, eleven past the length of 10
    // The step index moves on as soon as the first animation ends, before the second one starts.
    // During the wait the item therefore reports step 1 and has no animation.
    EXPECT_EQ(1, item->GetCurrentStep()) << "the second step is waiting";
    EXPECT_FALSE(item->HasAnimation());
    Frames(1);
    EXPECT_FALSE(item->HasAnimation());
    // The wait + 1 rule holds here as well, with the ending frame as the first of the three
    // advances: frames 12, 13 and 14 for a wait of 2.
    Frames(1);
    EXPECT_TRUE(item->HasAnimation()) << "a wait of 2 counts the frame of the end";
    EXPECT_EQ(1u, item->AnimationIndex());
}

TEST_F(Screen, EffectsAndSpritesOutOfRangeAreSkipped) {
    kit::MenuLayout layout = Layout();
    // Effect 0: item 1 waits 5 then plays 10 frames, item 9 (none) and an
    // animation index beyond the list on item 2.
    layout.effects.resize(1);
    layout.effects[0].push_back({1, {MenuSpriteStep{0, 5, 0, 1.0f, 0}}});
    // The long wait of 50 is a trap. If the missing item 9 counted, PlayEffect would return 60
    // instead of 15.
    layout.effects[0].push_back({9, {MenuSpriteStep{0, 50, 0, 1.0f, 0}}});
    // Item 2's first step names an animation that does not exist and its second a real one, so the
    // item must get past the bad step instead of stopping there.
    layout.effects[0].push_back({2, {MenuSpriteStep{77, 0, 0, 1.0f, 0}, MenuSpriteStep{0, 0, 0, 1.0f, 0}}});
    Build(layout);
    EXPECT_EQ(15, screen->PlayEffect(0)) << "the longest item: wait 5 and 10 frames";
    // The layout has one effect, so 1 is the first index past the end. A return of 0 means no
    // frames to wait for.
    for (int e : {-1, 1, 1000}) EXPECT_EQ(0, screen->PlayEffect(e)) << "effect " << e;
    Frames(2);
    EXPECT_TRUE(screen->Item(2)->HasAnimation()) << "a step whose animation is missing hands on to the next";
    EXPECT_EQ(0u, screen->Item(2)->AnimationIndex());
    // Nothing is checked after these two calls; the missing animation and the missing item only
    // have to be passed over without a crash.
    screen->PlayItemAnimation(0, 99, 0, 0, 0);
    screen->PlayItemAnimation(99, 0, 0, 0, 0);
    MenuTaskBase* item = screen->Item(3);
    screen->SetItemSprite(3, 1, 1, 0);
    EXPECT_EQ(1, item->Sprite().GetPictureIndex());
    // The width 8 is that of picture 1, so the rectangle follows the new sprite at once, before
    // any frame has run.
    EXPECT_EQ(8u, item->GetRect().width);
    Frames(1);
    EXPECT_EQ(uint32_t{CMenuSprite::kFadeCross}, item->Sprite().GetFadeFlags());
    Frames(1);
    EXPECT_EQ(0u, item->Sprite().GetFadeFlags()) << "a fade of length 0 lasts one frame";
    // With two pictures, index 2 is the first one out of range. A refused sprite leaves the item
    // on picture 1 and does not blank it.
    for (int bad : {-1, 2, 500}) {
        screen->SetItemSprite(3, bad, 0, 0);
        EXPECT_EQ(1, item->Sprite().GetPictureIndex()) << "sprite " << bad;
    }
    // Item indexes are checked too: there are four items, so 4 is just past the end.
    screen->SetItemSprite(-4, 0, 0, 0);
    screen->SetItemSprite(4, 0, 0, 0);
}

TEST_F(Screen, TheMenuViewPlacesTheCameraAndTheLightAndTheMenuScreensSaveIt) {
    CNextView* view = graphic.CurrentView();
    CNextLightManager* lights = graphic.LightManager();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, lights);
    kdcs::menu::SetMenuView(nullptr, true);  // nothing to set
    kdcs::menu::SetMenuView(&graphic, true);
    // The field of view is a quarter of pi divided by the aspect, so a wider picture gets a
    // smaller angle: at an aspect of 1.6 it would be about 0.49.
    EXPECT_FLOAT_EQ(0.7853982f / view->aspect, view->fov);
    EXPECT_FLOAT_EQ(12.89f, view->eye.y);
    EXPECT_FLOAT_EQ(-64.44f, view->eye.z);
    EXPECT_FLOAT_EQ(0.0f, view->pitch);
    EXPECT_GT(view->target.z, view->eye.z) << "looking along +z";
    const CNextLight& light = lights->Light(0);
    EXPECT_FLOAT_EQ(83.0f, light.position.y);
    EXPECT_FLOAT_EQ(-67.0f, light.position.z);
    EXPECT_FLOAT_EQ(14.0f, light.target.z);
    EXPECT_EQ(0u, light.diffuseArgb);
    // The light travels from z -67 to 14 as well as downwards, so a unit direction cannot be
    // straight down and y has to stay above -1.
    EXPECT_GT(light.direction.y, -1.0f);
    EXPECT_LT(light.direction.y, -0.5f) << "down towards the target";
    // The light is read back through the saved settings too, showing that SetMenuView with true
    // leaves its values there and not only in the graphic's light manager.
    const CNextLightManager* saved = GetSavedViewSettings();
    ASSERT_NE(nullptr, saved);
    EXPECT_FLOAT_EQ(83.0f, saved->Light(0).position.y);
}

TEST_F(Screen, ParentsPlaceTheirChildrenAndACycleIsCut) {
    kit::MenuLayout layout = Layout(5);
    layout.items[1].parent = 0;
    layout.items[2].parent = 3;  // 2 -> 3 -> 2
    layout.items[3].parent = 2;
    layout.items[4].parent = 4;  // itself
    Build(layout);
    EXPECT_EQ(screen->Item(0), screen->Item(1)->GetParent());
    // The test accepts either link as the refused one, because which one it is depends on the
    // order in which the parents are set.
    const bool cut = screen->Item(2)->GetParent() == nullptr || screen->Item(3)->GetParent() == nullptr;
    EXPECT_TRUE(cut) << "one link of the cycle is refused";
    EXPECT_EQ(nullptr, screen->Item(4)->GetParent());
    // Each frame follows parent links upwards. With the cycle left whole such a walk would not
    // end, and the test would hang here.
    Frames(2);  // the walks end
    // The child's entry position is relative to its parent: 100 + 200.
    EXPECT_FLOAT_EQ(300.0f, screen->Item(1)->GetPositionX());
    // Only the parent is hidden, and the child is checked one frame later because it picks up the
    // change when it is advanced.
    screen->Item(0)->SetVisible(false);
    Frames(1);
    EXPECT_FALSE(screen->Item(1)->Sprite().IsShown()) << "it follows its parent's visibility";
}

// ---------------------------------------------------------------------------
// The evaluator
// ---------------------------------------------------------------------------

struct Anims {
    // Declared ahead of the list, so the buffer given to Load is filled first and destroyed last.
    kit::Bytes bytes;
    CMenuSpriteAnimList list;
    explicit Anims(const std::vector<kit::MenuLayoutAnim>& anims) : bytes(kit::WriteMenuAnimList(anims)) {
        EXPECT_EQ(0, list.Load(bytes.data(), bytes.size(), true));
    }
    MenuAnimValues At(uint32_t anim, float t) const {
        // Evaluate writes only the tracks that have keys; the rest keep the values v starts with.
        // The x of 0 checked for animation 0 comes from there.
        MenuAnimValues v;
        MenuSpriteAnim(&list, anim).Evaluate(t, &v);
        return v;
    }
};

TEST(MenuAnimEvaluate, KeysPeriodsLastKeysAndHeldSplineRotation) {
    std::vector<kit::MenuLayoutAnim> a(4);
    a[0].pairs[0] = {{5, 2.0f, 3.0f, 0}};                                     // one key
    a[1].position = {{0, 0, 0, 0, 0}, {10, 100, 50, 0, 0}};                 // 0 and 10
    // The mode on the later key rules the stretch that leads up to it: the first key has mode 0,
    // yet the rotation is held as the second key's mode 1 asks.
    a[2].pairs[1] = {{0, 10, 0, 0}, {20, 90, 0, 1}};                        // rotation, spline mode
    a[3].color = {{0, 0, 0, 0, 0, 0}, {10, 1, 1, 1, 1, 2}};                 // cosine
    // The key at frame 900 would stretch the length to 900 if this track were counted; the
    // expected 10 comes from the colour track.
    a[3].pairs[2] = {{0, 0, 0, 0}, {900, 1, 1, 0}};                         // the spare track
    const Anims anims(a);
    // The times lie before and long after the single key at frame 5. With nothing to blend
    // between, the key's values hold throughout.
    for (float t : {0.0f, 3.0f, 99.0f}) {
        const MenuAnimValues v = anims.At(0, t);
        EXPECT_FLOAT_EQ(2.0f, v.scaleX) << t;
        EXPECT_FLOAT_EQ(3.0f, v.scaleY) << t;
        EXPECT_FLOAT_EQ(0.0f, v.x) << "a track without keys is left alone";
    }
    // With a length of 10, t 25 is brought back to 25 - 20 = 5, half-way between x 0 and x 100.
    EXPECT_FLOAT_EQ(anims.At(1, 5).x, anims.At(1, 25).x) << "t 25 repeats t 5";
    EXPECT_FLOAT_EQ(50.0f, anims.At(1, 5).x);
    // The exact end is a special case. A plain modulo would turn 10 into 0 and jump back to x 0 on
    // the frame that should show the last key.
    EXPECT_FLOAT_EQ(100.0f, anims.At(1, 10).x) << "the last key at its own frame, not the first";
    // Linear blending would give 10 + 80 * 0.75 = 70 at frame 15, so the expected 10 shows that
    // the value is held.
    EXPECT_FLOAT_EQ(10.0f, anims.At(2, 15).rotation) << "spline mode holds the rotation until the next key";
    EXPECT_FLOAT_EQ(90.0f, anims.At(2, 20).rotation);
    EXPECT_NEAR(0.5f, anims.At(3, 5).a, 1e-5) << "cosine half-way";
    EXPECT_EQ(10u, MenuSpriteAnim(&anims.list, 3).GetLength()) << "the spare track does not count";
    EXPECT_EQ(5u, MenuSpriteAnim(&anims.list, 0).GetLength());
    EXPECT_EQ(0u, MenuSpriteAnim(&anims.list, 7).GetLength()) << "no such animation";
    for (uint32_t mode = 0; mode <= 9; ++mode) {
        // Mode 1 is left out because it is the spline mode. The other modes must start at weight 0
        // and end at 1, or a track would jump at its keys.
        if (mode == 1) continue;
        EXPECT_NEAR(0.0f, MenuAnimWeight(mode, 0.0f), 1e-6) << mode;
        EXPECT_NEAR(1.0f, MenuAnimWeight(mode, 1.0f), 1e-6) << mode;
    }
    EXPECT_FLOAT_EQ(0.0f, MenuAnimWeight(10, 0.7f)) << "an unknown mode holds the earlier key";
}

// ---------------------------------------------------------------------------
// The main menu's rules
// ---------------------------------------------------------------------------

TEST(MainMenuRules, CursorMemoryPulseAndLanguageShifts) {
    // Rows are numbered through both pages: 0 to 5 on page 0 and 6 to 10 on page 1. Row 9
    // therefore splits into page 1 and cursor 9 - 6 = 3.
    SetMainMenuCursor(9);
    EXPECT_EQ(1, GetMainMenuPage());
    EXPECT_EQ(3, GetMainMenuCursor());
    SetMainMenuCursor(4);
    EXPECT_EQ(0, GetMainMenuPage());
    EXPECT_EQ(4, GetMainMenuCursor());
    ResetMainMenuCursor();
    EXPECT_EQ(0, GetMainMenuCursor());
    // 0, 8, ..., 760, then 2.
    int32_t p = 0;
    // The pulse grows by 8 a step, so 95 steps reach 760. The next would be 768, which wraps by
    // 766 to 2 and not to 0, so the following lap visits different values.
    for (int i = 0; i < 95; ++i) p = NextMainMenuPulse(p);
    EXPECT_EQ(760, p);
    EXPECT_EQ(2, NextMainMenuPulse(p));
    // The grey rises from 229 to 255 over the first 255 counts, holds until 510 and falls back to
    // 229 at 765, so both ends meet when the pulse wraps.
    EXPECT_EQ(229, MainMenuPulseGrey(0));
    EXPECT_EQ(255, MainMenuPulseGrey(255));
    EXPECT_EQ(255, MainMenuPulseGrey(510));
    EXPECT_EQ(229, MainMenuPulseGrey(765));
    EXPECT_LT(MainMenuPulseGrey(700), 255);
    for (int32_t q = 0; q < 766; q += 8) {
        EXPECT_GE(MainMenuPulseGrey(q), 229);
        EXPECT_LE(MainMenuPulseGrey(q), 255);
    }
    EXPECT_FLOAT_EQ(-30.0f, MainMenuLanguageShift(2, 15));
    EXPECT_FLOAT_EQ(30.0f, MainMenuLanguageShift(2, 21));
    EXPECT_FLOAT_EQ(-50.0f, MainMenuLanguageShift(3, 40));
    EXPECT_FLOAT_EQ(10.0f, MainMenuLanguageShift(5, 58));
    // The shift needs both a listed language and a listed second argument: 15 moves under language
    // 2 but not under these, and language 2 leaves 14 alone.
    for (int lang : {0, 1, 6}) EXPECT_FLOAT_EQ(0.0f, MainMenuLanguageShift(lang, 15));
    EXPECT_FLOAT_EQ(0.0f, MainMenuLanguageShift(2, 14));
}

TEST(MainMenuRules, EachResultFillsTheGameStateAndNamesTheNextScreen) {
    kdcs::KDCSInfo& info = kdcs::GetKDCSInfo();
    // These settings live in a shared object and decide the expectations below: side 0 gets the
    // menu device and side 1 the other. The two device numbers differ so that a swap would be
    // noticed.
    info.SetPlayerSide(0);
    info.SetMenuDevice(2);
    info.SetOtherDevice(3);
    GameState& game = GetGameState();
    struct Case {
        int32_t result, mode, next, progress0, progress1;
    };
    // A progress of -1 marks results for which the characters are not checked. Result 5 is missing
    // here because it is the quit row, covered by the last loop.
    const Case cases[] = {
        {0, GameMode::ArcadeSide0, SequenceId::CharaSelect, -1, -1},
        {1, GameMode::Story, SequenceId::CharaSelect, -1, -1},
        {2, GameMode::Versus, SequenceId::CharaSelect, 13, 0},
        {3, GameMode::VersusComputer, SequenceId::CharaSelect, 13, 0},
        {4, GameMode::Survival, SequenceId::CharaSelect, -1, -1},
        {6, GameMode::Training, SequenceId::CharaSelect, 13, 0},
        {7, GameMode::TimeAttack, SequenceId::CharaSelect, 13, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset state, so a mode or device left by the previous result
        // cannot make the next one pass.
        game.Reset();
        // A win count is planted before each call so that clearing it can be seen; only the two
        // versus results are checked for it.
        kdcs::vs::GetVSModeInfo().wins[0] = 5;
        EXPECT_EQ(c.next, PrepareMainMenuResult(c.result)) << c.result;
        EXPECT_EQ(c.mode, game.mode) << c.result;
        EXPECT_EQ(2, game.selection[0].device) << "the human side on the menu device, result " << c.result;
        EXPECT_EQ(3, game.selection[1].device) << c.result;
        if (c.progress0 >= 0) {
            EXPECT_EQ(c.progress0, game.progress[0].character) << c.result;
            EXPECT_EQ(c.progress1, game.progress[1].character) << c.result;
        }
        EXPECT_EQ(0, game.quitRequest);
        if (c.result == 6) {
            // The player is on side 0, so the dummy has to be side 1.
            EXPECT_EQ(1, GetTrainingInfo().GetDummyPlayer()) << "the other side is the dummy";
        }
        if (c.result == 2 || c.result == 3) {
            EXPECT_EQ(0, kdcs::vs::GetVSModeInfo().GetWins(0)) << "ClearWins";
        }
    }
    // Leftovers of an earlier story run are planted here, and result 1 has to wipe the flag, the
    // scene and the character.
    kdcs::secret::GetSecretRelease().flags[4] = 1;
    GetStoryInfo().scene = 3;
    GetStoryInfo().character = 5;
    PrepareMainMenuResult(1);
    EXPECT_EQ(0, kdcs::secret::GetSecretRelease().flags[4]) << "story clears the notices";
    EXPECT_EQ(0, GetStoryInfo().scene);
    EXPECT_EQ(0, GetStoryInfo().character);
    for (auto [result, next] : {std::pair<int32_t, int32_t>{8, SequenceId::MenuKind2},
                                std::pair<int32_t, int32_t>{9, SequenceId::Matching},
                                std::pair<int32_t, int32_t>{10, SequenceId::MenuKind1}}) {
        game.Reset();
        EXPECT_EQ(next, PrepareMainMenuResult(result)) << result;
        EXPECT_EQ(0, game.quitRequest);
    }
    // Besides the quit row, numbers outside the known results, such as 11 and -1, also go to the
    // title with the quit request set.
    for (int result : {5, 11, -1}) {
        game.Reset();
        EXPECT_EQ(SequenceId::Title, PrepareMainMenuResult(result)) << result;
        EXPECT_EQ(1, game.quitRequest) << result;
    }
}

// The screen itself on the kit's main menu layout.
struct MainMenuScreen : Screen {
    ZQMainmenuManagerTask* menu = nullptr;
    // The remembered cursor is read while the screen is being built, so tests call
    // SetMainMenuCursor before Make.
    void Make() {
        menu = new ZQMainmenuManagerTask(tasks, &scene, 1);
        menu->SetGraphic(&graphic);
        const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeMainMenuLayout());
        menu->HoldLayout(pack.data(), pack.size());
        ASSERT_TRUE(menu->Initialise());
    }
};

TEST_F(MainMenuScreen, LeftFromRowFiveLandsOnRowTenAndTheConfirmedRowIsRemembered) {
    SetMainMenuCursor(5);
    Make();
    EXPECT_EQ(5, menu->GetCurrentRow());
    EXPECT_EQ(nullptr, menu->OptionScreen()) << "no option screen is built yet";
    // Flipping keeps the cursor's place on the page, but page 1 has only five rows. Cursor 5 is
    // cut to 4, which is row 6 + 4 = 10.
    menu->FlipPage();
    EXPECT_EQ(1, menu->GetPage());
    EXPECT_EQ(10, menu->GetCurrentRow()) << "cursor clamped to 4";
    menu->MoveCursor(1);
    EXPECT_EQ(6, menu->GetCurrentRow()) << "down wraps to the page's top";
    menu->MoveCursor(-1);
    EXPECT_EQ(10, menu->GetCurrentRow());
    // Options without an option screen: a back sound, and the menu stays.
    menu->Confirm();
    EXPECT_FALSE(menu->IsOptionsOpen());
    EXPECT_NE(6, menu->GetState()) << "the menu does not leave";
    // The memory still holds page 0 from the start of the test. Had the choice been accepted, row
    // 10 would have stored page 1.
    EXPECT_EQ(0, GetMainMenuPage()) << "nothing was chosen";
    menu->MoveCursor(-1), menu->MoveCursor(-1), menu->MoveCursor(-1);
    EXPECT_EQ(7, menu->GetCurrentRow());
    menu->Confirm();
    // State 6 is the one the menu takes once a row has been accepted and it is leaving.
    EXPECT_EQ(6, menu->GetState());
    EXPECT_EQ(1, GetMainMenuPage());
    EXPECT_EQ(1, GetMainMenuCursor()) << "row 7 comes back on return";
    // Only the current row's bar and plate are lit.
    EXPECT_TRUE(menu->Item(37 + 7)->IsActive());
    EXPECT_FALSE(menu->Item(37 + 10)->IsActive());
    EXPECT_FALSE(menu->Item(26 + 0)->IsActive());
    // The result is the row number itself, the same numbering that PrepareMainMenuResult takes.
    EXPECT_EQ(7, menu->GetResult());
}

// The rows some languages draw smaller keep a size near their neighbours'
// on the kit's layout: survival in Italian a tenth smaller, time attack in
// German as large as training above it.
TEST_F(MainMenuScreen, ALanguagesSmallerRowsKeepNearTheirNeighboursSize) {
    // The language is shared by the whole program, so it is put back after the loop for the tests
    // that follow.
    const int32_t saved = kdcs::GetKDCSInfo().language;
    const struct {
        int32_t language, entry, neighbour;
        float factor;
    } kCases[] = {{4, 19, 18, 0.9f}, {5, 19, 18, 0.9f}, {2, 22, 21, 1.0f}, {1, 19, 18, 1.0f}};
    for (const auto& c : kCases) {
        kdcs::GetKDCSInfo().language = c.language;
        // The screen is built anew for each language, after the language is set, so the label
        // sizes come from that language's rules.
        Make();
        const float neighbour = menu->Item(c.neighbour)->GetEntry().label[0];
        // The expected size is taken from the neighbour's label. Since that is larger than 1.0, a
        // fixed size of 0.9 or 1.0 in the rule would not match.
        EXPECT_GT(neighbour, 1.0f) << "the kit's labels draw larger than 1.0";
        EXPECT_FLOAT_EQ(neighbour * c.factor, menu->Item(c.entry)->GetEntry().label[0])
            << "language " << c.language << " entry " << c.entry;
    }
    kdcs::GetKDCSInfo().language = saved;
}

TEST_F(MainMenuScreen, UnavailableRowsAreSkippedOnceRoundThePage) {
    SetMainMenuCursor(1);
    Make();
    // These flags govern row 2 and row 9, one on each page, so skipping is tested on both.
    menu->Info().versusAvailable = 0;
    menu->Info().onlineAvailable = 0;
    menu->MoveCursor(1);
    EXPECT_EQ(3, menu->GetCurrentRow()) << "versus is passed over";
    menu->MoveCursor(-1);
    EXPECT_EQ(1, menu->GetCurrentRow());
    menu->FlipPage();
    // Cursor 1 is kept across the flip, giving row 6 + 1 = 7.
    EXPECT_EQ(7, menu->GetCurrentRow());
    // Two moves cover three rows: 7 to 8, then past 9 to 10.
    for (int i = 0; i < 2; ++i) menu->MoveCursor(1);
    EXPECT_EQ(10, menu->GetCurrentRow()) << "online is passed over";
    menu->MoveCursor(-1);
    EXPECT_EQ(8, menu->GetCurrentRow());
    menu->Info().SetAllAvailable();
}

TEST_F(MainMenuScreen, TheQuitRowResetsTheMemoryAndTheMenuComesBackToRowSeven) {
    SetMainMenuCursor(7);
    Make();
    EXPECT_EQ(7, menu->GetCurrentRow()) << "the remembered row";
    menu->FlipPage();
    EXPECT_EQ(1, menu->GetCurrentRow());
    for (int i = 0; i < 4; ++i) menu->MoveCursor(1);
    EXPECT_EQ(5, menu->GetCurrentRow());
    menu->Confirm();
    EXPECT_EQ(0, GetMainMenuPage());
    // The cursor is the telling check: remembering row 5 as usual would also give page 0, but with
    // cursor 5.
    EXPECT_EQ(0, GetMainMenuCursor()) << "quitting resets the memory";
    EXPECT_EQ(5, menu->GetResult());
}

// The highlight's sparkle: twenty works of particle 129 on the particle task,
// none left after a clear.
TEST_F(MainMenuScreen, TheHighlightSparklesOnTheParticleTask) {
    const kit::Bytes pack = kit::SampleParticlePack();
    // The particle table, the graphic and the view are set up before the particle task and the
    // menu, so the highlight finds them ready on the first cursor move.
    ASSERT_EQ(particle::TableError::kOk,
              particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), nullptr));
    CParticleTask::SetGraphic(&graphic);
    SetMenuView(&graphic, false);
    CParticleTask* particles = CParticleTask::Create(nullptr, &scene, 0);
    ASSERT_NE(nullptr, particles);
    SetMainMenuCursor(1);
    Make();
    // Moving the cursor is what sets off the sparkle; no frame is run, so the works exist as soon
    // as the call returns.
    menu->MoveCursor(1);
    EXPECT_EQ(20u, particles->WorkCount());
    GetMenuParticles().Clear();
    EXPECT_EQ(0u, particles->WorkCount());
    // This task was created without a parent, so the fixture's task manager does not release it
    // and the test deletes it by hand.
    delete particles;
    // The graphic is held in a static pointer, and the fixture's graphic ends with this test, so
    // the pointer is cleared.
    CParticleTask::SetGraphic(nullptr);
    EXPECT_EQ(nullptr, CParticleTask::Get());
    GetMenuParticles().Clear();  // without a particle task: nothing
}

// The menus' sparkles are stars of their own, not the plain spark: the
// highlight's drift up off the label, the survival total's burst and fall.
TEST(MenuParticles, TheSparklesOfTheMenusHaveLooksOfTheirOwn) {
    namespace sp = kit::sample_particles;
    const kit::Bytes pack = kit::SampleParticlePack();
    auto& res = particle::CParticleResourceManager::Instance();
    ASSERT_EQ(particle::TableError::kOk, res.BuildFrom(pack.data(), pack.size(), nullptr));
    const particle::ParticleGroupData* spark = res.Table().Record(sp::kPlainSpark);
    const particle::ParticleGroupData* glitter = res.Table().Record(sp::kMenuHighlightGlitter);
    const particle::ParticleGroupData* burst = res.Table().Record(sp::kTotalStarBurst);
    // Record returns pointers, so they are checked here before the loop reads through them.
    ASSERT_TRUE(spark && glitter && burst);
    for (const particle::ParticleGroupData* g : {glitter, burst}) {
        ASSERT_TRUE(g->look && g->motion);
        // The comparison is between pointers: the menu records must refer to other look and motion
        // entries than the plain spark does.
        EXPECT_NE(spark->look, g->look) << "record " << g->index;
        EXPECT_NE(spark->motion, g->motion) << "record " << g->index;
        EXPECT_FLOAT_EQ(256.0f / 1024.0f, g->look->uv[0]) << "the atlas's star, record " << g->index;
        EXPECT_FLOAT_EQ(0.0f, g->look->uv[1]);
    }
    EXPECT_GT(glitter->motion->accelMax.y, 0.0f) << "the glitter rises";
    // Since even the upper limit of the acceleration is negative, no piece of the burst can be
    // pushed upwards.
    EXPECT_LT(burst->motion->accelMax.y, 0.0f) << "the burst falls";
    EXPECT_LE(glitter->count.max, 3u) << "twenty spawns across a label stay light";
    EXPECT_GT(burst->look->startSize.max.x, glitter->look->startSize.max.x);
}

// ---------------------------------------------------------------------------
// The storage task
// ---------------------------------------------------------------------------

TEST(StorageTask, StartSaveWritesTheSaveOnItsNextFrameAndIsBusyUntilThen) {
    kdtest::TempDir dir("mcsave");
    // The save folder is shared by the program. It is remembered here and restored at the end, so
    // later tests do not write into the temporary directory.
    const std::string folder = GetSaveStorage().Folder();
    GetSaveStorage().SetFolder(dir.Path() + "/");
    CNextSceneManager scene;
    CNextTaskManager* tasks = CNextTaskManager::Create(&scene, "app");
    auto* storage = kdcs::mc::MCTask::Create(tasks, nullptr, 0);
    ASSERT_NE(nullptr, storage);
    EXPECT_EQ(storage, kdcs::mc::GetMCTask());
    EXPECT_EQ(0, storage->IsBusy());
    storage->StartOperation();
    EXPECT_EQ(1, storage->IsBusy()) << "busy while the save runs";
    // StartOperation only marks the save as due. The file must not exist until the task manager
    // has run a frame.
    EXPECT_FALSE(std::filesystem::exists(dir.File("save.dat")));
    tasks->Run();
    EXPECT_EQ(0, storage->IsBusy());
    // The busy flag alone would also clear after a failed save, so the result and the size of the
    // file are checked as well.
    EXPECT_EQ(1, storage->LastSaveResult());
    EXPECT_EQ(SaveLayout::kSize, std::filesystem::file_size(dir.File("save.dat")));
    tasks->Release();
    // Releasing the manager also ends the storage task, and the global accessor must then give
    // null instead of the old address.
    EXPECT_EQ(nullptr, kdcs::mc::GetMCTask());
    GetSaveStorage().SetFolder(folder);
}

}  // namespace

// The story's event tasks on the null device: the message font scene's
// mark-up and reveal, the main window's pages, portraits, icons, fades, the
// camera, questions, the telop, sounds and waits, run frame by frame by a
// task manager of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "input/GameInput.h"
#include "text/MessageData.h"
#include "effects/SmfMotion.h"
#include "engine/NextTask.h"
#include "frontend/widgets/EventMessageFontScene.h"
#include "story/EventResource.h"
#include "story/EventTasks.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/StoryArt.h"

using namespace kdcs::event;

namespace {

// Text that is out of steps is judged here as a string. The full visible count goes in as the
// total, and the result is read up to its terminator, so the 8 units past kUnits are just room to
// spare.
std::u16string Shown(const char16_t* text, int32_t steps) {
    char16_t out[EventMessageFontScene::kUnits + 8];
    EventMessageFontScene::RevealedText(text, steps, EventMessageFontScene::MeasureText(text).visible, out);
    return out;
}

// The world each test runs in: a manager with no parent, one scene and one message table. The
// destructor releases the manager in its body, before the members go, so the scene and the table
// are still there while that happens.
struct Tasks {
    Tasks() : manager(CNextTaskManager::Create(nullptr, "tasks")) {
        // Commands name a message by its place in this list: 0 is the single line, 1 the four-line
        // message, 2 to 5 a question with its three answers, 6 the two-line telop. Inserting an
        // entry shifts the numbers the tests pass, so add new ones at the end.
        const kit::Bytes file = kit::WriteUnicodeMessageTable(
            {u"One line.", u"First\nSecond\nThird\nFourth", u"Which?", u"Yes", u"No", u"Maybe", u"Roll\nOn"});
        table.SetMessageFile(file.data(), file.size());
        // Comes after SetMessageFile, as it works on the file that was just set.
        table.Relocate();
    }
    ~Tasks() { manager->Release(); }
    template <class T>
    T* Make(int32_t kind) {
        // The tests do not delete what they get: the task is given to the manager when it is
        // built, and each Run of the manager steps it. Binding no resource still runs OnBind, so a
        // task is set up before its first command.
        auto* t = new T(manager, &scene, 1000, kind);
        t->SetMessageTable(&table);
        t->Bind(nullptr, -1, 1000);
        return t;
    }
    // One Run is one frame. The tests measure time in these calls and read no clock, so the counts
    // are exact.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) manager->Run();
    }
    CNextTaskManager* manager;
    CNextSceneManager scene;
    kdcs::CUnicodeMessageData table;
};

// Starts a command to which Int, Float and Pointer add arguments in the order they are chained.
// That order and the type of each argument must fit what the task reads for the id.
EventCommand Cmd(int32_t id) { return EventCommand(id); }

}  // namespace

// Mark-up: a backslash pair is one character shown with the one after it;
// backslash-n breaks the line and takes a step; tags take none.
TEST(MessageFontScene, RevealsByStepsWithItsMarkUp) {
    struct Case {
        const char16_t* text;
        int32_t steps;
        const char16_t* shown;
    };
    // The compiler takes one level of escapes first: the first text is the four units A, \, \, B,
    // and "A\\nB" holds a backslash and an n. "a\nb" holds a real line break, which takes no step:
    // two steps already show the b.
    const Case cases[] = {
        {u"A\\\\B", 1, u"A"},        {u"A\\\\B", 2, u"A\\\\B"},  {u"A\\\\B", 3, u"A\\\\B"},
        {u"A\\nB", 1, u"A"},          {u"A\\nB", 2, u"A\\n"},      {u"A\\nB", 3, u"A\\nB"},
        {u"<i>X</i>Y", 1, u"<i>X"},   {u"<i>X</i>Y", 2, u"<i>X</i>Y"}, {u"A\\", 1, u"A"},
        {u"a\nb", 2, u"a\nb"},        {u"</i>x", 1, u"<"},  // a stray close tag ends the matching
    };
    for (const Case& c : cases) EXPECT_EQ(std::u16string(c.shown), Shown(c.text, c.steps)) << c.steps;
    // The pair counts one step of its own although step 2 already brings the B with it, so this
    // text is whole one step before its count runs out.
    EXPECT_EQ(3, EventMessageFontScene::MeasureText(u"A\\\\B").visible);
    EXPECT_EQ(3, EventMessageFontScene::MeasureText(u"A\\nB").visible);
    EXPECT_EQ(1, EventMessageFontScene::MeasureText(u"<i>X</i>").visible);
    // The page break counts visible characters up to and including the first of the fourth line:
    // a, b, c and d make 4. Three lines fit on one page, which gives -1.
    const EventMessageFontScene::Measure four = EventMessageFontScene::MeasureText(u"a\nb\nc\nd");
    EXPECT_EQ(4, four.lines);
    EXPECT_EQ(4, four.pageBreak);
    EXPECT_EQ(-1, EventMessageFontScene::MeasureText(u"a\nb\nc").pageBreak);
}

TEST(MessageFontScene, TheNewestCharacterFadesWithItsTagAndTheTextKeeps1024Units) {
    EventMessageFontScene scene;
    scene.SetText(u"<i>XY</i>");
    scene.SetRevealed(1);
    scene.SetNewestAlpha(0.5f);
    // Compose splits the text in two: main takes what is fully shown, newest the one character
    // still fading, with the tags it needs repeated in front of it.
    char16_t main[1100], newest[1100];
    ASSERT_TRUE(scene.Compose(main, newest));
    EXPECT_EQ(std::u16string(u"<i>"), std::u16string(main));
    EXPECT_EQ(std::u16string(u"<i>X"), std::u16string(newest)) << "never half a tag";
    // At full alpha there is no fade left to draw, so the X moves over to main and newest is left
    // empty.
    scene.SetNewestAlpha(1.0f);
    ASSERT_TRUE(scene.Compose(main, newest));
    EXPECT_EQ(std::u16string(u"<i>X"), std::u16string(main));
    EXPECT_TRUE(newest[0] == 0);
    // The last step is an exception to the split: even at alpha 0.5 both letters and the closing
    // tag are in main.
    scene.SetRevealed(2);
    scene.SetNewestAlpha(0.5f);
    ASSERT_TRUE(scene.Compose(main, newest));
    EXPECT_EQ(std::u16string(u"<i>XY</i>"), std::u16string(main)) << "the whole text at its last step";

    // 1100 units are cut to 1024, and the terminator stands at index 1024, behind the last unit
    // kept.
    std::u16string longText(1100, u'a');
    scene.SetText(longText.c_str());
    EXPECT_EQ(1024, scene.Length());
    EXPECT_EQ(1024, scene.VisibleCount());
    EXPECT_EQ(0, scene.Text()[1024]);
    scene.SetRevealed(0);
    EXPECT_FALSE(scene.Compose(main, newest)) << "nothing revealed draws nothing";
}

TEST(EventTasks, ColoursConvertByTheStoryRule) {
    // Red -0.2 is held at 00, green 1.5 at FF, and blue 0.5 becomes 80. The alpha byte is set on
    // the result before comparing, so this line checks the three colour bytes.
    EXPECT_EQ(0xFF00FF80u, StoryArgb(-0.2f, 1.5f, 0.5f, 1.0f) | 0xFF000000u);
    EXPECT_EQ(255, StoryColourByte(1.5f));
    EXPECT_EQ(0, StoryColourByte(-0.2f));
    EXPECT_EQ(128, StoryColourByte(0.5f));
}

namespace {
class CountingTask final : public EventTask {
public:
    using EventTask::EventTask;
    int binds = 0;

protected:
    // Bind hands this value back to its caller, so the number a test gets from Bind is how many
    // times OnBind has run on the task so far.
    int32_t OnBind() override { return ++binds; }
};
}  // namespace

TEST(EventTasks, BindingNothingOrABrokenFileStillCallsOnBind) {
    Tasks t;
    auto* task = new CountingTask(t.manager, &t.scene, 1000, 4);
    EXPECT_EQ(1, task->Bind(nullptr, -1, 10));
    EventResource broken;  // never loaded
    // A resource without data counts as a bind with no elements: OnBind runs and the element count
    // stays 0.
    EXPECT_EQ(2, task->Bind(&broken, 0, 10));
    EXPECT_EQ(0, task->ElementCount());
    EventResource plate;
    const kit::Bytes file = kit::MakeStoryNamePlate();
    ASSERT_TRUE(plate.Load(nullptr, file.data(), file.size()));
    EXPECT_EQ(3, task->Bind(&plate, 0, 10));
    EXPECT_EQ(4, task->ElementCount());
    // Setting the field does not reach the elements by itself; ApplyToElements carries it over,
    // which is why each change here is followed by that call.
    task->visible = 0;
    task->ApplyToElements();
    EXPECT_FALSE(task->Element(0)->IsEnabled()) << "hidden, still in the scene";
    task->visible = 1;
    task->ApplyToElements();
    EXPECT_TRUE(task->Element(0)->IsEnabled());
    // Each Bind replaces the one before it, so binding nothing drops the four elements of the
    // plate.
    EXPECT_EQ(4, task->Bind(nullptr, -1, 10));
    EXPECT_EQ(0, task->ElementCount());
}

namespace {
// A binary keyframe motion: a move track from (0, 0) at frame 0 to
// (dx, dy) at frame `frames`, and an alpha track from 1 to 0.5.
kit::Bytes MoveClip(uint32_t frames, float dx, float dy) {
    kit::Bytes b;
    auto u32 = [&](uint32_t v) {
        // Lowest byte first, whatever the byte order of the machine running the test.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto f32 = [&](float f) {
        uint32_t v;
        // Copies the bits of the float, so the file gets its exact pattern and not a converted
        // integer.
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    u32(SmfMotion::kMagic), u32(SmfMotion::kVersion), u32(frames), u32(16);
    // Offsets count from the start of the file: 16 bytes of header, then six counts and six
    // offsets of 4 bytes each, 48 in all. The move keys start at 64; two of them at 12 bytes
    // (frame, x, y) put the colour keys at 88. A change to either layout must be carried into
    // these sums.
    const uint32_t keys = 16 + 48, colours = keys + 2 * 12;
    // Six tracks, of which the first (move) and the last (colour) have two keys each. An empty
    // track has count 0 and offset 0.
    for (uint32_t count : {2u, 0u, 0u, 0u, 0u, 2u}) u32(count);
    for (uint32_t at : {keys, 0u, 0u, 0u, 0u, colours}) u32(at);
    u32(0), f32(0), f32(0);
    u32(frames), f32(dx), f32(dy);
    u32(0), f32(255), f32(255), f32(255), f32(255);  // bytes: alpha, red, green, blue
    u32(frames), f32(127.5f), f32(255), f32(255), f32(255);
    return b;
}
}  // namespace

// The clip player: without a clip table the task keeps its own transform;
// with one, a played clip moves and fades the elements by its keys, loops
// back to its start or holds its end.
TEST(EventTasks, AClipPlaysOverTheTransformOnlyWithAClipTable) {
    Tasks t;
    auto* task = new CountingTask(t.manager, &t.scene, 1000, 4);
    EventResource plate;
    const kit::Bytes file = kit::MakeStoryNamePlate();
    ASSERT_TRUE(plate.Load(nullptr, file.data(), file.size()));
    ASSERT_EQ(1, task->Bind(&plate, 0, 10));
    // The clip is added to this base and does not replace it, so the checks below are written
    // relative to x0 and y0.
    task->SetBasePosition(100.0f, 200.0f);
    float x0, y0, x, y;
    task->PlayClip(0, true);  // no table: nothing to play
    t.Frames(3);
    task->Element(0)->GetPosition(&x0, &y0);
    EXPECT_FLOAT_EQ(100.0f, x0);
    EXPECT_EQ(0xFFu, task->Element(0)->GetColor(0) >> 24);

    const kit::Bytes image = MoveClip(10, 50.0f, -20.0f);
    SmfMotion clip;
    ASSERT_TRUE(clip.Load(image.data(), image.size()));
    const SmfMotion* table[1] = {&clip};
    task->Clip().SetClipTable(table, 1);
    task->PlayClip(0, true);
    EXPECT_EQ(0.0f, task->Clip().Frame());
    // A frame applies the clip first and steps it afterwards, so the elements lag the frame
    // counter by one. At frame 4 of 10 the move is 0.4 * 50 = 20 and 0.4 * -20 = -8, and alpha is
    // 1 - 0.4 * 0.5 = 0.8.
    t.Frames(5);  // applied at frame 4, then stepped to 5
    task->Element(0)->GetPosition(&x, &y);
    EXPECT_FLOAT_EQ(x0 + 20.0f, x) << "four tenths of the move";
    EXPECT_FLOAT_EQ(y0 - 8.0f, y);
    EXPECT_NEAR(0.8 * 255, task->Element(0)->GetColor(0) >> 24, 1.0) << "and of the fade";
    // Ten frames in all bring the counter to the end, where it stands for one frame as finished
    // before the loop starts over.
    t.Frames(5);
    EXPECT_FLOAT_EQ(10.0f, task->Clip().Frame());
    EXPECT_TRUE(task->Clip().IsFinished());
    t.Frames(1);
    EXPECT_FLOAT_EQ(0.0f, task->Clip().Frame()) << "a looping clip goes back to its start";

    task->PlayClip(0, false);
    // Four frames more than the clip is long, to see that neither the counter nor the position
    // runs past the last key.
    t.Frames(14);
    task->Element(0)->GetPosition(&x, &y);
    EXPECT_FLOAT_EQ(x0 + 50.0f, x) << "a clip without loop holds its last key";
    EXPECT_FLOAT_EQ(10.0f, task->Clip().Frame());
}

TEST(EventTasks, TheMainWindowHoldsAFourLineMessageThenTypesTheFourth) {
    Tasks t;
    auto* w = t.Make<EventMainWindowTask>(4);
    // Opens the window. State 3 is the open window at rest, reached within 12 frames.
    EventWork* shown = w->PostCommand(Cmd(13).Int(1));
    ASSERT_NE(nullptr, shown);
    t.Frames(12);
    EXPECT_EQ(3, w->WindowState());
    EXPECT_FALSE(shown->IsBusy());
    EventWork* again = w->PostCommand(Cmd(13).Int(1));
    t.Frames(1);
    EXPECT_FALSE(again->IsBusy()) << "already open";

    EventWork* idle = w->PostCommand(Cmd(4).Int(-1).Int(0).Float(2.0f).Int(0));
    EXPECT_FALSE(idle->IsBusy()) << "message -1 clears the window";

    EventWork* m = w->PostCommand(Cmd(4).Int(1).Int(0).Float(2.0f).Int(0));
    ASSERT_TRUE(m->IsBusy());
    // Line breaks take no step, so 5 + 6 + 5 letters and the F make 17.
    const int32_t pageBreak = w->Text().PageBreak();
    ASSERT_EQ(17, pageBreak);  // "FirstSecondThird" and the F of the fourth
    // The limit of 200 lets the test fail instead of hanging when the state it waits for does not
    // come. The other waiting loops in these tests do the same.
    int frames = 0;
    while (w->HoldCounter() == 0 && frames < 200) t.Frames(1), ++frames;
    EXPECT_EQ(pageBreak - 1, w->RevealPosition()) << "three lines shown";
    // The loop above stopped on the first frame with a hold count, so 179 more frames are still
    // inside the hold of 180.
    t.Frames(179);
    EXPECT_EQ(pageBreak - 1, w->RevealPosition()) << "held 180 frames";
    EXPECT_EQ(0, w->Text().Start());
    // The page turn moves the start of the text to 16, just before the F.
    t.Frames(2);
    EXPECT_EQ(pageBreak - 1, w->Text().Start()) << "the fourth line's page";
    t.Frames(4);
    EXPECT_GT(w->RevealPosition(), 0);
    EXPECT_TRUE(m->IsBusy());
    m->Skip();
    t.Frames(2);
    EXPECT_FALSE(m->IsBusy());
}

TEST(EventTasks, PortraitsSlideInChangeAndMoveInPhases) {
    Tasks t;
    auto* p = t.Make<EventBustupTask>(11);
    // The 20 is the length in frames: the work is busy after 19 and idle after 20, when the slide
    // has gone from -40 to 0.
    EventWork* fade = p->PostCommand(Cmd(19).Int(1).Int(20).Float(2.0f).Float(0.0f).Int(0));
    ASSERT_TRUE(fade->IsBusy());
    EXPECT_FLOAT_EQ(-40.0f, p->SlideOffset()) << "40 units to the left";
    t.Frames(19);
    EXPECT_TRUE(fade->IsBusy());
    t.Frames(1);
    EXPECT_FALSE(fade->IsBusy());
    EXPECT_FLOAT_EQ(0.0f, p->offset[0]);

    EventWork* change = p->PostCommand(Cmd(20).Int(0).Int(1).Float(0).Float(0).Int(-2).Int(0));
    EXPECT_EQ(0, p->AnimationSwaps());
    t.Frames(1);
    EXPECT_EQ(1, p->AnimationSwaps()) << "one frame swaps on its first step";
    EXPECT_EQ(1, p->Facing());
    EXPECT_FALSE(change->IsBusy());

    // The lengths in frames of the three phases of one move.
    struct Move {
        int a, b, c;
    };
    for (const Move mv : {Move{4, 2, 3}, Move{0, 5, 3}, Move{0, 6, 0}, Move{-2, -1, -4}}) {
        // Puts the portrait back at (100, 50), so each case starts from the same place and its
        // range check holds.
        p->PostCommand(Cmd(18).Float(100).Float(50));
        EventWork* move = p->PostCommand(Cmd(22).Int(mv.a).Int(mv.b).Int(mv.c).Float(400).Float(-70));
        // A negative phase counts as 0 frames: {4, 2, 3} lasts 9, while {-2, -1, -4} lasts 0 and
        // its work is idle as soon as it is posted.
        const int total = std::max(0, mv.a) + std::max(0, mv.b) + std::max(0, mv.c);
        EXPECT_EQ(total > 0, move->IsBusy() != 0);
        for (int f = 1; f < total; ++f) {
            t.Frames(1);
            EXPECT_TRUE(move->IsBusy()) << f;
            // Up to the last frame x may stand still at the start but must neither fall behind it
            // nor reach the target early.
            EXPECT_GE(p->position[0], 100.0f);
            EXPECT_LT(p->position[0], 400.0f);
        }
        t.Frames(1);
        EXPECT_FALSE(move->IsBusy());
        EXPECT_FLOAT_EQ(400.0f, p->position[0]) << mv.a << mv.b << mv.c;
        EXPECT_FLOAT_EQ(-70.0f, p->position[1]);
    }
}

TEST(EventTasks, IconsFadesAndTheCameraAnswerAtOnceWhenNothingIsToDo) {
    Tasks t;
    auto* icon = t.Make<EventIconTask>(8);
    EXPECT_FALSE(icon->PostCommand(Cmd(7).Int(-1).Int(0))->IsBusy()) << "hiding a hidden icon";
    EventWork* shown = icon->PostCommand(Cmd(7).Int(2).Int(0));
    EXPECT_TRUE(shown->IsBusy());
    t.Frames(8);
    EXPECT_EQ(2, icon->Shown());
    EXPECT_FALSE(shown->IsBusy());
    EXPECT_FALSE(icon->PostCommand(Cmd(7).Int(2).Int(0))->IsBusy()) << "the same icon again";

    auto* fade = t.Make<EventFadeTask>(30);
    EventWork* cover = fade->PostCommand(Cmd(2).Int(0).Float(0).Float(0).Float(0).Float(1).Int(-1));
    EXPECT_FALSE(cover->IsBusy());
    EXPECT_FLOAT_EQ(1.0f, fade->CoverAlpha()) << "covered at once";

    auto* camera = t.Make<EventCameraTask>(29);
    // The last argument is a mask with one bit per camera value. 7 picks the first three, the eye
    // position, and the 0 before the values is the length in frames.
    EventWork* move = camera->PostCommand(Cmd(44).Int(0).Int(0).Float(1).Float(2).Float(3).Float(0).Float(0).Float(0).Int(7));
    EXPECT_FALSE(move->IsBusy());
    EXPECT_FLOAT_EQ(3.0f, camera->Current()[2]) << "a move of 0 frames jumps to the key";
    EXPECT_FLOAT_EQ(0.0f, camera->Current()[3]);
}

// The camera drives a 3D view: a timed move eases in by the square of the
// time, the roll turns the up direction, and a 2D scroll moves the eye so
// that the reference point goes the other way on the screen by as many pixels.
TEST(EventTasks, TheCameraMovesItsViewAndScrollsTheReferencePointOnTheScreen) {
    Tasks t;
    CNextView view;
    view.CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0.0f, 1.0f};
    // Set before the default view is made, because its field of view is derived from the aspect:
    // 0.7853982 / 1.6667 is about 0.471.
    view.aspect = 1280.0f / 768.0f;
    SetStoryDefaultView(view);
    EXPECT_NEAR(0.7853982f / view.aspect, view.fov, 1e-6f);
    auto* camera = t.Make<EventCameraTask>(29);
    camera->SetView(&view);
    const m3d::Vec3 reference{0.0f, 0.0f, StoryReferenceDepth()};
    // Projects with the matrices the view has at the time of the call, so a frame must run after a
    // camera command before this shows its effect.
    auto screen = [&] {
        return m3d::Project(reference, view.CurrentViewport(), view.projection, view.view, m3d::Mat4::Identity());
    };
    t.Frames(1);
    EXPECT_NEAR(kStoryEye[2], view.eye.z, 1e-4f) << "the default eye";
    EXPECT_NEAR(64.44f, StoryReferenceDepth(), 1e-4f);
    const m3d::Vec3 still = screen();
    EXPECT_NEAR(640.0f, still.x, 0.01f) << "the reference point on the middle column";

    // Eye x to 8 and roll to 0.5 over 10 frames: a quarter of the way at frame 5.
    EventWork* move = camera->PostCommand(Cmd(44).Int(0).Int(10).Float(8).Float(0).Float(0).Float(0).Float(0).Float(0.5f).Int(1 | 32));
    ASSERT_TRUE(move->IsBusy());
    // Half the time squared is a quarter: 0.25 * 8 = 2. The mask 1 | 32 picks eye x and the roll,
    // so eye y keeps its default of 12.89.
    t.Frames(5);
    EXPECT_NEAR(2.0f, view.eye.x, 1e-4f);
    EXPECT_NEAR(12.89f, view.eye.y, 1e-4f) << "values outside the mask keep theirs";
    t.Frames(5);
    EXPECT_FALSE(move->IsBusy());
    EXPECT_NEAR(8.0f, view.eye.x, 1e-4f);
    EXPECT_NEAR(-std::sin(0.5f), view.up.x, 1e-4f) << "the roll turns the up direction";
    EXPECT_NEAR(std::cos(0.5f), view.up.y, 1e-4f);

    // Back to the base, then a scroll of 100 pixels right at once.
    camera->PostCommand(Cmd(46).Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Int(0));
    // No frame runs between the two commands, so the scroll starts from the base the one before it
    // has just restored. The point then goes from column 640 to 540.
    camera->PostCommand(Cmd(45).Int(0).Int(0).Float(100).Float(0).Int(3));
    t.Frames(1);
    EXPECT_NEAR(still.x - 100.0f, screen().x, 0.05f) << "the world follows the scroll";
    EXPECT_NEAR(still.y, screen().y, 0.05f);
}

TEST(EventTasks, AQuestionWithoutAnswersClosesAfter180FramesAndWritesZero) {
    Tasks t;
    auto* q = t.Make<EventQuestionTask>(24);
    // The task writes here through the pointer as it runs, so the array must live as long as the
    // work is busy. The first entry is 1 while asking and 0 when closed, the second is the answer.
    int32_t result[2] = {0, -1};
    // Message 2 is the question, 3 to 5 are the answers, and the next number says how many answers
    // there are, here 0.
    EventWork* w = q->PostCommand(Cmd(41).Int(2).Int(3).Int(4).Int(5).Int(0).Pointer(result));
    ASSERT_TRUE(w->IsBusy());
    EXPECT_EQ(1, result[0]) << "asking";
    int frames = 0;
    while (q->QuestionState() != 4 && frames < 200) t.Frames(1), ++frames;
    ASSERT_EQ(4, q->QuestionState());
    t.Frames(180);
    EXPECT_EQ(4, q->QuestionState()) << "still waiting at 180 frames";
    frames = 0;
    while (w->IsBusy() && frames < 200) t.Frames(1), ++frames;
    EXPECT_FALSE(w->IsBusy());
    EXPECT_EQ(0, result[0]);
    EXPECT_EQ(0, result[1]) << "its cursor, 0";
}

// Up on the first of three answers wraps to the last, down from there back
// to the first; the answer is the cursor's when decided.
TEST(EventTasks, TheQuestionCursorWrapsAroundItsAnswers) {
    Tasks t;
    auto* q = t.Make<EventQuestionTask>(24);
    int32_t result[2] = {0, -1};
    EventWork* w = q->PostCommand(Cmd(41).Int(2).Int(3).Int(4).Int(5).Int(3).Pointer(result));
    int frames = 0;
    while (q->QuestionState() != 4 && frames < 200) t.Frames(1), ++frames;
    ASSERT_EQ(4, q->QuestionState());
    ASSERT_EQ(0, q->Cursor());
    // The input record the question reads. It is global and outlives the test.
    CGameInput& device = GetGameInputs().records[8];
    // Moving the cursor reads the repeat bits and deciding reads the pressed bits, so a tap sets
    // them apart.
    auto tap = [&](uint32_t repeat, uint32_t pressed) {
        device.raw.repeat = repeat, device.raw.pressed = pressed;
        t.Frames(1);
        // Cleared after one frame, or the next frame would take the same tap again and later tests
        // would start with a button down.
        device.raw.repeat = device.raw.pressed = 0;
    };
    tap(InputBit(InputBits::Up), 0);
    EXPECT_EQ(2, q->Cursor()) << "up on the first answer";
    tap(InputBit(InputBits::Down), 0);
    EXPECT_EQ(0, q->Cursor()) << "down on the last answer";
    // Goes from answer 0 back to 2, so the decision that follows gives a result that differs from
    // the cursor's starting value.
    tap(InputBit(InputBits::Up), 0);
    tap(0, InputBit(InputBits::B));
    frames = 0;
    while (w->IsBusy() && frames < 200) t.Frames(1), ++frames;
    EXPECT_FALSE(w->IsBusy());
    EXPECT_EQ(2, result[1]) << "the answer under the cursor";
}

TEST(EventTasks, ASkipInTheLineFadeShowsEveryLine) {
    Tasks t;
    auto* q = t.Make<EventQuestionTask>(24);
    int32_t result[2] = {0, -1};
    EventWork* w = q->PostCommand(Cmd(41).Int(2).Int(3).Int(4).Int(5).Int(3).Pointer(result));
    // State 2 is the fade of the lines. The wait stops on its first frame, while the last line is
    // not yet full, so the skip has something to finish.
    int frames = 0;
    while (q->QuestionState() != 2 && frames < 200) t.Frames(1), ++frames;
    ASSERT_EQ(2, q->QuestionState());
    EXPECT_LT(q->LineAlpha(3), 1.0f);
    w->skip = 1;
    t.Frames(1);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(1.0f, q->LineAlpha(k)) << k;
}

TEST(EventTasks, ATelopWhileTheBandIsUpChangesOnlyTheText) {
    Tasks t;
    auto* telop = t.Make<EventTelopTask>(23);
    EventWork* band = telop->PostCommand(Cmd(6).Int(1));
    ASSERT_TRUE(band->IsBusy());
    // Enough frames for the band to fade in; state 3 is the band standing with no text rolling.
    t.Frames(25);
    EXPECT_EQ(3, telop->TelopState());
    EXPECT_FALSE(band->IsBusy());
    // Message 6 at speed 50, with the last argument 0 so that the band stays when the roll is
    // over.
    EventWork* text = telop->PostCommand(Cmd(5).Int(6).Float(50.0f).Int(0));
    t.Frames(1);
    EXPECT_EQ(2, telop->TelopState()) << "the text rolls at once, no band fade";
    EXPECT_FLOAT_EQ(1.0f, telop->BandFade());
    EXPECT_EQ(2, telop->Lines().LineCount());
    int frames = 0;
    while (text->IsBusy() && frames < 100) t.Frames(1), ++frames;
    EXPECT_FALSE(text->IsBusy());
    EXPECT_EQ(3, telop->TelopState()) << "the band stays without hide-after";

    // With speed 0 the text cannot roll out by itself, so this work stays busy until it is
    // skipped.
    EventWork* still = telop->PostCommand(Cmd(5).Int(6).Float(0.0f).Int(1));
    t.Frames(5);
    EXPECT_TRUE(still->IsBusy()) << "a roll of speed 0 stands";
    still->Skip();
    t.Frames(1);
    EXPECT_FALSE(still->IsBusy()) << "a skip ends it";
}

TEST(EventTasks, WaitsAndSoundsTurnIdleOnTime) {
    Tasks t;
    auto* wait = t.Make<EventWaitCountTask>(21);
    EventWork* w = wait->PostCommand(Cmd(31).Int(0));
    EXPECT_TRUE(w->IsBusy());
    t.Frames(1);
    EXPECT_FALSE(w->IsBusy()) << "a wait of 0 is idle on its first frame";

    auto* voice = t.Make<EventPlayVoiceTask>(28);
    EventWork* v = voice->PostCommand(Cmd(33).Int(0));
    // Frames 1 to 4 must leave the work busy; the fifth, run after the loop, ends it.
    for (int f = 1; f < 5; ++f) {
        t.Frames(1);
        EXPECT_TRUE(v->IsBusy()) << "a voice keeps its work 5 frames, frame " << f;
    }
    t.Frames(1);
    EXPECT_FALSE(v->IsBusy());

    auto* se = t.Make<EventPlaySETask>(27);
    // The second argument asks for a loop. The work does not wait for the sound to end, so a
    // script can go on while it plays.
    EventWork* s = se->PostCommand(Cmd(32).Int(0).Int(1));
    EXPECT_TRUE(s->IsBusy());
    t.Frames(1);
    EXPECT_FALSE(s->IsBusy()) << "a looping sound is idle the next frame";
}

TEST(EventTasks, TheNamePlateNamesKnownSpeakersOnly) {
    // Speakers 0 and 28 both give their number plus 3, but 29 and 30 do not follow that rule and
    // give 23 and 32. Numbers below 0 or above 30 give -1, no plate.
    EXPECT_EQ(3, EventNameWindowTask::PatternOf(0));
    EXPECT_EQ(31, EventNameWindowTask::PatternOf(28));
    EXPECT_EQ(23, EventNameWindowTask::PatternOf(29));
    EXPECT_EQ(32, EventNameWindowTask::PatternOf(30));
    EXPECT_EQ(-1, EventNameWindowTask::PatternOf(31));
    EXPECT_EQ(-1, EventNameWindowTask::PatternOf(-3));
    Tasks t;
    auto* plate = t.Make<EventNameWindowTask>(6);
    EXPECT_FALSE(plate->PostCommand(Cmd(8).Int(77))->IsBusy()) << "a speaker past the table names nobody";
}

/*
 * Runs the help bar: a window with a text typed letter by letter and up to three key guides beside
 * it. Two typing managers hold the same text, so that once it is typed the copies can scroll past
 * one behind the other without end. The bar goes from opening (1) through typing (2) to running
 * (3), and from closing (4, 5) to idle (6). Guides are filled, then placed, and their place
 * decides the clip range in which the letters may show.
 */
#include "frontend/widgets/TextBox.h"

#include <algorithm>
#include <new>

#include "text/BitmapFont.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "frontend/TextUtil.h"
#include "frontend/widgets/UnicodeFont.h"
#include "frontend/widgets/Window.h"

namespace kdcs {
namespace menu {

namespace {

// Indexed by guide set, and not in rising order: kind 7 shows sets 2 and 1, so messages 23 and 21.
constexpr int32_t kGuideMessages[ZQTextBoxTask::kSets] = {20, 21, 23, 22};
// The guide sets each kind shows, -1 for none.
constexpr int32_t kGuideKinds[9][ZQTextBoxTask::kSlots] = {
    {0, -1, -1}, {1, -1, -1}, {2, -1, -1}, {3, -1, -1}, {0, 1, -1},
    {0, 3, -1},  {2, 3, -1},  {2, 1, -1},  {0, 2, 1},
};
// Must equal the number of rows in kGuideKinds, since FillGuides checks the kind against it before
// indexing.
constexpr int32_t kGuideKindCount = 9;
constexpr int32_t kTickerStep = 2;
// Between a guide's word and its first key cap, so the cap's frame stands
// clear of the word's last letter.
constexpr float kGuideGap = 8.0f;
// Between two caps of one guide.
constexpr float kGuideCapStep = 4.0f;
// The ticker's letters keep this far from the bar's ends and the guides.
constexpr float kTickerMargin = 12.0f;

int32_t OffsetY() { return GetKDCSInfo().language != 0 ? 23 : 19; }

// The cap of the guide's icon j, as wide as its key's name needs.
void SetGuideIcon(GuideSlot& g, int32_t j) {
    // A width of 0 or less falls back to the plain cell, so layout always has a usable width.
    const int32_t width = scn::SetKeyCapSprite(g.icons[j], g.bits[j]);
    g.widths[j] = width > 0 ? width : scn::kIconCell;
}

}  // namespace

// -- one character ----------------------------------------------------------

void ZQFontCharaScene::Draw(CNextGraphic* graphic) {
    if (!font || character[0] == 0) return;
    font->BeginDraw(graphic);
    font->SetScale(scaleX, scaleY);
    font->SetDepth(0.0f);
    font->SetPosition(x, y);
    font->DrawAtCursor(graphic, ZQUnicodeFont::PackColor(red, green, blue, alpha), character,
                       centred ? BitmapFont::kAlignCenter : 0u);
    // The font object is shared, so its scale goes back to 1 for whoever draws with it next.
    font->SetScale(1.0f, 1.0f);
    font->EndDraw(graphic);
}

// Plays one letter's entrance and copies the outcome to its scene. Appear 1 squeezes a tall, thin
// letter into its target scale; anything else fades it in. At speed 1 and target scale 1 both take
// about ten frames after the start frame.
void ZQFontCharaTask::Step() {
    switch (state) {
        case kStart:
            if (appear == 1)
                scaleX = 0.1f, scaleY = 2.0f;
            else
                alpha = 0.0f;
            state = kAnimating;
            break;
        case kAnimating:
            if (appear == 1) {
                scaleX = std::min(scaleX + 0.1f * speed, targetScaleX);
                scaleY = std::max(scaleY - 0.1f * speed, targetScaleY);
                if (scaleX >= targetScaleX && scaleY <= targetScaleY) state = kDone;
            } else {
                alpha += 0.1f * speed;
                if (alpha >= 1.0f) alpha = 1.0f, state = kDone;
            }
            break;
        default: break;
    }
    scene.red = red, scene.green = green, scene.blue = blue, scene.alpha = alpha;
    scene.scaleX = scaleX, scene.scaleY = scaleY;
}

// -- the typing manager ------------------------------------------------------

void ZQFontCharaTaskManager::FontMark::Draw(CNextGraphic* graphic) {
    if (!owner || !owner->font_) return;
    if (end)
        owner->font_->EndDraw(graphic);
    else
        owner->font_->BeginDraw(graphic);
}

ZQFontCharaTaskManager::~ZQFontCharaTaskManager() {
    for (auto& m : marks_) m.Detach();
}

// The draw list has to be stored before SetDrawPriority, which links the marks and letters into it
// and links nothing without one.
ZQFontCharaTaskManager* ZQFontCharaTaskManager::Create(INextTaskManager* manager, CNextScene* scene,
                                                       uint32_t taskPriority, int32_t drawPriority) {
    auto* typing = new (std::nothrow) ZQFontCharaTaskManager(manager, taskPriority);
    if (!typing) return nullptr;
    typing->drawList_ = scene;
    typing->marks_[1].end = true;
    for (auto& m : typing->marks_) m.owner = typing, m.SetEnabled(true);
    typing->SetDrawPriority(static_cast<uint32_t>(drawPriority));
    typing->SetFlags(typing->GetFlags() | kFlagPauseExempt);
    typing->Clear();
    return typing;
}

// Everything is unlinked first and then put back as opening mark, letters, closing mark, because
// the marks must enclose the letters at the shared priority.
void ZQFontCharaTaskManager::SetDrawPriority(uint32_t priority) {
    marks_[0].Detach();
    for (auto& c : characters_) c.scene.Detach();
    marks_[1].Detach();
    if (!drawList_) return;
    drawList_->InsertByPriority(&marks_[0], priority);
    for (auto& c : characters_) drawList_->InsertByPriority(&c.scene, priority);
    drawList_->InsertByPriority(&marks_[1], priority);
}

void ZQFontCharaTaskManager::SetFont(BitmapFont* font) {
    font_ = font;
    for (auto& c : characters_) c.scene.font = font;
}

// Takes up to kCharacters letters and drops the rest; null gives an empty text. Starting to type
// is left to Start.
void ZQFontCharaTaskManager::SetText(const char16_t* text) {
    count_ = 0;
    for (const char16_t* p = text; p && *p && count_ < kCharacters; ++p) {
        // A backslash before a double quote is dropped and the quote kept. Looking at p[1] is
        // within the text, as it is at worst the terminator.
        if (p[0] == u'\\' && p[1] == u'"') ++p;
        text_[count_++] = *p;
    }
    text_[count_] = 0;
    for (int32_t i = 0; i < kCharacters; ++i) {
        // Places past the new end get 0, which Draw skips, so no letters of a longer earlier text
        // remain.
        characters_[i].scene.character[0] = i < count_ ? text_[i] : 0;
        characters_[i].Reset();
    }
}

// The revealed count is reset by the next Step, which also moves on to typing.
void ZQFontCharaTaskManager::Start(int32_t appear) {
    for (auto& c : characters_) c.Reset();
    appear_ = appear;
    ChangeState(kStart);
}

// The text and its count stay, so a later Start types the same text again.
void ZQFontCharaTaskManager::Clear() {
    for (auto& c : characters_) c.Reset();
    revealed_ = 0.0f;
    ChangeState(kIdle);
}

void ZQFontCharaTaskManager::SetColor(float r, float g, float b, float a) { red_ = r, green_ = g, blue_ = b, alpha_ = a; }

// Sets the target along with the current scale, so a letter already in place changes at once and a
// stretching one ends at the new size.
void ZQFontCharaTaskManager::SetScale(float sx, float sy) {
    scaleX_ = sx, scaleY_ = sy;
    for (auto& c : characters_) {
        c.targetScaleX = c.scaleX = c.scene.scaleX = sx;
        c.targetScaleY = c.scaleY = c.scene.scaleY = sy;
    }
}

int32_t ZQFontCharaTaskManager::Started() const {
    int32_t n = 0;
    for (int32_t i = 0; i < count_; ++i) n += characters_[i].started;
    return n;
}

// Reveals letters, lays them out, then advances their entrances. The layout also runs in kTyped,
// because the ticker moves the base every frame and the letters have to follow it.
void ZQFontCharaTaskManager::Step() {
    if (state_ == kStart) {
        revealed_ = 0.0f;
        ChangeState(kTyping);
    } else if (state_ == kTyping || state_ == kTyped) {
        // The count may be fractional: at speed 1.5 it reads 1.5, 3, 4.5, so 2, 3 and then 5
        // letters have started.
        revealed_ = std::min(revealed_ + speed_, static_cast<float>(count_));
        float run = 0.0f, line = 0.0f;
        for (int32_t i = 0; i < count_ && static_cast<float>(i) < revealed_; ++i) {
            ZQFontCharaTask& c = characters_[i];
            // Colour and entrance are taken once per letter, so a later SetColor does not touch
            // letters already started.
            if (!c.started) {
                c.started = 1;
                c.appear = appear_;
                c.state = ZQFontCharaTask::kStart;
                c.red = red_, c.green = green_, c.blue = blue_, c.alpha = alpha_;
                c.speed = 1.0f;
                c.scene.SetEnabled(true);
            }
            c.scene.x = baseX_ + run;
            c.scene.y = baseY_ + line;
            float width = 0.0f;
            // A line feed takes no width; it sends the pen back to the base and down by one glyph
            // size.
            if (text_[i] == u'\n') {
                run = 0.0f;
                if (font_) line += font_->GlyphSize();
            } else if (font_) {
                width = font_->MeasureWidth(c.scene.character);
                run += width;
            }
            // A letter shows only while it lies wholly between the clip edges, so one that crosses
            // an edge vanishes whole instead of being cut.
            c.scene.SetEnabled(c.scene.x >= clipLeft_ && c.scene.x + width <= clipRight_);
        }
        // An empty text has nothing to wait for.
        const bool all = revealed_ >= static_cast<float>(count_);
        // The last letter starts last and all run at the same speed, so its end stands for the
        // whole text.
        if (all && (count_ == 0 || characters_[count_ - 1].state == ZQFontCharaTask::kDone)) ChangeState(kTyped);
    }
    if (state_ >= kStart && state_ <= kTyped)
        for (int32_t i = 0; i < count_; ++i)
            if (characters_[i].started) characters_[i].Step();
}

// -- the help bar ------------------------------------------------------------

ZQTextBoxTask::~ZQTextBoxTask() {
    begin_.Detach();
    end_.Detach();
    for (auto& g : guides_) {
        for (auto& icon : g.icons) icon.Detach();
        g.label.Detach();
    }
}

// Builds the bar in state 6. The marks enclose the key icons as one sprite batch, and the labels
// follow outside it because they draw with a font. Window and managers may come out null, which is
// why later code checks them.
ZQTextBoxTask* ZQTextBoxTask::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                     int32_t drawPriority, bool invisible) {
    auto* box = new (std::nothrow) ZQTextBoxTask(manager, scene, taskPriority);
    if (!box) return nullptr;
    const auto p1 = static_cast<uint32_t>(drawPriority + 1);
    if (scene) scene->InsertByPriority(&box->begin_, p1);
    box->begin_.SetEnabled(true);
    for (auto& g : box->guides_)
        for (int32_t j = 0; j < GuideSlot::kIcons; ++j) {
            SetGuideIcon(g, j);
            if (scene) scene->InsertByPriority(&g.icons[j], p1);
        }
    if (scene) scene->InsertByPriority(&box->end_, p1);
    box->end_.SetEnabled(true);
    for (auto& g : box->guides_) {
        g.label.SetFont(&GetMessageFont());
        if (scene) scene->InsertByPriority(&g.label, p1);
        g.label.SetEnabled(false);
    }
    box->window_ = scn::ZQWindow::Create(manager, scene, drawPriority, invisible ? 5 : 3, 1);
    if (box->window_) box->window_->SetTitleVisible(false);
    for (auto*& m : box->managers_) {
        m = ZQFontCharaTaskManager::Create(manager, scene, taskPriority, drawPriority);
        if (m) m->SetFont(&GetMessageFont());
    }
    // -1 stands for no message: state 2 then doesn't wait for typing.
    box->message_ = -1;
    box->SetTypingSpeed(1.0f);
    box->SetTextScale(1.0f, 1.0f);
    box->SetTextColor(0xFFFFFFFFu);
    box->SetTextOffset(90, OffsetY());
    box->SetFlags(box->GetFlags() | kFlagPauseExempt);
    box->ChangeState(6);
    return box;
}

// The managers are tasks of their own, so they are marked dead rather than deleted here.
void ZQTextBoxTask::OnDead() {
    if (window_) window_->Release();
    for (auto* m : managers_)
        if (m) m->SetAlive(false);
    delete this;
}

void ZQTextBoxTask::SetDefaults() {
    SetTextColor(0xFFFFFFFFu);
    // The rectangle comes before the text offset, which is worked out from it. With offsets 90 and
    // 19 the text starts at 90, 619.
    SetRect(640, 645, 1280, 90);
    SetTypingSpeed(1.5f);
    SetTextOffset(90, OffsetY());
    // One bit per icon: 5 shows icons 0 and 2, 10 shows icons 1 and 3.
    masks_[0] = 5, masks_[2] = 5, masks_[1] = 10, masks_[3] = 10;
}

// The mask is read by PlaceGuides, so guides already on screen keep their icons until they are
// next placed.
void ZQTextBoxTask::SetGuideButtons(int32_t set, int32_t mask) {
    if (set >= 0 && set < kSets) masks_[set] = mask;
}
int32_t ZQTextBoxTask::GetGuideButtons(int32_t set) { return set >= 0 && set < kSets ? masks_[set] : 0; }

// Moves the window alone; the text follows at the next SetTextOffset and the guides at the next
// PlaceGuides.
void ZQTextBoxTask::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    x_ = x, y_ = y, width_ = width, height_ = height;
    if (window_) window_->SetRect(x, y, width, height);
}
void ZQTextBoxTask::GetPosition(int32_t* x, int32_t* y) {
    if (x) *x = x_;
    if (y) *y = y_;
}
void ZQTextBoxTask::GetSize(int32_t* width, int32_t* height) {
    if (width) *width = width_;
    if (height) *height = height_;
}

float ZQTextBoxTask::TextWidth() const {
    return managers_[0] ? GetMessageFont().MeasureWidth(managers_[0]->Text()) : 0.0f;
}

// Puts both copies at their starting places, which also rewinds the ticker. The second copy
// follows at the larger of bar width and text width, plus the gap, the same distance Step uses as
// its reach.
void ZQTextBoxTask::SetTextOffset(int32_t ox, int32_t oy) {
    offsetX_ = ox, offsetY_ = oy;
    textX_ = x_ + ox - width_ / 2;
    textY_ = y_ + oy - height_ / 2;
    const float second = static_cast<float>(textX_) + std::max(static_cast<float>(width_), TextWidth()) + kTickerGap;
    if (managers_[0]) managers_[0]->SetBase(static_cast<float>(textX_), static_cast<float>(textY_));
    if (managers_[1]) managers_[1]->SetBase(second, static_cast<float>(textY_));
    ClipTicker();
}
void ZQTextBoxTask::GetTextOffset(int32_t* x, int32_t* y) {
    if (x) *x = offsetX_;
    if (y) *y = offsetY_;
}

void ZQTextBoxTask::SetTypingSpeed(float speed) {
    speed_ = speed;
    for (auto* m : managers_)
        if (m) m->SetSpeed(speed);
}

void ZQTextBoxTask::SetTextScale(float x, float y) {
    scaleX_ = x, scaleY_ = y;
    for (auto* m : managers_)
        if (m) m->SetScale(x, y);
}
void ZQTextBoxTask::GetTextScale(float* x, float* y) {
    if (x) *x = scaleX_;
    if (y) *y = scaleY_;
}

void ZQTextBoxTask::SetTextColor(uint32_t argb) {
    color_ = argb;
    auto channel = [&](int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0f; };
    for (auto* m : managers_)
        if (m) m->SetColor(channel(16), channel(8), channel(0), channel(24));
}

// Entrance 0 makes the letters fade in.
void ZQTextBoxTask::StartTyping() {
    for (auto* m : managers_)
        if (m) m->Start(0);
}

// Asking for the message already shown does nothing, so callers may repeat it every frame without
// restarting the typing.
void ZQTextBoxTask::SetMessage(int32_t message) {
    if (message == message_) return;
    message_ = message;
    for (auto* m : managers_)
        if (m) {
            m->Clear();
            m->SetText(message >= 0 ? UnicodeOrEmpty(GetUnicodeMessage(message)) : u"");
        }
    // The new text has another width, so the second copy's distance must be worked out again.
    SetTextOffset(offsetX_, offsetY_);
    const int32_t w = window_ ? window_->state : scn::kWindowOpen;
    // While the window is shut or closing the text is only stored; Open types it later. A missing
    // window counts as open.
    if (w != scn::kWindowClosing && w != scn::kWindowClosed && w != scn::kWindowNeverOpened) StartTyping();
    // A running bar goes back to state 2, so the guides stay away until the new text is typed.
    if (w == scn::kWindowOpen && state_ == 3) {
        ShowGuides(false);
        ChangeState(2);
    }
}

void ZQTextBoxTask::ShowGuides(bool shown) {
    for (auto& g : guides_) {
        const bool filled = g.set >= 0;
        // An icon needs its slot in use, its mask bit set and a texture to show.
        for (int32_t j = 0; j < GuideSlot::kIcons; ++j)
            g.icons[j].SetEnabled(shown && filled && g.shown[j] && g.icons[j].GetTexture() != nullptr);
        g.label.SetEnabled(shown && filled);
    }
}

// Works in two passes: the first sets the labels and adds up the total width, the second places
// words and caps from the start that the alignment gives. Horizontal 0 is left and 2 right,
// vertical 0 is top and 2 bottom; anything else centres.
void ZQTextBoxTask::PlaceGuides(int32_t hAlign, int32_t vAlign) {
    BitmapFont& font = GetMessageFont();
    float total = 0.0f;
    for (auto& g : guides_) {
        if (g.set < 0) continue;
        g.message = kGuideMessages[g.set];
        g.label.SetText(UnicodeOrEmpty(GetUnicodeMessage(g.message)));
        g.label.RevealAll();
        // These widths and gaps must match the steps of the placing loop below, or centred and
        // right-aligned guides end up shifted.
        total += g.label.Width() + 16.0f + kGuideGap;
        for (int32_t j = 0; j < GuideSlot::kIcons; ++j) {
            g.shown[j] = (masks_[g.set] >> j) & 1;
            if (g.shown[j]) total += static_cast<float>(g.widths[j]) * kGuideCapScale + kGuideCapStep;
        }
    }
    const float x = static_cast<float>(x_), y = static_cast<float>(y_);
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    const float spacing = font.LineHeight(), size = font.GlyphSize();
    float labelY = y - (spacing * 0.5f + size * 0.5f);
    if (vAlign == 0) labelY = y - h / 2 + 20;
    if (vAlign == 2) labelY = y + h / 2 - (spacing + size) - 20;
    float at = x - total / 2;
    if (hAlign == 0) at = x - w / 2 + 56;
    if (hAlign == 2) at = x + w / 2 - total - 40;
    constexpr float kCap = static_cast<float>(scn::kIconCell) * kGuideCapScale;
    constexpr float kFrame = 20.0f;  // the bar's frame, top and bottom
    // The caps stand on the words' middle line, inside the bar's frame.
    const float inner = std::max(0.0f, h / 2 - kFrame - kCap / 2);
    const float capY = std::clamp(labelY + size * 0.5f, y - inner, y + inner);
    // With no guide in use all four stay 0, which ClipTicker takes as nothing to avoid.
    guidesLeft_ = guidesRight_ = guidesTop_ = guidesBottom_ = 0;
    bool any = false;
    for (auto& g : guides_) {
        if (g.set < 0) continue;
        if (!any) guidesLeft_ = at;
        any = true;
        g.label.SetPosition(at, labelY);
        at += g.label.Width() + kGuideGap;
        for (int32_t j = 0; j < GuideSlot::kIcons; ++j) {
            if (!g.shown[j]) continue;
            const float w = static_cast<float>(g.widths[j]) * kGuideCapScale;
            g.icons[j].SetScale(kGuideCapScale, kGuideCapScale);
            // An icon's position is its centre, hence half its width is added.
            g.icons[j].SetPosition(at + w / 2, capY);
            at += w + kGuideCapStep;
        }
        guidesRight_ = at;
        at += 16;
    }
    if (any) guidesTop_ = std::min(labelY, capY - kCap / 2), guidesBottom_ = std::max(labelY + size, capY + kCap / 2);
    ClipTicker();
}

// Gives the letters the bar less a margin at each end. Guides on the same line leave them the
// wider side: for a bar from 0 to 1280 with guides from 900 to 1200, the 888 on the left beats the
// 68 on the right, and the range becomes 12 to 888.
void ZQTextBoxTask::ClipTicker() {
    float left = static_cast<float>(x_ - width_ / 2) + kTickerMargin;
    float right = static_cast<float>(x_ + width_ / 2) - kTickerMargin;
    // Guides on the text's line take their part of it: the text runs beside them.
    const float top = static_cast<float>(textY_), bottom = top + GetMessageFont().GlyphSize();
    if (guidesRight_ > guidesLeft_ && guidesTop_ < bottom && guidesBottom_ > top) {
        if (guidesLeft_ - left >= right - guidesRight_)
            right = std::min(right, guidesLeft_ - kTickerMargin);
        else
            left = std::max(left, guidesRight_ + kTickerMargin);
    }
    clipLeft_ = left, clipRight_ = right;
    for (auto* m : managers_)
        if (m) m->SetClip(left, right);
}

// Stored per set and copied to the slots by FillGuides, so a change shows at the next Open or
// change of kind.
void ZQTextBoxTask::SetGuideBits(int32_t set, const int32_t (&bits)[GuideSlot::kIcons]) {
    if (set < 0 || set >= kSets) return;
    for (int32_t j = 0; j < GuideSlot::kIcons; ++j) setBits_[set][j] = bits[j];
}

void ZQTextBoxTask::FillGuides(int32_t guideKind) {
    guideKind_ = guideKind;
    for (int32_t s = 0; s < kSlots; ++s) {
        GuideSlot& g = guides_[s];
        // A kind outside the table empties every slot, which is how a caller asks for no guides.
        g.set = guideKind >= 0 && guideKind < kGuideKindCount ? kGuideKinds[guideKind][s] : -1;
        if (g.set < 0) continue;
        // Made again each time: the menu device, and so the key's name, may have changed.
        for (int32_t j = 0; j < GuideSlot::kIcons; ++j) {
            g.bits[j] = setBits_[g.set][j];
            SetGuideIcon(g, j);
        }
    }
}

void ZQTextBoxTask::SetGuideKind(int32_t guideKind) {
    if (guideKind == guideKind_) return;
    FillGuides(guideKind);
    PlaceGuides(hAlign_, vAlign_);
    // Outside state 3 the new guides stay hidden; Step shows them when it gets there.
    ShowGuides(state_ == 3);
}

// The slots must be filled before they are placed, and the managers cleared before typing starts,
// since Clear would put them back to idle.
void ZQTextBoxTask::Open(int32_t guideKind, int32_t hAlign, int32_t vAlign) {
    hAlign_ = hAlign, vAlign_ = vAlign;
    FillGuides(guideKind);
    PlaceGuides(hAlign, vAlign);
    ShowGuides(false);
    SetTextOffset(offsetX_, offsetY_);
    for (auto* m : managers_)
        if (m) m->Clear();
    if (window_) window_->Open();
    StartTyping();
    ChangeState(1);
}

void ZQTextBoxTask::Close() {
    if (window_) window_->Close();
    // Clearing also makes the managers idle, which is what state 5 waits for.
    for (auto* m : managers_)
        if (m) m->Clear();
    ShowGuides(false);
    ChangeState(4);
}

// Showing the bar again types its text from the start; the bar's own state doesn't change.
void ZQTextBoxTask::SetVisible(bool visible) {
    if (window_) window_->SetVisible(visible);
    if (visible) {
        StartTyping();
    } else {
        for (auto* m : managers_)
            if (m) m->Clear();
    }
}

void ZQTextBoxTask::SetPriority(int32_t priority) {
    if (window_) window_->SetPriority(priority);
    // The window's ground moves at the next resort, after the letters: a
    // step above it keeps the letters over it rather than under its veil.
    const auto above = static_cast<uint32_t>(priority) + 1;
    for (auto* m : managers_)
        if (m) m->SetDrawPriority(above);
    // The guides too, or the moved ground would veil them.
    CNextScene* scene = GetScene();
    begin_.Detach();
    end_.Detach();
    for (auto& g : guides_) {
        for (auto& icon : g.icons) icon.Detach();
        g.label.Detach();
    }
    // Without a scene the marks, icons and labels simply stay unlinked.
    if (!scene) return;
    // Same order as in Create, so the marks again enclose the icons.
    scene->InsertByPriority(&begin_, above);
    for (auto& g : guides_)
        for (auto& icon : g.icons) scene->InsertByPriority(&icon, above);
    scene->InsertByPriority(&end_, above);
    for (auto& g : guides_) scene->InsertByPriority(&g.label, above);
}

void ZQTextBoxTask::Step() {
    switch (state_) {
        case 1: ChangeState(2); break;
        case 2: {
            const bool open = !window_ || window_->state == scn::kWindowOpen;
            // The first copy stands for both, as they type the same text at the same speed.
            const bool typed = message_ == -1 || !managers_[0] ||
                               managers_[0]->GetState() == ZQFontCharaTaskManager::kTyped;
            if (open && typed) {
                ShowGuides(true);
                ticker_ = 0;
                // Rewinds both copies, so scrolling begins from the resting place after the delay.
                SetTextOffset(offsetX_, offsetY_);
                ChangeState(3);
            }
            break;
        }
        case 3: {
            // The counter stops at the delay; the ticker runs from that frame on.
            if (ticker_ < kTickerDelay) ++ticker_;
            if (ticker_ < kTickerDelay) break;
            const float over = std::max(0.0f, TextWidth() - static_cast<float>(width_));
            // One lap of a copy: for a bar of 1280 and a text of 1500 it is 1500 plus the gap, for
            // a shorter text 1280 plus the gap.
            const float reach = static_cast<float>(width_) + over + kTickerGap;
            for (auto* m : managers_) {
                if (!m) continue;
                float bx = m->BaseX() - kTickerStep;
                // On by both copies' length, so the two keep their distance exactly.
                if (bx < static_cast<float>(textX_) - reach) bx += 2.0f * reach;
                m->SetBase(bx, m->BaseY());
            }
            break;
        }
        case 4:
            // State 5 follows once the window has shut, and 6 once the first manager is idle; a
            // missing window or manager does not hold the bar up.
            if (!window_ || window_->state == scn::kWindowClosed) ChangeState(5);
            break;
        case 5:
            if (!managers_[0] || managers_[0]->GetState() == ZQFontCharaTaskManager::kIdle) ChangeState(6);
            break;
        default: break;
    }
}

}  // namespace menu
}  // namespace kdcs

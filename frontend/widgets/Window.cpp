/*
 * Builds, lays out and animates framed panels whose pieces are cut from one process-wide skin and
 * drawn through one shared sprite batch. The skin and the batch have to be in place before a
 * window is created, because each window takes its piece rectangles, texture and batch when its
 * pieces are built. Two rectangles drive a window: the target its owner asked for and the current
 * one the animation is showing. Open and Close only set the state and counters; the Step calls
 * that follow do the moving, fading, showing and hiding, and Layout turns a rectangle into piece
 * positions and scales.
 */
#include "frontend/widgets/Window.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "text/MessageData.h"
#include "engine/NextBlob.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"

namespace kdcs {
namespace scn {

namespace {

// Each row is skin entry (from 1), kind, layer. Layout gives the kinds their places: 4 and 7 are
// the top corners, 3 and 6 the bottom corners, 8 and 1 the top and bottom edges, 2 and 5 the left
// and right sides.
constexpr WindowPiece kPieces0[] = {{2, 4, 0}, {4, 7, 0}, {8, 8, 0}, {1, 3, 0}, {3, 6, 0}, {7, 1, 0}, {16, 2, 0},
                                    {17, 5, 0}};
// Kinds 9 and 10 lie over the two top corners and 11 is the band above the top edge. They are on
// layer 1, so the opening shows them only when there is a title.
constexpr WindowPiece kPieces1[] = {{2, 4, 0}, {4, 7, 0},  {8, 8, 0}, {1, 3, 0}, {3, 6, 0}, {7, 1, 0},
                                    {16, 2, 0}, {17, 5, 0}, {5, 9, 1}, {6, 10, 1}, {9, 11, 1}};
constexpr WindowPiece kPieces2[] = {{13, 4, 0}, {15, 7, 0}, {21, 8, 0}, {12, 3, 0}, {14, 6, 0}, {18, 1, 0},
                                    {19, 2, 0}, {20, 5, 0}};
// One corner entry serves all six corner and edge places here. The sides are on layer 2, which
// neither the opening nor SetVisible enables.
constexpr WindowPiece kPieces3[] = {{22, 4, 0}, {22, 7, 0}, {22, 8, 0}, {22, 3, 0}, {22, 6, 0}, {22, 1, 0},
                                    {23, 2, 2}, {23, 5, 2}};
constexpr WindowPiece kPieces5[] = {{13, 4, 2}, {15, 7, 2}, {21, 8, 2}, {12, 3, 2}, {14, 6, 2}, {18, 1, 2},
                                    {19, 2, 2}, {20, 5, 2}};
// Indexed by clamped style. The length of each table has to equal the pieces field of the same row
// in kStyles, since that number bounds the loops over it.
constexpr const WindowPiece* kStylePieces[kWindowStyles] = {kPieces0, kPieces1, kPieces2, kPieces3, kPieces2,
                                                            kPieces5, kPieces1, kPieces0, kPieces2};

// Insets and padding turn a content size into a window size. In style 0, content of 200 x 100
// gives 200 + 26 + 26 + 64 = 316 by 100 + 28 + 28 + 76 = 232, and Layout then makes the background
// 264 x 176.
constexpr WindowStyle kStyles[kWindowStyles] = {
    {8, 0xFFFFF9BDu, 0.7f, 28, 28, 26, 26, 64, 76, 0xFFFFF9BDu, 1.0f},
    {11, 0xFF000000u, 0.7f, 26, 26, 26, 26, 64, 30, 0xCCE5D8BFu, 1.0f},
    {8, 0xFF574A13u, 0.8f, 28, 28, 28, 28, 46, 40, 0xFF574A13u, 1.0f},
    {8, 0xFF000000u, 0.7f, 19, 19, 0, 0, 0, 40, 0xFF000000u, 1.0f},
    {8, 0xFFFFF9BDu, 0.7f, 28, 28, 28, 28, 24, 10, 0xFFFFF9BDu, 1.0f},
    {8, 0x00FFFFFFu, 0.0f, 7, 7, 7, 7, 7, 7, 0x00FFFFFFu, 1.0f},
    {11, 0xFFFFF9BDu, 0.7f, 26, 26, 26, 26, 64, 30, 0xFFFFF9BDu, 1.0f},
    {8, 0xFF000000u, 0.7f, 28, 28, 26, 26, 64, 76, 0xFF000000u, 1.0f},
    {8, 0xFF000000u, 0.7f, 28, 28, 28, 28, 30, 10, 0xFF000000u, 1.0f},
};

// The title band of the title styles.
constexpr int32_t kTitleOffset = -74;
constexpr int32_t kTitleExtraWidth = 112;
constexpr int32_t kTitleTopInset = 17;
constexpr int32_t kTitleBottomInset = 16;
constexpr int32_t kTitleTextOffset = 8;
constexpr int32_t kTitleFont = 3;
constexpr int32_t kTitleLines = 64;
constexpr int32_t kFrames = 5;  // counter 0..5: six frames

// The position in this list is the index callers pass; LoadWindowSkin depends on the window folder
// being number 3.
const char* const kDataFolders[] = {"data/menu/ending_eng/", "data/story/cg_eng/", "data/menu/cg_eng/",
                                    "data/common/window/", "data/common/bg_select/"};

WindowSkin g_skin;
// Batch marks read this when they draw, but a sprite gets it once, in BuildPieces. Changing it
// later does not reach the pieces of existing windows.
INextSpriteManager* g_batch = nullptr;

// Out-of-range styles fall to the nearest end, so -1 becomes 0 and 12 becomes 8, and the tables
// can be indexed without another check.
int32_t ClampStyle(int32_t style) { return std::clamp(style, 0, kWindowStyles - 1); }

}  // namespace

const WindowStyle& GetWindowStyle(int32_t style) { return kStyles[ClampStyle(style)]; }

// The count may be null when the caller wants only the table.
const WindowPiece* GetWindowPieces(int32_t style, int32_t* count) {
    const int32_t s = ClampStyle(style);
    if (count) *count = kStyles[s].pieces;
    return kStylePieces[s];
}

// These are the two styles that use kPieces1, the only table with title pieces.
bool IsTitleStyle(int32_t style) { return style == 1 || style == 6; }

const char* GetDataFolder(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(std::size(kDataFolders)) ? kDataFolders[index] : nullptr;
}

WindowSkin& GetWindowSkin() { return g_skin; }
void SetWindowSpriteManager(INextSpriteManager* batch) { g_batch = batch; }
INextSpriteManager* GetWindowSpriteManager() { return g_batch; }

// The pointer is cleared after the release, so a second call does not release the texture again.
void ReleaseWindowSkin() {
    if (g_skin.texture) g_skin.texture->Release();
    g_skin.texture = nullptr;
    g_skin.compose.Release();
    g_skin.valid = false;
}

// The previous skin goes first, so every failure leaves no skin at all instead of the old one. The
// valid flag is raised only after the texture and all the entries used by the style tables have
// been checked.
bool BuildWindowSkin(CNextGraphic* graphic, void* image, size_t size) {
    ReleaseWindowSkin();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    const NextBlob::View pack = NextBlob::Relocate(image, size);
    if (!textures || !pack || pack.Count() < 2) return false;
    const NextBlobEntry picture = pack.Entry(0), list = pack.Entry(1);
    if (!picture || g_skin.compose.Load(list.data, list.size, true) != 0) return false;
    g_skin.texture = textures->LoadFromMemory(picture.data, picture.size, "zqwindow", false);
    uint32_t tw = 0, th = 0;
    if (g_skin.texture) g_skin.texture->GetInfo(&tw, &th, nullptr);
    // A placeholder texture counts as a failure, because the entry rectangles would not belong to
    // its picture.
    bool ok = g_skin.texture && !g_skin.texture->IsPlaceholder() && g_skin.compose.Count() >= kSkinEntries;
    for (uint32_t i = 0; ok && i < kSkinEntries; ++i) {
        const MenuComposeRect r = g_skin.compose.Rect(i);
        // Three texels is the least that leaves something after BuildPieces trims one from each
        // side. The position is compared before it is subtracted, because these values are
        // unsigned and tw - r.x would wrap to a huge number for an x beyond the texture.
        ok = r.width >= 3 && r.height >= 3 && r.x <= tw && r.width <= tw - r.x && r.y <= th && r.height <= th - r.y;
    }
    if (!ok) ReleaseWindowSkin();
    g_skin.valid = ok;
    return ok;
}

bool LoadWindowSkin(CNextGraphic* graphic) {
    NextBuffer file;
    NextFile::RequestSetDirectory(GetDataFolder(3));
    NextFile::RequestRead("window.bin", &file);
    NextFile::RequestResetDirectory();
    // The buffer is a local that the queued read fills, so it can be neither inspected nor freed
    // until the loader is idle.
    NextFile::WaitIdle();
    const bool ok = file.data && file.size > 0 && BuildWindowSkin(graphic, file.data, static_cast<size_t>(file.size));
    NextBuffer::Free(&file);
    if (ok)
        NextDebug::Printf("kd10: window skin %swindow.bin, %u pieces\n", GetDataFolder(3), g_skin.compose.Count());
    else
        NextDebug::Printf("kd10: %swindow.bin is missing or unusable: windows draw without frames\n",
                          GetDataFolder(3));
    return ok;
}

// -- the window -----------------------------------------------------------

void ZQWindow::BatchMark::Draw(CNextGraphic*) {
    if (!g_batch) return;
    if (end)
        g_batch->End();
    else
        g_batch->Begin(false, false);
}

// The requested style is kept as given for Style(), while table lookups use the clamped index. Any
// direction other than 1 becomes 0.
ZQWindow::ZQWindow(INextTaskManager* manager, int32_t style, int32_t direction)
    : CNextTask(manager, nullptr, 0, nullptr), style_(style), styleIndex_(ClampStyle(style)),
      direction_(direction == 1 ? 1 : 0) {}

// The scene nodes are members of the window, so they are taken out of the scene before their
// storage goes away.
ZQWindow::~ZQWindow() {
    for (int32_t i = 0; i < pieceCount_; ++i) pieces_[static_cast<size_t>(i)].Detach();
    for (BatchMark& m : marks_) m.Detach();
    background_.Detach();
    titleSquare_.Detach();
    if (titleFont_) titleFont_->Detach();
}

IWindow* ZQWindow::Create(INextTaskManager* manager, CNextScene* scene, int32_t priority, int32_t style,
                          int32_t direction) {
    auto* w = new (std::nothrow) ZQWindow(manager, style, direction);
    if (!w) return nullptr;
    // Build reads the priority for every node it inserts, so it has to be set first.
    w->priority_ = priority;
    if (!w->Build(scene)) {
        delete w;
        return nullptr;
    }
    return w;
}

// Puts the window's nodes in the scene and leaves it closed. A null scene is accepted: the parts
// are made but not inserted. The only failure is a title font that could not be created.
bool ZQWindow::Build(CNextScene* scene) {
    scene_ = scene;
    const WindowStyle& s = kStyles[styleIndex_];
    const auto p = static_cast<uint32_t>(priority_);
    background_.SetColor(s.background);
    background_.SetRectXYWH(0, 0, 16, 16);
    titleSquare_.SetColor(s.titleColor);
    titleSquare_.SetRectXYWH(0, 0, 16, 16);
    titleFont_.reset(CockpitFont::Create(kTitleFont, kTitleLines));
    if (!titleFont_) return false;
    // Title text lasts for one draw, which is why Step queues it again on each step while the
    // window is open.
    titleFont_->SetClearAfterDraw(true);
    marks_[1].end = marks_[3].end = true;
    if (scene) {
        scene->InsertByPriority(&background_, p);
        scene->InsertByPriority(&titleSquare_, p + 1);
        // Insertion order matters among nodes of equal priority: both begin marks go in before the
        // pieces and both end marks after them, so each layer is drawn inside its own begin and
        // end pair.
        scene->InsertByPriority(&marks_[0], p + 2);
        scene->InsertByPriority(&marks_[2], p);
    }
    marks_[0].SetEnabled(true);
    marks_[2].SetEnabled(true);
    BuildPieces(true);
    if (scene) {
        scene->InsertByPriority(&marks_[1], p + 2);
        scene->InsertByPriority(&marks_[3], p);
        // Above the title layer's pieces, which would cover the title.
        scene->InsertByPriority(titleFont_.get(), p + 3);
    }
    marks_[1].SetEnabled(true);
    marks_[3].SetEnabled(true);
    SetBackgroundAlpha(s.backgroundAlpha);
    title_ = kNoTitle;
    titleShown_ = true;
    // The target is still all zeros here, so this also grows it to the minimum size and does the
    // first layout.
    UpdateMinimumSize();
    state = kWindowClosed;
    SetFlags(GetFlags() | kFlagPauseExempt);
    return true;
}

// Replaces the piece sprites with those of the current style, all disabled. With titleLayerApart
// the title pieces go to priority + 2, between the upper pair of marks; otherwise all pieces share
// the base priority.
void ZQWindow::BuildPieces(bool titleLayerApart) {
    for (int32_t i = 0; i < pieceCount_; ++i) pieces_[static_cast<size_t>(i)].Detach();
    pieces_.reset();
    pieceCount_ = 0;
    int32_t count = 0;
    records_ = GetWindowPieces(styleIndex_, &count);
    // Without a good skin there is nothing to cut the frame from.
    if (!g_skin.valid) return;
    pieces_.reset(new (std::nothrow) CNextSprite[static_cast<size_t>(count)]);
    if (!pieces_) return;
    pieceCount_ = count;
    const auto p = static_cast<uint32_t>(priority_);
    for (int32_t i = 0; i < count; ++i) {
        CNextSprite& sprite = pieces_[static_cast<size_t>(i)];
        const MenuComposeRect r = g_skin.compose.Rect(static_cast<uint32_t>(records_[i].entry - 1));
        sprite.SetManager(g_batch);
        sprite.SetTexture(g_skin.texture);
        // One texel is trimmed from each side of the entry, so a 32 x 32 entry shows 30 x 30.
        // PieceSize subtracts the same 2, and the two must agree or the layout leaves gaps.
        sprite.SetSrcRect(static_cast<int32_t>(r.x) + 1, static_cast<int32_t>(r.y) + 1,
                          static_cast<int32_t>(r.width) - 2, static_cast<int32_t>(r.height) - 2);
        sprite.SetEnabled(false);
        if (scene_) scene_->InsertByPriority(&sprite, titleLayerApart && records_[i].layer == 1 ? p + 2 : p);
    }
}

// Finds the trimmed size of the style's first piece of this kind. Both results are 0 without a
// valid skin or when the style has no such piece, and the layout arithmetic relies on that.
void ZQWindow::PieceSize(int32_t kind, int32_t* w, int32_t* h) const {
    *w = *h = 0;
    if (!g_skin.valid) return;
    int32_t count = 0;
    const WindowPiece* pieces = GetWindowPieces(styleIndex_, &count);
    for (int32_t i = 0; i < count; ++i) {
        if (pieces[i].kind != kind) continue;
        const MenuComposeRect r = g_skin.compose.Rect(static_cast<uint32_t>(pieces[i].entry - 1));
        *w = static_cast<int32_t>(r.width) - 2;
        *h = static_cast<int32_t>(r.height) - 2;
        return;
    }
}

bool ZQWindow::IsTitleShown() const { return IsTitleStyle(styleIndex_) && titleShown_ && title_ != kNoTitle; }

// The smallest window is one where the corners just touch: both top corners side by side, and the
// left corners one above the other. Passing the target through SetRect again applies the new
// limit, which can enlarge the target but does not shrink it.
void ZQWindow::UpdateMinimumSize() {
    int32_t w4, h4, w7, h7, w3, h3;
    PieceSize(4, &w4, &h4);
    PieceSize(7, &w7, &h7);
    PieceSize(3, &w3, &h3);
    minWidth_ = w4 + w7;
    minHeight_ = h4 + h3;
    SetRect(target_.x, target_.y, target_.width, target_.height);
}

// The new rectangle is laid out at once, but while the window is opening or closing the next step
// replaces that layout with an animated one.
void ZQWindow::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    target_ = Rect{x, y, std::max(width, minWidth_), std::max(height, minHeight_)};
    Layout(target_);
}

void ZQWindow::SetContentRect(int32_t x, int32_t y, int32_t cw, int32_t ch) {
    const WindowStyle& s = kStyles[styleIndex_];
    SetRect(x, y, cw + s.left + s.right + s.padWidth, ch + s.top + s.bottom + s.padHeight);
}

void ZQWindow::OpenAt(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetRect(x, y, width, height);
    Open();
}

// Places every piece by its centre inside a rectangle that is itself given by centre and size.
// With a centre of (320, 240), a size of 400 x 200 and 32 x 32 corners, the top left corner lands
// at 320 - 200 + 16 = 136, 240 - 100 + 16 = 156.
void ZQWindow::Layout(const Rect& r) {
    const int32_t X = r.x, Y = r.y, W = r.width, H = r.height;
    int32_t w[12] = {}, h[12] = {};
    for (int32_t k = 1; k <= 11; ++k) PieceSize(k, &w[k], &h[k]);
    auto scale = [](int32_t span, int32_t size) {
        // A missing piece or a window with no room between its corners gives scale 0, which
        // collapses the edge instead of mirroring it with a negative scale.
        return size > 0 && span > 0 ? static_cast<float>(span) / static_cast<float>(size) : 0.0f;
    };
    const int32_t topY = Y - H / 2 + h[8] / 2;
    const float topScale = scale(W - w[4] - w[7], w[8]);
    for (int32_t i = 0; i < pieceCount_; ++i) {
        CNextSprite& s = pieces_[static_cast<size_t>(i)];
        int32_t px = X, py = Y;
        float sx = 1.0f, sy = 1.0f;
        switch (records_[i].kind) {
            case 4: case 9: px = X - W / 2 + w[4] / 2, py = Y - H / 2 + h[4] / 2; break;
            case 7: case 10: px = X + W / 2 - w[7] / 2, py = Y - H / 2 + h[7] / 2; break;
            case 3: px = X - W / 2 + w[3] / 2, py = Y + H / 2 - h[3] / 2; break;
            case 6: px = X + W / 2 - w[6] / 2, py = Y + H / 2 - h[6] / 2; break;
            case 8: py = topY, sx = topScale; break;
            case 1: py = Y + H / 2 - h[1] / 2, sx = scale(W - w[3] - w[6], w[1]); break;
            case 2:
                px = X - W / 2 + w[2] / 2;
                py = ((Y - H / 2 + h[4]) + (Y + H / 2 - h[3])) / 2;
                // The extra 2 makes a side reach one pixel under each corner, hiding the seam. At
                // height 200 with 32-pixel corners the gap is 136 and the side is stretched to
                // 138.
                sy = scale(H + 2 - h[4] - h[3], h[2]);
                break;
            case 5:
                px = X + W / 2 - w[5] / 2;
                py = ((Y - H / 2 + h[7]) + (Y + H / 2 - h[6])) / 2;
                sy = scale(H + 2 - h[7] - h[6], h[5]);
                break;
            case 11: py = topY + kTitleOffset, sx = topScale; break;
            default: break;
        }
        s.SetPosition(static_cast<float>(px), static_cast<float>(py));
        s.SetScale(sx, sy);
    }
    const WindowStyle& st = kStyles[styleIndex_];
    const int32_t bw = std::max(0, W - st.left - st.right), bh = std::max(0, H - st.top - st.bottom);
    const int32_t bx = X + st.left - st.right, by = Y + st.top - st.bottom;
    // Edges half a pixel out, as the sprites', so the square covers whole pixels.
    background_.SetRectXYWH(static_cast<float>(bx - bw / 2) - 0.5f, static_cast<float>(by - bh / 2) - 0.5f,
                            static_cast<float>(bw), static_cast<float>(bh));
    if (IsTitleStyle(styleIndex_)) {
        // The band spans the space between the top corners plus kTitleExtraWidth. With a top edge
        // 60 high it is 60 - 17 - 16 = 27 high, and both sizes stop at 0 in a small window.
        const int32_t tw = std::max(0, W - w[4] - w[7] + kTitleExtraWidth);
        const int32_t th = std::max(0, h[8] - kTitleTopInset - kTitleBottomInset);
        const int32_t ty = topY + kTitleOffset + kTitleTopInset - kTitleBottomInset;
        titleSquare_.SetRectXYWH(static_cast<float>(X - tw / 2) - 0.5f, static_cast<float>(ty - th / 2) - 0.5f,
                                 static_cast<float>(tw), static_cast<float>(th));
    }
}

void ZQWindow::SetPiecesAlpha(float alpha) {
    for (int32_t i = 0; i < pieceCount_; ++i) {
        const int32_t kind = records_[i].kind;
        // Style 3 never shows its side edges.
        const bool sideOfStyle3 = styleIndex_ == 3 && (kind == 2 || kind == 5);
        pieces_[static_cast<size_t>(i)].SetAlpha(sideOfStyle3 ? 0.0f : alpha);
    }
}

// The batch marks and the title font stay enabled. The title needs no hiding, since its text is
// queued only in the open state.
void ZQWindow::HideAll() {
    for (int32_t i = 0; i < pieceCount_; ++i) pieces_[static_cast<size_t>(i)].SetEnabled(false);
    background_.SetEnabled(false);
    titleSquare_.SetEnabled(false);
}

// Starts from the minimum size along the animated axis and hides everything; the first opening
// step shows the parts again. Calling this on an open window replays the animation.
void ZQWindow::Open() {
    current_ = target_;
    if (direction_ == 0)
        current_.width = minWidth_;
    else
        current_.height = minHeight_;
    counter_ = 0;
    state = kWindowOpening;
    Layout(current_);
    HideAll();
    subStep_ = 0;
}

// Works from any state. The closing steps start from the target size, even if the opening had not
// finished, and enable nothing, so a hidden window runs through them unseen.
void ZQWindow::Close() {
    state = kWindowClosing;
    subStep_ = 0;
}

void ZQWindow::SetTitleVisible(bool visible) {
    titleShown_ = visible;
    UpdateMinimumSize();
}

void ZQWindow::SetBackgroundAlpha(float alpha) {
    // Kept apart from the square's own alpha because the fades multiply this value and must not
    // lose it when they reach 0.
    backgroundAlpha_ = alpha;
    background_.SetAlpha(alpha);
}

int32_t ZQWindow::GetTitleWidth() {
    // Depends only on a title being set; the style and SetTitleVisible are not consulted.
    if (title_ == kNoTitle || !titleFont_) return 0;
    return titleFont_->MeasureText(GetAsciiMessage(title_), 1.0f);
}

// Shows or hides the parts without touching the state, so an owner polling it sees no change.
void ZQWindow::SetVisible(bool visible) {
    if (visible) {
        for (int32_t i = 0; i < pieceCount_; ++i)
            if (records_[i].layer == 0) pieces_[static_cast<size_t>(i)].SetEnabled(true);
        background_.SetEnabled(true);
        if (IsTitleStyle(styleIndex_)) titleSquare_.SetEnabled(true);
    } else {
        Layout(current_);
        HideAll();
    }
}

// Uses the same offsets from the base priority as Build: pieces and background at the base, title
// square at + 1, title pieces and their marks at + 2, text at + 3. Nodes already at the right
// priority are not sorted again.
void ZQWindow::SetPriority(int32_t priority) {
    const auto p = static_cast<uint32_t>(priority);
    auto move = [](CNextScene& node, uint32_t to) {
        if (node.GetPriority() != to) node.RequestResort(to);
    };
    move(background_, p);
    move(titleSquare_, p + 1);
    if (titleFont_) move(*titleFont_, p + 3);
    move(marks_[0], p + 2);
    move(marks_[1], p + 2);
    move(marks_[2], p);
    move(marks_[3], p);
    for (int32_t i = 0; i < pieceCount_; ++i)
        move(pieces_[static_cast<size_t>(i)], records_[i].layer == 1 ? p + 2 : p);
    priority_ = priority;
}

// Swaps the frame in place at the current size, without restarting an animation. The rebuilt
// pieces start disabled until SetVisible(true) or the first opening step enables them.
void ZQWindow::SetStyle(int32_t style) {
    style_ = style;
    styleIndex_ = ClampStyle(style);
    // The new pieces all sit at the base priority, between a fresh pair of
    // batch marks.
    marks_[2].Detach();
    marks_[3].Detach();
    const auto p = static_cast<uint32_t>(priority_);
    if (scene_) scene_->InsertByPriority(&marks_[2], p);
    BuildPieces(false);
    if (scene_) scene_->InsertByPriority(&marks_[3], p);
    const WindowStyle& s = kStyles[styleIndex_];
    background_.SetColor(s.background);
    SetBackgroundAlpha(s.backgroundAlpha);
    Layout(current_);
}

void ZQWindow::Step() {
    switch (state) {
        case kWindowOpening: StepOpening(); break;
        case kWindowOpen:
            if (IsTitleShown() && titleFont_) {
                // The text sits 74 - 8 = 66 pixels above the window's top edge. For a centre y of
                // 240 and a height of 200 that is 240 - 100 - 66 = 74.
                titleFont_->DrawTextCentered(AsciiOrEmpty(GetAsciiMessage(title_)), target_.x,
                                             target_.y - target_.height / 2 + kTitleOffset + kTitleTextOffset,
                                             0xFFFFFFFFu);
            }
            break;
        case kWindowClosing: StepClosing(); break;
        default: break;
    }
}

// Runs one of the six opening frames, with t falling from 1 to 0 as the counter goes from 0 to 5.
// The fourth power makes the growth fast at first and slow at the end.
void ZQWindow::StepOpening() {
    const WindowStyle& s = kStyles[styleIndex_];
    if (subStep_ == 0) {
        for (int32_t i = 0; i < pieceCount_; ++i) {
            const int32_t layer = records_[i].layer;
            // The title is looked at only on this first step, so it has to be set by then for its
            // pieces to appear with the opening.
            if (layer == 0 || (layer == 1 && IsTitleShown())) pieces_[static_cast<size_t>(i)].SetEnabled(true);
        }
        background_.SetEnabled(true);
        if (IsTitleShown()) titleSquare_.SetEnabled(true);
        if (direction_ == 0) {
            SetPiecesAlpha(0.0f);
            background_.SetAlpha(0.0f);
            titleSquare_.SetAlpha(0.0f);
        }
        subStep_ = 1;
    }
    const float t = static_cast<float>(kFrames - counter_) / static_cast<float>(kFrames);
    const float t4 = t * t * t * t;
    if (direction_ == 0) {
        // Sideways opening starts at 70% of the growth, not at the minimum. From 64 to 400, the
        // first frame is 64 + 235 = 299, made even as 300; the second is 64 + 294 = 358; the last
        // is 400.
        current_.width = minWidth_ + static_cast<int32_t>(((1.0f - t4) * 0.3f + 0.7f) *
                                                          static_cast<float>(target_.width - minWidth_));
        // Layout halves the size with integer division, so an even size keeps both edges at the
        // same distance from the centre.
        if (current_.width & 1) ++current_.width;
        SetPiecesAlpha(1.0f - t);
        background_.SetAlpha(backgroundAlpha_ * (1.0f - t));
        titleSquare_.SetAlpha(s.titleAlpha * (1.0f - t));
        current_.x = target_.x, current_.y = target_.y, current_.height = target_.height;
    } else {
        current_.height = minHeight_ + static_cast<int32_t>(static_cast<float>(target_.height - minHeight_) *
                                                            (1.0f - t4));
        if (current_.height & 1) ++current_.height;
        current_.x = target_.x, current_.y = target_.y, current_.width = target_.width;
    }
    if (counter_ >= kFrames) {
        // The exact target is taken on the last frame, which drops the rounding to even when the
        // owner asked for an odd size.
        current_ = target_;
        Layout(target_);
        state = kWindowOpen;
    } else {
        Layout(current_);
        ++counter_;
    }
}

// Mirrors the opening with u rising from 0 to 1, but the shrinking is linear and covers only 30%
// of the way to the minimum. From 400 with a minimum of 64, the last width is 400 - 100 = 300.
void ZQWindow::StepClosing() {
    const WindowStyle& s = kStyles[styleIndex_];
    if (subStep_ == 0) {
        // Close leaves the counter alone, so it is reset here; after an opening it would still
        // hold 5 and the window would vanish on the first step.
        counter_ = 0;
        subStep_ = 1;
    }
    const float u = 1.0f - static_cast<float>(kFrames - counter_) / static_cast<float>(kFrames);
    if (direction_ == 0) {
        current_.width = target_.width - static_cast<int32_t>(static_cast<float>(target_.width - minWidth_) * u * 0.3f);
        if (current_.width & 1) ++current_.width;
        SetPiecesAlpha(1.0f - u);
        background_.SetAlpha((1.0f - u) * backgroundAlpha_);
        // The title fade subtracts u instead of scaling by it, so it is held at 0 for a style
        // whose title alpha is below 1.
        titleSquare_.SetAlpha(std::max(0.0f, s.titleAlpha - u));
        current_.x = target_.x, current_.y = target_.y, current_.height = target_.height;
    } else {
        current_.height = target_.height - static_cast<int32_t>(u * 0.3f * static_cast<float>(target_.height - minHeight_));
        if (current_.height & 1) ++current_.height;
        current_.x = target_.x, current_.y = target_.y, current_.width = target_.width;
    }
    Layout(current_);
    if (counter_ >= kFrames) {
        // The parts are hidden in the same step that reports the window closed, so an owner that
        // sees kWindowClosed can release it or open it again at once.
        HideAll();
        state = kWindowClosed;
    } else {
        ++counter_;
    }
}

}  // namespace scn
}  // namespace kdcs

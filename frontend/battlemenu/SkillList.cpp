/*
 * Loads the move list pages of the two sides and shows one of them in a scrolling window. A reader
 * task requests the files and then turns them into textures in a shared record, which the window
 * reads from. SetPage just records a wish; Step carries it out by going from idle through set up,
 * fade in, shown and fade out back to idle, and LateUpdate applies the resulting alpha and text.
 * Page 0 or 1 is a side and 2 means no page. The textures must be loaded before a page can be
 * requested.
 */
#include "frontend/battlemenu/SkillList.h"

#include <algorithm>
#include <new>

#include "app/Application.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextTex.h"
#include "frontend/RenderSpace.h"
#include "frontend/options/OptionMenu.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/Window.h"

namespace kdcs::skill {

namespace {

// Indexed by character number, like kFiles: character 5 has the height 672 and the file gu.dds. A
// new character needs an entry in both.
constexpr int32_t kHeights[kCharacters] = {580, 432, 400, 492, 550, 672, 545, 340,
                                           640, 375, 340, 500, 460, 400, 280};
constexpr const char* kFiles[kCharacters] = {"yu.dds", "hi.dds", "so.dds", "wi.dds", "as.dds",
                                             "gu.dds", "da.dds", "ca.dds", "ni.dds", "dw_x.dds",
                                             "dn.dds", "ne.dds", "od.dds", "hr.dds", "la.dds"};
// Indexed by language; languages 1 and 6 share one folder.
constexpr const char* kFolders[7] = {"data/common/skilllist",     "data/common/skilllist_eng",
                                     "data/common/skilllist_ger", "data/common/skilllist_fra",
                                     "data/common/skilllist_ita", "data/common/skilllist_spa",
                                     "data/common/skilllist_eng"};
constexpr float kHalfPi = 1.5707963f;
constexpr int32_t kWindowWidth = 680;
constexpr int32_t kLabelMessage = 266;
constexpr int32_t kBounceFrames = 30;

// Uses up the file: the buffer is freed whether or not a texture comes of it. An empty file or a
// missing graphic gives null.
INextTex* MakeTexture(NextBuffer& file) {
    INextTex* texture = nullptr;
    CNextGraphic* graphic = GetGraphic();
    if (graphic && graphic->TexManager() && file.data && file.size > 0)
        texture = graphic->TexManager()->LoadFromMemory(file.data, static_cast<size_t>(file.size), nullptr, false);
    NextBuffer::Free(&file);
    return texture;
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void ReleaseTexture(INextTex*& texture) {
    if (texture) texture->Release();
    texture = nullptr;
}

// The pages' textures go with the device of their manager.
void ReleaseTexturesWithDevice(gfx::Device* device) {
    SkillListResources& r = GetSkillListResources();
    // Other devices are ignored. Once r.device is cleared below, a repeated call does nothing
    // either.
    if (!device || r.device != device) return;
    ReleaseTexture(r.header);
    for (INextTex*& page : r.pages) ReleaseTexture(page);
    r.device = nullptr;
}

}  // namespace

// An out-of-range number is clamped to the nearest character, so the table is not read past its
// ends and a height comes back even for an empty page.
int32_t PageHeight(int32_t character) { return kHeights[std::clamp(character, 0, kCharacters - 1)]; }

// A page that fits the shown height cannot scroll; a taller one scrolls by just the part that does
// not fit.
int32_t PageMaxScroll(int32_t height) { return std::max(0, height - std::min(height, kShownHeight)); }

// Null marks a number that is no character, and RequestLoad relies on this as its check.
const char* PageFile(int32_t character) {
    return character >= 0 && character < kCharacters ? kFiles[character] : nullptr;
}

const char* SkillListFolder(int32_t language) { return kFolders[std::clamp(language, 0, 6)]; }

SkillListResources& GetSkillListResources() {
    static SkillListResources resources;
    return resources;
}

// --- the reader --------------------------------------------------------------------------

CSkillListResReader::CSkillListResReader(int32_t page0, int32_t page1)
    : CNextTask(nullptr, nullptr, 0, "SkillRd"), wanted_{page0, page1} {}

// Requests the header into slot 0 and the sides' pages into slots 1 and 2, where Initialise picks
// them up. The reads must stand between the directory request and its reset, because the file
// names carry no folder.
bool CSkillListResReader::RequestLoad() {
    if (loaded_) return true;
    SkillListResources& r = GetSkillListResources();
    NextFile::RequestSetDirectory(SkillListFolder(GetKDCSInfo().language));
    NextFile::RequestRead("header.dds", &r.files[0]);
    for (int p = 0; p < 2; ++p)
        if (const char* file = wanted_[p] != kNoPage ? PageFile(wanted_[p]) : nullptr)
            NextFile::RequestRead(file, &r.files[1 + p]);
    NextFile::RequestResetDirectory();
    // Noted before it is known whether the files arrive; Initialise takes back the ones that fail.
    for (int p = 0; p < 2; ++p) r.characters[p] = PageFile(wanted_[p]) ? wanted_[p] : kNoPage;
    loaded_ = 1;
    return true;
}

bool CSkillListResReader::Initialise() {
    if (initialised_) return true;
    SkillListResources& r = GetSkillListResources();
    // The record outlives the reader, so a texture from an earlier load may still be here and
    // would be lost if overwritten.
    ReleaseTexture(r.header);
    r.header = MakeTexture(r.files[0]);
    CNextGraphic* graphic = GetGraphic();
    r.device = graphic ? graphic->Device() : nullptr;
    // Lets the textures be released with their device, even if nobody calls
    // ReleaseSkillListResources before.
    if (r.device) gfx::AddDeviceReleaseHook(ReleaseTexturesWithDevice);
    for (int p = 0; p < 2; ++p) {
        ReleaseTexture(r.pages[p]);
        r.pages[p] = MakeTexture(r.files[1 + p]);
        // Keeps the two arrays in step: a side without a texture has no character either.
        if (!r.pages[p]) r.characters[p] = kNoPage;
    }
    initialised_ = 1;
    return true;
}

CNextTask* CreateSkillListReader(int32_t page0, int32_t page1) {
    SkillListResources& r = GetSkillListResources();
    // The record owns the reader, so pointers returned by earlier calls are dead after this.
    // Textures already loaded stay until the new reader initialises.
    delete r.reader;
    r.reader = new (std::nothrow) CSkillListResReader(page0, page1);
    return r.reader;
}

// The other side is passed as empty, so loading one side this way does not keep the other side's
// page. Sides other than 0 and 1 give null and leave the present reader alone.
CNextTask* CreateSkillListReaderForSide(int32_t side, int32_t character) {
    if (side == 0) return CreateSkillListReader(character, kNoPage);
    if (side == 1) return CreateSkillListReader(kNoPage, character);
    return nullptr;
}

void FreeSkillListData() {
    SkillListResources& r = GetSkillListResources();
    ReleaseTexture(r.header);
    for (INextTex*& page : r.pages) ReleaseTexture(page);
    r.device = nullptr;
    // Covers files that were read but not yet turned into textures.
    NextBuffer::FreeArray(r.files, 3);
    r.characters[0] = r.characters[1] = kNoPage;
}

void ReleaseSkillListResources() {
    SkillListResources& r = GetSkillListResources();
    // The reader goes before the buffers and textures it works on.
    delete r.reader;
    r.reader = nullptr;
    FreeSkillListData();
}

// --- the window --------------------------------------------------------------------------

CSkillList::CSkillList(INextTaskManager* manager, CNextScene* scene, int32_t priority)
    : CNextTask(manager, scene, static_cast<uint32_t>(priority), "SkillLst") {
    // The list is opened from the pause menu, so it must keep running during the pause.
    SetFlags(GetFlags() | kFlagPauseExempt);
}

CSkillList* CSkillList::Create(INextTaskManager* manager, CNextScene* scene, int32_t priority) {
    auto* list = new (std::nothrow) CSkillList(manager, scene, priority);
    if (!list) return nullptr;
    const auto p = static_cast<uint32_t>(priority);
    INextSpriteManager* batch = scn::GetWindowSpriteManager();
    list->window_ = scn::ZQWindow::Create(manager, scene, priority, 7, 0);
    if (list->window_) list->window_->Close();
    const scn::WindowSkin& skin = scn::GetWindowSkin();
    // Insertion order counts: begin_ goes in before the arrows, and end_ after the page and header
    // sprites.
    if (scene) scene->InsertByPriority(&list->begin_, p);
    for (CNextSprite& arrow : list->arrows_) {
        arrow.SetManager(batch);
        if (skin.valid) {
            const MenuComposeRect r = skin.compose.Rect(scn::ZQItemArrow::kSkinEntry - 1);
            arrow.SetTexture(skin.texture);
            // Trims one pixel from each edge: a 32 by 32 entry at 100, 40 is taken as 30 by 30
            // from 101, 41.
            arrow.SetSrcRect(static_cast<int32_t>(r.x) + 1, static_cast<int32_t>(r.y) + 1,
                             static_cast<int32_t>(r.width) - 2, static_cast<int32_t>(r.height) - 2);
        }
        if (scene) scene->InsertByPriority(&arrow, p);
        arrow.SetEnabled(false);
    }
    // One picture serves all four arrows: mirrored for the previous page, as it is for the next,
    // and smaller and turned a quarter either way for up and down.
    list->arrows_[kArrowPrev].SetScale(-1.0f, 1.0f);
    list->arrows_[kArrowNext].SetScale(1.0f, 1.0f);
    list->arrows_[kArrowUp].SetScale(0.6f, 0.6f);
    list->arrows_[kArrowDown].SetScale(0.6f, 0.6f);
    list->arrows_[kArrowUp].SetRotation(-kHalfPi);
    list->arrows_[kArrowDown].SetRotation(kHalfPi);
    for (CNextSprite* s : {&list->pageSprite_, &list->headerSprite_}) {
        s->SetManager(batch);
        s->SetEnabled(false);
        if (scene) scene->InsertByPriority(s, p + 1);
    }
    if (scene) scene->InsertByPriority(&list->end_, p + 1);
    list->begin_.SetEnabled(true);
    list->end_.SetEnabled(true);
    list->font_ = CockpitFont::Create(7, 2);
    if (list->font_ && scene) scene->InsertByPriority(list->font_, p + 1);
    list->cx_ = kRenderWidth / 2;
    list->cy_ = kRenderHeight / 2;
    return list;
}

CSkillList::~CSkillList() {
    // The font belongs to the list and is deleted here, while the sprites are members; all of them
    // must leave the scene before their memory goes.
    if (font_) {
        font_->Detach();
        delete font_;
    }
    for (CNextSprite& arrow : arrows_) arrow.Detach();
    pageSprite_.Detach();
    headerSprite_.Detach();
    begin_.Detach();
    end_.Detach();
}

void CSkillList::OnDead() {
    if (window_) window_->Release();
    // The object is gone after this, so nothing may follow. The window is released here and not in
    // the destructor.
    delete this;
}

bool CSkillList::SetPage(int32_t page) {
    if (page == 2) {
        requested_ = 2;
        return true;
    }
    // A refused page leaves the earlier request standing, so turning towards a side without a
    // texture keeps the present page.
    if ((page != 0 && page != 1) || !GetSkillListResources().pages[page]) return false;
    requested_ = page;
    return true;
}

void CSkillList::ScrollUp() {
    // Ignored unless the page is fully shown, so scroll_ stays put during the fades.
    if (state_ == kShown) scroll_ = std::max(scroll_ - kScrollStep, 0);
}

void CSkillList::ScrollDown() {
    if (state_ == kShown) scroll_ = std::min(scroll_ + kScrollStep, maxScroll_);
}

void CSkillList::PrevPage() {
    // On page 0 this asks for page 0 again, which changes nothing.
    if (state_ == kShown) SetPage(std::max(page_ - 1, 0));
}

void CSkillList::NextPage() {
    if (state_ == kShown) SetPage(std::min(page_ + 1, 1));
}

void CSkillList::Enter(int32_t state) {
    ChangeState(state);
    // Read by the next Step, so a state's entry work happens one frame after the change.
    entered_ = 1;
}

bool CSkillList::WindowClosed() const {
    // A window that has not been opened yet counts as closed, so the first fade in opens it just
    // as later ones do.
    return !window_ || window_->state == scn::kWindowClosed || window_->state == scn::kWindowNeverOpened;
}

void CSkillList::HideArrows() {
    for (CNextSprite& arrow : arrows_) arrow.SetEnabled(false);
    for (bool& shown : arrowShown_) shown = false;
}

void CSkillList::PlaceArrows() {
    const SkillListResources& r = GetSkillListResources();
    const int32_t line = font_ ? font_->GetLineHeight(-1) : 0;
    // The range test stands before the index, so pages is not read at -1 or 2.
    arrowShown_[kArrowPrev] = page_ - 1 >= 0 && r.pages[page_ - 1];
    arrowShown_[kArrowNext] = page_ + 1 < 2 && r.pages[page_ + 1];
    arrowX_[kArrowPrev] = cx_ - kPageWidth / 2 - 50, arrowY_[kArrowPrev] = cy_;
    arrowX_[kArrowNext] = cx_ + kPageWidth / 2 + 50, arrowY_[kArrowNext] = cy_;
    // Needs page_ to be 0 or 1, which is why the fade in sets it before calling this.
    const bool tall = PageScrolls(PageHeight(r.characters[page_]));
    arrowX_[kArrowUp] = arrowX_[kArrowDown] = cx_ + kPageWidth / 2 + 25;
    arrowY_[kArrowUp] = cy_ - contentHeight_ / 2 + line + 72;
    arrowY_[kArrowDown] = cy_ + contentHeight_ / 2 - 25;
    arrowShown_[kArrowUp] = tall && scroll_ > 0;
    arrowShown_[kArrowDown] = tall && scroll_ < maxScroll_;
    bounce_ = 0;
}

// Advances the list by one frame.
void CSkillList::Step() {
    const bool entered = entered_ != 0;
    // Cleared before the switch, so that an Enter made below marks the next frame and not this
    // one.
    entered_ = 0;
    const SkillListResources& r = GetSkillListResources();
    switch (state_) {
    case kIdle:
        if (requested_ != 2) Enter(kSetUp);
        break;
    case kSetUp: {
        // Checked again because the texture may have been released with its device since SetPage
        // accepted it.
        if (requested_ == 2 || !r.pages[requested_]) {
            // Without this, idle would see the request still standing and return here forever.
            requested_ = 2;
            Enter(kIdle);
            break;
        }
        pageSprite_.SetTexture(r.pages[requested_]);
        headerSprite_.SetTexture(r.header);
        const int32_t h = PageHeight(r.characters[requested_]);
        const int32_t shown = std::min(h, kShownHeight);
        const int32_t line = font_ ? font_->GetLineHeight(-1) : 0;
        pageSprite_.SetSrcRect(0, 0, kPageWidth, shown);
        headerSprite_.SetSrcRect(0, 0, kPageWidth, kHeaderHeight);
        cx_ = kRenderWidth / 2;
        cy_ = kRenderHeight / 2;
        // Positions are centres. With 340 shown and a line height of 20 the header lands at 384 -
        // 170 + 20 - 15 = 219, and the page at 219 + 170 + 23 = 412.
        const int32_t headerY = cy_ - shown / 2 + line - 15;
        headerSprite_.SetPosition(static_cast<float>(cx_), static_cast<float>(headerY));
        headerTop_ = headerY - kHeaderHeight / 2;
        pageSprite_.SetPosition(static_cast<float>(cx_), static_cast<float>(headerY + shown / 2 + 23));
        scroll_ = 0;
        maxScroll_ = PageMaxScroll(h);
        contentHeight_ = line + shown + kHeaderHeight;
        if (window_) window_->SetContentRect(cx_, cy_, kWindowWidth, contentHeight_);
        Enter(kFadeIn);
        break;
    }
    case kFadeIn:
        if (entered) {
            alpha_ = 0.0f;
            visible_ = 1;
            counter_ = 0;
        }
        // A request withdrawn during the fade in turns straight to the fade out, which goes on
        // from the alpha reached so far.
        if (requested_ == 2) {
            Enter(kFadeOut);
            break;
        }
        if (WindowClosed()) {
            if (window_) window_->Open();
            break;
        }
        // The fade waits until the window is fully open, so the page does not appear outside its
        // frame.
        if (window_ && window_->state != scn::kWindowOpen) break;
        counter_ = std::min(counter_ + 1, kFadeFrames);
        alpha_ = static_cast<float>(counter_) / kFadeFrames;
        if (counter_ >= kFadeFrames) {
            alpha_ = 1.0f;
            page_ = requested_;
            PlaceArrows();
            Enter(kShown);
        }
        break;
    case kShown: {
        const bool tall = PageScrolls(PageHeight(r.characters[page_]));
        // Scrolling moves the part cut from the texture; the sprite itself stays where it is.
        pageSprite_.SetSrcRect(0, scroll_, kPageWidth, std::min(PageHeight(r.characters[page_]), kShownHeight));
        bounce_ = (bounce_ + 1) % kBounceFrames;
        // Runs from 0 to 9 as bounce_ goes from 0 to 29, then jumps back, so each arrow slides 9
        // pixels its own way and starts over.
        const int32_t d = bounce_ / 3;
        if (tall) {
            arrowShown_[kArrowUp] = scroll_ > 0;
            arrowShown_[kArrowDown] = scroll_ < maxScroll_;
        }
        const int32_t dx[4] = {-d, d, 0, 0}, dy[4] = {0, 0, -d, d};
        for (int k = 0; k < 4; ++k) {
            arrows_[k].SetPosition(static_cast<float>(arrowX_[k] + dx[k]), static_cast<float>(arrowY_[k] + dy[k]));
            arrows_[k].SetEnabled(arrowShown_[k] && arrows_[k].GetTexture() != nullptr);
        }
        // A page change goes through the whole cycle: fade out, window closed, idle, then set up
        // with the new page.
        if (requested_ != page_) {
            HideArrows();
            Enter(kFadeOut);
        }
        break;
    }
    case kFadeOut:
        // Picks the count that matches the present alpha: full alpha starts at 1, half alpha just
        // past the middle, and zero alpha is already past the end.
        if (entered) counter_ = static_cast<int32_t>((1.0f - alpha_) * kFadeFrames + 1.0f);
        if (counter_ < kFadeFrames) {
            alpha_ = 1.0f - static_cast<float>(counter_) / kFadeFrames;
            ++counter_;
            break;
        }
        // visible_ makes this happen once; later frames skip it and wait for the window to close.
        if (visible_) {
            alpha_ = 0.0f;
            visible_ = 0;
            page_ = 2;
            if (window_) window_->Close();
            break;
        }
        if (WindowClosed()) Enter(kIdle);
        break;
    default: break;
    }
}

// Runs on what Step left behind; the text is cleared and written again each time, so a hidden list
// leaves none.
void CSkillList::LateUpdate() {
    const bool shown = visible_ != 0;
    for (CNextSprite* s : {&pageSprite_, &headerSprite_}) {
        s->SetAlpha(alpha_);
        s->SetEnabled(shown && s->GetTexture() != nullptr);
    }
    if (!font_) return;
    font_->ClearText();
    // During the fade in page_ is not set yet, and during the fade out requested_ may already name
    // the next page, so each state uses the one that matches the picture.
    const int32_t page = state_ == kShown || state_ == kFadeOut ? page_ : requested_;
    if (!shown || (page != 0 && page != 1)) return;
    const SkillListResources& r = GetSkillListResources();
    // Half alpha gives 127, so the colour is white with 0x7F in the top byte.
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha_, 0.0f, 1.0f) * 255.0f);
    const uint32_t colour = a << 24 | 0xFFFFFFu;
    const char* label = AsciiOrEmpty(GetAsciiMessage(kLabelMessage + page));
    // Inside the header strip, clear of its edge lines.
    const int32_t x = cx_ - 340, y = headerTop_ + (kHeaderHeight - font_->GetLineHeight(-1)) / 2;
    font_->DrawText(label, x, y, colour);
    const int32_t after = x + font_->MeasureText(label, 1.0f) + font_->GetCharWidth();
    // In capitals, as the label before it and every other heading.
    char name[64] = {};
    const char* chara = menu::GetCharaNameText(r.characters[page]);
    // At most 63 characters are copied, and the zero-filled array supplies the terminator.
    // Characters outside a to z pass unchanged.
    for (size_t i = 0; chara && chara[i] && i + 1 < sizeof name; ++i)
        name[i] = chara[i] >= 'a' && chara[i] <= 'z' ? static_cast<char>(chara[i] - 'a' + 'A') : chara[i];
    font_->DrawText(name, after, y, colour);
}

}  // namespace kdcs::skill

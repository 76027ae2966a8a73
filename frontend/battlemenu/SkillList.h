// The move list: a pre-drawn page per character shown in a framed window
// under a header strip with the page's player label and character name,
// arrows to turn between the two players' pages and to scroll a page taller
// than the window. The reader task loads the header and both pages while a
// battle is set up; the battle frees them when it ends.
#pragma once

#include <cstdint>

#include "text/CockpitFont.h"
#include "engine/NextFile.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/widgets/WidgetKit.h"

class INextTex;

namespace kdcs {
namespace scn {
class IWindow;
}
namespace skill {

constexpr int32_t kCharacters = 15;
constexpr int32_t kNoPage = 15;  // the character of a missing page
constexpr int32_t kPageWidth = 640;
constexpr int32_t kHeaderHeight = 47;
constexpr int32_t kShownHeight = 465;  // a taller page scrolls
constexpr int32_t kFadeFrames = 7;
constexpr int32_t kScrollStep = 3;

// The page height of a character; an index outside 0..14 is clamped.
int32_t PageHeight(int32_t character);
// How far a page of that height scrolls (0 when it fits the window), and
// whether it does: at most 465 pixels show at once.
int32_t PageMaxScroll(int32_t height);
inline bool PageScrolls(int32_t height) { return PageMaxScroll(height) > 0; }
// The page file of a character ("yu.dds"...), null outside 0..14.
const char* PageFile(int32_t character);
// The folder of a text language 0..6 (Korean reads the English one).
const char* SkillListFolder(int32_t language);

class CSkillListResReader;

// The shared move-list resources of the running battle.
struct SkillListResources {
    INextTex* header = nullptr;
    INextTex* pages[2] = {};
    int32_t characters[2] = {kNoPage, kNoPage};
    NextBuffer files[3];  // header, page 0, page 1 until the textures are made
    CSkillListResReader* reader = nullptr;
    gfx::Device* device = nullptr;  // of the textures' manager
};
SkillListResources& GetSkillListResources();

class CSkillListResReader final : public CNextTask {
public:
    CSkillListResReader(int32_t page0, int32_t page1);
    void Step() override {}
    bool RequestLoad() override;
    // Makes the textures; a page whose image is bad stays missing and the
    // reader still reports ready, so the battle's set-up goes on.
    bool Initialise() override;

private:
    int32_t wanted_[2];
};

// Deletes a reader that was not freed and makes the new one.
CNextTask* CreateSkillListReader(int32_t page0, int32_t page1);
// Side 0: pages (character, none); side 1: (none, character); another side
// reads nothing and answers null.
CNextTask* CreateSkillListReaderForSide(int32_t side, int32_t character);
// Releases the textures and any file buffer still held.
void FreeSkillListData();
// Deletes the reader, then frees the data.
void ReleaseSkillListResources();

class ISkillList {
public:
    virtual ~ISkillList() = default;
    virtual void Release() = 0;
    virtual int32_t GetState() = 0;
    // 0 or 1 shows that page (false, nothing requested, when it has no
    // texture); 2 closes.
    virtual bool SetPage(int32_t page) = 0;
    virtual void Close() = 0;
    virtual void ScrollUp() = 0;
    virtual void ScrollDown() = 0;
    virtual void PrevPage() = 0;
    virtual void NextPage() = 0;
};

class CSkillList final : public ISkillList, public CNextTask {
public:
    enum State : int32_t { kIdle = 0, kSetUp = 1, kFadeIn = 2, kShown = 3, kFadeOut = 4 };
    enum Arrow : int32_t { kArrowPrev = 0, kArrowNext = 1, kArrowUp = 2, kArrowDown = 3 };

    // Null when memory runs out.
    static CSkillList* Create(INextTaskManager* manager, CNextScene* scene, int32_t priority);
    ~CSkillList() override;

    void Release() override { SetAlive(false); }
    int32_t GetState() override { return state_; }
    bool SetPage(int32_t page) override;
    void Close() override { SetPage(2); }
    void ScrollUp() override;
    void ScrollDown() override;
    void PrevPage() override;
    void NextPage() override;

    void Step() override;
    void LateUpdate() override;
    void OnDead() override;

    int32_t CurrentPage() const { return page_; }
    int32_t RequestedPage() const { return requested_; }
    int32_t Scroll() const { return scroll_; }
    int32_t MaxScroll() const { return maxScroll_; }
    float Alpha() const { return alpha_; }
    bool Visible() const { return visible_ != 0; }
    int32_t ContentHeight() const { return contentHeight_; }
    const CNextSprite& Page() const { return pageSprite_; }
    const CNextSprite& Header() const { return headerSprite_; }
    const CNextSprite& ArrowSprite(int32_t k) const { return arrows_[k]; }
    // Whether the arrow is shown (drawn when the skin has its picture).
    bool ArrowShown(int32_t k) const { return arrowShown_[k]; }
    scn::IWindow* Window() const { return window_; }
    CockpitFont* HeaderFont() const { return font_; }

private:
    CSkillList(INextTaskManager* manager, CNextScene* scene, int32_t priority);
    void Enter(int32_t state);
    void PlaceArrows();
    void HideArrows();
    bool WindowClosed() const;

    int32_t cx_ = 0, cy_ = 0;
    int32_t page_ = 2;
    int32_t requested_ = 2;
    CNextSprite pageSprite_, headerSprite_;
    float alpha_ = 0.0f;
    int32_t visible_ = 0;
    int32_t counter_ = 0;
    int32_t scroll_ = 0, maxScroll_ = 0;
    scn::IWindow* window_ = nullptr;
    CockpitFont* font_ = nullptr;
    CNextSprite arrows_[4];
    int32_t arrowX_[4] = {}, arrowY_[4] = {};
    bool arrowShown_[4] = {};
    int32_t bounce_ = 0;
    int32_t contentHeight_ = 0;
    int32_t headerTop_ = 0;  // the header strip's top edge, where the player label stands
    int32_t entered_ = 1;
    scn::SpriteBatchMark begin_{false}, end_{true};
};

}  // namespace skill
}  // namespace kdcs

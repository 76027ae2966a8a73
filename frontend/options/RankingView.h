// The option screen's ranking viewer: a framed window showing six pages of
// records as lines of bitmap text (score and consecutive-wins rankings,
// usage share, survival rankings, time-attack records and the match-up
// table). Left and right turn the page through a close and reopen of the
// window, up and down scroll a line with a five-frame glide, back closes.
#pragma once

#include <cstdint>

#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/options/RankingData.h"
#include "frontend/widgets/WidgetKit.h"

class CockpitFont;

namespace kdcs {
namespace scn {
class IWindow;
}
namespace menu {

class IOptionRanking {
public:
    virtual ~IOptionRanking() = default;
    virtual void Open() = 0;
    virtual bool IsClosed() = 0;
};

constexpr int32_t kRankingPages = 6;

struct RankingPageInfo {
    int32_t title;
    int32_t height;
    float stepLines;  // the line step in line heights
    int32_t visible;
    int32_t scrollLimit;
};
const RankingPageInfo& GetRankingPageInfo(int32_t page);  // clamped to 0..5

// "%d" of the place message replaced by the place, nothing else read as a
// conversion.
void FormatPlace(int32_t place, char* out, int32_t size);
// What follows a place before the name: its colon, or a blank where the
// place already ends in a stop ("1." in German), so that no line reads
// "1.:" and the columns stay where they are.
const char* PlaceMark(const char* place);

class OptionRankingTask final : public IOptionRanking, public CNextTask {
public:
    static constexpr int32_t kLines = 100;
    static constexpr int32_t kLineChars = 512;
    static constexpr int32_t kTop = 205;

    struct Line {
        int32_t tag = -1;
        char text[kLineChars] = {};
    };

    static OptionRankingTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority,
                                     int32_t drawPriority);
    ~OptionRankingTask() override;

    void Open() override;
    bool IsClosed() override { return state_ == 7; }
    void Step() override;
    void OnDead() override;

    void BuildPage(int32_t page);
    int32_t Page() const { return page_; }
    int32_t LineCount() const { return lineCount_; }
    const Line& GetLine(int32_t i) const { return lines_[i < 0 ? 0 : i >= kLines ? kLines - 1 : i]; }
    int32_t LineStep() const { return lineStep_; }
    float Offset() const { return offset_; }
    int32_t Scroll() const { return scroll_; }
    int32_t ScrollLimit() const { return scrollLimit_; }
    int32_t WindowWidth() const { return width_; }
    int32_t WindowHeight() const { return height_; }
    scn::IWindow* Window() const { return window_; }
    CockpitFont* Text() const { return text_; }
    const CNextSprite& Arrow(int32_t k) const { return arrows_[k & 3]; }
    const CRankingData& Data() const { return data_; }
    // The alpha of line i drawn at y on the current page (0: not drawn).
    int32_t EdgeAlpha(int32_t y) const;

private:
    OptionRankingTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    void Prepare(int32_t page);
    void Draw();
    void Input();
    void HideArrows(bool all);
    void AddLine(int32_t tag, const char* text);

    CockpitFont* text_ = nullptr;
    CRankingData data_;
    int32_t page_ = 0;
    Line lines_[kLines];
    int32_t lineCount_ = 0;
    int32_t lineStep_ = 0;
    float offset_ = 0.0f;
    int32_t glide_ = 0;
    int32_t direction_ = 1;
    int32_t scroll_ = 0;
    int32_t scrollLimit_ = 0;
    int32_t scrollStep_ = 1;
    scn::IWindow* window_ = nullptr;
    int32_t cx_ = 640, cy_ = 384, width_ = 0, height_ = 0;
    int32_t visible_ = 0;
    CNextSprite arrows_[4];  // up, down, left, right
    scn::SpriteBatchMark begin_{false}, end_{true};
    float restX_[4] = {}, restY_[4] = {};
    int32_t bob_ = 0;
    int32_t turnFrame_ = 0;
};

}  // namespace menu
}  // namespace kdcs

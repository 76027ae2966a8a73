// The ranking show of the attract loop and of the end of a run: the score
// ranking, the characters' usage rates, the survival and time-attack
// records and the match-up table, one page after another, then the company
// logos (or the title when a player steps in).
#pragma once

#include <cstdint>

#include "arcade/MenuSequence.h"
#include "frontend/options/RankingData.h"

class CockpitFont;

class CMenuRanking : public CMenuSequence {
public:
    static constexpr int kPages = 6;
    static constexpr int32_t kLabelEntry = 254;
    static constexpr int32_t kGridRowItem = 308;
    static constexpr int32_t kGridPictureItem = 320;
    static constexpr int32_t kTitleFirstItem = 270;
    static constexpr int32_t kTitleItems = 10;
    static constexpr uint32_t kScoreCap = 99999999u;

    static CNextSequence* Create();
    CMenuRanking() : CMenuSequence(ArcadeMenuKind::Ranking) {}
    ~CMenuRanking() override;

    void Init() override;
    void Leave() override;
    void Main() override;
    void OnMainEnter() override;
    void UpdateScreen() override;
    void UpdateTimer() override;

    int32_t Page() const { return page_; }
    int32_t PageCountdown() const { return countdown_; }
    int32_t LabelPriority() const { return labelPriority_; }
    const CRankingData& Data() const { return data_; }
    CockpitFont* GridText() const { return grid_; }

    // The portrait of a character in the layout: 3 + c up to character 10;
    // 11..14 share 14..17 with title letters and take 27..30. -1 outside 0..14.
    static int32_t CharaPicture(int32_t character);
    // The text of a row of page 0 ("%4s: %8d  g ") from a stored entry.
    static void FormatScoreRow(const char* name, size_t nameSize, uint32_t score, char* out, size_t size);
    // The share of uses as page 1 writes it; 0 % when nothing was used.
    static void FormatUsageRow(uint32_t uses, uint32_t total, char* out, size_t size);
    // The letter pictures of title 0..4 and their count; null outside.
    static const int32_t* TitleLetters(int32_t title, int32_t* count);
    // The characters of page 2's rows in order: the used tables by their
    // top score, characters 8, 11 and 14 left out. Answers the row count.
    static int32_t SurvivalRows(int32_t characters[12]);

private:
    void SetupPage(int32_t page);
    void SetRow(int32_t pictureItem, int32_t textItem, int32_t character, const char* text, float dx);
    void DrawTitle(int32_t title);
    int32_t EffectOfPage(int32_t page) const;

    int32_t page_ = 0;
    int32_t countdown_ = 0;
    int32_t labelPriority_ = 0;
    CockpitFont* grid_ = nullptr;
    CRankingData data_;
    bool first_ = true;
};

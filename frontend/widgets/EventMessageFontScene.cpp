/*
 * Holds a marked-up text and cuts it to the part that is drawn after a number of reveal steps.
 * SetText copies and measures the text and sets the reveal back to nothing, so the start and the
 * step count must be set after it. Draw asks Compose for the strings, and Compose uses Walk to
 * turn steps into unit indices and CopyCut to copy up to them. TagState decides for both measuring
 * and walking what is a tag and what is plain text.
 */
#include "frontend/widgets/EventMessageFontScene.h"

#include <algorithm>
#include <cstring>

#include "text/BitmapFont.h"

namespace kdcs {
namespace event {

namespace {

// Stops at the first difference, so a text that ends inside the tag is not read past its
// terminator.
bool At(const char16_t* p, const char16_t* tag) {
    for (; *tag; ++p, ++tag)
        if (*p != *tag) return false;
    return true;
}

// Italic tags pair off "<i>" first; a "</i>" with none open ends the
// matching, after which tags read as text.
struct TagState {
    bool open = false;
    bool matching = true;
    // The tag's length at p (0 for none) and the state after it.
    int32_t Take(const char16_t* p) {
        if (!matching || *p != u'<') return 0;
        if (At(p, u"<i>")) {
            // A second "<i>" inside an open one is shown as text, three characters long.
            if (open) return 0;
            open = true;
            return 3;
        }
        if (At(p, u"</i>")) {
            if (!open) {
                matching = false;
                return 0;
            }
            open = false;
            return 4;
        }
        return 0;
    }
};

struct Cut {
    int32_t index = 0;       // after the steps
    int32_t lastStart = -1;  // where the character of the last step begins
    bool italicBefore = false;  // an "<i>" open before that character
};

// Stops right after the last step's character, leaving any tag or line break behind it unread. One
// step into "<i>ab</i>" gives index 4, lastStart 3 and italicBefore true. With zero steps the
// index is 0 and lastStart stays -1.
Cut Walk(const char16_t* text, int32_t steps) {
    Cut c;
    TagState tags;
    int32_t i = 0, taken = 0;
    while (text[i] != 0 && taken < steps) {
        const char16_t ch = text[i];
        // Raw line breaks are passed over without taking a step.
        if (ch == 10 || ch == 13) {
            ++i;
            continue;
        }
        if (const int32_t t = tags.Take(text + i)) {
            i += t;
            continue;
        }
        if (ch == u'\\') {
            if (text[i + 1] == 0) break;  // a lone trailing backslash is never read past
            if (text[i + 1] == u'\\') {
                // Shown with the character after it.
                i += 2;
                continue;
            }
            // Taken before the character is passed, so it tells how that very character is drawn.
            c.italicBefore = tags.open;
            c.lastStart = i;
            i += 2;
            ++taken;
            continue;
        }
        c.italicBefore = tags.open;
        c.lastStart = i;
        ++i;
        ++taken;
    }
    c.index = i;
    return c;
}

size_t UnitCount(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Copies n units and terminates; drops a lone backslash at the end.
void CopyCut(const char16_t* from, size_t n, char16_t* out) {
    std::copy(from, from + n, out);
    size_t run = 0;
    while (run < n && from[n - 1 - run] == u'\\') ++run;
    // An odd run ends in a backslash without its partner: of three, two form a pair and the last
    // is dropped. An even run is kept whole.
    if (run % 2 == 1) --n;
    out[n] = 0;
}

}  // namespace

// Also forgets the font. The page break becomes 0 here, while SetText gives -1 for a text that has
// no fourth line.
void EventMessageFontScene::Reset() {
    font_ = nullptr;
    x_ = y_ = 0.0f;
    scaleX_ = scaleY_ = 1.0f;
    text_[0] = 0;
    length_ = start_ = pageBreak_ = revealed_ = visible_ = 0;
    colour_[0] = colour_[1] = colour_[2] = colour_[3] = 1.0f;
    newestAlpha_ = 1.0f;
}

EventMessageFontScene::Measure EventMessageFontScene::MeasureText(const char16_t* text) {
    Measure m;
    if (text == nullptr) return m;
    TagState tags;
    auto count = [&m] {
        ++m.visible;
        // The count has already gone up, so the page break is counted from 1: "a", "b", "c", "d"
        // on four raw lines give 4.
        if (m.lines > 3 && m.pageBreak < 0) m.pageBreak = m.visible;
    };
    for (int32_t i = 0; text[i] != 0;) {
        const char16_t ch = text[i];
        if (const int32_t t = tags.Take(text + i)) {
            i += t;
        } else if (ch == u'\\') {
            const char16_t next = text[i + 1];
            if (next == 0) break;
            count();
            // Counted before the line goes up, so the break's step belongs to the line it ends.
            if (next == u'n') ++m.lines;
            i += 2;
        } else if (ch == 10) {
            ++m.lines;
            ++i;
        } else if (ch == 13) {
            // A carriage return adds no line, so a CR LF pair counts as one break.
            ++i;
        } else {
            count();
            ++i;
        }
    }
    return m;
}

int32_t EventMessageFontScene::CutIndex(const char16_t* text, int32_t steps) {
    return text ? Walk(text, steps).index : 0;
}

// A null text acts as an empty one. Longer input is cut at kUnits, which leaves the last place of
// text_ for the terminator. Font, colour and newest alpha are kept.
void EventMessageFontScene::SetText(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (n < static_cast<size_t>(kUnits) && text[n]) ++n;
    if (n) std::memcpy(text_, text, n * sizeof(char16_t));
    text_[n] = 0;
    length_ = static_cast<int32_t>(n);
    // Measures the stored copy, so the counts fit what was kept after a cut.
    const Measure m = MeasureText(text_);
    visible_ = m.visible;
    pageBreak_ = m.pageBreak;
    start_ = revealed_ = 0;
}

void EventMessageFontScene::SetColour(float r, float g, float b, float a) {
    colour_[0] = r, colour_[1] = g, colour_[2] = b, colour_[3] = a;
}

void EventMessageFontScene::SetColor(uint32_t argb) {
    colour_[0] = static_cast<float>((argb >> 16) & 255) / 255.0f;
    colour_[1] = static_cast<float>((argb >> 8) & 255) / 255.0f;
    colour_[2] = static_cast<float>(argb & 255) / 255.0f;
    colour_[3] = static_cast<float>(argb >> 24) / 255.0f;
}

uint32_t EventMessageFontScene::ColorArgb() const {
    auto byte = [](float v) -> uint32_t {
        if (v >= 1.0f) return 255;
        // Written this way round so that NaN gives 0 too, as converting it to an integer is
        // undefined.
        if (!(v > 0.0f)) return 0;
        // Rounds to the nearest step, so a byte set through SetColor comes back unchanged: 128
        // becomes 128.5 and then 128.
        return static_cast<uint32_t>(v * 255.0f + 0.5f);
    };
    return byte(colour_[3]) << 24 | byte(colour_[0]) << 16 | byte(colour_[1]) << 8 | byte(colour_[2]);
}

float EventMessageFontScene::Width() const { return font_ ? font_->MeasureWidth(text_) : 0.0f; }

void EventMessageFontScene::RevealedText(const char16_t* text, int32_t revealed, int32_t visible, char16_t* out) {
    const Cut c = revealed < 0 || revealed >= visible ? Cut{static_cast<int32_t>(UnitCount(text))} : Walk(text, revealed);
    CopyCut(text, static_cast<size_t>(c.index), out);
}

bool EventMessageFontScene::Compose(char16_t* main, char16_t* newest) const {
    main[0] = newest[0] = 0;
    if (revealed_ == 0 || start_ >= visible_) return false;
    const char16_t* p = text_ + Walk(text_, start_).index;
    // Walk leaves the line feed after the last skipped character unread; without this the new part
    // would begin with an empty line.
    if (*p == 10) ++p;
    const int32_t rest = visible_ - start_;
    const size_t len = UnitCount(p);
    if (revealed_ < 0 || revealed_ >= rest) {
        CopyCut(p, len, main);
        return true;
    }
    const Cut c = Walk(p, revealed_);
    // While fading, the newest character gets its own string: two steps into "abc" give "a" and
    // "b". At full alpha both stay in one.
    if (newestAlpha_ < 1.0f && c.lastStart >= 0) {
        CopyCut(p, static_cast<size_t>(c.lastStart), main);
        size_t k = 0;
        // The opening tag went into the other string, so it is repeated here to keep the character
        // italic.
        if (c.italicBefore) newest[k++] = u'<', newest[k++] = u'i', newest[k++] = u'>';
        CopyCut(p + c.lastStart, static_cast<size_t>(c.index - c.lastStart), newest + k);
    } else {
        CopyCut(p, static_cast<size_t>(c.index), main);
    }
    return true;
}

void EventMessageFontScene::Draw(CNextGraphic* graphic) {
    if (!font_) return;
    // Shared by all instances and refilled on each draw. The spare units hold a repeated "<i>" and
    // the terminator.
    static char16_t main[kUnits + 8], newest[kUnits + 8];
    if (!Compose(main, newest)) return;
    const uint32_t argb = ColorArgb();
    font_->BeginDraw(graphic);
    font_->SetScale(scaleX_, scaleY_);
    font_->SetDepth(0.0f);
    font_->Draw(graphic, x_, y_, argb, main, 0);
    if (newest[0]) {
        const float a = std::clamp(static_cast<float>(argb >> 24) / 255.0f * newestAlpha_, 0.0f, 1.0f);
        const uint32_t faded = (static_cast<uint32_t>(a * 255.0f) << 24) | (argb & 0xFFFFFFu);
        // Takes no position, so it has to follow the main part's draw directly.
        font_->DrawAtCursor(graphic, faded, newest, 0);
    }
    font_->EndDraw(graphic);
}

}  // namespace event
}  // namespace kdcs

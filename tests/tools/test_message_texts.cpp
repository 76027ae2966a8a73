// The shipped message texts (data/text/messages.txt and messages_8bit.txt):
// every number a screen shows reads, in each of the seven languages, a text
// written for it (no numbered stand-in, no tagged copy of the English, no
// English left in another language), and the fonts the kit makes carry
// every character of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Utf8.h"
#include "tools/kit/ArcadeArt.h"
#include "tools/kit/EndingArt.h"
#include "tools/kit/FighterNames.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/ResultArt.h"
#include "tools/kit/SkillListArt.h"
#include "tools/kit/TypeFace.h"

// A named namespace: the folder's tests compile in one unity batch.
namespace shipped_texts {

constexpr int kJapanese = 0, kEnglish = 1, kKorean = 6;

struct Sources {
    kit::MessageSource shared, narrowOnly;
    Sources() {
        std::string error;
        EXPECT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/text/messages.txt", shared, &error)) << error;
        EXPECT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/text/messages_8bit.txt", narrowOnly, &error)) << error;
    }
    static std::string At(const kit::MessageSource& m, int l, int n) {
        return n >= 0 && size_t(n) < m.Count() ? m.texts[size_t(l)][size_t(n)] : std::string();
    }
    // As the kit writes the UTF-16 table: the language's line, else English.
    std::string Wide(int l, int n) const {
        const std::string own = At(shared, l, n);
        return own.empty() ? At(shared, kEnglish, n) : own;
    }
    // As the kit writes the 8-bit table: the number's own 8-bit line (the
    // language's, else the English one), else the shared line.
    std::string Narrow(int l, int n) const {
        const std::string own = At(narrowOnly, l, n), english = At(narrowOnly, kEnglish, n);
        if (!own.empty()) return own;
        if (!english.empty()) return english;
        return At(shared, l, n);
    }
};

const Sources& Texts() {
    static const Sources s;
    return s;
}

enum Table { kWide, kNarrow };

// What the screens read: the table, and the numbers.
struct Group {
    const char* what;
    Table table;
    std::vector<std::pair<int, int>> ranges;  // inclusive
};

const std::vector<Group>& ShownGroups() {
    static const std::vector<Group> groups = {
        {"storage notices", kWide, {{0, 7}}},
        {"main menu help", kWide, {{8, 18}, {342, 342}}},
        {"main menu labels", kNarrow, {{164, 176}}},
        {"button guides and prompts", kWide, {{19, 23}, {313, 329}, {510, 514}}},
        {"gallery help", kWide, {{24, 55}, {57, 119}, {346, 347}}},
        {"unlock notices", kWide, {{28, 55}, {65, 116}}},
        {"option help", kWide, {{120, 153}}},
        {"option labels and values", kNarrow, {{0, 55}, {490, 491}}},
        {"pause and training help", kWide, {{185, 206}}},
        {"pause and training labels", kNarrow, {{56, 112}}},
        {"training read-outs and recorder", kNarrow, {{113, 113}, {118, 124}, {492, 493}}},
        {"gallery labels", kNarrow, {{125, 129}}},
        {"key configuration", kNarrow, {{130, 163}}},
        {"message boxes", kWide, {{207, 238}}},
        {"online help", kWide, {{239, 265}, {343, 344}}},
        {"online labels", kNarrow, {{196, 269}, {429, 434}}},
        {"results", kNarrow, {{268, 281}}},
        {"story notices", kWide, {{282, 312}}},
        {"cockpit and rankings", kNarrow, {{282, 324}, {902, 902}}},
        {"controller notice", kWide, {{341, 341}}},
        {"music names", kNarrow, {{325, 356}}},
        {"staff roll", kNarrow, {{357, 421}}},
    };
    return groups;
}

bool IsFighterName(const std::string& text) {
    for (int c = 0; c < kit::kFighterNames; ++c)
        if (text == kit::FighterName(c)) return true;
    return false;
}

bool HasNonLatin1(const std::string& utf8) {
    for (char32_t c : kit::DecodeUtf8(utf8))
        if (c > 0xFF) return true;
    return false;
}

// Why a text is not one written for its place, or "" when it is.
std::string Fault(const std::string& text, const std::string& english, int l, Table table) {
    static const std::regex placeholder(
        R"((help|notice|secret|setting|item|row|heading|category|scene|line|text|message) \d+|^(Main menu help|Option help|Pause help|Notice|Storage|Guide|Join|Confirm|Prompt|Staff roll|Key configuration|Gallery help|Results|Move list|Option): )");
    static const std::regex tag(R"(［|\[(Deutsch|Français|Italiano|Español)\])");
    if (text.empty()) return "empty";
    if (std::regex_search(text, placeholder)) return "a numbered stand-in";
    if (std::regex_search(text, tag)) return "a tagged copy";
    if (l == kEnglish || IsFighterName(text)) return "";
    const bool cjk = l == kJapanese || l == kKorean;
    // A button letter or a blank reads alike in every table.
    static const std::regex word(R"([A-Za-z]{2,})");
    const bool letters = table == kNarrow && !std::regex_search(english, word);
    if (cjk && !HasNonLatin1(text) && text != "OK" && !letters) return "not written in the language";
    // A single word may be the same in two languages (Arcade, Training,
    // "1 ROUND", "TYPE A"); two words or more of English in another
    // language are an untranslated copy.
    static const std::regex words(R"([A-Za-z]{2,}[^A-Za-z]+[A-Za-z]{2,})");
    if (!cjk && text == english && std::regex_search(english, words) && english != "HEAT UP" &&
        english != "KD10 ARCADE")
        return "the English text";
    std::string latin;
    if (!cjk && !kit::Utf8ToLatin1(text, latin)) return "not Latin-1 (the 8-bit table and the font lack it)";
    return "";
}

TEST(MessageTexts, EveryShownNumberReadsItsOwnTextInEveryLanguage) {
    const Sources& s = Texts();
    ASSERT_GT(s.shared.Count(), 421u);
    for (const Group& g : ShownGroups())
        for (auto [first, last] : g.ranges)
            for (int n = first; n <= last; ++n) {
                const std::string english = g.table == kWide ? s.Wide(kEnglish, n) : s.Narrow(kEnglish, n);
                if (english.empty()) continue;  // a number the table leaves empty shows nothing
                for (int l = 0; l < kit::kMessageLanguages; ++l) {
                    const std::string text = g.table == kWide ? s.Wide(l, n) : s.Narrow(l, n);
                    const std::string fault = Fault(text, english, l, g.table);
                    EXPECT_EQ("", fault) << g.what << ": " << (g.table == kWide ? "UTF-16 " : "8-bit ") << n << " "
                                         << kit::kMessageLanguageCodes[l] << " \"" << text << "\"";
                }
            }
}

// The screens that print a number's text where the other table's line would
// be wrong: the training read-outs and the recorder (8-bit) share numbers
// with gallery and option help lines (UTF-16), so each table has its own.
TEST(MessageTexts, TheTrainingReadOutsHaveTheirOwnEightBitLabels) {
    const Sources& s = Texts();
    for (int n : {113, 118, 119, 120, 122, 123, 124}) {
        EXPECT_FALSE(Sources::At(s.narrowOnly, kEnglish, n).empty()) << n;
        EXPECT_NE(s.Wide(kEnglish, n), s.Narrow(kEnglish, n)) << n;
    }
    EXPECT_EQ("DAMAGE", s.Narrow(kEnglish, 122));
    EXPECT_EQ("SCHADEN", s.Narrow(2, 122));
    EXPECT_LE(s.Narrow(3, 124).size(), 8u) << "a read-out label leaves room for its two numbers";
}

// The fighters' names: one spelling on every screen.
TEST(MessageTexts, FighterNamesAreTheKitsInTheEightBitTableAndTheNotices) {
    const Sources& s = Texts();
    for (int c = 0; c < kit::kFighterNames; ++c)
        EXPECT_EQ(kit::FighterName(c), Sources::At(s.narrowOnly, kEnglish, 177 + c)) << c;
    // The voice cast and the gallery's pictures name the twelve with a story.
    const int storyOrder[12] = {0, 13, 1, 4, 2, 3, 6, 7, 5, 9, 10, 12};
    for (int i = 0; i < 12; ++i) {
        const std::string name = kit::FighterName(storyOrder[i]);
        for (int l = 0; l < kit::kMessageLanguages; ++l) {
            EXPECT_EQ(name, s.Wide(l, 391 + i)) << "voice cast " << i;
            EXPECT_NE(std::string::npos, s.Wide(l, 28 + i).find(name)) << "ending picture " << i << " " << l;
            EXPECT_NE(std::string::npos, s.Wide(l, 40 + i).find(name)) << "story picture " << i << " " << l;
        }
    }
}

// Japanese and Korean 8-bit labels: every number with its own English label
// has its own line in the language, not the English one.
TEST(MessageTexts, TheJapaneseAndKoreanEightBitLabelsAreTheirOwn) {
    const Sources& s = Texts();
    static const std::regex word(R"([A-Za-z]{2,})");
    int labels = 0;
    for (size_t n = 0; n < s.narrowOnly.Count(); ++n) {
        const std::string english = Sources::At(s.narrowOnly, kEnglish, int(n));
        if (english.empty() || IsFighterName(english)) continue;
        ++labels;
        for (int l : {kJapanese, kKorean}) {
            const std::string own = Sources::At(s.narrowOnly, l, int(n));
            const char* code = kit::kMessageLanguageCodes[l];
            if (!std::regex_search(english, word)) continue;  // "A", "R", " "
            EXPECT_FALSE(own.empty()) << n << " " << code << " has no line of its own";
            EXPECT_NE(english, own) << n << " " << code;
            EXPECT_TRUE(HasNonLatin1(own)) << n << " " << code << " \"" << own << "\"";
        }
    }
    EXPECT_GT(labels, 200);
}

uint16_t AbcWord(const kit::Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Japanese and Korean draw from a font of their own texts: every character
// they use has a glyph (a missing one draws the fallback box).
TEST(MessageTexts, TheJapaneseAndKoreanFontsCarryEveryCharacterOfTheirTexts) {
    const Sources& s = Texts();
    for (int l : {kJapanese, kKorean}) {
        std::u16string used;
        for (size_t n = 0; n < s.shared.Count(); ++n) used += kit::Utf8ToUtf16(s.Wide(l, int(n)));
        // The 8-bit labels draw their characters past Latin-1 from this font too.
        for (size_t n = 0; n < std::max(s.shared.Count(), s.narrowOnly.Count()); ++n)
            used += kit::Utf8ToUtf16(s.Narrow(l, int(n)));
        const kit::MessageFontFiles font = kit::MakeUnicodeMessageFont(16, used);
        const kit::Bytes& abc = font.glyphs;
        ASSERT_GT(abc.size(), 22u);
        const uint16_t last = AbcWord(abc, 20);
        std::set<char16_t> missing;
        for (char16_t c : used) {
            if (c < 127 || (c >= 0xD800 && c <= 0xDFFF)) continue;
            if (c > last || AbcWord(abc, 22 + 2 * size_t(c)) == 0) missing.insert(c);
        }
        std::string list;
        for (char16_t c : missing) list += " U+" + std::to_string(int(c));
        EXPECT_TRUE(missing.empty()) << kit::kMessageLanguageCodes[l] << ": no glyph for" << list;
    }
}

// The win quotes (data/arcade/win_quotes.txt, the win-message table): each
// quote is written in every language, not left in English.
TEST(MessageTexts, EveryWinQuoteReadsItsOwnTextInEveryLanguage) {
    kit::MessageSource quotes;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/arcade/win_quotes.txt", quotes, &error)) << error;
    ASSERT_GE(quotes.Count(), 255u) << "15 x 15 quotes and two general lines a fighter";
    for (size_t n = 0; n < quotes.Count(); ++n) {
        const std::string english = quotes.texts[kEnglish][n];
        ASSERT_FALSE(english.empty()) << "quote " << n;
        for (int l = 0; l < kit::kMessageLanguages; ++l) {
            const std::string& text = quotes.texts[size_t(l)][n];
            EXPECT_EQ("", Fault(text, english, l, kWide))
                << "quote " << n << " " << kit::kMessageLanguageCodes[l] << " \"" << text << "\"";
        }
    }
}

// The move-list pages (data/skilllist/moves.txt): each language folder's
// heading and every move name a page draws are written in its language
// (its own line, not the English fallback), each character's own moves
// all fit on his page, and the pages the kit draws for a folder carry that
// folder's words.
TEST(MessageTexts, EveryMoveListFolderDrawsTheMoveNamesInItsLanguage) {
    kit::MessageSource words;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/skilllist/moves.txt", words, &error)) << error;
    std::set<int> drawn = {0};
    for (int c = 0; c < kit::kSkillListPages; ++c) {
        const std::vector<kit::SkillListMove> moves = kit::SkillListMoves(c);
        EXPECT_LE(moves.size(), size_t(kit::SkillListPageLines(c))) << kit::FighterName(c) << ": lines cut off";
        EXPECT_GE(moves.size(), 2u) << kit::FighterName(c);
        // A command drawn twice is another move in heat-up, marked so.
        std::set<std::pair<std::string, bool>> inputs;
        for (const kit::SkillListMove& m : moves) {
            drawn.insert(m.word);
            if (m.mark != 0) drawn.insert(m.mark);
            EXPECT_TRUE(inputs.insert({m.input, m.heatUp}).second)
                << kit::FighterName(c) << " draws " << m.input << " twice";
        }
    }
    for (int n : drawn) {
        ASSERT_LT(size_t(n), words.Count()) << "move word " << n;
        const std::string english = words.texts[kEnglish][size_t(n)];
        ASSERT_FALSE(english.empty()) << n;
        for (int f = 0; f < kit::kSkillListFolders; ++f) {
            const std::string text = words.texts[size_t(f)][size_t(n)];
            EXPECT_EQ("", Fault(text, english, f, kWide))
                << "move word " << n << " " << kit::kMessageLanguageCodes[f] << " \"" << text << "\"";
        }
    }
    // The name column of a page (x 250 on) differs between the English and
    // the German folder; the input column (x 28 to 240) stays the same.
    const kit::Picture english = kit::SkillListPage(3, 1, words), german = kit::SkillListPage(3, 2, words);
    ASSERT_EQ(english.argb.size(), german.argb.size());
    int inputs = 0, names = 0;
    for (uint32_t y = 60; y < english.height; ++y)
        for (uint32_t x = 8; x < 632; ++x)
            if (english.At(x, y) != german.At(x, y)) ++(x < 240 ? inputs : names);
    EXPECT_EQ(0, inputs);
    EXPECT_GT(names, 500) << "the German page draws its own move names";
}

// No command runs into the names' column and no name or mark past the
// page's right edge, on any page of any folder: the gap before the names
// (x 241 to 247; a name's first glyph may reach back a pixel or two) and
// the strip by the frame (x 629 to 637) show only the page's ground and
// its bands.
TEST(MessageTexts, EveryMoveListLineStaysInsideItsColumns) {
    kit::MessageSource words;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/skilllist/moves.txt", words, &error)) << error;
    const uint32_t ground = 0xFF101828u, band = 0xFF182440u;
    for (int c = 0; c < kit::kSkillListPages; ++c)
        for (int f = 0; f < kit::kSkillListFolders; ++f) {
            const kit::Picture page = kit::SkillListPage(c, f, words);
            int inked = 0;
            for (uint32_t y = 60; y + 2 < page.height; ++y)
                for (uint32_t x = 241; x < 638; x = x == 247 ? 629 : x + 1)
                    if (page.At(x, y) != ground && page.At(x, y) != band) ++inked;
            EXPECT_EQ(0, inked) << kit::FighterName(c) << " " << kit::kMessageLanguageCodes[f];
        }
}

// The key configuration names the throw and appeal buttons as the move
// list's pages do, in every language the 8-bit table writes (an English
// button name left in the table reads wrong beside the move list).
TEST(MessageTexts, TheKeyConfigurationNamesButtonsAsTheMoveListDoes) {
    const Sources& s = Texts();
    kit::MessageSource words;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/skilllist/moves.txt", words, &error)) << error;
    auto upper = [](const std::string& utf8) {
        std::string out;
        for (char32_t c : kit::DecodeUtf8(utf8)) {
            if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
            common::AppendUtf8(out, c);
        }
        return out;
    };
    const struct {
        int message, move;
    } kButtons[] = {{135, 12}, {144, 12}, {143, 11}, {162, 11}};
    for (int l = kEnglish; l < kKorean; ++l)
        for (const auto& b : kButtons)
            EXPECT_EQ(upper(kit::SkillListWord(words, l, b.move)), s.Narrow(l, b.message))
                << kit::kMessageLanguageCodes[l] << " 8-bit " << b.message;
}

// The arcade screens' picture words (data/arcade/screens.txt and each
// language's screens_<lang>.txt): every word the layout packs draw has its
// own line in each language, written in it; only a mark such as "VS" or
// "1P" may stand as in English.
TEST(MessageTexts, EveryArcadePictureWordIsWrittenInEveryLanguage) {
    kit::ArcadeTexts english;
    std::string error;
    ASSERT_TRUE(english.Read(KD_SOURCE_DIR "/data/arcade/screens.txt", &error)) << error;
    static const std::regex drawn(R"(^(cs|title|im|si|stage|place|ci|wc|co|go|nc|notice|comic|ending|rk|rs)\.)");
    static const std::regex mark(R"(^[A-Z0-9]{1,2}$)");
    // Words the language writes as English does.
    static const std::set<std::string> kSameWord = {"ger ROUTE", "ita ROUND", "spa FINAL"};
    int words = 0;
    for (int l = 0; l < kit::kMessageLanguages; ++l) {
        if (l == kEnglish) continue;
        const std::string code = kit::kMessageLanguageCodes[l];
        kit::ArcadeTexts own;
        ASSERT_TRUE(own.Read(KD_SOURCE_DIR "/data/arcade/screens_" + code + ".txt", &error)) << error;
        for (const std::string& key : english.Keys()) {
            if (!std::regex_search(key, drawn)) continue;
            ++words;
            const std::string en = english.Get(key), text = own.Get(key);
            if (text == en && (std::regex_match(en, mark) || kSameWord.count(code + " " + en))) continue;
            EXPECT_EQ("", Fault(text, en, l, kWide)) << key << " " << code << " \"" << text << "\"";
            EXPECT_NE(en, text) << key << " " << code;
        }
    }
    EXPECT_GT(words, 6 * 90) << "the introductions, intermission, win, continue, game over, challenger, ending, "
                                 "comic and notice words";
}

// The packs the kit writes for a language draw that language's words: the
// continue screen's question and prompt differ from the English ones, its
// digits do not.
TEST(MessageTexts, TheContinuePackOfALanguageDrawsItsWords) {
    kit::ArcadeTexts english, german;
    std::string error;
    ASSERT_TRUE(english.Read(KD_SOURCE_DIR "/data/arcade/screens.txt", &error)) << error;
    german = english;
    ASSERT_TRUE(german.Read(KD_SOURCE_DIR "/data/arcade/screens_ger.txt", &error)) << error;
    const kit::MenuLayout en = kit::MakeArcadeLayout(5, english), ger = kit::MakeArcadeLayout(5, german);
    ASSERT_EQ(en.pictures.size(), ger.pictures.size());
    ASSERT_GE(en.pictures.size(), 2u);
    EXPECT_EQ(en.pictures[0], ger.pictures[0]) << "the digits";
    EXPECT_NE(en.pictures[1], ger.pictures[1]) << "the words";
    // The ending's staff roll and banners, a comic panel with words and the
    // one without, and the notice.
    const kit::MenuLayout enEnd = kit::MakeEndingLayout(english), gerEnd = kit::MakeEndingLayout(german);
    ASSERT_EQ(enEnd.pictures.size(), gerEnd.pictures.size());
    int differing = 0;
    for (size_t p = 0; p < enEnd.pictures.size(); ++p) differing += enEnd.pictures[p] != gerEnd.pictures[p];
    EXPECT_GE(differing, 2) << "the credit lines and the banners";
    EXPECT_NE(kit::MakeEndingComicMember(2, &english), kit::MakeEndingComicMember(2, &german)) << "a speech balloon";
    EXPECT_EQ(kit::MakeEndingComicMember(18, &english), kit::MakeEndingComicMember(18, &german)) << "the white flash";
    EXPECT_NE(kit::MakeNoticePicture(english).argb, kit::MakeNoticePicture(german).argb);
    // The result screens: the two titles and the record banner alone.
    const kit::MenuLayout enResult = kit::MakeResultLayout(&english), gerResult = kit::MakeResultLayout(&german);
    ASSERT_EQ(enResult.pictures.size(), gerResult.pictures.size());
    for (size_t p = 0; p < enResult.pictures.size(); ++p)
        EXPECT_EQ(p == 1 || p == 2 || p == 4, enResult.pictures[p] != gerResult.pictures[p]) << "result picture " << p;
    EXPECT_EQ(kit::MakeResultLayout().pictures, enResult.pictures) << "English without texts";
    EXPECT_EQ("data/menu/menu_ger", kit::ArcadeLayoutFolder(2));
    EXPECT_EQ("data/menu/menu_eng", kit::ArcadeLayoutFolder(1));
}

// The stage introduction's map pin (picture 1, the cell at 0..64 x
// 960..1024) carries the word for "here" beneath it: in every language it
// reaches no lower than the English capitals do (a Latin tail such as Q's
// aside), so it stays clear of the stage's name under the pin.
TEST(MessageTexts, TheMapPinsWordStaysAsShortAsCapitalsInEveryLanguage) {
    kit::ArcadeTexts english;
    std::string error;
    ASSERT_TRUE(english.Read(KD_SOURCE_DIR "/data/arcade/screens.txt", &error)) << error;
    // The lowest row of the caption's ink above the pin (the pin starts at row 974).
    auto lowest = [](const kit::MenuLayout& layout) {
        const kit::Bytes& dds = layout.pictures.at(1);
        auto word = [&](size_t at) { return uint32_t(dds[at]) | uint32_t(dds[at + 1]) << 8 | uint32_t(dds[at + 2]) << 16 | uint32_t(dds[at + 3]) << 24; };
        const uint32_t h = word(12), w = word(16);
        EXPECT_EQ(dds.size(), 128 + size_t(w) * h * 4);
        int bottom = -1;
        for (uint32_t y = 950; y < 974 && y < h; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (dds[128 + (size_t(y) * w + x) * 4 + 3] > 128) bottom = int(y);
        return bottom;
    };
    const int englishBottom = lowest(kit::MakeArcadeLayout(2, english));
    ASSERT_GT(englishBottom, 950) << "the English caption";
    for (int l = 0; l < kit::kMessageLanguages; ++l) {
        kit::ArcadeTexts own = english;
        const std::string code = kit::kMessageLanguageCodes[l];
        if (code != "eng") {
            ASSERT_TRUE(own.Read(KD_SOURCE_DIR "/data/arcade/screens_" + code + ".txt", &error)) << error;
        }
        EXPECT_LE(lowest(kit::MakeArcadeLayout(2, own)), englishBottom + 2) << code << " \"" << own.Get("si.here") << "\"";
    }
}

}  // namespace shipped_texts

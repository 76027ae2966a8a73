/*
 * Draws the story scenes' art and supplies their texts. The windows, name plate and frame are
 * built as EvdSource data, in which elements name patterns, patterns name sprites and sprites name
 * textures, all by index, so the order of the pushes matters. The icons and portraits are built as
 * KomaPack data, which links sequences to panels and panels to sprites by name instead. Pictures
 * are painted pixel by pixel in ARGB and stored as DDS images. The texts are chosen by a
 * three-letter language code, with English for a code that has no entry.
 */
#include "tools/kit/StoryArt.h"
#include "tools/kit/FighterNames.h"

#include <cmath>

#include "tools/kit/EvdWriter.h"
#include "tools/kit/FighterPortrait.h"
#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

// The story's hero is character 0.
constexpr int kStoryHero = 0;

// Blends the four channels one by one. t must lie in 0 to 1, or a channel could leave its 8 bits
// and spill into its neighbour. The 0.5 rounds to nearest: 64 and 28 at t = 0.5 give 46.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    auto ch = [&](int s) {
        const float x = static_cast<float>((a >> s) & 255), y = static_cast<float>((b >> s) & 255);
        return static_cast<uint32_t>(x + (y - x) * t + 0.5f) << s;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

// Pixels outside the picture are dropped, so the shape code below may draw past the borders.
void Put(Picture& p, int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= static_cast<int>(p.width) || y >= static_cast<int>(p.height)) return;
    p.argb[static_cast<size_t>(y) * p.width + static_cast<size_t>(x)] = c;
}

// The window's body: a deep blue fading down, a light rule along the top and
// the bottom.
Picture WindowPiece(uint32_t w, uint32_t h, int edge) {
    // edge picks the side rule: negative for a left end, positive for a right end, 0 for the
    // middle piece without one. The rules are written over the blend, so they stay one solid
    // colour.
    Picture p(w, h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = Mix(0xE0142440u, 0xE8080E1Cu, static_cast<float>(y) / static_cast<float>(h));
            if (y < 3 || y >= h - 3) c = 0xFFC8B47Au;
            if (edge < 0 && x < 3) c = 0xFFC8B47Au;
            if (edge > 0 && x >= w - 3) c = 0xFFC8B47Au;
            p.argb[static_cast<size_t>(y) * w + x] = c;
        }
    return p;
}

// The pivot is in the sprite's own pixels from its top left: (32, 180) on a 64 by 180 sprite is
// the middle of its bottom edge.
EvdSpriteSource Anchored(int32_t texture, float w, float h, float ax, float ay) {
    EvdSpriteSource s;
    s.texture = texture;
    s.width = w, s.height = h;
    s.pivotX = ax, s.pivotY = ay;
    return s;
}

// The hero's bust from his look: the face centred at (180, 170), the
// shoulders down to the picture's bottom, nothing behind him.
Picture Bust(bool smile) {
    constexpr int kW = 360, kH = 520;
    Picture p(kW, kH, 0);
    PaintFighterPortrait(p, -90, -54, 540, 533, kStoryHero, 0, false, smile);
    return p;
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference stays valid. The position
// is the speaker number, 0 to 30; MakeStoryNamePlate reads entry 30 by index, so the list must not
// get shorter.
const std::vector<std::string>& StorySpeakerNames() {
    static const std::vector<std::string> names = {
        "Yusya",   "Hime",    "Souryo",  "Wizard",  "Assassin", "Gunner",  "Dancer",   "Captain",
        "Ninja",   "Dwarf",   "Dark Knight", "Odile",  "Hero",     "Dark Lord",    "King",     "Queen",
        "Elder",   "Merchant", "Guard",  "Sister",  "Scholar",  "Smith",   "Bard",     "Hermit",
        "Captive", "Rival",   "Mystic",  "Envoy",   "Child",    "Scholar", "Stranger",
    };
    return names;
}

Bytes MakeStoryMainWindow() {
    EvdSource s;
    s.textures = {WindowPiece(64, 180, 0).ToDds(), WindowPiece(24, 180, -1).ToDds(), WindowPiece(24, 180, 1).ToDds()};
    // Anchored at their bottom: the middle at its centre, the edges at their
    // inner side.
    s.sprites = {Anchored(0, 64, 180, 32, 180), Anchored(1, 24, 180, 24, 180), Anchored(2, 24, 180, 0, 180)};
    // Texture, sprite and pattern share one number here: 0 the middle, 1 the left end, 2 the right
    // end. The elements below use the same numbers.
    s.patterns = {{0}, {1}, {2}};
    for (int32_t k = 0; k < 3; ++k) {
        EvdElementSource e;
        e.pattern = k;
        e.y = -22.0f;
        s.elements.push_back(e);
    }
    return WriteEvd(s);
}

Bytes MakeStoryNamePlate() {
    EvdSource s;
    // The sizes must agree with the sprites below, whose pivots put the inner sides of both ends
    // and the centre of the middle on the anchor.
    Picture middle(160, 44, 0), left(16, 44, 0), right(16, 44, 0);
    for (Picture* p : {&middle, &left, &right})
        for (uint32_t y = 0; y < 44; ++y)
            for (uint32_t x = 0; x < p->width; ++x) {
                uint32_t c = Mix(0xF0284A5Au, 0xF0142430u, static_cast<float>(y) / 44.0f);
                if (y < 2 || y >= 42) c = 0xFFE0C880u;
                // Comparing addresses tells which piece is being painted; only the ends get a
                // rule, each on its outer side.
                if ((p == &left && x < 2) || (p == &right && x >= 14)) c = 0xFFE0C880u;
                p->argb[y * p->width + x] = c;
            }
    s.textures = {middle.ToDds(), left.ToDds(), right.ToDds()};
    s.sprites = {Anchored(0, 160, 44, 80, 0), Anchored(1, 16, 44, 16, 0), Anchored(2, 16, 44, 0, 0)};
    s.patterns = {{0}, {1}, {2}};
    // Patterns 3 to 32: the names (speaker 30 has the last one).
    const TypeFace face(FontStyle::Bold, 24);
    const std::vector<std::string>& names = StorySpeakerNames();
    for (int32_t k = 0; k < 30; ++k) {
        // The last of the 30 patterns takes speaker 30, so speaker 29 has no pattern of its own;
        // its name, Scholar, is also that of speaker 20.
        const std::string& name = names[static_cast<size_t>(k == 29 ? 30 : k)];
        Picture label(180, 36, 0);
        label.DrawTextCentered(face, name, 90, 18, 0xFFFFFFFFu);
        // Taken before the push, so it is the index the label's texture is about to get. The
        // sprite index is read after its push, hence the - 1 there. Both come to k + 3, after the
        // three plate pieces.
        const int32_t t = static_cast<int32_t>(s.textures.size());
        s.textures.push_back(label.ToDds());
        s.sprites.push_back(Anchored(t, 180, 36, 90, 36));
        s.patterns.push_back({static_cast<int32_t>(s.sprites.size()) - 1});
    }
    for (int32_t k = 0; k < 4; ++k) {
        EvdElementSource e;
        // The fourth element starts on pattern 3, the first speaker's name.
        e.pattern = k < 3 ? k : 3;
        s.elements.push_back(e);
    }
    return WriteEvd(s);
}

Bytes MakeStoryFrame(bool bottom) {
    EvdSource s;
    Picture band(64, 40, 0xFF000000u);
    // The coloured rule lies on the edge facing the scene: the top row of the bottom band, the
    // last row (39) of the top band.
    for (uint32_t x = 0; x < 64; ++x) band.argb[(bottom ? 0u : 39u) * 64 + x] = 0xFF8A7440u;
    s.textures = {band.ToDds()};
    // The bottom band hangs its lower edge on the anchor, the top band its upper edge.
    s.sprites = {Anchored(0, 64, 40, 32, bottom ? 40.0f : 0.0f)};
    s.patterns = {{0}};
    EvdElementSource e;
    // Stretches the 64 pixel band to 1280, to both sides alike because the pivot is at its centre,
    // 32.
    e.scaleX = 20.0f;
    s.elements.push_back(e);
    return WriteEvd(s);
}

KomaPack MakeStoryPageIconPack() {
    Picture arrow(28, 22, 0);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 28; ++x) {
            // The half width shrinks row by row, so the arrow points down: row 0 fills columns 1
            // to 26, row 19 only 13 and 14. The centre 13.5 lies between two columns, which keeps
            // the sides equal.
            const float half = 13.0f * (1.0f - static_cast<float>(y) / 20.0f);
            if (y < 20 && std::fabs(static_cast<float>(x) - 13.5f) <= half) Put(arrow, x, y, 0xFFFFF6C2u);
        }
    KomaPack pack;
    pack.sprites = {{"ARROW", arrow.ToDds()}};
    // The names are the links: this panel finds its sprite as ARROW, and the sequence finds the
    // panel as PAGE, so a renamed one must change in both places.
    pack.panels = {{"PAGE", {{"ARROW", 0, 0, 1, 1, 1}}}};
    KomaPackSequence idle{"page", {}};
    idle.commands.push_back({0, 2, "PAGE"});
    pack.sequences = {idle};
    return pack;
}

// The map signs show the way without words (one pack serves every
// language; the chapter's title names the place): the road, with a
// compass needle on the northern road and two peaks over the pass.
KomaPack MakeStoryMapIconPack() {
    KomaPack pack;
    constexpr uint32_t kInk = 0xFF3A2410u, kPale = 0xFFF4ECD8u, kRoad = 0xFF6A4A20u;
    // A triangle pointing up: its apex at (cx, top).
    auto triangle = [](Picture& p, float cx, float top, float half, float height, uint32_t c) {
        for (int y = 0; y < static_cast<int>(height); ++y) {
            const float w = half * static_cast<float>(y) / height;
            for (int x = static_cast<int>(cx - w); x <= static_cast<int>(cx + w); ++x) Put(p, x, static_cast<int>(top) + y, c);
        }
    };
    // Pass 0 makes the northern sign, pass 1 the one for the mountain pass; i also shifts the wave
    // of the road, so the two roads differ.
    for (int i = 0; i < 2; ++i) {
        Picture map(200, 120, 0xE0D8C8A0u);
        map.FillRect(0, 0, 200, 3, kRoad);
        map.FillRect(0, 117, 200, 3, kRoad);
        for (int x = 20; x < 180; ++x)
            for (int t = 0; t < 3; ++t) Put(map, x, 82 + t + static_cast<int>(10.0 * std::sin(x * 0.06 + i)), kRoad);
        if (i == 0) {
            // The needle: its northern half dark, the southern pale, on a ring.
            for (int a = 0; a < 360; ++a) {
                const double r = a * 3.14159265 / 180.0;
                Put(map, 100 + static_cast<int>(std::lround(30 * std::cos(r))), 44 + static_cast<int>(std::lround(30 * std::sin(r))), kInk);
            }
            // The dark half fills rows 14 to 43 and the pale half goes on from row 44, the centre
            // of the ring, narrowing from the same half width of 9.
            triangle(map, 100, 14, 9, 30, kInk);
            for (int y = 0; y < 30; ++y) {
                const float w = 9.0f * (1.0f - static_cast<float>(y) / 30.0f);
                for (int x = static_cast<int>(100 - w); x <= static_cast<int>(100 + w); ++x) Put(map, x, 44 + y, kPale);
            }
        } else {
            triangle(map, 70, 14, 34, 56, kInk);
            triangle(map, 130, 22, 30, 48, kInk);
            // The snow caps share the apexes of the peaks and nearly their slopes, 10/16 against
            // 34/56, and must be drawn after them or the ink would cover them.
            triangle(map, 70, 14, 10, 16, kPale);
            triangle(map, 130, 22, 9, 14, kPale);
        }
        // One string serves as the sprite's name and as the panel's reference to it, so the two
        // cannot drift apart.
        const std::string name = i == 0 ? "MAP_NORTH" : "MAP_PASS";
        pack.sprites.push_back({name, map.ToDds()});
        pack.panels.push_back({i == 0 ? "NORTH" : "PASS", {{name, 0, 0, 1, 1, 1}}});
        KomaPackSequence seq{i == 0 ? "north" : "pass", {}};
        seq.commands.push_back({0, 2, i == 0 ? "NORTH" : "PASS"});
        pack.sequences.push_back(seq);
    }
    return pack;
}

// Two busts of the hero that differ only in the smile flag, each with a panel and a sequence of
// its own.
KomaPack MakeStoryPortraitPack() {
    KomaPack pack;
    pack.sprites = {{"BUST_NORMAL", Bust(false).ToDds()}, {"BUST_SMILE", Bust(true).ToDds()}};
    pack.panels = {{"NORMAL", {{"BUST_NORMAL", 0, 0, 1, 1, 1}}}, {"SMILE", {{"BUST_SMILE", 0, 0, 1, 1, 1}}}};
    KomaPackSequence normal{"normal", {}}, smile{"smile", {}};
    normal.commands.push_back({0, 2, "NORMAL"});
    smile.commands.push_back({0, 2, "SMILE"});
    pack.sequences = {normal, smile};
    return pack;
}

// Returns string literals, so the pointer stays valid and must not be freed. A code not listed,
// jpn among them, gets the English word.
const char* CommonGameOverName(const std::string& language) {
    if (language == "ger") return "Niederlage";
    if (language == "fra") return "Défaite";
    if (language == "ita") return "Sconfitta";
    if (language == "spa") return "Derrota";
    if (language == "kor") return "패배";
    return "Defeat";
}

// Each language returns twelve texts in the same order: the narration, an italic reply, the
// question, its three choices, the chapter title, the answer to each choice in turn, the call to
// fight and the closing question. A new language must keep that count and order, since position is
// all that tells the texts apart. Adjacent literals join into one string, as the narration's two
// halves do, so a lost comma would merge two texts and shift the rest.
std::vector<std::u16string> StoryLines(const std::string& language) {
    if (language == "ger")
        return {u"Schnee hat die Straße nach Norden geschlossen.\nDie letzte Karawane kam nie zurück,\nund die Wachen "
                u"am Tor schweigen.\nWir müssen einen anderen Weg finden.",
                u"<i>Dann der alte Pass. Wenn er noch steht.</i>",
                u"Welchen Weg nehmen wir?", u"Den alten Pass", u"Die Flussstraße", u"Auf den Frühling warten",
                u"Kapitel Eins\nDie Straße nach Norden", u"Der alte Pass also. Bleib nah bei mir.",
                u"Die Flussstraße ist länger, aber sicherer.", u"Der Frühling ist fern. Wir können nicht warten.",
                u"Genug geredet. Da kommen sie!", u"Ist das hier das Ende?"};
    if (language == "fra")
        return {u"La neige a fermé la route du nord.\nLa dernière caravane n'est jamais revenue,\net les gardes de "
                u"la porte se taisent.\nIl faudra trouver un autre chemin.",
                u"<i>Le vieux col, alors. S'il tient encore.</i>",
                u"Quel chemin prenons-nous ?", u"Le vieux col", u"La route du fleuve", u"Attendre le printemps",
                u"Chapitre un\nLa route du nord", u"Le vieux col, donc. Reste près de moi.",
                u"La route du fleuve est longue, mais sûre.", u"Le printemps est loin. Nous ne pouvons pas attendre.",
                u"Assez parlé. Les voilà !", u"Est-ce ici que tout finit ?"};
    if (language == "ita")
        return {u"La neve ha chiuso la strada del nord.\nL'ultima carovana non è mai tornata,\ne le guardie alla "
                u"porta tacciono.\nDovremo trovare un'altra via.",
                u"<i>Il vecchio passo, allora. Se regge ancora.</i>",
                u"Quale strada prendiamo?", u"Il vecchio passo", u"La strada del fiume", u"Aspettare la primavera",
                u"Capitolo uno\nLa strada del nord", u"Il vecchio passo, dunque. Resta vicino a me.",
                u"La strada del fiume è lunga, ma sicura.", u"La primavera è lontana. Non possiamo aspettare.",
                u"Basta parlare. Eccoli!", u"Finisce tutto qui?"};
    if (language == "spa")
        return {u"La nieve ha cerrado el camino del norte.\nLa última caravana nunca volvió,\ny los guardias de la "
                u"puerta callan.\nTendremos que buscar otro camino.",
                u"<i>El viejo paso, entonces. Si aún sigue en pie.</i>",
                u"¿Qué camino tomamos?", u"El viejo paso", u"El camino del río", u"Esperar a la primavera",
                u"Capítulo uno\nEl camino del norte", u"El viejo paso, pues. Quédate cerca.",
                u"El camino del río es largo, pero seguro.", u"La primavera está lejos. No podemos esperar.",
                u"Basta de charla. ¡Ahí vienen!", u"¿Termina todo aquí?"};
    // The tags around the second text stay in place in every language; only the words between them
    // are translated.
    if (language == "jpn")
        return {u"北の道は雪で閉ざされた。\n最後の隊商は戻らず、\n門の衛兵も何も言わない。\n別の道を探すしかない。",
                u"<i>古い峠か。まだ通れるといいが。</i>",
                u"どの道を行く？", u"古い峠", u"川沿いの道", u"春を待つ",
                u"第一章\n北への道", u"古い峠だな。離れるなよ。",
                u"川沿いの道は遠いが、安全だ。", u"春はまだ遠い。待てない。",
                u"話はここまでだ。来るぞ！", u"ここで終わりなのか？"};
    if (language == "kor")
        return {u"북쪽 길은 눈으로 막혔다.\n마지막 상단은 돌아오지 않았고,\n성문 경비병도 말이 없다.\n다른 길을 찾아야 한다.",
                u"<i>옛 고개라면. 아직 남아 있다면.</i>",
                u"어느 길로 갈까?", u"옛 고개", u"강변 길", u"봄을 기다린다",
                u"제1장\n북쪽으로 가는 길", u"옛 고개로 가자. 곁에 있어.",
                u"강변 길은 멀지만 안전하다.", u"봄은 아직 멀다. 기다릴 수 없다.",
                u"말은 여기까지. 온다!", u"여기서 끝인가?"};
    // Reached by eng and by any code not matched above, so the result is never empty.
    return {u"Snow has closed the road to the north.\nThe last caravan never came back,\nand the guards at the gate "
            u"will not say why.\nWe will have to find another way.",
            u"<i>The old pass, then. If it still stands.</i>",
            u"Which way shall we take?", u"The old pass", u"The river road", u"Wait for spring",
            u"Chapter One\nThe Road North", u"The old pass it is. Stay close to me.",
            u"The river road is longer, but safer.", u"Spring is far off. We cannot wait.",
            u"Enough talk. Here they come!", u"Is this where it ends?"};
}

}  // namespace kit

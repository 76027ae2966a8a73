/*
 * Serialises comic-animation packs and builds a small sample one. WriteKomaPack splits each
 * sprite, panel and sequence into a name and a blob, kept in parallel vectors, so entry i of a
 * name table belongs to entry i of the pack that follows it. Panels and sequences go through their
 * own writers, which share Head for the 16-byte start and PutName for the fixed-width names.
 * MakeSampleKomaPack fills the same structs, with pictures drawn pixel by pixel.
 */
#include "tools/kit/KomaPackWriter.h"

#include <cmath>

#include "tools/kit/BlobWriter.h"
#include "tools/kit/TypeFace.h"

namespace kit {

namespace {

constexpr size_t kNameSize = 16;

// A name of 16 or more characters fills the field with no NUL after it; anything past 16 is cut.
void PutName(Bytes& out, const std::string& name) {
    for (size_t i = 0; i < kNameSize; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// {8 bytes, offset 16, count}.
Bytes Head(uint32_t count) {
    // The offset 16 is this header's own size, so the entries start right behind it.
    Bytes out(8, 0);
    PutU32(out, 16);
    PutU32(out, count);
    return out;
}

// A round face: skin, two eyes and a smile.
Picture Face() {
    Picture p(128, 128, 0);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float dx = static_cast<float>(x) - 63.5f, dy = static_cast<float>(y) - 63.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            uint32_t c = 0;
            // Later tests overwrite earlier ones: the rim replaces the skin from radius 56 to 60,
            // then eyes and mouth go on top.
            if (r < 60.0f) c = 0xFFF2C79Au;
            if (r >= 56.0f && r < 60.0f) c = 0xFF6A3A1Eu;
            // fabs folds the two halves together, so one circle of radius 8 draws both eyes.
            const float ex = std::fabs(dx) - 22.0f, ey = dy + 14.0f;
            if (ex * ex + ey * ey < 64.0f) c = 0xFF203040u;
            const float mouth = std::sqrt(dx * dx + (dy - 4.0f) * (dy - 4.0f));
            if (dy > 14.0f && mouth > 26.0f && mouth < 31.0f) c = 0xFFB03030u;
            p.argb[static_cast<size_t>(y) * 128 + static_cast<size_t>(x)] = c;
        }
    return p;
}

// A yellow speech mark with an exclamation point.
Picture Mark() {
    Picture p(48, 48, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const float dx = static_cast<float>(x) - 23.5f, dy = static_cast<float>(y) - 23.5f;
            if (dx * dx + dy * dy < 22.0f * 22.0f) p.argb[static_cast<size_t>(y) * 48 + static_cast<size_t>(x)] = 0xFFF8D030u;
        }
    const TypeFace face(FontStyle::Bold, 34);
    p.DrawTextCentered(face, "!", 24, 24, 0xFF402000u);
    return p;
}

}  // namespace

Bytes WriteKomaNameTable(const std::vector<std::string>& names) {
    Bytes out = Head(static_cast<uint32_t>(names.size()));
    for (const std::string& n : names) PutName(out, n);
    return out;
}

Bytes WriteKomaPanel(const KomaPackPanel& panel) {
    Bytes out = Head(static_cast<uint32_t>(panel.elements.size()));
    for (const KomaPackElement& e : panel.elements) {
        PutName(out, e.name);
        for (float v : {e.x, e.y, e.scaleX, e.scaleY, e.alpha}) PutF32(out, v);
    }
    return out;
}

Bytes WriteKomaSequence(const KomaPackSequence& sequence) {
    Bytes out = Head(static_cast<uint32_t>(sequence.commands.size()));
    for (const KomaPackCommand& c : sequence.commands) {
        PutU32(out, c.frame);
        PutU32(out, c.kind);
        // The payload size depends on the kind: 4 bytes for 1, 16 for 2, 28 for 3 to 5 and 24 for
        // 6 to 16. A reader has to decode the kind to find the next command.
        if (c.kind == 1) {
            PutF32(out, c.a);
        } else if (c.kind == 2) {
            PutName(out, c.name);
        } else if (c.kind >= 3 && c.kind <= 5) {
            PutName(out, c.name);
            for (float v : {c.a, c.b, c.c}) PutF32(out, v);
        } else if (c.kind >= 6 && c.kind <= 16) {
            PutName(out, c.name);
            for (float v : {c.a, c.b}) PutF32(out, v);
        }
    }
    return out;
}

Bytes WriteKomaPack(const KomaPack& pack) {
    std::vector<std::string> spriteNames, panelNames, seqNames;
    std::vector<Bytes> textures, panels, sequences;
    for (const KomaPackSprite& s : pack.sprites) spriteNames.push_back(s.name), textures.push_back(s.dds);
    for (const KomaPackPanel& p : pack.panels) panelNames.push_back(p.name), panels.push_back(WriteKomaPanel(p));
    for (const KomaPackSequence& q : pack.sequences) seqNames.push_back(q.name), sequences.push_back(WriteKomaSequence(q));
    Bytes settings;
    // Without settings the blob stays empty but is still passed as the seventh member.
    if (pack.settings.present) {
        PutTag(settings, "KMI ");
        PutU32(settings, 256);
        PutU32(settings, 16);
        PutU32(settings, 0);
        PutU32(settings, pack.settings.mirror);
        for (float v : {pack.settings.offsetX, pack.settings.offsetY, pack.settings.scaleX, pack.settings.scaleY})
            PutF32(settings, v);
        // The tag, four words and four floats make 36 bytes; the zeros bring the record to 48.
        settings.resize(settings.size() + 12, 0);
    }
    return MakeBlob({WriteKomaNameTable(spriteNames), MakeBlob(textures), WriteKomaNameTable(panelNames),
                     MakeBlob(panels), WriteKomaNameTable(seqNames), MakeBlob(sequences), settings});
}

KomaPack MakeSampleKomaPack() {
    KomaPack pack;
    pack.sprites = {{"HEAD_FACE", Face().ToDds()}, {"MARK", Mark().ToDds()}};
    pack.panels = {{"STAND", {{"HEAD_FACE", 0, 0, 1, 1, 1}}}, {"SIGN", {{"MARK", 0, 0, 1, 1, 1}}}};
    KomaPackSequence idle{"idle", {}};
    idle.commands.push_back({0, 2, "STAND"});
    idle.commands.push_back({0, 3, "HEAD_FACE", 0.4f, 1.0f, 10.0f});
    // Refers by name to the sequence built below, so the two strings have to match.
    idle.commands.push_back({0, 6, "mark", 70.0f, -60.0f});
    idle.commands.push_back({10, 1, "", 0.0f});
    KomaPackSequence mark{"mark", {}};
    mark.commands.push_back({0, 2, "SIGN"});
    // The mark goes from 0 to -12 in frames 0 to 10 and back in 10 to 20, where the goto restarts
    // it without a jump.
    mark.commands.push_back({0, 5, "MARK", 0.0f, -12.0f, 10.0f});
    mark.commands.push_back({10, 5, "MARK", -12.0f, 0.0f, 10.0f});
    mark.commands.push_back({20, 1, "", 0.0f});
    pack.sequences = {idle, mark};
    return pack;
}

}  // namespace kit

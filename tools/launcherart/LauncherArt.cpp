/*
 * Paints two pictures and an emblem icon with QPainter, and packs an image into the bytes of a
 * one-image ICO file. The pictures and the icon share one emblem routine that works in its own
 * scaled coordinates. The encoder first brings its input to 32 x 32, then writes directory,
 * header, palette, colour rows and mask in that order. Its colour lookup and its palette table
 * must agree on one layout, the cube first and the greys after it, or the icon shows wrong
 * colours. Nothing is kept between calls.
 */
#include "tools/launcherart/LauncherArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace launcherart {

namespace {

// The emblem: a ring with a blade-like "K" of two strokes, in a w x w box.
void DrawEmblem(QPainter& p, QPointF centre, qreal size, const QColor& ring, const QColor& fill) {
    // The shapes are laid out in a 100-unit box around the origin, so size is the full width. The
    // ring's outer edge is at 44 + 7 / 2 = 47.5 units, just inside the box. The save and restore
    // pair gives the caller back its transform, pen and brush.
    p.save();
    p.translate(centre);
    p.scale(size / 100.0, size / 100.0);
    p.setRenderHint(QPainter::Antialiasing, true);
    QRadialGradient glow(QPointF(0, 0), 50);
    glow.setColorAt(0.0, fill.lighter(150));
    glow.setColorAt(1.0, fill);
    p.setBrush(glow);
    p.setPen(QPen(ring, 7));
    p.drawEllipse(QPointF(0, 0), 44, 44);
    QPainterPath k;
    k.moveTo(-20, -30); k.lineTo(-8, -30); k.lineTo(-8, 30); k.lineTo(-20, 30); k.closeSubpath();
    k.moveTo(-6, 2); k.lineTo(18, -30); k.lineTo(30, -30); k.lineTo(6, 0);
    k.lineTo(30, 30); k.lineTo(18, 30); k.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawPath(k);
    p.restore();
}

// Must stay the inverse of Palette(). For example (236, 200, 120) gives levels 5, 4 and 2, index 5
// * 36 + 4 * 6 + 2 = 206, and that entry is (255, 204, 102).
uint8_t NearestPaletteIndex(QRgb c) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (std::abs(r - g) < 12 && std::abs(g - b) < 12) {
        // Near-greys use the finer ramp behind the cube: 128 gives 128 * 40 / 256 = 20, index 236,
        // whose entry is grey 130.
        const int grey = (r + g + b) / 3;
        return static_cast<uint8_t>(216 + std::min(39, grey * 40 / 256));
    }
    // Rounds to the nearest of six levels 51 apart: 25 gives 0, 26 gives 1.
    auto level = [](int v) { return (v * 5 + 127) / 255; };
    return static_cast<uint8_t>(level(r) * 36 + level(g) * 6 + level(b));
}

std::array<QRgb, 256> Palette() {
    std::array<QRgb, 256> pal{};
    for (int i = 0; i < 216; ++i) pal[i] = qRgb(i / 36 * 51, i / 6 % 6 * 51, i % 6 * 51);
    for (int i = 0; i < 40; ++i) {
        const int v = i * 255 / 39;
        pal[216 + i] = qRgb(v, v, v);
    }
    return pal;
}

// Shifts give low byte first on any host, as the ICO format wants.
void PutLE16(QByteArray& b, uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
}
void PutLE32(QByteArray& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

QImage MainPicture() {
    QImage img(500, 685, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 685);
    sky.setColorAt(0.0, QColor(18, 22, 48));
    sky.setColorAt(0.55, QColor(70, 24, 52));
    sky.setColorAt(1.0, QColor(150, 40, 30));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Diagonal light streaks.
    for (int i = 0; i < 7; ++i) {
        // Alpha climbs from 18 to 54, so the streaks grow stronger towards the right.
        QColor c(255, 200, 120, 18 + 6 * i);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const qreal x = -200 + i * 110;
        QPolygonF streak({QPointF(x, 685), QPointF(x + 40, 685), QPointF(x + 420, 0), QPointF(x + 400, 0)});
        p.drawPolygon(streak);
    }
    // Ground line and emblem.
    p.fillRect(QRectF(0, 560, 500, 125), QColor(20, 10, 12, 200));
    DrawEmblem(p, QPointF(250, 250), 260, QColor(236, 200, 120), QColor(120, 20, 24));
    return img;
}

QImage SettingsPicture() {
    QImage img(1000, 508, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient bg(0, 0, 1000, 508);
    bg.setColorAt(0.0, QColor(30, 34, 60));
    bg.setColorAt(1.0, QColor(90, 30, 40));
    p.fillRect(img.rect(), bg);
    p.setPen(QPen(QColor(255, 255, 255, 24), 1));
    for (int x = 0; x < 1000; x += 40) p.drawLine(x, 0, x, 508);
    for (int y = 0; y < 508; y += 40) p.drawLine(0, y, 1000, y);
    DrawEmblem(p, QPointF(840, 380), 180, QColor(236, 200, 120, 90), QColor(120, 20, 24, 60));
    return img;
}

QImage IconImage() {
    QImage img(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined contents; clearing it keeps the corners outside the ring
    // transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    DrawEmblem(p, QPointF(16, 16), 32, QColor(236, 200, 120), QColor(150, 24, 28));
    return img;
}

QByteArray EncodeIcon8(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32).scaled(32, 32);
    const std::array<QRgb, 256> pal = Palette();
    constexpr int kSize = 32;
    constexpr uint32_t kHeader = 40, kPalette = 256 * 4, kPixels = kSize * kSize,
                       kMask = kSize * 4;  // 32 bits a row, already 4-byte aligned
    // 40 + 1024 + 1024 + 128 = 2216 bytes, or 2238 with the 22 bytes of directory in front.
    const uint32_t imageBytes = kHeader + kPalette + kPixels + kMask;

    QByteArray b;
    PutLE16(b, 0); PutLE16(b, 1); PutLE16(b, 1);          // icon directory, one image
    b.append(char(kSize)); b.append(char(kSize));           // width, height
    b.append(char(0)); b.append(char(0));                   // 256 colours, reserved
    PutLE16(b, 1); PutLE16(b, 8);                           // planes, bits per pixel
    PutLE32(b, imageBytes); PutLE32(b, 6 + 16);             // size, offset
    // The header's height is 64, twice the picture's, because it counts the mask rows too.
    PutLE32(b, kHeader); PutLE32(b, kSize); PutLE32(b, kSize * 2);  // colour + mask rows
    PutLE16(b, 1); PutLE16(b, 8);
    PutLE32(b, 0); PutLE32(b, kPixels + kMask); PutLE32(b, 0); PutLE32(b, 0);
    PutLE32(b, 256); PutLE32(b, 0);
    for (QRgb c : pal) {
        b.append(static_cast<char>(qBlue(c))); b.append(static_cast<char>(qGreen(c)));
        b.append(static_cast<char>(qRed(c))); b.append(char(0));
    }
    for (int y = kSize - 1; y >= 0; --y)  // bottom-up rows
        for (int x = 0; x < kSize; ++x) {
            // Masked pixels get index 0, which is black, so that the background shows through
            // unchanged. The threshold of 128 must match the one in the mask loop.
            const QRgb c = image.pixel(x, y);
            b.append(static_cast<char>(qAlpha(c) < 128 ? 0 : NearestPaletteIndex(c)));
        }
    for (int y = kSize - 1; y >= 0; --y) {
        uint32_t bits = 0;
        for (int x = 0; x < kSize; ++x)
            if (qAlpha(image.pixel(x, y)) < 128) bits |= 0x80000000u >> x;
        // High byte first, unlike PutLE32: the leftmost pixel is bit 31 and has to land in the top
        // bit of the row's first byte.
        for (int i = 3; i >= 0; --i) b.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return b;
}

}  // namespace launcherart

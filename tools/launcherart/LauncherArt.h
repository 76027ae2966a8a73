// Drawing of the launcher's resources: the main window picture (500 x 685),
// the settings dialog background (1000 x 508) and the window icon, one
// 32 x 32 image of 256 colours in an ICO container.
#pragma once

#include <QByteArray>
#include <QImage>

namespace launcherart {

QImage MainPicture();
QImage SettingsPicture();
QImage IconImage();  // 32 x 32, ARGB

// An ICO file holding one 32 x 32, 8-bit palette image (a fixed palette of
// a 6 x 6 x 6 colour cube and 40 greys); fully transparent pixels go to the
// mask.
QByteArray EncodeIcon8(const QImage& image);

}  // namespace launcherart

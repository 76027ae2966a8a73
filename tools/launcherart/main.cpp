// launcherart OUTDIR: writes KDRE_LAUNCHER_STEAM.png, Launcher_Settings_Menu.png
// and kdicon.ico into OUTDIR.
#include <QDir>
#include <QFile>

#include <cstdio>

#include "tools/launcherart/LauncherArt.h"

// Returns 2 for a wrong argument count and 1 when the folder or one of the three files could not
// be written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: launcherart OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;
    bool ok = launcherart::MainPicture().save(out.filePath("KDRE_LAUNCHER_STEAM.png"), "PNG");
    // The save stands before "&& ok" so that it runs even after an earlier failure; the icon below
    // follows the same pattern.
    ok = launcherart::SettingsPicture().save(out.filePath("Launcher_Settings_Menu.png"), "PNG") && ok;
    QFile icon(out.filePath("kdicon.ico"));
    ok = icon.open(QIODevice::WriteOnly) &&
         icon.write(launcherart::EncodeIcon8(launcherart::IconImage())) > 0 && ok;
    if (!ok) std::fprintf(stderr, "launcherart: could not write into %s\n", argv[1]);
    return ok ? 0 : 1;
}

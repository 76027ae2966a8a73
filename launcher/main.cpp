// The launcher: edits "setting.cfg" and starts the game.
#include <QApplication>
#include <QStringList>

#include "launcher/QuitOnSignal.h"
#include "launcher/Shell.h"

int main(int argc, char** argv) {
    // Qt takes its own options out of argv; the game gets them all, as given.
    QStringList gameArguments;
    for (int i = 1; i < argc; ++i) gameArguments << QString::fromLocal8Bit(argv[i]);

    QApplication app(argc, argv);
    // Asked to stop, the launcher leaves its loop and exits normally.
    QuitOnSignal quitOnSignal;
    Shell shell(nullptr, gameArguments);
    shell.show();
    return app.exec();
}

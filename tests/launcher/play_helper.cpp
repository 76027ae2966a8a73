// Stands in for a user: opens the launcher's main window with the given
// arguments and clicks "Play". Exit code 0 once the window has closed, 3 if
// it stayed open. LAUNCHER_PID tells the started game who started it.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "launcher/Shell.h"
#include "tests/launcher/LauncherTestSupport.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Kept to the end of the process: the offscreen platform leaks its
    // screen when the application object is destroyed.
    static QApplication* application = new QApplication(argc, argv);
    QApplication& app = *application;
    qputenv("LAUNCHER_PID", QByteArray::number(QCoreApplication::applicationPid()));
    Shell shell(nullptr, arguments);
    shell.show();
    QTimer::singleShot(0, [&] {
        auto* play = shell.findChild<QPushButton*>(QStringLiteral("btnPlay"));
        if (play) QTest::mouseClick(play, Qt::LeftButton);
        if (shell.isVisible()) app.exit(3);
    });
    return app.exec();
}

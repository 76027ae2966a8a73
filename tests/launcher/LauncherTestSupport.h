// Shared set-up of the launcher tests: one QApplication on the offscreen
// platform with a fixed style, and screenshots into the build folder.
#pragma once

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QWidget>

#include <ostream>
#include <string>

// Readable QStrings in test messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Fontconfig keeps a cache for the process's lifetime that LeakSanitizer
// reports at exit; only that library is exempt. Every test source of the
// folder's program includes this header, so each copy is weak and the
// linker keeps one.
extern "C" __attribute__((used, weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace launchertest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "launcher_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
        auto* a = new QApplication(argc, argv);
        a->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        return a;
    }();
    return *app;
}

// Saves the widget's picture as <build>/screenshots/launcher/<name>.png;
// gives the path, or an empty string when it could not be written.
inline QString SaveScreenshot(QWidget& widget, const QString& name) {
    const QString dir = QString::fromUtf8(KD_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    QApplication::processEvents();  // let pending layout requests settle
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget.grab().save(path, "PNG") ? path : QString();
}

}  // namespace launchertest

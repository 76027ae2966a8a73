// The main window: its size rule, its resources, and "Play" against a stub
// game in a temporary working directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <vector>

#include "common/SettingFile.h"
#include "launcher/Shell.h"
#include "platform/os.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Records its arguments, working directory and parent, then waits for the
// launcher (LAUNCHER_PID) to be gone and says whether it still runs.
const char kStubGame[] = R"(#!/bin/sh
: > args.txt
for a in "$@"; do printf '%s\n' "$a" >> args.txt; done
pwd -P > cwd.txt
echo "$PPID" > ppid.txt
n=0
while kill -0 "$LAUNCHER_PID" 2>/dev/null && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done
if kill -0 "$LAUNCHER_PID" 2>/dev/null; then echo launcher-still-running > alive.tmp; else echo alive > alive.tmp; fi
mv alive.tmp alive.txt
)";

// A file that cannot be opened reads as an empty string and so compares equal to an empty file;
// tests that care about the difference check for existence.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// Copies the encoded record into a vector so that it compares directly with what ReadWholeFile
// fills.
std::vector<uint8_t> DefaultBytes() {
    const common::SettingBytes b = common::EncodeSettingRecord(common::DefaultSettingRecord());
    return {b.begin(), b.end()};
}

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        launchertest::App();
        // The stub writes `pwd -P`, which resolves symbolic links, so the expected directory has
        // to be the canonical path for the two texts to match.
        dir_ = QDir(QString::fromStdString(tmp_.Path())).canonicalPath();
        const QString stub = dir_ + QStringLiteral("/kd10");
        QFile f(stub);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kStubGame);
        f.close();
        // A newly written file has no execute permission, and without it the stub could not be
        // started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the launcher helper in the temporary directory; gives its exit
    // code and waits until the stub reports.
    int Play(const QStringList& args, qint64* helperPid = nullptr) {
        QProcess helper;
        helper.setProgram(QString::fromUtf8(KD_PLAY_HELPER));
        helper.setArguments(args);
        helper.setWorkingDirectory(dir_);
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start();
        EXPECT_TRUE(helper.waitForStarted(60000));
        // Taken while the helper is still running, because processId() gives 0 once the process
        // has finished.
        if (helperPid) *helperPid = helper.processId();
        EXPECT_TRUE(helper.waitForFinished(120000));
        const int code = helper.exitCode();
        // Only a launcher that exits with 0 is taken to have started the stub; any other code
        // returns at once instead of using up the wait.
        if (code == 0) {
            // Up to 2400 waits of 25 ms, about a minute, against the stub's own limit of 200
            // sleeps of 0.05 s. The stub writes alive.txt last and moves it into place complete,
            // so once it exists the other reports are finished too.
            for (int i = 0; i < 2400 && !QFileInfo::exists(File("alive.txt")); ++i) QTest::qWait(25);
        }
        return code;
    }
    QString File(const char* name) const { return dir_ + QLatin1Char('/') + QString::fromLatin1(name); }

    kdtest::TempDir tmp_{"play"};
    QString dir_;
};

}  // namespace

TEST(Shell, SizeFollowsTheScreen) {
    // The width is about 0.24 of the screen's in the landscape and square cases (462 of 1920, 240
    // of 1000), and the height about 0.33 in the portrait and square ones (620 of 1880, 330 of
    // 1000). In all four the window stays near 0.73 wide to 1 high.
    struct Case { QSize screen, window; } cases[] = {
        {{1920, 1040}, {462, 633}}, {{1366, 728}, {329, 450}},
        {{1080, 1880}, {452, 620}}, {{1000, 1000}, {240, 330}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.window, Shell::sizeForScreen(c.screen)) << c.screen.width() << "x" << c.screen.height();
}

TEST(Shell, FormAndResources) {
    launchertest::App();
    Shell shell;
    EXPECT_EQ(QStringLiteral("Karvelund"), shell.windowTitle());
    EXPECT_EQ(QStringLiteral("Dialog"), shell.objectName());
    ASSERT_TRUE(shell.findChild<QPushButton*>(QStringLiteral("btnPlay")));
    ASSERT_TRUE(shell.findChild<QPushButton*>(QStringLiteral("btnSettings")));
    const QSize expected = Shell::sizeForScreen(QGuiApplication::primaryScreen()->availableSize());
    EXPECT_EQ(expected, shell.size());

    // A resource that is missing or does not decode gives a null image of size 0 by 0, so the size
    // check covers presence as well.
    EXPECT_EQ(QSize(500, 685), QImage(QStringLiteral(":/Resources/KDRE_LAUNCHER_STEAM.png")).size());
    EXPECT_EQ(QSize(1000, 508), QImage(QStringLiteral(":/Resources/Launcher_Settings_Menu.png")).size());
    QFile ico(QStringLiteral(":/Resources/kdicon.ico"));
    ASSERT_TRUE(ico.open(QIODevice::ReadOnly));
    const QByteArray b = ico.readAll();
    // A 6-byte icon header and one 16-byte directory entry make 22 bytes, which also keeps the
    // indexes below in range.
    ASSERT_GE(b.size(), 22);
    EXPECT_EQ(1, b[4]) << "one image";
    EXPECT_EQ(32, b[6]);
    EXPECT_EQ(32, b[7]);
    EXPECT_EQ(8, b[12]) << "256 colours";
    EXPECT_EQ(QSize(32, 32), QImage::fromData(b, "ICO").size());
    EXPECT_FALSE(shell.windowIcon().isNull());

    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell, 30000));
    const QImage shot = shell.grab().toImage();
    // The picture covers the window: its top-left corner is the dark sky.
    EXPECT_LT(qRed(shot.pixel(2, 2)), 80);
    EXPECT_FALSE(launchertest::SaveScreenshot(shell, QStringLiteral("main_window")).isEmpty());
}

TEST_F(PlayTest, StartsTheGameDetachedWithTheLaunchersArguments) {
    qint64 helperPid = 0;
    ASSERT_EQ(0, Play({QStringLiteral("+connect_lobby"), QStringLiteral("123")}, &helperPid));
    EXPECT_EQ(QStringLiteral("+connect_lobby\n123\n"), ReadText(File("args.txt")));
    EXPECT_EQ(dir_ + QLatin1Char('\n'), ReadText(File("cwd.txt")));
    // The newline is part of the comparison: echo ends the file with one, and without it the texts
    // would differ whoever the parent was.
    EXPECT_NE(QString::number(helperPid) + QLatin1Char('\n'), ReadText(File("ppid.txt")))
        << "the game is not the launcher's child";
    EXPECT_EQ(QStringLiteral("alive\n"), ReadText(File("alive.txt"))) << "the game outlives the launcher";
    std::vector<uint8_t> written;
    ASSERT_TRUE(plat::ReadWholeFile(File("setting.cfg").toStdString(), written));
    EXPECT_EQ(DefaultBytes(), written) << "defaults written when the file was missing";
}

TEST_F(PlayTest, LeavesAnExistingFileAndPassesNoArguments) {
    const std::vector<uint8_t> mine = {1, 2, 3};
    tmp_.Write("setting.cfg", mine);
    ASSERT_EQ(0, Play({}));
    // The stub empties args.txt before its loop, so with no arguments the file exists and holds
    // nothing.
    EXPECT_EQ(QString(), ReadText(File("args.txt")));
    std::vector<uint8_t> after;
    ASSERT_TRUE(plat::ReadWholeFile(File("setting.cfg").toStdString(), after));
    EXPECT_EQ(mine, after);
}

TEST_F(PlayTest, StartsEvenWhenTheSettingsPathIsAFolder) {
    // A folder under that name cannot be opened for writing as a file, so saving the defaults
    // fails and the game must start regardless.
    ASSERT_TRUE(QDir(dir_).mkdir(QStringLiteral("setting.cfg")));
    ASSERT_EQ(0, Play({QStringLiteral("x y")}));
    EXPECT_EQ(QStringLiteral("x y\n"), ReadText(File("args.txt"))) << "one argument, unsplit";
}

TEST_F(PlayTest, MissingGameIsReportedAndTheWindowStays) {
    QFile::remove(File("kd10"));
    const QString previous = QDir::currentPath();
    // Here the Shell runs inside the test process, so the directory is changed for the whole
    // process and put back at the end for later tests.
    ASSERT_TRUE(QDir::setCurrent(dir_));
    Shell shell(nullptr, {QStringLiteral("a")});
    shell.show();
    QString boxText;
    QTimer closer;
    // A modal box holds the click below in its own event loop, so only a timer can reach it. The
    // text is copied before the box closes; a tick that finds no box does nothing and the next one
    // tries again.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->close();
        }
    });
    closer.start(5);
    QTest::mouseClick(shell.findChild<QPushButton*>(QStringLiteral("btnPlay")), Qt::LeftButton);
    closer.stop();
    EXPECT_TRUE(shell.isVisible());
    EXPECT_TRUE(boxText.contains(QStringLiteral("kd10"))) << boxText.toStdString();
    // The settings are written even though the game could not be started.
    EXPECT_TRUE(QFileInfo::exists(File("setting.cfg")));
    shell.close();
    QDir::setCurrent(previous);
}

TEST_F(PlayTest, ClosingWithoutPlayWritesNothing) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_));
    {
        Shell shell;
        shell.show();
        shell.close();
        // Runs whatever closing has queued, so that a late write would be seen by the checks
        // below.
        QApplication::processEvents();
    }
    QDir::setCurrent(previous);
    EXPECT_FALSE(QFileInfo::exists(File("setting.cfg")));
    EXPECT_FALSE(QFileInfo::exists(File("args.txt")));
}

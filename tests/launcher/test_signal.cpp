// The launcher program asked to stop by a signal leaves its loop and exits
// normally, with 0, well within a deadline.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <string>

#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// The process has its own handler for the signal (SigCgt of its status).
bool Catches(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1u;
    return false;
}

TEST(LauncherSignal, EndsCleanlyWhenAskedToStop) {
    launchertest::App();
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        kdtest::TempDir dir;
        // The offscreen platform's screen outlives the application object;
        // that is the platform's, not the launcher's.
        const std::string suppressions = dir.Path() + "/lsan.supp";
        {
            QFile f(QString::fromStdString(suppressions));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("leak:libqoffscreen.so\nleak:libfontconfig.so\nleak:libQt5Gui.so\n");
        }
        QProcess launcher;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LSAN_OPTIONS"), QString::fromStdString("suppressions=" + suppressions));
        launcher.setProcessEnvironment(env);
        launcher.setWorkingDirectory(QString::fromStdString(dir.Path()));
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher.start(QStringLiteral(KD_LAUNCHER), QStringList());
        ASSERT_TRUE(launcher.waitForStarted(30000));
        // Sent once the handler is in place: before it, the default action
        // would end the process, which is not what is tested.
        for (int i = 0; i < 600 && !Catches(launcher.processId(), sig); ++i) QThread::msleep(50);
        ASSERT_TRUE(Catches(launcher.processId(), sig)) << "the launcher never took the signal";
        ASSERT_EQ(0, ::kill(static_cast<pid_t>(launcher.processId()), sig));
        // Seconds are expected; the deadline allows for a loaded sanitizer run.
        const bool ended = launcher.waitForFinished(60000);
        if (!ended) launcher.kill();
        ASSERT_TRUE(ended) << "still running a minute after the signal";
        EXPECT_EQ(QProcess::NormalExit, launcher.exitStatus());
        EXPECT_EQ(0, launcher.exitCode());
    }
}

}  // namespace

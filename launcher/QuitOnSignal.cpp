/*
 * Forwards signals from a restricted handler to Qt through process-wide state: one socket pair and
 * the saved previous handlers. The constructor makes the pair and its notifier before it installs
 * the handlers, and the destructor undoes this in reverse.
 */
#include "launcher/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A value of -1 means no active instance.
int g_pair[2] = {-1, -1};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int number) {
    // The handler may interrupt code that is about to read errno.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Non-blocking: a full pair already holds a request to quit.
    (void)!::write(g_pair[0], &byte, 1);
    errno = saved;
}

}  // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {
    if (g_pair[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) {
        g_pair[0] = g_pair[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

QuitOnSignal::~QuitOnSignal() {
    if (!notifier_) return;
    // Handlers are restored first, so that no signal writes to a closed descriptor.
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void QuitOnSignal::OnReadable() {
    unsigned char byte = 0;
    bool any = false;
    // Reading until the non-blocking socket is empty merges several signals into one quit; the
    // last byte wins.
    while (::read(g_pair[1], &byte, 1) == 1) {
        received_ = byte;
        any = true;
    }
    if (any) QCoreApplication::quit();
}

// Ends the application's event loop when the process is asked to stop
// (SIGTERM, SIGINT, SIGHUP): the handler only writes a byte to a socket
// pair, and a notifier on the other end quits the loop on the main thread,
// so the windows and the settings close as on a normal exit.
#pragma once

#include <QObject>

class QSocketNotifier;

class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    // One at a time: a second stays inactive, as does one whose socket pair
    // cannot be made.
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;
    bool IsActive() const { return notifier_ != nullptr; }
    // The signal that arrived last, 0 before any.
    int Received() const { return received_; }

private:
    void OnReadable();

    QSocketNotifier* notifier_ = nullptr;
    int received_ = 0;
};

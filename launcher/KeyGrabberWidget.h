// The "Press Any Key" dialog: polls one device every 10 ms and reports the
// first input it sees.
#pragma once

#include <QDialog>
#include <QTimer>

#include "launcher/InputDevices.h"

class QLabel;

class KeyGrabberWidget : public QDialog {
    Q_OBJECT
public:
    KeyGrabberWidget(QWidget* parent, DeviceHandle* device);

signals:
    void signalInputDeviceEvent(InputDeviceEvent event);

public slots:
    void pollInputDeviceState();

private:
    QTimer timer_;
    DeviceHandle* device_;
    QLabel* label_ = nullptr;
};

/*
 * Waits for one input by polling a borrowed device from a timer on the GUI thread, so the event
 * loop that feeds the keyboard keeps running. The device must outlive the dialog; with a null one
 * it stays open until the user closes it.
 */
#include "launcher/KeyGrabberWidget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

KeyGrabberWidget::KeyGrabberWidget(QWidget* parent, DeviceHandle* device)
    : QDialog(parent), device_(device) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setObjectName(QStringLiteral("KeyGrabberWidget"));
    resize(463, 242);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    layout->addWidget(label_);
    setWindowTitle(QCoreApplication::translate("KeyGrabberWidget", "Press Any Key"));
    label_->setText(QCoreApplication::translate("KeyGrabberWidget", "Press Any Key"));

    if (parent) {
        // A parent of 524 by 617 gives 262 by 154, as the fractions are cut off.
        setFixedWidth(static_cast<int>(static_cast<float>(parent->width()) * 0.5f));
        setFixedHeight(static_cast<int>(static_cast<float>(parent->height()) * 0.25f));
    }
    // Drops taps made before the dialog opened, which the first poll would otherwise report.
    if (device_) device_->clearPending();
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &KeyGrabberWidget::pollInputDeviceState);
    timer_.start();
}

void KeyGrabberWidget::pollInputDeviceState() {
    InputDeviceEvent event;
    if (device_ && device_->poll(event)) {
        // Stopped before the signal goes out, so no later timeout can report a second input.
        timer_.stop();
        emit signalInputDeviceEvent(event);
        close();
    }
}

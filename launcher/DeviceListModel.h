// The joysticks of a device manager as a list model for the controller box.
#pragma once

#include <QAbstractListModel>

class InputDeviceManager;

class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DeviceListModel(InputDeviceManager* manager, QObject* parent = nullptr)
        : QAbstractListModel(parent), manager_(manager) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Carries the JoystickDevice as its internal pointer.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    InputDeviceManager* manager_;
};

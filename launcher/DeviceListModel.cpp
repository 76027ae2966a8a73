/*
 * Shows the manager's joysticks as rows, asking the manager on every call instead of keeping a
 * copy.
 */
#include "launcher/DeviceListModel.h"

#include "launcher/InputDevices.h"

int DeviceListModel::rowCount(const QModelIndex&) const {
    return manager_ ? static_cast<int>(manager_->joysticks().size()) : 0;
}

QModelIndex DeviceListModel::index(int row, int column, const QModelIndex&) const {
    if (row < 0 || row >= rowCount()) return QModelIndex();
    JoystickDevice* joystick = manager_->joystick(row);
    return joystick ? createIndex(row, column, joystick) : QModelIndex();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    // The row is checked again because an index may outlive a change that shortens the joystick
    // list.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return QVariant();
    JoystickDevice* joystick = manager_->joystick(index.row());
    return joystick ? QVariant(joystick->name()) : QVariant();
}

#include "tavimo/models/calls/AudioDeviceList.h"

AudioDeviceList::AudioDeviceList(QObject* parent) : QAbstractListModel(parent) {}

void AudioDeviceList::appendItem(const QString& name) {
    beginInsertRows({}, static_cast<int>(names_.size()), static_cast<int>(names_.size()));
    names_.append(name);
    endInsertRows();
}

int AudioDeviceList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant AudioDeviceList::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != NameRole) {
        return {};
    }
    return names_.at(index.row());
}

QHash<int, QByteArray> AudioDeviceList::roleNames() const {
    return {{NameRole, QByteArrayLiteral("name")}};
}

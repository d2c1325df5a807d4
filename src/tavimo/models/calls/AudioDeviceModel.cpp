/*
 * Shows an AudioDeviceList as rows by turning its paired signals into the begin and end calls that
 * Qt wants around each row change. setList swaps the list inside a model reset, and relay connects
 * the new one. Reads go straight to the list, so the connections must run directly: each begin
 * call has to come before the names change.
 */
#include "tavimo/models/calls/AudioDeviceModel.h"

#include "tavimo/models/calls/AudioDeviceList.h"

AudioDeviceModel::AudioDeviceModel(QObject* parent) : QAbstractListModel(parent) {}

void AudioDeviceModel::setList(AudioDeviceList* list) {
    beginResetModel();
    if (list_) {
        // Otherwise signals of the old list would still announce row changes for the new one.
        list_->disconnect(this);
    }
    list_ = list;
    if (list_) {
        relay();
    }
    endResetModel();
}

void AudioDeviceModel::relay() {
    connect(list_, &AudioDeviceList::preItemAppended, this, [this] {
        // The signal precedes the append, so the count is the index of the new row: 3 when there
        // are three names.
        const int row = list_->count();
        beginInsertRows(QModelIndex(), row, row);
    });
    connect(list_, &AudioDeviceList::postItemAppended, this, &AudioDeviceModel::endInsertRows);
    connect(list_, &AudioDeviceList::preItemRemoved, this,
            [this](int index) { beginRemoveRows(QModelIndex(), index, index); });
    connect(list_, &AudioDeviceList::postItemRemoved, this, &AudioDeviceModel::endRemoveRows);
    // Relies on the list not sending this signal when it is empty, so the last row is at least 0.
    connect(list_, &AudioDeviceList::preItemsCleared, this,
            [this] { beginRemoveRows(QModelIndex(), 0, list_->count() - 1); });
    connect(list_, &AudioDeviceList::postItemsCleared, this, &AudioDeviceModel::endRemoveRows);
    connect(list_, &AudioDeviceList::preItemsMoved, this, &AudioDeviceModel::beginMove);
    connect(list_, &AudioDeviceList::postItemsMoved, this, &AudioDeviceModel::endMove);
}

void AudioDeviceModel::beginMove(int from, int to) {
    // Qt refuses to move a row onto itself; moving_ stays false, so endMove does nothing either.
    if (from == to) {
        return;
    }
    // Qt names the row before which the moved row lands, counted before the move.
    const int destination = to > from ? to + 1 : to;
    // In A, B, C a move from 0 to 2 gives destination 3 and the order B, C, A, while a move from 2
    // to 0 keeps destination 0.
    moving_ = beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
}

void AudioDeviceModel::endMove() {
    // endMoveRows may only follow a beginMoveRows that returned true; moving_ carries that answer
    // from one signal to the other.
    if (moving_) {
        moving_ = false;
        endMoveRows();
    }
}

int AudioDeviceModel::rowCount(const QModelIndex& parent) const {
    return list_ && !parent.isValid() ? list_->count() : 0;
}

QVariant AudioDeviceModel::data(const QModelIndex& index, int role) const {
    // Views ask other roles (size, font, colour) for values of other types: those get none.
    if ((role != Qt::DisplayRole && role != NameRole) || !index.isValid() || !list_ ||
        index.row() >= list_->count()) {
        return {};
    }
    return list_->items().at(index.row());
}

QHash<int, QByteArray> AudioDeviceModel::roleNames() const {
    // Leaves out Qt's default role names, so delegates reach the text as "name", although data
    // still answers DisplayRole.
    return {{NameRole, "name"}};
}

QVariant AudioDeviceModel::getText(int index) const {
    // Takes a plain row number instead of a model index, so the range is checked here; outside it
    // the result is an invalid QVariant.
    if (!list_ || index < 0 || index >= list_->count()) {
        return {};
    }
    return list_->items().at(index);
}

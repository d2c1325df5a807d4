/*
 * Edits the shown rows into the written list, walking from the top so that everything above the
 * current position already matches. Rows are told apart by their stored id, and an index of ids
 * finds the rows that have to move. Each write ends with roomsChanged, even if nothing differed.
 */
#include "tavimo/models/rooms/RoomModel.h"

#include "tavimo/models/rooms/Room.h"

#include <QDebug>

RoomModel::RoomModel(QObject* parent) : QAbstractListModel(parent) {}

int RoomModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> RoomModel::roleNames() const {
    return {{DisplayRole, "display"}, {DataRole, "data"}};
}

QVariant RoomModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1 and is turned away here too.
    if (index.row() < 0 || index.row() >= rows_.size()) {
        return {};
    }
    const Row& row = rows_[index.row()];
    switch (role) {
    case DisplayRole:
        return row.name;
    case DataRole:
        return QVariant::fromValue(row.room.data());
    default:
        qWarning() << "Unknown role:" << role << "in RoomModel";
        return {};
    }
}

QList<Room*> RoomModel::rooms() const {
    QList<Room*> rooms;
    rooms.reserve(rows_.size());
    for (const Row& row : rows_) {
        rooms.append(row.room.data());
    }
    return rooms;
}

QHash<QString, int> RoomModel::rowsById() const {
    QHash<QString, int> index;
    for (int row = 0; row < rows_.size(); ++row) {
        index.insert(rows_[row].id, row);
    }
    return index;
}

RoomModel::Row RoomModel::rowOf(Room* room) {
    return {room, room->roomId(), room->subject()};
}

void RoomModel::placeRow(int at, Room* room) {
    beginInsertRows({}, at, at);
    rows_.insert(at, rowOf(room));
    endInsertRows();
}

void RoomModel::dropRows(int first, int last) {
    beginRemoveRows({}, first, last);
    rows_.remove(first, last - first + 1);
    endRemoveRows();
}

// With rows A, B, C, D and the list B, D, C: A is dropped and offset becomes -1, B stays, and D,
// once at 3, is found at 2 and moved to 1.
void RoomModel::setRooms(const QList<Room*>& rooms) {
    QHash<QString, int> oldIndex = rowsById();
    QHash<QString, int> newIndex;
    for (int i = 0; i < rooms.size(); ++i) {
        newIndex.insert(rooms[i]->roomId(), i);
    }
    int offset = 0;
    int i = 0;
    while (i < rooms.size()) {
        Room* room = rooms[i];
        const QString id = room->roomId();
        // Past the last shown row, the rest of the list goes in as one insertion.
        if (i == rows_.size()) {
            beginInsertRows({}, i, static_cast<int>(rooms.size()) - 1);
            for (; i < rooms.size(); ++i) {
                rows_.append(rowOf(rooms[i]));
            }
            endInsertRows();
            break;
        }
        Row& current = rows_[i];
        if (current.id == id) {
            if (const QString name = room->subject(); name != current.name) {
                current.name = name;
                emit dataChanged(index(i), index(i), {DisplayRole});
            }
            ++i;
        } else if (!newIndex.contains(current.id)) {
            // Here, as after an insertion or a move, i stays, so the next pass compares the row
            // now at i with the same room.
            dropRows(i, i);
            --offset;
        } else if (const int from = oldIndex.value(id, -1) + offset; !oldIndex.contains(id) || from <= i) {
            // A room not shown yet, or one listed twice whose first row is already placed.
            placeRow(i, room);
            ++offset;
        } else {
            beginMoveRows({}, from, from, {}, i);
            rows_.move(from, i);
            endMoveRows();
            // A move shifts only the rows between its two places, which a single offset cannot
            // express, so the index is built again.
            oldIndex = rowsById();
            offset = 0;
        }
    }
    // Rows the walk did not reach are not in the list any more.
    if (rooms.size() < rows_.size()) {
        dropRows(static_cast<int>(rooms.size()), static_cast<int>(rows_.size()) - 1);
    }
    emit roomsChanged();
}

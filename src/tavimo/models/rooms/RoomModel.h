#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Room;

// The rooms of the side menu. Each written list is turned into row insertions, removals,
// moves and changes against the rows shown, never into a reset. The rooms are not owned:
// the model keeps each row's id and name of its own, so that telling rows apart never reads
// a room that its owner may already have deleted. GUI thread only.
class RoomModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("tavimo/models/rooms/Room.h")
    Q_PROPERTY(QList<Room*> rooms READ rooms WRITE setRooms NOTIFY roomsChanged)
public:
    enum RoleNames {
        DisplayRole = Qt::DisplayRole,
        DataRole = Qt::UserRole,
    };
    Q_ENUM(RoleNames)

    explicit RoomModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A room deleted while listed reads as null.
    QList<Room*> rooms() const;
    // The rooms must be alive while they are written.
    void setRooms(const QList<Room*>& rooms);

signals:
    void roomsChanged();

private:
    struct Row {
        QPointer<Room> room;
        QString id;
        QString name;
    };

    static Row rowOf(Room* room);
    void placeRow(int at, Room* room);
    void dropRows(int first, int last);
    QHash<QString, int> rowsById() const;

    QList<Row> rows_;
};

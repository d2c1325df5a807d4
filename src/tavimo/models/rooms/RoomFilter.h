#pragma once

#include "communication-sdk/BaseParticipantList.h"
#include "tavimo/bridge/DesktopMessenger.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class CallDirectory;
class ContactCache;
class Room;

// The existing rooms whose members are exactly the chosen recipients, for the page that
// writes a new message. The rooms are views of the filter's own, not those of the room
// list. Each new choice of recipients starts a new search; answers of earlier searches
// are dropped. GUI thread only.
class RoomFilter : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("tavimo/models/rooms/Room.h")
    Q_PROPERTY(QList<Room*> rooms READ rooms NOTIFY roomsChanged)
public:
    // The facade, the directory and the cache are not owned and outlive the filter.
    RoomFilter(vantorel::Messenger* sdk, const CallDirectory* directory, ContactCache* contacts,
               QObject* parent = nullptr);

    QList<Room*> rooms() const { return rooms_; }

public slots:
    // Empties the list and looks for the rooms of these ids; ids that name nobody are left
    // out, and when none is left the list stays empty.
    void setParticipants(const QStringList& ids);

signals:
    void roomsChanged();

private:
    // Asks again for the rooms of the last recipients; the answer adds to the list.
    void run();
    void handleRoomsReceived(const vantorel::GetRoomListRespPtr& response, int search);

    vantorel::Messenger* sdk_;
    const CallDirectory* directory_;
    ContactCache* contacts_;
    // The rooms stay children of the filter until it goes: QML may still show those of an
    // earlier search.
    QList<Room*> rooms_;
    vantorel::BaseParticipantList participants_;
    // Counts the searches; an answer carries the number of the search it belongs to.
    int search_ = 0;
};

#pragma once

#include "tavimo/navigation/GuiPage.h"

#include <QPointer>

class Room;

// The page of one chat room. The room is not owned: once its owner deleted it, the page
// shows no room and no name.
class RoomPage : public GuiPage {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/models/rooms/Room.h")
    QML_ANONYMOUS
    Q_PROPERTY(Room* activeRoom READ activeRoom CONSTANT)
public:
    explicit RoomPage(Room* room, QObject* parent = nullptr);

    QString friendlyName() const override;
    Room* activeRoom() const { return room_.data(); }

private:
    QPointer<Room> room_;
};

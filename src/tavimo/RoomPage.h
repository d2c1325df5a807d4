/*
 * Hands one room to QML as a page that QML can use but not create.
 */
#pragma once

#include "tavimo/GuiPage.h"

class Room;

// The page of one chat room.
class RoomPage : public GuiPage {
    Q_OBJECT
    Q_MOC_INCLUDE("tavimo/models/rooms/Room.h")
    QML_ANONYMOUS
    Q_PROPERTY(Room* activeRoom READ activeRoom CONSTANT)
public:
    explicit RoomPage(Room* room, QObject* parent = nullptr);

    QString friendlyName() const override;
    Room* activeRoom() const { return room_; }

private:
    // Must stay the same: QML reads a CONSTANT property without watching for changes.
    Room* room_;
};

/*
 * Tracks one room through a QPointer and passes its update signal on as a change of the page's
 * caption.
 */
#include "tavimo/navigation/RoomPage.h"

#include "tavimo/models/rooms/Room.h"

RoomPage::RoomPage(Room* room, QObject* parent) : GuiPage(PageType::Room, PageTag::Room, parent), room_(room) {
    // The breadcrumb follows a renamed room.
    if (room != nullptr) {
        connect(room, &Room::RoomUpdated, this, &GuiPage::FrinedlyNameUpdated);
    }
}

QString RoomPage::friendlyName() const {
    return room_ ? room_->subject() : QString();
}

/*
 * Finds the existing rooms of a set of recipients. setParticipants resolves the ids through the
 * directory and starts a search; run sends the query, and handleRoomsReceived wraps the answer's
 * rooms in Room objects and emits roomsChanged. The counter search_ ties each answer to its query.
 */
#include "tavimo/models/rooms/RoomFilter.h"

#include "communication-sdk/Room.h"
#include "communication-sdk/RoomStatus.h"
#include "tavimo/bridge/GuiCall.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/calls/CallDirectory.h"
#include "tavimo/models/rooms/Room.h"

RoomFilter::RoomFilter(vantorel::Messenger* sdk, const CallDirectory* directory, ContactCache* contacts,
                       QObject* parent)
    : QObject(parent), sdk_(sdk), directory_(directory), contacts_(contacts) {}

void RoomFilter::setParticipants(const QStringList& ids) {
    // Raised even when no query follows, so answers to earlier searches are dropped.
    ++search_;
    rooms_.clear();
    participants_ = vantorel::BaseParticipantList();
    if (directory_ != nullptr && !ids.isEmpty()) {
        participants_.addTeams(directory_->getTeams(ids));
        participants_.addParticipants(directory_->getParticipants(ids));
    }
    // An empty list would ask the SDK for every room.
    if (participants_.size() == 0) {
        emit roomsChanged();
        return;
    }
    run();
}

void RoomFilter::run() {
    // Copied by value into the callback, since search_ may have moved on by the time the answer
    // arrives.
    const int search = search_;
    callSdk("Looking for the recipients' rooms", [&] {
        sdk_->getRoomList(participants_, true, onGui(this, [this, search](const vantorel::EventPtr& answer) {
                              handleRoomsReceived(std::dynamic_pointer_cast<vantorel::GetRoomListResp>(answer),
                                                  search);
                          }));
    });
}

void RoomFilter::handleRoomsReceived(const vantorel::GetRoomListRespPtr& response, int search) {
    // If search 1 answers after search 2 has started, 1 != 2 and its rooms are ignored.
    if (search != search_) {
        return;
    }
    if (response) {
        for (const auto& room : response->getRooms()) {
            if (room && room->getStatus() != vantorel::RoomStatusNotCreated) {
                rooms_ << new Room(room, sdk_, contacts_, this);
            }
        }
    }
    emit roomsChanged();
}

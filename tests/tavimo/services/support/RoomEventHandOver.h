#pragma once

// Hands a device's recorded SDK events, in their order, to a room service's slots on the
// thread that the hand-over object lives on, as the event bridge hands them over.

#include "EngineFixture.h"
#include "communication-sdk/ChatEvents.h"
#include "tavimo/services/RoomService.h"

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <memory>

class RoomEventHandOver : public QObject {
public:
    RoomEventHandOver(vantorel::test::SipDevice& device, RoomService& service) : device_(device), service_(service) {
        connect(&timer_, &QTimer::timeout, this, &RoomEventHandOver::deliver);
        timer_.start(10);
    }

private:
    void deliver() {
        const auto events = device_.events().all();
        for (; delivered_ < events.size(); ++delivered_) {
            const auto& event = events[delivered_];
            if (auto received = std::dynamic_pointer_cast<vantorel::MessageReceived>(event)) {
                service_.MessageReceivedEvent(received);
            } else if (auto listChanged = std::dynamic_pointer_cast<vantorel::RoomListUpdated>(event)) {
                service_.HandleRoomListUpdated(listChanged);
            } else if (auto read = std::dynamic_pointer_cast<vantorel::MessageReadUpdate>(event)) {
                service_.MessageReadEvent(read);
            } else if (auto marked = std::dynamic_pointer_cast<vantorel::RoomMarkAsReadResp>(event)) {
                service_.HandleRoomMarkAsReceived(marked);
            }
        }
    }

    vantorel::test::SipDevice& device_;
    RoomService& service_;
    QTimer timer_;
    std::size_t delivered_ = 0;
};

#pragma once

// Rooms and messages made through a device's own engine, for tests that chat over SIP.

#include "EngineFixture.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"

#include <memory>
#include <string>

namespace siprooms {

// A room of the device's user with the member in it, stored but not yet made on the server:
// the first message asks the transport for it.
inline std::shared_ptr<vantorel::Room> roomWith(vantorel::test::SipDevice& device, const std::string& member) {
    vantorel::MessengerImpl& engine = device.engine();
    const auto room = engine.createRoom(true, "");
    vantorel::test::eventually([&] { return engine.getParticipantFromUserId(member) != nullptr; });
    engine.getMainDatabase()->addUserToRoom(member, room->getRoomId(), 0);
    return std::make_shared<vantorel::Room>(room->getRoomId(), engine.getMainDatabase(), engine.shared_from_this());
}

inline void send(vantorel::test::SipDevice& device, const std::shared_ptr<vantorel::Room>& room,
                 const std::string& text) {
    const auto message = std::make_shared<vantorel::MessageNormal>(text, device.engine().shared_from_this());
    device.engine().sendMessage(room, message, [](vantorel::EventPtr) {});
}

} // namespace siprooms

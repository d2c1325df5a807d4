#pragma once

// Rooms and messages made through a device's own engine, for tests that chat over SIP.

#include "Await.h"
#include "EngineFixture.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"

#include <memory>
#include <string>

namespace siprooms {

// How long the device's engine may take to learn the member from the phone book.
inline constexpr int kMemberSeconds = 60;

// A room of the device's user with the member in it, stored but not yet made on the server:
// the first message asks the transport for it. The engine must know the member first (a room
// made without the member's address would never reach them): empty, the test failed, when it
// has not learnt the member in time.
inline std::shared_ptr<vantorel::Room> roomWith(vantorel::test::SipDevice& device, const std::string& member) {
    vantorel::MessengerImpl& engine = device.engine();
    const bool known = tavimotest::await([&] { return engine.getParticipantFromUserId(member) != nullptr; },
                                         kMemberSeconds, "the member in the engine's phone book",
                                         [&] { return QString::fromStdString(member); }, __FILE__, __LINE__);
    if (!known) {
        return nullptr;
    }
    const auto room = engine.createRoom(true, "");
    engine.getMainDatabase()->addUserToRoom(member, room->getRoomId(), 0);
    return std::make_shared<vantorel::Room>(room->getRoomId(), engine.getMainDatabase(), engine.shared_from_this());
}

inline void send(vantorel::test::SipDevice& device, const std::shared_ptr<vantorel::Room>& room,
                 const std::string& text) {
    const auto message = std::make_shared<vantorel::MessageNormal>(text, device.engine().shared_from_this());
    device.engine().sendMessage(room, message, [](vantorel::EventPtr) {});
}

} // namespace siprooms

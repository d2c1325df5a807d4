#pragma once

// Engines that chat over SIP: the real-SIP engine fixture with the group-chat focus under the
// registrar's domain and the stand-in's key server, offered to every device made.

#include "AttachmentEndpoints.h"
#include "ChatFocusProcess.h"
#include "EngineFixture.h"
#include "LimeEndpoints.h"
#include "OrgServer.h"
#include "TestPki.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {

// Polls until the predicate holds, with more patience than a single engine needs: the first
// message of a room waits for the focus to make it, the members to join and their keys.
template <class Predicate>
bool eventuallyOverSip(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(90)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The error line of a message that could not go out (no keys for its room, say): it stays
// at the status "sent".
inline std::string sendingFailedLine(const MessageNormal& message, const Room& room) {
    return "Sending of message " + message.getMessageId() + " in room " + room.getRoomId() +
           " failed. Status = " + std::to_string(ChatMessageStatusSent);
}

class SipChatFixture : public SipEngineFixture {
protected:
    void SetUp() override {
        SipEngineFixture::SetUp();
        focus.emplace(chatfocus::FocusSettings::of(registrar, focusFolder.path()));
        keyServer.start();
        keys = orgserver::LimeEndpoints::install(keyServer, keyFolder.file("lime-server.sqlite"));
        limeUrl = keyServer.url(orgserver::LimeEndpoints::kPath);
    }
    void TearDown() override {
        SipEngineFixture::TearDown();
        focus.reset();
        keyServer.stop();
    }

    std::string userId(const std::string& user) const {
        return user + "@" + registrar.domain().substr(std::string("vrmq.").size());
    }
    // The engines' log lines that mention one of the topics, for failure messages.
    std::string logLinesAbout(std::initializer_list<const char*> topics) const {
        std::string lines;
        for (const std::string& line : log.all()) {
            for (const char* topic : topics) {
                if (line.find(topic) != std::string::npos) {
                    lines += line + "\n";
                    break;
                }
            }
        }
        return lines;
    }
    // Waits until the key server holds the keys of both devices and has answered every request.
    bool bothDevicesKeysPublished() {
        return eventuallyOverSip(
            [&] { return keys->store().devices().size() == 2 && keys->taken() == keys->answered(); });
    }
    // A room of the device's user with the others as members, stored but not yet created on
    // the server: the first message asks the transport for it.
    std::shared_ptr<Room> newRoom(SipDevice& device, const std::vector<std::string>& others) {
        MessengerImpl& engine = device.engine();
        const auto room = engine.createRoom(true, "");
        for (const std::string& other : others) {
            EXPECT_TRUE(eventually([&] { return engine.getParticipantFromUserId(userId(other)) != nullptr; }))
                << other << " is not in the phone book";
            engine.getMainDatabase()->addUserToRoom(userId(other), room->getRoomId(), 0);
        }
        auto loaded = std::make_shared<Room>(room->getRoomId(), engine.getMainDatabase(), engine.shared_from_this());
        EXPECT_EQ(loaded->getParticipants().size(), others.size()) << "members that cannot chat";
        return loaded;
    }

    TempDir focusFolder;
    TempDir keyFolder;
    std::optional<chatfocus::ChatFocusProcess> focus;
    orgserver::OrgServer keyServer{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<orgserver::LimeEndpoints> keys;
};

// ---- Chat with files ----
// The same engines with the stand-in's file-transfer server offered as well, and the SIP
// stack's own download folder in a folder of the test, where nothing plain may stay.
class SipChatFileFixture : public SipChatFixture {
protected:
    void SetUp() override {
        SipChatFixture::SetUp();
        linphone_factory_set_download_dir(linphone_factory_get(), sipDownloads.path().c_str());
        fileServer.start();
        files = orgserver::AttachmentEndpoints::install(fileServer);
        attachmentUrl = fileServer.url(orgserver::AttachmentEndpoints::kUploadPath);
    }
    void TearDown() override {
        SipChatFixture::TearDown();
        fileServer.stop();
    }

    TempDir sipDownloads;
    orgserver::OrgServer fileServer{"127.0.0.1", orgserver::TestPki::instance().sipStackTls()};
    std::shared_ptr<orgserver::AttachmentEndpoints> files;
};
// ---- End of chat with files ----

// Engines of users who may all administer rooms, so that members can be plain members: the
// phone book gives every device the capability and each engine declares it.
class SipRoomAdminFixture : public SipChatFixture {
protected:
    void SetUp() override {
        SipChatFixture::SetUp();
        deviceCapabilities = {"MESSAGE", "ROOMADMIN"};
    }
    // The users' devices, enrolled side by side, each declaring the capability.
    std::vector<SipDevice*> adminAwareDevices(const std::vector<std::string>& users) {
        const std::vector<SipDevice*> devices = connectedDevices(users);
        for (SipDevice* device : devices) {
            device->engine().setClientCapabilities({MESSAGE, ROOMADMIN});
        }
        return devices;
    }
    std::shared_ptr<Room> load(SipDevice& device, const std::string& roomId) {
        MessengerImpl& engine = device.engine();
        return std::make_shared<Room>(roomId, engine.getMainDatabase(), engine.shared_from_this());
    }
    // What the registrar and the focus wrote, for a failure's message.
    std::string output() const { return registrar.output() + (focus ? focus->output() : std::string()); }
};

} // namespace vantorel::test

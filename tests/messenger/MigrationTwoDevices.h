#pragma once

// Two devices of one user at one stand-in organisation server that offers the migration
// endpoints: the old device, enrolled and in normal use (start-up state 1), holding rooms,
// messages and attachments it made through its own operations, and the new device, enrolled
// and waiting for the migration choice (start-up state 4). Both engines run with the fake
// SIP transport: a migration moves the main database and the attachment files, none of
// which the SIP stack keeps, so real SIP cores would add time and nothing to check.

#include "EngineRequests.h"
#include "MigrationEndpoints.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/ConnectionEvents.h"
#include "communication-sdk/CreateUnencryptedTempFileResp.h"
#include "communication-sdk/MessageList.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MigrationAttachmentProgress.h"
#include "communication-sdk/MigrationExportState.h"
#include "communication-sdk/MigrationImportState.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "handlers/migration/MigrationStateHandler.h"
#include "handlers/state/StartupStateHandler.h"
#include "http/CurlTransfer.h"
#include "misc/FileUtils.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::test {

// The updates of one side's runs, to the completion callback of the starting call; updates
// of a run that the engine resumed at start-up reach the application's listener instead.
template <class Update> class MigrationUpdates {
public:
    using Delivery = std::function<void(int state)>;

    ResultCallback callback() {
        return [this](EventPtr event) {
            if (auto update = std::dynamic_pointer_cast<Update>(event)) {
                Delivery delivery;
                {
                    std::lock_guard lock(mutex_);
                    updates_.push_back(update);
                    delivery = delivery_;
                }
                // Outside the lock: it may hold the output thread.
                if (delivery) {
                    delivery(update->getState());
                }
            }
        };
    }
    // Called on the output thread with the public state of each update, once it is recorded.
    void onDelivery(Delivery delivery) {
        std::lock_guard lock(mutex_);
        delivery_ = std::move(delivery);
    }
    std::vector<std::shared_ptr<Update>> all() const {
        std::lock_guard lock(mutex_);
        return updates_;
    }
    std::vector<int> states() const {
        std::vector<int> found;
        for (const auto& update : all()) {
            found.push_back(update->getState());
        }
        return found;
    }
    // Waits for the first update with the public state; empty when it did not come.
    std::shared_ptr<Update> waitFor(int state) const {
        std::shared_ptr<Update> found;
        eventually([&] {
            for (const auto& update : all()) {
                if (update->getState() == state) {
                    found = update;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        updates_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Update>> updates_;
    Delivery delivery_;
};

// One device of the user: an engine over folders of its own that outlive its restarts.
class UserDevice {
public:
    UserDevice(std::string threadSuffix, bool offersMigration)
        : threadSuffix_(std::move(threadSuffix)), offersMigration_(offersMigration) {}
    ~UserDevice() { stop(); }
    UserDevice(const UserDevice&) = delete;
    UserDevice& operator=(const UserDevice&) = delete;

    // Starts the engine (a new one over the same folders after a stop).
    void start() {
        transport = std::make_shared<FakeTransport>();
        MessengerSetup setup = folders.setup(transport, orgserver::TestPki::instance().file("ca.pem"));
        setup.threadNameSuffix = threadSuffix_;
        messenger = std::make_unique<TestMessenger>(setup);
        if (offersMigration_) {
            messenger->setClientCapabilities({MIGRATION});
        }
        messenger->start();
    }
    // Enrols the started engine; the last provisioning state (10: done).
    int enrol(const std::string& provisioningUrl) {
        const std::vector<int> states = enrolEngine(*messenger, provisioningUrl);
        return states.empty() ? -1 : states.back();
    }
    void stop() {
        if (messenger) {
            messenger->stop();
            messenger.reset();
        }
    }
    // Stops the engine and starts it again, as a restart of the program does; waits until
    // its main database is open again.
    bool restart() {
        stop();
        start();
        return eventually([this] { return engine().isDatabaseOpen(); });
    }

    // Hands the device to another application's messenger (the desktop program's, say) that
    // runs an engine over the device's folders in place of the test's own, which is stopped;
    // null gives it back. The device's checks then read that engine.
    void runBy(const Messenger* application) { application_ = application; }
    bool isRunning() const { return messenger || application_; }

    MessengerImpl& engine() const { return application_ ? *application_->getMessengerImpl() : messenger->engine(); }
    RecordingEvents& events() const { return *messenger->events; }
    std::shared_ptr<Database> db() const { return engine().getMainDatabase(); }
    int startupState() const { return StartupStateHandler::getStartupState(db()); }
    MigrationStateHandler store() const { return MigrationStateHandler(db(), engine().getServiceLocator()); }
    int migrationStatusOf(const std::string& attachmentId) const {
        const DatabaseResult rows = db()->executeQuery(
            "SELECT migration_status FROM attachments WHERE id = ?;", {DatabaseValue(attachmentId)}, true);
        return rows.empty() ? -1 : static_cast<int>(rows.front().getInt("migration_status"));
    }

    DeviceFolders folders;
    std::shared_ptr<FakeTransport> transport;
    std::unique_ptr<TestMessenger> messenger;

private:
    const std::string threadSuffix_;
    const bool offersMigration_;
    const Messenger* application_ = nullptr;
};

class MigrationTwoDevices : public StandInTest {
protected:
    static constexpr const char* kUser = "alice";
    static constexpr const char* kInviteId = "inv-move";

    // What the old device holds, as it made it.
    struct StoredFile {
        std::string id;
        std::vector<unsigned char> bytes;
    };
    struct SentMessage {
        std::string roomId;
        std::string id;
        std::string text;
        std::vector<StoredFile> files;
    };
    struct MadeRoom {
        std::string id;
        std::string subject;
    };

    void SetUp() override {
        StandInTest::SetUp();
        // A request held at the stand-in moves no byte until the test lets it go.
        CurlTransfer::setTimeouts({std::chrono::seconds(5), std::chrono::seconds(60)});
        enrolmentServer.start();
        migration = orgserver::MigrationEndpoints::install(primary, kUser);
        account =
            StandInAccount::install(enrolmentServer, primary,
                                    {.user = kUser,
                                     .inviteId = kInviteId,
                                     .keyOnServer = false,
                                     .certificateCommonName = kUser,
                                     .people = {{.id = "bob@example.org",
                                                 .firstName = "Bob",
                                                 .lastName = "Tester",
                                                 .sipUri = "sip:bob@vrmq.example.org",
                                                 .serverUserId = "bob"}},
                                     .attachmentMaxSizeMb = 100,
                                     .moreEndpoints = orgserver::MigrationEndpoints::endpointRows(primary)});
        // The two devices start and enrol side by side: neither enrolment waits for the other.
        int oldEnrolled = -1;
        int newEnrolled = -1;
        {
            const std::jthread oldSide([&] {
                oldDevice.start();
                oldEnrolled = oldDevice.enrol(provisioningUrl());
            });
            newDevice.start();
            newEnrolled = newDevice.enrol(provisioningUrl());
        }
        ASSERT_EQ(oldEnrolled, 10);
        ASSERT_EQ(newEnrolled, 10);
        for (UserDevice* device : {&oldDevice, &newDevice}) {
            ASSERT_TRUE(eventually([device] { return device->engine().isDatabaseOpen(); }));
        }
        ASSERT_TRUE(eventually([this] { return oldDevice.startupState() == StartupStateHandler::kNormal; }));
        ASSERT_TRUE(eventually(
            [this] { return newDevice.startupState() == StartupStateHandler::kWaitingForMigrationChoice; }));
    }

    void TearDown() override {
        for (const std::string& name : orgserver::MigrationEndpoints::names()) {
            migration->hold(name, false);
        }
        oldDevice.stop();
        newDevice.stop();
        enrolmentServer.stop();
        StandInTest::TearDown();
    }

    std::string provisioningUrl() const {
        return enrolmentServer.url(orgserver::EnrolmentEndpoints::kProvisioningPath) + "?invite=" + kInviteId;
    }

    // ---- The old device's content ----

    static std::vector<unsigned char> bytesOf(std::size_t size, unsigned seed) {
        std::vector<unsigned char> bytes(size);
        unsigned value = seed;
        for (auto& byte : bytes) {
            value = value * 1103515245u + 12345u;
            byte = static_cast<unsigned char>(value >> 16);
        }
        return bytes;
    }

    // Two rooms with bob, three messages, three attachment files (one message with two), all
    // made by the old device's own operations.
    void fillOldDevice() {
        MessengerImpl& engine = oldDevice.engine();
        ASSERT_TRUE(
            eventually([&] { return engine.getParticipantFromUserId("bob@example.org") != nullptr; }));
        const auto bob = engine.getParticipantFromUserId("bob@example.org");
        for (const char* subject : {"Plans", "Lunch"}) {
            const auto room = engine.createRoom(true, subject);
            ASSERT_NE(room, nullptr);
            AnswerCatcher answers;
            const auto added = answers.waitFor<RoomAddParticipantsResp>(
                engine.addParticipant(room, bob, answers.callback()));
            ASSERT_TRUE(added && added->getSuccess()) << subject;
            rooms.push_back({room->getRoomId(), subject});
        }
        send(rooms[0].id, "the plan, in two files", {bytesOf(300 * 1024, 1), bytesOf(4099, 2)});
        send(rooms[0].id, "no file with this one", {});
        send(rooms[1].id, "menu \xe2\x9c\x93 attached", {bytesOf(70000, 3)});
    }

    void send(const std::string& roomId, const std::string& text,
              const std::vector<std::vector<unsigned char>>& files) {
        MessengerImpl& engine = oldDevice.engine();
        const auto message = engine.createMessage(text);
        SentMessage sent{roomId, message->getMessageId(), text, {}};
        for (const auto& bytes : files) {
            const auto attachment = engine.createAttachment(bytes, kFileContentType);
            ASSERT_TRUE(message->addAttachment(attachment));
            sent.files.push_back({attachment->getAttachmentId(), bytes});
        }
        AnswerCatcher answers;
        const std::string id =
            engine.sendMessage(engine.getRoomFromRoomId(roomId), message, answers.callback());
        const auto answer = answers.waitFor<RoomSendMessageResp>(id);
        ASSERT_NE(answer, nullptr);
        ASSERT_TRUE(answer->getSuccess()) << answer->getError();
        messages.push_back(std::move(sent));
    }

    std::vector<std::string> attachmentIds() const {
        std::vector<std::string> ids;
        for (const auto& message : messages) {
            for (const auto& file : message.files) {
                ids.push_back(file.id);
            }
        }
        return ids;
    }

    // Every room, message text and attachment content of the old device opens on the device.
    void expectOldContentOn(UserDevice& device) {
        MessengerImpl& engine = device.engine();
        for (const MadeRoom& made : rooms) {
            SCOPED_TRACE(made.subject);
            const auto room = engine.getRoomFromRoomId(made.id);
            ASSERT_NE(room, nullptr);
            EXPECT_EQ(room->getSubject(true), made.subject);
            AnswerCatcher answers;
            const std::string id = engine.getMessages(room, 0, 50, false, answers.callback());
            const auto page = answers.waitFor<GetMessagesResp>(id);
            ASSERT_NE(page, nullptr);
            std::map<std::string, std::string> texts;
            const MessageList list = page->getMessages();
            for (int index = 0; index < list.size(); ++index) {
                texts[list.at(index)->getMessageId()] = list.at(index)->getMessageText();
            }
            for (const SentMessage& sent : messages) {
                if (sent.roomId == made.id) {
                    EXPECT_EQ(texts[sent.id], sent.text) << sent.id;
                }
            }
        }
        for (const SentMessage& sent : messages) {
            for (const StoredFile& file : sent.files) {
                EXPECT_EQ(openedContent(device, file.id), file.bytes) << file.id;
            }
        }
    }

    // The attachment's content as the device opens it (decrypted into a file of its own).
    static std::vector<unsigned char> openedContent(UserDevice& device, const std::string& attachmentId) {
        const auto attachment = device.engine().getAttachment(attachmentId);
        if (!attachment) {
            ADD_FAILURE() << "no attachment " << attachmentId;
            return {};
        }
        const std::string path = device.folders.temp.file("opened-" + attachmentId);
        AnswerCatcher answers;
        const std::string id =
            device.engine().createUnencryptedTempFile(attachment, path, answers.callback());
        const auto answer = answers.waitFor<CreateUnencryptedTempFileResp>(id);
        if (!answer || !answer->getSuccess()) {
            ADD_FAILURE() << "attachment " << attachmentId << " does not open";
            return {};
        }
        const std::string content = FileUtils::readFile(path);
        return std::vector<unsigned char>(content.begin(), content.end());
    }

    // ---- Driving the migration through the engines' own operations ----

    // The new device opens a session; its id as the Started update tells it.
    std::string startImport() {
        newDevice.engine().startMigrationImport(importUpdates.callback());
        const auto started = importUpdates.waitFor(MigrationImportStateStarted);
        EXPECT_NE(started, nullptr) << "the import did not start";
        return started ? started->getSessionId() : std::string();
    }
    // The old device takes part in the session, once the new device has uploaded its
    // certificate.
    void startExport(const std::string& sessionId) {
        EXPECT_TRUE(eventuallyOpening([this] { return !migration->certificate().empty(); }));
        oldDevice.engine().startMigrationExport(sessionId, exportUpdates.callback());
    }
    // Whether the old device has uploaded what a download of the new device fetches.
    bool uploadedFor(const std::string& download) {
        if (download == "dbkey-download") {
            return !migration->keyPackage().empty();
        }
        if (download == "attachment-download") {
            return exportDone();
        }
        return true;
    }
    // The new device's downloads wait at the stand-in until the old device has uploaded what
    // they fetch, so the import needs no retry wait.
    void gateDownloads(const std::vector<std::string>& downloads) {
        for (const std::string& download : downloads) {
            migration->hold(download, true);
            gated_.push_back(download);
        }
    }
    void openGates() {
        for (auto it = gated_.begin(); it != gated_.end();) {
            if (uploadedFor(*it)) {
                migration->hold(*it, false);
                it = gated_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Waits for the predicate, letting the gated downloads go as their uploads arrive. A
    // migration runs two engines through many exchanges: the bound is generous.
    template <class Predicate> bool eventuallyOpening(Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + kMigrationPatience;
        while (true) {
            openGates();
            if (predicate()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Starts both sides with the downloads gated; the session id.
    std::string startBothSides() {
        gateDownloads({"dbkey-download", "attachment-download"});
        const std::string sessionId = startImport();
        startExport(sessionId);
        return sessionId;
    }
    // Each false while the device's program is stopped.
    bool importDone() const {
        return isAt(newDevice, [](const UserDevice& device) {
            return device.store().loadImportState() == MigrationImportStateInternalAllDone;
        });
    }
    bool exportDone() const {
        return isAt(oldDevice, [](const UserDevice& device) {
            return device.store().loadExportState() == MigrationExportStateInternalAllDone;
        });
    }
    template <class Check> static bool isAt(const UserDevice& device, Check check) {
        return device.isRunning() && device.engine().isDatabaseOpen() && check(device);
    }

    static constexpr int kFileContentType = 3;
    static constexpr auto kMigrationPatience = std::chrono::minutes(2);

    orgserver::OrgServer enrolmentServer{"127.0.0.1", orgserver::TestPki::instance().serverOnlyTls()};
    StandInAccount account;
    std::shared_ptr<orgserver::MigrationEndpoints> migration;
    UserDevice oldDevice{"o", false};
    UserDevice newDevice{"n", true};
    std::vector<MadeRoom> rooms;
    std::vector<SentMessage> messages;
    MigrationUpdates<MigrationImportResp> importUpdates;
    MigrationUpdates<MigrationExportResp> exportUpdates;

private:
    std::vector<std::string> gated_;
};

} // namespace vantorel::test

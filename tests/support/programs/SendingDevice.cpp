// A device's engine as a program of its own, for tests that kill it (SIGKILL) while a message
// is on its way, as a crash or the system ending the program would.
//
// It starts the engine over the device's folders (a device enrolled by the test, whose engine
// stopped), sends a first message into the room and waits until it is delivered, which shows
// the room joined. Then it sends the text with the file attached, prints "sending <the
// message's id>" and keeps running until it is killed. The engine's log goes to standard error.
//
// Arguments: storage folder, temporary folder, root CA file, the registrar's name server
// (as SipRegistrar::nameServer() gives it), room id, text, file.

#include "EngineFixture.h"
#include "QuickKeyDerivation.h"
#include "TestMessenger.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatMessageStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "db/Database.h"
#include "misc/log.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace vantorel::test {
namespace {

bool isRegistered(const RecordingEvents& events) {
    const auto states = events.of<RegistrationEvent>();
    return std::any_of(states.begin(), states.end(),
                       [](const auto& event) { return event->getState() == RegistrationStatusOnline; });
}

bool isDelivered(MessengerImpl& engine, const MessageNormal& message) {
    const DatabaseResult rows = engine.getMainDatabase()->getMessage(message.getMessageId());
    return !rows.empty() && rows.front().getInt("status") == ChatMessageStatusDelivered;
}

int run(const std::string& storage, const std::string& temp, const std::string& rootCa, const std::string& nameServer,
        const std::string& roomId, const std::string& text, const std::string& file) {
    auto transport =
        std::make_shared<NamedRegistrarTransport>(storage, nameServer, NamedRegistrarTransport::Configuration::Kept);
    transport->setLinphoneDbPath(storage + "/linphone.db");
    transport->setLimeDbPath(storage + "/lime.db");
    TestMessenger messenger(
        {storage, temp, rootCa, transport, DeviceFolders::keyStoreIn(storage), CoreTypeLegacy, "k"});
    messenger.start();
    MessengerImpl& engine = messenger.engine();
    if (!eventually([&] { return isRegistered(*messenger.events); })) {
        std::fprintf(stderr, "The engine did not register\n");
        return 1;
    }
    const auto room = std::make_shared<Room>(roomId, engine.getMainDatabase(), engine.shared_from_this());
    const auto first = std::make_shared<MessageNormal>("the room joined again", engine.shared_from_this());
    engine.sendMessage(room, first, [](EventPtr) {});
    if (!eventually([&] { return isDelivered(engine, *first); })) {
        std::fprintf(stderr, "The first message was not delivered\n");
        return 1;
    }
    const auto message = std::make_shared<MessageNormal>(text, engine.shared_from_this());
    if (!message->addAttachment(
            std::make_shared<Attachment>(file, "application", "octet-stream", engine.shared_from_this()))) {
        std::fprintf(stderr, "The file could not be attached\n");
        return 1;
    }
    engine.sendMessage(room, message, [](EventPtr) {});
    std::printf("sending %s\n", message->getMessageId().c_str());
    std::fflush(stdout);
    // Until the test kills the program.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

} // namespace
} // namespace vantorel::test

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s storage temp root-ca name-server room-id text file\n", argv[0]);
        return 2;
    }
    vantorel::test::useQuickKeyDerivation();
    // Every line of the engine's log goes to standard error, which the test keeps.
    vantorel::setLogLevel(6);
    vantorel::setLogCallback([](int, const char* line) { std::fprintf(stderr, "%s\n", line); });
    return vantorel::test::run(argv[1], argv[2], argv[3], argv[4], argv[5], argv[6], argv[7]);
}

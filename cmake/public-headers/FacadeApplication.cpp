// An application's messenger as the desktop program writes it, compiled with nothing but the
// public include folder on its path: the facade's header must be enough to derive from it
// and call it.

#include "communication-sdk/Messenger.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

class ApplicationMessenger : public vantorel::Messenger {
public:
    ApplicationMessenger(const std::string& storage, const std::string& temp)
        : vantorel::Messenger(vantorel::CoreTypeLegacy, storage, temp, storage + "/SipConfig", "", "", "",
                              nullptr, nullptr, "", nullptr) {}

    void notify() override { events = getEvent(); }
    void log(int level, const char* line) override { lastLine = std::to_string(level) + line; }

    void startUp() {
        setClientCapabilities({vantorel::VOIP, vantorel::MESSAGE, vantorel::MIGRATION});
        setPhonebookAndSettingsSeconds(10);
        start();
        if (!isProvisioned(true)) {
            doProvisioning("https://enrol.example.org/", [](vantorel::EventPtr) {});
        }
        getFavorites(vantorel::PhonebookSortOrder::FirstName);
        doCall(std::shared_ptr<vantorel::Participant>(), false);
        doHangup(std::shared_ptr<vantorel::Call>(), nullptr);
        sendMessage(nullptr, nullptr, nullptr);
        getMessages(0, 50, [](vantorel::EventPtr) {});
        createParticipant("sip:someone@example.org", "Unknown", "Name",
                          static_cast<vantorel::ParticipantType>(0));
        setValue("desktop/emoji", "emojiVariant", std::uint64_t{2});
        setValue("desktop/emoji", "emojiHistory", getValue("desktop/emoji", "emojiHistory", ""));
        const vantorel::SecureString key = getDatabaseKey();
        lastLine = getSdkVersion() + std::to_string(key.size()) +
                   std::to_string(verifyDatabaseExportCode("0000")) +
                   std::to_string(getNofUnreadMessages() + getMissedCallCount());
    }

    std::shared_ptr<vantorel::Event> events;
    std::string lastLine;
};

} // namespace

void facadeApplication() {
    ApplicationMessenger messenger("/tmp", "/tmp");
    messenger.startUp();
    messenger.stop();
}

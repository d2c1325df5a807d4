/*
 * Brings alice, bob and carol online against one registrar and one group-chat focus before a test
 * body runs. SetUp starts the focus, gives each core its mocked chat answers and the shared phone
 * book, and then sets up and connects it. A test drives the cores through iterate(), which runs
 * them together until its condition holds or the time is up.
 */
#pragma once

// Three users' transports in group rooms of the test focus, with a chat handler that knows
// every SIP address as a participant and a phone book that stores the users it meets.

#include "ChatFocusProcess.h"
#include "LogLines.h"
#include "SipCore.h"
#include "SipRegistrar.h"
#include "TempDir.h"
#include "TestDatabases.h"
#include "handlers/PhonebookHandler.h"
#include "objects/Participant.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace vantorel::test {

inline std::shared_ptr<Participant> participantOf(const std::string& sipId, const std::string& first = "",
                                                  const std::string& last = "") {
    // The empty weak pointer means the participant has no messenger behind it.
    return std::make_shared<Participant>(sipId, first, last, TavimoUser, std::weak_ptr<MessengerImpl>());
}

MATCHER_P(HasSipId, sipId, "") {
    // The null check comes first, so a null participant is a mismatch and is not dereferenced.
    return arg != nullptr && arg->getSipId() == sipId;
}

class GroupChatFixture : public LoggedTest {
protected:
    void SetUp() override {
        LoggedTest::SetUp();
        focus.emplace(chatfocus::FocusSettings::of(registrar, focusFolder.path()));
        for (SipCore* core : {&alice, &bob, &carol}) {
            // The answers and the phone book are in place before setUp() and connect(), so
            // callbacks during the connection already find them.
            ON_CALL(*core->chat, getParticipantFromSip(testing::_, testing::_, testing::_))
                .WillByDefault([](std::string sipId, std::string first, std::string last) {
                    return participantOf(sipId, first, last);
                });
            ON_CALL(*core->chat, isSendDeliveredImdn()).WillByDefault(testing::Return(true));
            ON_CALL(*core->chat, isInOwnDomain(testing::_)).WillByDefault(testing::Return(true));
            core->transport->setPhonebookHandler(phonebook);
            ASSERT_TRUE(core->setUp());
            core->connect();
        }
        ASSERT_TRUE(iterate([&] { return alice.isOnline() && bob.isOnline() && carol.isOnline(); }))
            << registrar.output();
    }

    bool iterate(const std::function<bool()>& condition) {
        // All three cores run, whichever of them the condition looks at.
        return iterateAllUntil({&alice, &bob, &carol}, condition, std::chrono::seconds(30));
    }
    static SipCore::Options options() {
        SipCore::Options options;
        // Delivery notices at once, not gathered for half a second.
        options.extraConfig = "[misc]\naggregate_imdn=0\n";
        return options;
    }
    // The first chat room of the core.
    static LinphoneChatRoom* firstRoomOf(SipCore& core) {
        const bctbx_list_t* rooms = linphone_core_get_chat_rooms(core.transport->getCore());
        // Null while the core has no room; otherwise the pointer is borrowed from the core's list,
        // and the caller must not release it.
        return rooms != nullptr ? static_cast<LinphoneChatRoom*>(bctbx_list_get_data(rooms)) : nullptr;
    }

    // Declared first because the cores below take it; destruction runs in reverse, so the cores go
    // before the focus, and the registrar goes last.
    sipregistrar::SipRegistrar registrar{
        {{"alice", kAlicePassword}, {"bob", kBobPassword}, {"carol", kCarolPassword}},
        sipregistrar::SipRegistrar::Options{.chatFocus = true}};
    TempDir focusFolder;
    TempDir dataFolder;
    std::optional<chatfocus::ChatFocusProcess> focus;
    // One handler serves all three cores, so they share one database, whose folder must be
    // declared above.
    std::shared_ptr<PhonebookHandler> phonebook = [this] {
        auto handler = std::make_shared<PhonebookHandler>();
        handler->setDatabase(openMainDatabase(dataFolder.file("vantorel_main.sqlite")));
        return handler;
    }();
    SipCore alice{registrar, "alice", options()};
    SipCore bob{registrar, "bob", options()};
    SipCore carol{registrar, "carol", options()};
};

} // namespace vantorel::test

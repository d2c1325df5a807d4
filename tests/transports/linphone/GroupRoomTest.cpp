/*
 * Drives group rooms between several SIP cores that share one thread. The focus goes up first,
 * then the cores connect, and the recorders that track rooms and messages are attached once all
 * the cores are online. Each wait runs through iterate, which keeps the cores turning until a
 * condition holds. Teardown goes the other way: rooms, recorders, cores, focus. The free functions
 * at the end send messages and start downloads on any room or message.
 */
#include "GroupRoomTest.h"

namespace vantorel::test {

namespace {

SipCore::Options groupOptions() {
    SipCore::Options options;
    // Delivery notices at once, not gathered for half a second.
    options.extraConfig = "[misc]\naggregate_imdn=0\n";
    return options;
}

// A room still being created counts as open too, so TearDown also leaves one whose creation was
// cut short by a failed test.
bool isOpen(LinphoneChatRoom* room) {
    const LinphoneChatRoomState state = linphone_chat_room_get_state(room);
    return state == LinphoneChatRoomStateCreated || state == LinphoneChatRoomStateCreationPending;
}

} // namespace

bool GroupRoomTest::startCores(const std::vector<std::string>& users,
                               const std::function<void(SipCore&)>& prepare) {
    focus_.emplace(chatfocus::FocusSettings::of(registrar, focusFolder_.path()));
    for (const std::string& user : users) {
        auto core = std::make_unique<SipCore>(registrar, user, groupOptions());
        prepare(*core);
        // On failure this core is destroyed here, while those started before it stay in cores_
        // until TearDown.
        if (!core->setUp()) {
            return false;
        }
        core->connect();
        cores_[user] = std::move(core);
    }
    if (!iterate([this] {
            return std::all_of(cores_.begin(), cores_.end(),
                               [](const auto& entry) { return entry.second->isOnline(); });
        })) {
        return false;
    }
    // Until this loop has run, chat() throws std::out_of_range, so a test must stop when
    // startCores gives false.
    for (const auto& [user, core] : cores_) {
        recorders_[user] = std::make_unique<ChatRecorder>(core->transport->getCore());
    }
    return true;
}

void GroupRoomTest::TearDown() {
    std::vector<LinphoneChatRoom*> open;
    for (const auto& [user, recorder] : recorders_) {
        for (LinphoneChatRoom* room : recorder->rooms()) {
            if (isOpen(room)) {
                linphone_chat_room_leave(room);
                open.push_back(room);
            }
        }
    }
    // Leaving needs answers from the focus, so the cores must keep iterating. The result is
    // ignored: after 15 seconds the teardown goes on regardless.
    iterate([&open] { return std::none_of(open.begin(), open.end(), isOpen); }, std::chrono::seconds(15));
    // Recorders go before the cores they were built on, and the focus last, since the cores talk
    // to it until they are gone.
    recorders_.clear();
    cores_.clear();
    focus_.reset();
}

bool GroupRoomTest::iterate(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    std::vector<SipCore*> all;
    for (const auto& [user, core] : cores_) {
        all.push_back(core.get());
    }
    return iterateAllUntil(all, condition, timeout);
}

LinphoneChatRoom* GroupRoomTest::createRoom(const std::string& creator, const std::vector<std::string>& peers,
                                            bool encrypted) {
    std::vector<std::string> peerIds;
    for (const std::string& peer : peers) {
        peerIds.push_back(core(peer).sipId());
    }
    LinphoneChatRoom* room = core(creator).createGroupRoom("Room of " + creator, peerIds, encrypted);
    if (room == nullptr) {
        return nullptr;
    }
    // The recorder holds the room from its first state on; creating it hands out no
    // reference of the caller's own (releasing one shows once the core's room list is read).
    const bool created = iterate([&] {
        // The order matters: the peers' rooms are looked up by address only after the creator's
        // room is created. Until a peer has its room, roomOf gives nullptr, which hasJoined counts
        // as not yet joined.
        return hasJoined(creator, room) && std::all_of(peers.begin(), peers.end(), [&](const std::string& peer) {
                   return hasJoined(peer, roomOf(peer, room));
               });
    });
    return created ? room : nullptr;
}

bool GroupRoomTest::hasJoined(const std::string& user, LinphoneChatRoom* room) {
    return room != nullptr && linphone_chat_room_get_state(room) == LinphoneChatRoomStateCreated &&
           chat(user).hasJoined(room);
}

// Each core has its own object for the same room, so pointers can't be compared between users; the
// address is what they share.
LinphoneChatRoom* GroupRoomTest::roomOf(const std::string& user, LinphoneChatRoom* room) {
    const std::string address = addressOf(room);
    for (LinphoneChatRoom* candidate : chat(user).rooms()) {
        if (addressOf(candidate) == address) {
            return candidate;
        }
    }
    return nullptr;
}

std::string GroupRoomTest::serverOutput() const {
    // The focus is absent before startCores and after TearDown; then only the registrar's output
    // is returned.
    return registrar.output() + (focus_ ? focus_->output() : "");
}

LinphoneChatMessage* sendMarkdown(LinphoneChatRoom* room, const std::string& text) {
    LinphoneChatMessage* message = linphone_chat_room_create_empty_message(room);
    LinphoneContent* content = linphone_factory_create_content(linphone_factory_get());
    linphone_content_set_type(content, "tavimo");
    linphone_content_set_subtype(content, "markdown");
    linphone_content_set_utf8_text(content, text.c_str());
    linphone_chat_message_add_content(message, content);
    // Drops only the reference from the factory; the message keeps the content.
    linphone_content_unref(content);
    linphone_chat_message_send(message);
    return message;
}

LinphoneChatMessage* sendFile(LinphoneChatRoom* room, const std::string& path, const std::string& name) {
    LinphoneContent* content = linphone_factory_create_content(linphone_factory_get());
    linphone_content_set_type(content, "application");
    linphone_content_set_subtype(content, "octet-stream");
    linphone_content_set_name(content, name.c_str());
    linphone_content_set_file_path(content, path.c_str());
    LinphoneChatMessage* message = linphone_chat_room_create_file_transfer_message(room, content);
    linphone_content_unref(content);
    linphone_chat_message_send(message);
    return message;
}

bool downloadTo(LinphoneChatMessage* message, const std::string& path) {
    LinphoneContent* file = linphone_chat_message_get_file_transfer_information(message);
    if (file == nullptr) {
        return false;
    }
    linphone_content_set_file_path(file, path.c_str());
    // True means only that the download began; the caller iterates until the message reaches
    // FileTransferDone before reading the file.
    return linphone_chat_message_download_content(message, file) == TRUE;
}

} // namespace vantorel::test

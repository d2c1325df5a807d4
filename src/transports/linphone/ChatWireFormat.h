#pragma once

// What a chat message of this program looks like between two devices: its contents, in
// order, its reply reference and its "Priority" header. Pure functions over plain
// records, so that the SIP transport only moves them to and from liblinphone.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace vantorel {

// One content of a chat message as it goes out or comes in.
struct WireContent {
    std::string type{};
    std::string subtype{};
    // UTF-8 body of a text content.
    std::string text{};
    // File contents: the name (attachment id "@" file name) and the size in bytes.
    std::string name{};
    uint64_t size = 0;
    // Uploaded to and downloaded from the file-transfer server.
    bool isFileTransfer = false;
    // A file already on this device (received contents only), with its path.
    bool isFile = false;
    std::string filePath{};
};

struct OutgoingAttachment {
    std::string attachmentId{};
    std::string fileName{};
    std::string mimeType{};
    std::string mimeSubtype{};
    uint64_t size = 0;
};

// The fields of an SDK message that the encoder reads.
struct OutgoingChatMessage {
    std::string messageId{};
    // Empty before the first send.
    std::string globalId{};
    // A MessageType value: 0 normal, 4 participant information, 6 reaction, 8 reaction
    // removal, 9 delete, 10 edit.
    int32_t type = 0;
    // 1 plain text, 2 markdown.
    int32_t format = 1;
    // The text; the new text of an edit, the emoji of a reaction, the target's global id of
    // a delete.
    std::string text{};
    // Global id of the replied-to, edited or reacted-to message; empty for none.
    std::string replyToGlobalId{};
    // The compact metadata JSON; empty for none.
    std::string metadataJson{};
    // Attachments within the size limit that have data, in order.
    std::vector<OutgoingAttachment> attachments{};
    // The message has attachments of any kind (also those left out above).
    bool hasAnyAttachment = false;
};

struct WireMessage {
    std::vector<WireContent> contents{};
    // Global id of the message this one refers to; empty for none.
    std::string replyToGlobalId{};
    // Carries the header "Priority: non-urgent".
    bool nonUrgent = false;
};

// What a received chat message says, item by item in content order.
struct ReceivedAttachment {
    bool forDownload = false;
    std::string attachmentId{};
    std::string fileName{};
    std::string filePath{};
    std::string type{};
    std::string subtype{};
    // The size in bytes the sender gives a file to download.
    uint64_t declaredSize = 0;
};
struct ReceivedParticipantInfo {
    std::vector<std::string> participantSipIds{};
    std::vector<std::string> teamIds{};
};
struct ReceivedDelete {};
struct ReceivedEdit {
    std::string text{};
};
struct ReceivedReaction {
    std::string emoji{};
    bool added = false;
};
using ReceivedItem =
    std::variant<ReceivedAttachment, ReceivedParticipantInfo, ReceivedDelete, ReceivedEdit, ReceivedReaction>;

struct DecodedMessage {
    std::vector<ReceivedItem> items{};
    // A normal message: no control content and no participant information.
    bool normal = true;
    // 1 plain text, 2 markdown.
    int32_t format = 1;
    std::string text{};
    // The JSON after "meta:" of the last metadata content; hasMetadata tells whether there was one.
    bool hasMetadata = false;
    std::string metadataJson{};
};

class ChatWireFormat {
public:
    // Markdown source to plain text.
    using PlainRenderer = std::function<std::string(const std::string& markdown)>;

    static constexpr const char* kOwnType = "tavimo";
    static constexpr const char* kMetadataPrefix = "meta:";
    static constexpr const char* kParticipantInfoPrefix = "ParticipantInfo:";
    static constexpr const char* kPriorityHeader = "Priority";
    static constexpr const char* kNonUrgent = "non-urgent";
    // Stands before a text that begins with a control prefix (or with itself), so that the
    // receiver takes it as text: the word joiner, which peers that do not know it show as
    // nothing.
    static constexpr const char* kTextEscape = "\xE2\x81\xA0";

    // The contents of a new chat message for the SDK message.
    static WireMessage encode(const OutgoingChatMessage& message, const PlainRenderer& renderPlain);
    // The decoding of a received chat message's contents. Metadata is taken only from the
    // first content and a participant list only from a message of that content alone: the
    // forms the encoder makes.
    static DecodedMessage decode(const std::vector<WireContent>& contents);
    // The text as a text content carries it: escaped when it begins with a control prefix.
    static std::string escapeText(std::string text);
    // Whether a received item may be taken from a message: in an encrypted room only a
    // secured message (whose sender the key service vouches for) may edit, delete, react
    // or set the participants; attachments and text come with their own flags.
    static bool isTaken(const ReceivedItem& item, bool encryptedRoom, bool secured);

    // The participant-information body: "ParticipantInfo:" and the compact JSON of the SIP
    // ids of the single participants and the team ids.
    static std::string participantInfoText(const std::vector<std::string>& participantSipIds,
                                           const std::vector<std::string>& teamIds);
    // The JSON after "ParticipantInfo:"; false (with a warning) when it is not valid JSON or a
    // key is missing or not a string.
    static bool parseParticipantJson(const std::string& json, ReceivedParticipantInfo& info);
    // (attachment id, file name) of a content name: split at the first "@"; without one the
    // whole name is the id and the file name is empty.
    static std::pair<std::string, std::string> splitContentName(const std::string& name);
    // The transfer id of each file content of a message, from the contents' names in their
    // order: the attachment id of the name, and for a name whose attachment id an earlier
    // content has already, that id with "#" and the content's place (from 1), or the first
    // such form still free. Each content thus keeps an id of its own.
    static std::vector<std::string> transferIds(const std::vector<std::string>& fileContentNames);
    // The subtype of a control message type; null for a type without one.
    static const char* controlSubtype(int32_t messageType);
};

} // namespace vantorel

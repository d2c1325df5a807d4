/*
 * Turns an outgoing message into an ordered list of wire contents, and a list of received contents
 * back into items, text and metadata. Encoding puts metadata first, then the body or a control
 * content, then the attachments; decoding accepts metadata only in first place, so that order
 * matters. Metadata, participant lists and ordinary text share the text/plain type and differ only
 * by prefix, so the escaping on the way out and the prefix tests on the way in must change
 * together. Nothing is kept between calls.
 */
#include "transports/linphone/ChatWireFormat.h"

#include "misc/Helper.h"
#include "misc/log.h"

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace vantorel {

namespace {

// Written by participantInfoText and required by parseParticipantJson; a peer that uses another
// key has its whole list rejected.
constexpr const char* kParticipantsKey = "Participants";
constexpr const char* kTeamsKey = "Teams";
constexpr int32_t kTypeNormal = 0;
constexpr int32_t kTypeDelete = 9;
constexpr int32_t kFormatPlain = 1;
constexpr int32_t kFormatMarkdown = 2;

// Ties a message type to the subtype that carries it. decodeOwnContent compares with the same
// subtypes as literals, so a new row needs a branch there too.
struct ControlKind {
    int32_t messageType;
    const char* subtype;
};
constexpr std::array kControlKinds = {
    ControlKind{9, "msgdelete"},
    ControlKind{10, "msgedit"},
    ControlKind{6, "emojireaction"},
    ControlKind{8, "emojiremove"},
};

WireContent textContent(std::string text) {
    return WireContent{.type = "text", .subtype = "plain", .text = std::move(text)};
}

WireContent ownContent(const char* subtype, std::string text) {
    return WireContent{.type = ChatWireFormat::kOwnType, .subtype = subtype, .text = std::move(text)};
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.starts_with(prefix);
}

// A control type gives one content of the own type, even when its text is empty: type 10 with "hi"
// becomes msgedit with "hi", marked non-urgent. A non-normal type without a row, such as 4, adds
// no body at all.
void addBodyContents(const OutgoingChatMessage& message, const ChatWireFormat::PlainRenderer& renderPlain,
                     WireMessage& wire) {
    if (message.type != kTypeNormal) {
        if (const char* subtype = ChatWireFormat::controlSubtype(message.type)) {
            wire.contents.push_back(ownContent(subtype, message.text));
            wire.nonUrgent = true;
        }
        return;
    }
    std::string text;
    if (message.format == kFormatPlain) {
        text = message.text;
    } else if (message.format == kFormatMarkdown) {
        // Markdown goes out twice, as its source and then as rendered text for receivers that read
        // only text/plain. When rendering leaves nothing, neither is sent.
        text = renderPlain(message.text);
        if (!message.text.empty() && !text.empty()) {
            wire.contents.push_back(ownContent("markdown", message.text));
        }
    }
    if (!text.empty()) {
        wire.contents.push_back(textContent(ChatWireFormat::escapeText(std::move(text))));
    }
}

void addAttachmentContents(const OutgoingChatMessage& message, WireMessage& wire) {
    if (message.attachments.empty()) {
        return;
    }
    VLOG(1, "Message %s has %lu attachments", message.messageId.c_str(),
         static_cast<unsigned long>(message.attachments.size()));
    for (const OutgoingAttachment& attachment : message.attachments) {
        if (attachment.size == 0) {
            VLOG_WARNING("Attachment had size 0 - will be removed");
            continue;
        }
        wire.contents.push_back(WireContent{.type = attachment.mimeType,
                                            .subtype = attachment.mimeSubtype,
                                            .name = attachment.attachmentId + "@" + attachment.fileName,
                                            .size = attachment.size,
                                            .isFileTransfer = true});
    }
}

// Where a plain-text content stands in its message.
struct Position {
    bool first = false;
    bool alone = false;
};

// A plain-text content: metadata, participant information or the text.
void decodePlainText(const std::string& text, Position position, DecodedMessage& decoded) {
    // Tested before the other prefixes, so that an escaped "meta:" stays text even in first place.
    // Exactly one escape is removed, which undoes what escapeText added.
    if (startsWith(text, ChatWireFormat::kTextEscape)) {
        // Once a markdown content has been decoded, its plain copy is ignored. In the reverse
        // order the markdown overwrites the plain text, so the source wins either way.
        if (decoded.format == kFormatPlain) {
            decoded.text = text.substr(std::char_traits<char>::length(ChatWireFormat::kTextEscape));
        }
    } else if (position.first && startsWith(text, ChatWireFormat::kMetadataPrefix)) {
        decoded.hasMetadata = true;
        decoded.metadataJson = text.substr(std::char_traits<char>::length(ChatWireFormat::kMetadataPrefix));
    } else if (position.alone && startsWith(text, ChatWireFormat::kParticipantInfoPrefix)) {
        VLOG(1, "Found participantInfo: '%s'", text.c_str());
        // Set before parsing: a message whose list can't be read still doesn't count as normal, it
        // just yields no item.
        decoded.normal = false;
        ReceivedParticipantInfo info;
        if (ChatWireFormat::parseParticipantJson(
                text.substr(std::char_traits<char>::length(ChatWireFormat::kParticipantInfoPrefix)), info)) {
            decoded.items.emplace_back(std::move(info));
        }
    } else if (decoded.format == kFormatPlain) {
        decoded.text = text;
    }
}

// A subtype not named here changes nothing, so the message stays normal unless another content
// says otherwise.
void decodeOwnContent(const WireContent& content, DecodedMessage& decoded) {
    if (content.subtype == "markdown") {
        decoded.text = content.text;
        decoded.format = kFormatMarkdown;
    } else if (content.subtype == "msgdelete") {
        // The item carries no target; encode puts the id of the deleted message in the reply
        // reference.
        decoded.items.emplace_back(ReceivedDelete{});
        decoded.normal = false;
    } else if (content.subtype == "msgedit") {
        decoded.items.emplace_back(ReceivedEdit{content.text});
        decoded.normal = false;
    } else if (content.subtype == "emojireaction" || content.subtype == "emojiremove") {
        decoded.items.emplace_back(ReceivedReaction{content.text, content.subtype == "emojireaction"});
        decoded.normal = false;
    }
}

std::vector<std::string> splitIds(const std::string& ids) {
    return Helper::split(ids, ',', false);
}

} // namespace

const char* ChatWireFormat::controlSubtype(int32_t messageType) {
    for (const ControlKind& kind : kControlKinds) {
        if (kind.messageType == messageType) {
            return kind.subtype;
        }
    }
    return nullptr;
}

WireMessage ChatWireFormat::encode(const OutgoingChatMessage& message, const PlainRenderer& renderPlain) {
    WireMessage wire;
    // A delete names its target in the text, the other types in replyToGlobalId. The id of a
    // delete therefore travels both here and as the body of its control content.
    wire.replyToGlobalId = message.type == kTypeDelete ? message.text : message.replyToGlobalId;
    if (message.metadataJson.empty()) {
        VLOG(1, "No metadata to send");
    } else {
        VLOG(1, "Metadata to send...");
        // Must be added before the body, as decode takes metadata only from index 0 and would read
        // it as message text further back.
        wire.contents.push_back(textContent(kMetadataPrefix + message.metadataJson));
    }
    addBodyContents(message, renderPlain, wire);
    addAttachmentContents(message, wire);
    return wire;
}

std::string ChatWireFormat::escapeText(std::string text) {
    // The escape itself is in the list: a text that already begins with it gets a second one, so
    // that the receiver's removal of one restores the original.
    for (const char* prefix : {kMetadataPrefix, kParticipantInfoPrefix, kTextEscape}) {
        if (startsWith(text, prefix)) {
            return kTextEscape + text;
        }
    }
    return text;
}

bool ChatWireFormat::isTaken(const ReceivedItem& item, bool encryptedRoom, bool secured) {
    return secured || !encryptedRoom || std::holds_alternative<ReceivedAttachment>(item);
}

DecodedMessage ChatWireFormat::decode(const std::vector<WireContent>& contents) {
    DecodedMessage decoded;
    // Names are collected in a first pass because the id of a file depends on the names of the
    // files before it. Local files count too, so that the numbering covers every file content.
    std::vector<std::string> fileNames;
    for (const WireContent& content : contents) {
        if (content.isFileTransfer || content.isFile) {
            fileNames.push_back(content.name);
        }
    }
    const std::vector<std::string> ids = transferIds(fileNames);
    std::size_t file = 0;
    for (std::size_t index = 0; index < contents.size(); ++index) {
        const WireContent& content = contents[index];
        auto [attachmentId, fileName] = splitContentName(content.name);
        if (content.isFileTransfer) {
            decoded.items.emplace_back(ReceivedAttachment{.forDownload = true,
                                                          .attachmentId = ids[file],
                                                          .fileName = fileName,
                                                          .type = content.type,
                                                          .subtype = content.subtype,
                                                          .declaredSize = content.size});
        }
        // Advances only after ids[file] has been used, and once per file content even if both
        // flags are set. With a text, a local file and a transfer, the transfer gets ids[1].
        if (content.isFileTransfer || content.isFile) {
            ++file;
        }
        if (content.isFile) {
            VLOG(1, "There is a file of %lu bytes", static_cast<unsigned long>(content.size));
            decoded.items.emplace_back(ReceivedAttachment{
                .filePath = content.filePath, .type = content.type, .subtype = content.subtype});
        }
        VLOG(1, "The content type is %s", content.type.c_str());
        VLOG(1, "The content subtype is %s", content.subtype.c_str());
        if (content.type == "text" && content.subtype == "plain") {
            decodePlainText(content.text, Position{.first = index == 0, .alone = contents.size() == 1}, decoded);
        }
        if (content.type == kOwnType) {
            decodeOwnContent(content, decoded);
        }
    }
    return decoded;
}

std::string ChatWireFormat::participantInfoText(const std::vector<std::string>& participantSipIds,
                                                const std::vector<std::string>& teamIds) {
    nlohmann::ordered_json object;
    // The ids are joined by commas and split at commas on arrival, so an id must not contain one.
    object[kParticipantsKey] = Helper::join(participantSipIds, ",");
    object[kTeamsKey] = Helper::join(teamIds, ",");
    return kParticipantInfoPrefix + object.dump();
}

bool ChatWireFormat::parseParticipantJson(const std::string& json, ReceivedParticipantInfo& info) {
    // The one handler covers malformed JSON, a missing key and a value that isn't a string, since
    // at() and get() throw for the last two. On false, info may already hold the participants if
    // only the teams failed, so callers should discard it.
    try {
        const nlohmann::json object = nlohmann::json::parse(json);
        info.participantSipIds = splitIds(object.at(kParticipantsKey).get<std::string>());
        info.teamIds = splitIds(object.at(kTeamsKey).get<std::string>());
        return true;
    } catch (const nlohmann::json::exception& error) {
        VLOG_WARNING("This is not valid json! %s", error.what());
        return false;
    }
}

std::vector<std::string> ChatWireFormat::transferIds(const std::vector<std::string>& fileContentNames) {
    std::vector<std::string> ids;
    std::set<std::string> taken;
    for (std::size_t place = 1; place <= fileContentNames.size(); ++place) {
        std::string id = splitContentName(fileContentNames[place - 1]).first;
        // Counts up from the content's own place until a form is free. For "a@x", "a#3@y" and
        // "a@z", the third finds "a" taken, then "a#3" taken, and becomes "a#4". The result
        // depends on the order of the names, so the same list gives the same ids again.
        for (std::size_t next = place; taken.contains(id); ++next) {
            id = splitContentName(fileContentNames[place - 1]).first + "#" + std::to_string(next);
        }
        // Inserted as a copy before the move below, which leaves id unspecified.
        taken.insert(id);
        ids.push_back(std::move(id));
    }
    return ids;
}

std::pair<std::string, std::string> ChatWireFormat::splitContentName(const std::string& name) {
    const auto at = name.find('@');
    if (at == std::string::npos) {
        return {name, {}};
    }
    // With "@" as the last character, at + 1 equals the length, which substr allows; the file name
    // is then empty.
    return {name.substr(0, at), name.substr(at + 1)};
}

} // namespace vantorel

// Received chat messages: the decoding of their contents, the participant JSON and the
// metadata JSON that peers send.
//
// Input: contents separated by the byte 0x1e; each content is type, subtype, name and body
// separated by the byte 0x1f. A content with a name is a file-transfer content.

#include "FuzzSupport.h"
#include "objects/MessageMetadata.h"
#include "transports/linphone/ChatWireFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using namespace vantorel;
using fuzz::require;

namespace {

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find(separator, start)) != std::string::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

WireContent contentOf(const std::string& record) {
    std::vector<std::string> fields = splitAt(record, '\x1f');
    fields.resize(4);
    return WireContent{.type = fields[0],
                       .subtype = fields[1],
                       .text = fields[3],
                       .name = fields[2],
                       .isFileTransfer = !fields[2].empty()};
}

void checkParticipantInfo(const ReceivedParticipantInfo& info) {
    for (const std::string& id : info.participantSipIds) {
        require(id.find(',') == std::string::npos, "a listed SIP id holds no comma");
    }
    // What was read writes back to a body that reads the same.
    ReceivedParticipantInfo again;
    const std::string body = ChatWireFormat::participantInfoText(info.participantSipIds, info.teamIds);
    const std::string prefix = ChatWireFormat::kParticipantInfoPrefix;
    require(ChatWireFormat::parseParticipantJson(body.substr(prefix.size()), again), "own body parses");
    require(again.teamIds == info.teamIds, "team ids survive a round trip");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<WireContent> contents;
    for (const std::string& record : splitAt(input, '\x1e')) {
        contents.push_back(contentOf(record));
    }
    const DecodedMessage decoded = ChatWireFormat::decode(contents);
    require(decoded.format == 1 || decoded.format == 2, "the format is plain or markdown");
    for (const ReceivedItem& item : decoded.items) {
        if (const auto* info = std::get_if<ReceivedParticipantInfo>(&item)) {
            require(!decoded.normal, "participant information is no normal message");
            checkParticipantInfo(*info);
        }
    }
    if (decoded.hasMetadata) {
        const MessageMetadata metadata(decoded.metadataJson);
        const std::string json = metadata.getJsonString();
        if (!json.empty()) {
            require(MessageMetadata(json).getJsonString() == json, "metadata JSON is stable");
        }
    }
    return 0;
}

// The contents of chat messages between devices, both ways.

#include "transports/linphone/ChatWireFormat.h"

#include "LogLines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using test::LoggedTest;

// Marks its output with "plain:" so that a test can tell the rendering from the source, and gives
// nothing for "**" to cover markdown without visible text.
std::string renderUpper(const std::string& markdown) {
    return markdown == "**" ? std::string() : "plain:" + markdown;
}

WireContent text(const std::string& body) {
    return WireContent{.type = "text", .subtype = "plain", .text = body};
}

// A content of the SDK's own type, which carries markdown and the control messages.
WireContent own(const std::string& subtype, const std::string& body) {
    return WireContent{.type = "tavimo", .subtype = subtype, .text = body};
}

// type/subtype:body, or the name for files, one per content.
std::vector<std::string> describe(const WireMessage& wire) {
    std::vector<std::string> out;
    for (const WireContent& content : wire.contents) {
        out.push_back(
            content.type + "/" + content.subtype + ":" +
            (content.isFileTransfer ? content.name + "#" + std::to_string(content.size) : content.text));
    }
    return out;
}

class ChatWireFormatTest : public LoggedTest {};

TEST_F(ChatWireFormatTest, EachKindGoesOutWithItsContentsInOrder) {
    // The second file has size 0 and must be missing from the expected contents of the attachments
    // case.
    const std::vector<OutgoingAttachment> files = {
        {"a1", "notes.txt", "text", "plain", 12},
        {"a2", "empty.bin", "application", "octet-stream", 0},
        {"a3", "photo.jpg", "image", "jpeg", 3000},
    };
    struct Case {
        const char* name;
        OutgoingChatMessage message;
        std::vector<std::string> contents;
        std::string replyTo;
        bool nonUrgent;
    };
    // Metadata goes first as a text content with the prefix "meta:". Markdown is sent as its
    // source followed by the rendering, and nothing at all is sent when the rendering is empty.
    // Edits, deletes and reactions are single contents marked as not urgent; a delete takes its
    // reference from its text and not from replyToGlobalId.
    const std::vector<Case> cases = {
        {"plain", {.type = 0, .format = 1, .text = "hello"}, {"text/plain:hello"}, "", false},
        {"plain reply with metadata",
         {.type = 0,
          .format = 1,
          .text = "yes",
          .replyToGlobalId = "g-1",
          .metadataJson = R"({"time_visible":5})"},
         {R"(text/plain:meta:{"time_visible":5})", "text/plain:yes"},
         "g-1",
         false},
        {"markdown",
         {.type = 0, .format = 2, .text = "*hi*", .metadataJson = "{}x"},
         {"text/plain:meta:{}x", "tavimo/markdown:*hi*", "text/plain:plain:*hi*"},
         "",
         false},
        {"markdown rendering to nothing", {.type = 0, .format = 2, .text = "**"}, {}, "", false},
        {"unknown format", {.type = 0, .format = 7, .text = "x"}, {}, "", false},
        {"attachments",
         {.type = 0, .format = 1, .text = "see", .attachments = files},
         {"text/plain:see", "text/plain:a1@notes.txt#12", "image/jpeg:a3@photo.jpg#3000"},
         "",
         false},
        {"edit", {.type = 10, .text = "new", .replyToGlobalId = "g-2"}, {"tavimo/msgedit:new"}, "g-2", true},
        {"delete names its target in the body and the reference",
         {.type = 9, .text = "g-3", .replyToGlobalId = "ignored"},
         {"tavimo/msgdelete:g-3"},
         "g-3",
         true},
        {"reaction",
         {.type = 6, .text = "👍", .replyToGlobalId = "g-4"},
         {"tavimo/emojireaction:👍"},
         "g-4",
         true},
        {"reaction removal with an empty emoji",
         {.type = 8, .text = "", .replyToGlobalId = "g-4"},
         {"tavimo/emojiremove:"},
         "g-4",
         true},
        {"a type without a content of its own",
         {.type = 4, .text = "x", .metadataJson = "{}"},
         {"text/plain:meta:{}"},
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WireMessage wire = ChatWireFormat::encode(c.message, renderUpper);
        EXPECT_EQ(describe(wire), c.contents);
        EXPECT_EQ(wire.replyToGlobalId, c.replyTo);
        EXPECT_EQ(wire.nonUrgent, c.nonUrgent);
    }
}

TEST_F(ChatWireFormatTest, AZeroSizeAttachmentIsLeftOutWithAWarning) {
    OutgoingChatMessage message{.messageId = "m-1", .format = 1, .attachments = {{"a", "f", "x", "y", 0}}};
    // The only attachment is dropped and there is no text, so the message ends up without
    // contents.
    EXPECT_TRUE(ChatWireFormat::encode(message, renderUpper).contents.empty());
    EXPECT_TRUE(log.has("Attachment had size 0 - will be removed"));
    // The logged number is what the caller passed in, not what is left after the removal.
    EXPECT_TRUE(log.has("Message m-1 has 1 attachments"));
}

// The plain content next to markdown is only its rendering. It must not replace the source or
// lower the format, even when it comes last.
TEST_F(ChatWireFormatTest, MarkdownAndPlainGiveFormatTwoInEitherOrder) {
    const std::vector<std::vector<WireContent>> orders = {
        {own("markdown", "*md*"), text("md")},
        {text("md"), own("markdown", "*md*")},
    };
    for (const auto& contents : orders) {
        const DecodedMessage decoded = ChatWireFormat::decode(contents);
        EXPECT_TRUE(decoded.normal);
        EXPECT_EQ(decoded.format, 2);
        EXPECT_EQ(decoded.text, "*md*");
    }
}

TEST_F(ChatWireFormatTest, ReceivedTextsMetadataAndTheLastPlainTextWins) {
    // Metadata alone still makes a normal message, with an empty text.
    DecodedMessage decoded = ChatWireFormat::decode({text("meta:{\"a\":1}")});
    EXPECT_TRUE(decoded.normal);
    EXPECT_TRUE(decoded.hasMetadata);
    EXPECT_EQ(decoded.metadataJson, "{\"a\":1}");
    EXPECT_EQ(decoded.text, "");

    // Metadata stands first; a later "meta:" content is a text of an older peer.
    decoded = ChatWireFormat::decode({text("meta:1"), text("one"), text("two"), text("meta:2")});
    EXPECT_EQ(decoded.text, "meta:2");
    EXPECT_EQ(decoded.metadataJson, "1");
    EXPECT_EQ(decoded.format, 1);
    decoded = ChatWireFormat::decode({text("meta:1"), text("one"), text("two")});
    EXPECT_EQ(decoded.text, "two");

    // The type is compared whole.
    decoded = ChatWireFormat::decode({WireContent{.type = "tavimox", .subtype = "msgdelete"}});
    EXPECT_TRUE(decoded.normal);
    EXPECT_TRUE(decoded.items.empty());
}

TEST_F(ChatWireFormatTest, ControlContentsEachGiveTheirItemAndEndTheNormalMessage) {
    const DecodedMessage decoded =
        ChatWireFormat::decode({own("markdown", "md"), own("msgedit", "new"), own("msgdelete", "g"),
                                own("emojireaction", ""), own("emojiremove", "x"), own("unknown", "y")});
    // One control content is enough to end the normal message, even though a markdown text came
    // before it.
    EXPECT_FALSE(decoded.normal);
    // Six contents give four items: the markdown is a text and not an item, and the unknown
    // subtype is passed over.
    ASSERT_EQ(decoded.items.size(), 4u);
    EXPECT_EQ(std::get<ReceivedEdit>(decoded.items[0]).text, "new");
    EXPECT_TRUE(std::holds_alternative<ReceivedDelete>(decoded.items[1]));
    // An empty emoji still gives an item; it is not taken for a missing reaction.
    EXPECT_EQ(std::get<ReceivedReaction>(decoded.items[2]).emoji, "");
    EXPECT_TRUE(std::get<ReceivedReaction>(decoded.items[2]).added);
    EXPECT_FALSE(std::get<ReceivedReaction>(decoded.items[3]).added);
}

TEST_F(ChatWireFormatTest, AttachmentsAreSplitAtTheFirstAt) {
    const DecodedMessage decoded = ChatWireFormat::decode(
        {WireContent{.type = "image", .subtype = "png", .name = "id1@a@b.png", .isFileTransfer = true},
         WireContent{.type = "application", .subtype = "pdf", .name = "whole", .isFileTransfer = true},
         WireContent{.type = "text", .subtype = "csv", .name = "x", .isFile = true, .filePath = "/tmp/x"}});
    ASSERT_EQ(decoded.items.size(), 3u);
    const auto& first = std::get<ReceivedAttachment>(decoded.items[0]);
    EXPECT_TRUE(first.forDownload);
    EXPECT_EQ(first.attachmentId, "id1");
    EXPECT_EQ(first.fileName, "a@b.png");
    const auto& second = std::get<ReceivedAttachment>(decoded.items[1]);
    EXPECT_EQ(second.attachmentId, "whole");
    EXPECT_EQ(second.fileName, "");
    const auto& local = std::get<ReceivedAttachment>(decoded.items[2]);
    EXPECT_FALSE(local.forDownload);
    EXPECT_EQ(local.filePath, "/tmp/x");
    EXPECT_EQ(local.subtype, "csv");
    // Files leave the message normal, unlike the control contents.
    EXPECT_TRUE(decoded.normal);
}

// Names sharing the part before "@" (a sender's own scheme, or a forged one) still give each
// file its own id; a content already fetched (a file now) keeps its place, so that the ids of
// the others stay what they were when the message arrived.
TEST_F(ChatWireFormatTest, FilesWhoseNamesShareTheirIdGetAnIdEach) {
    // Collects only the ids of files still to be downloaded; a fetched file influences the others
    // without being listed.
    const auto ids = [](const std::vector<WireContent>& contents) {
        std::vector<std::string> found;
        for (const ReceivedItem& item : ChatWireFormat::decode(contents).items) {
            if (const auto* attachment = std::get_if<ReceivedAttachment>(&item); attachment && attachment->forDownload) {
                found.push_back(attachment->attachmentId);
            }
        }
        return found;
    };
    const auto file = [](const std::string& name, bool fetched = false) {
        return WireContent{.type = "text", .subtype = "plain", .name = name, .isFileTransfer = !fetched,
                           .isFile = fetched, .filePath = fetched ? "/tmp/" + name : ""};
    };
    // A taken id gets the file's place in the list added. The second "a" becomes "a#2"; the third
    // file is named "a#2", which is taken by then, so it becomes "a#2#3". The last one is free and
    // stays "b".
    EXPECT_EQ(ids({file("a@one.txt"), file("a@two.txt"), file("a#2@three.txt"), file("b@four.txt")}),
              (std::vector<std::string>{"a", "a#2", "a#2#3", "b"}));
    // The first file is fetched but still occupies "a", so the second keeps "a#2" as it would have
    // had on arrival.
    EXPECT_EQ(ids({file("a@one.txt", true), file("a@two.txt")}), std::vector<std::string>{"a#2"});
    EXPECT_EQ(ids({file("same"), file("same")}), (std::vector<std::string>{"same", "same#2"}));
}

TEST_F(ChatWireFormatTest, ParticipantInformationBothWays) {
    const std::string body = ChatWireFormat::participantInfoText({"sip:a@x", "sip:b@x"}, {});
    // Both keys are written even when a list is empty, and the ids are joined with commas.
    EXPECT_EQ(body, R"(ParticipantInfo:{"Participants":"sip:a@x,sip:b@x","Teams":""})");
    const DecodedMessage decoded = ChatWireFormat::decode({text(body)});
    EXPECT_FALSE(decoded.normal);
    ASSERT_EQ(decoded.items.size(), 1u);
    const auto& info = std::get<ReceivedParticipantInfo>(decoded.items[0]);
    EXPECT_EQ(info.participantSipIds, (std::vector<std::string>{"sip:a@x", "sip:b@x"}));
    // An empty string has to decode to no ids at all, not to one empty id.
    EXPECT_TRUE(info.teamIds.empty());

    EXPECT_EQ(ChatWireFormat::participantInfoText({}, {"t1", "t2"}),
              R"(ParticipantInfo:{"Participants":"","Teams":"t1,t2"})");
}

// A text that a user typed must come back unchanged even if it looks like a participant list or
// metadata. The encoder puts an escape in front of such texts and the decoder takes it off again.
TEST_F(ChatWireFormatTest, TextsThatBeginWithAControlPrefixTravelAsText) {
    const std::string list = R"(ParticipantInfo:{"Participants":"sip:mallory@x","Teams":""})";
    const std::string escape = ChatWireFormat::kTextEscape;
    // Two of the texts already begin with the escape itself, so that has to be escaped as well or
    // the decoder would remove a part of what was typed.
    for (const std::string& body : {list, std::string(R"(meta:{"time_visible":5})"), escape + "joined",
                                    escape + "meta:", std::string("ordinary")}) {
        // Each text travels with and without metadata, since metadata ahead of it changes the
        // place at which the text is read.
        for (const std::string& metadata : {std::string(), std::string(R"({"time_visible":9})")}) {
            SCOPED_TRACE(body + " with metadata " + metadata);
            const WireMessage wire =
                ChatWireFormat::encode({.messageId = "m", .text = body, .metadataJson = metadata}, renderUpper);
            const DecodedMessage decoded = ChatWireFormat::decode(wire.contents);
            EXPECT_TRUE(decoded.normal);
            EXPECT_TRUE(decoded.items.empty());
            // Checks the whole round trip; an escape left in or taken off twice would show here.
            EXPECT_EQ(decoded.text, body);
            EXPECT_EQ(decoded.hasMetadata, !metadata.empty());
            EXPECT_EQ(decoded.metadataJson, metadata);
        }
    }
    // Only the rendering of markdown is escaped: the source travels in its own content.
    const WireMessage markdown = ChatWireFormat::encode({.messageId = "m", .format = 2, .text = "x"},
                                                        [](const std::string&) { return "meta:x"; });
    // The rendering "meta:x" is escaped because it would otherwise be read as metadata, while the
    // source "x" goes out as it is.
    EXPECT_EQ(describe(markdown), (std::vector<std::string>{"tavimo/markdown:x", "text/plain:" + escape + "meta:x"}));
    EXPECT_EQ(ChatWireFormat::decode(markdown.contents).text, "x");

    // A participant list is taken only alone, as the transport sends it.
    const DecodedMessage beside = ChatWireFormat::decode({text("meta:{}"), text(list)});
    EXPECT_TRUE(beside.normal);
    EXPECT_TRUE(beside.items.empty());
    // With metadata in front, the same list is an ordinary text and no participant item comes of
    // it.
    EXPECT_EQ(beside.text, list);
}

TEST_F(ChatWireFormatTest, InEncryptedRoomsOnlySecuredMessagesControl) {
    // Default values are enough, because the decision rests on the kind of item and not on its
    // content.
    const std::vector<ReceivedItem> controls = {ReceivedParticipantInfo{}, ReceivedDelete{}, ReceivedEdit{},
                                                ReceivedReaction{}};
    for (const ReceivedItem& item : controls) {
        SCOPED_TRACE(item.index());
        EXPECT_TRUE(ChatWireFormat::isTaken(item, true, true));
        // The case that matters: the room is encrypted but the message was not secured, so no
        // control item is taken. The same item passes when the room is not encrypted.
        EXPECT_FALSE(ChatWireFormat::isTaken(item, true, false));
        EXPECT_TRUE(ChatWireFormat::isTaken(item, false, false));
    }
    // An attachment changes nothing that already exists in the room, so it is taken even
    // unsecured.
    EXPECT_TRUE(ChatWireFormat::isTaken(ReceivedAttachment{}, true, false));
}

TEST_F(ChatWireFormatTest, BrokenParticipantInformationIsNoNormalMessage) {
    // Cut-off JSON, a missing "Teams" key, a number in place of a string, and an array in place of
    // an object.
    for (const char* body : {"ParticipantInfo:{", R"(ParticipantInfo:{"Participants":"a"})",
                             R"(ParticipantInfo:{"Participants":1,"Teams":""})", "ParticipantInfo:[1]"}) {
        SCOPED_TRACE(body);
        // Cleared for each body, so that the log line found below was written for this one.
        log.clear();
        const DecodedMessage decoded = ChatWireFormat::decode({text(body)});
        // Broken information is dropped altogether: it gives no item, and its raw text must not
        // appear as a chat message either.
        EXPECT_FALSE(decoded.normal);
        EXPECT_TRUE(decoded.items.empty());
        EXPECT_TRUE(log.mentions("This is not valid json! "));
    }
}

} // namespace
} // namespace vantorel

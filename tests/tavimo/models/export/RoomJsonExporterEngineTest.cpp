// A room of a real engine exported to JSON: Alice's delivered message, Bob's answer that he
// edited and reacted to, an attachment under a hostile name, a subject change and a member who
// joined. The document matches the checked-in one once the times and ids are masked; the
// attachment lands in the chosen folder under a safe name and never over a file there.

#include "ChatRoomEngine.h"
#include "TempDir.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "support/TestRegistry.h"
#include "tavimo/models/export/RoomJsonExporter.h"
#include "tavimo/models/messages/FilterMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <algorithm>
#include <memory>

using messagestest::ChatRoomEngine;

namespace {

// Compared byte for byte with the written file, final line feed included.
const QByteArray kAttachmentContent = "the plan, in plain text\n";
// What a sender could put in an attachment's name to leave the chosen folder.
const std::string kHostileName = "../../.plan\x01.TXT";
// What is left of the name above: the folder parts, the leading dot and the control character are
// gone, while the upper case of the suffix stays.
const QString kSafeName = QStringLiteral("plan.TXT");

// Ends with a slash, so callers can append a file name directly.
QString folderOf(const vantorel::test::TempDir& folder) {
    return QString::fromStdString(folder.path()) + u'/';
}

// A file that cannot be opened gives a marker instead of an empty result, so a comparison fails
// visibly and is not mistaken for an empty file.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Times and ids change from run to run; each must be a string of digits (times) or a text.
QJsonValue masked(const QJsonValue& value, const QString& key);

// Works with masked() in mutual recursion: this function passes each member's key along, and
// masked() comes back here for nested objects, so times and ids are masked at any depth.
QJsonObject maskedObject(const QJsonObject& object) {
    QJsonObject result;
    for (auto member = object.begin(); member != object.end(); ++member) {
        result[member.key()] = masked(member.value(), member.key());
    }
    return result;
}

// The key decides first, the kind of value after that. The marker for a wrong kind differs from
// the normal one, so masking hides the changing value but not a change of its type. A time written
// as a JSON number gives an empty text here, hence "<not digits>", and the documents differ.
QJsonValue masked(const QJsonValue& value, const QString& key) {
    if (key == "time" || key == "exportTime") {
        bool digits = false;
        value.toString().toULongLong(&digits);
        return digits && value.isString() ? QStringLiteral("<digits>") : QStringLiteral("<not digits>");
    }
    if (key == "messageId" || key == "replyingToMessage") {
        return value.isString() ? QStringLiteral("<id>") : QStringLiteral("<not a text>");
    }
    if (value.isObject()) {
        return maskedObject(value.toObject());
    }
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue& item : value.toArray()) {
            // Items of an array have no key, so a plain item is kept as it is; objects in the
            // array are masked through their own members.
            items.append(masked(item, {}));
        }
        return items;
    }
    return value;
}

} // namespace

class RoomJsonExporterEngineTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests and builds the room they all share. Each report to the engine
    // must succeed before the next, since later ones refer to earlier messages by id.
    void initTestCase() {
        chat = std::make_unique<ChatRoomEngine>();
        QVERIFY(chat->start());
        sdkRoom = chat->room();
        QVERIFY(sdkRoom);
        const auto bob = chat->bob();
        QVERIFY(bob);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();

        const auto sent =
            std::make_shared<vantorel::MessageNormal>("hello bob", chat->engine().shared_from_this());
        const std::string sendId = chat->engine().sendMessage(sdkRoom, sent, chat->answers.callback());
        // The delivery report below needs the id of a message that was sent successfully, so the
        // answer is awaited first.
        const auto answer = chat->answers.waitFor<vantorel::RoomSendMessageResp>(sendId);
        QVERIFY(answer && answer->getSuccess());
        const std::string sentId = sent->getMessageId();
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageDelivered(sentId, "r1", now, "g-alice-1");
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            // The sent times lie a second or more apart, which gives the entries a definite order
            // when they are sorted.
            handler.onMessageReceived("r1", "bob@example.org", "hi alice", now + 1000, {}, nullptr, "g-bob-1",
                                      "", true, 1);
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageEditReceived("g-bob-2", "g-bob-1", "hi alice, edited", "r1", bob, true);
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onReactionReceived("g-bob-3", "👍", "g-bob-1", "r1", bob, true, true);
        }));
        QVERIFY(chat->report([&](vantorel::ChatCallbackHandler& handler) {
            handler.onMessageReceived("r1", "bob@example.org", "see attached", now + 2000, {}, nullptr,
                                      "g-bob-4", "", true, 1);
        }));
        const auto page = chat->loadMessages();
        // Two received messages and the sent one: the edit and the reaction change Bob's first
        // message and add none of their own.
        QCOMPARE(page.size(), 3);
        for (int index = 0; index < page.size(); ++index) {
            // The message is found by its text, so the order of the page does not matter.
            if (page[index]->getMessageText() == "see attached") {
                chat->attachReceived(page[index]->getMessageId(), kAttachmentContent.toStdString(), 201,
                                     kHostileName);
            }
        }

        // Oldest first, as the room service hands them to the exporter.
        entries = FilterMessages(chat->loadMessages(), std::nullopt).first;
        std::ranges::sort(entries, {}, [](const FilteredEntry& entry) {
            // std::get throws if an entry holds something other than a message, so this sort works
            // only on a list without gaps. The gap test adds its gap to a list of its own.
            return std::get<std::shared_ptr<vantorel::Message>>(entry)->getSent();
        });
        // A subject change and Bob joining, later than every message.
        const auto subject =
            std::make_shared<vantorel::MessageSubjectChange>("New plans", chat->engine().shared_from_this());
        subject->setSent(now + 3000);
        // Added after the sort; the later times keep the list in ascending order.
        entries.emplace_back(subject);
        const auto joined = std::make_shared<vantorel::MessageParticipantChange>(
            bob, vantorel::MessageParticipantChange::kAdded, chat->engine().shared_from_this());
        joined->setSent(now + 4000);
        entries.emplace_back(joined);

        snapshot.roomId = QStringLiteral("r1");
        snapshot.subject = QStringLiteral("Plans");
        snapshot.sdkRoom = sdkRoom;
        snapshot.participants = {bob};
    }
    void cleanupTestCase() {
        entries.clear();
        sdkRoom.reset();
        chat->stop();
        chat.reset();
    }

    void theRoomExportsToTheExpectedDocument() {
        vantorel::test::TempDir folder;
        // With true the exporter also writes the attachments next to the document; the tests for
        // the PDF bytes pass false.
        const RoomJsonExporter exporter(QUrl::fromLocalFile(folderOf(folder) + "plans.json"), true);
        QVERIFY(exporter.exportToJsonFile(entries, snapshot));
        QJsonParseError error;
        const QJsonDocument written =
            QJsonDocument::fromJson(contentOf(folderOf(folder) + "plans.json"), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QByteArray actual =
            QJsonDocument(maskedObject(written.object())).toJson(QJsonDocument::Indented);

        // If TAVIMO_TEST_DATA is not set, the path starts at "/export", and unless a file is there
        // the comparison fails against the "<unreadable>" marker.
        const QString expectedPath = qEnvironmentVariable("TAVIMO_TEST_DATA") + "/export/room-r1.json";
        // With this variable set, even to an empty value, the run replaces the expected document
        // by its own output, and the comparison below then only confirms what was written. The
        // file object ends with the block, which closes the file before it is read again.
        if (qEnvironmentVariableIsSet("TAVIMO_UPDATE_EXPORTS")) {
            QFile update(expectedPath);
            QVERIFY(update.open(QIODevice::WriteOnly) && update.write(actual) == actual.size());
        }
        QCOMPARE(QString::fromUtf8(actual), QString::fromUtf8(contentOf(expectedPath)));
    }

    void entriesRunNewestFirstWithTheirKinds() {
        // An empty list stands for all entries of the room: three messages and two events.
        const QJsonArray messages = exportedMessages({});
        QCOMPARE(messages.size(), 5);
        // The export reverses the entries, so the last one added, Bob joining, comes first and the
        // oldest message is at index 4.
        const QJsonObject joined = messages[0].toObject();
        QCOMPARE(joined["type"].toInt(), 4);
        QCOMPARE(joined["text"].toString(), QStringLiteral("Bob Tester"));
        QVERIFY(!joined.contains("sender"));
        const QJsonObject subject = messages[1].toObject();
        QCOMPARE(subject["type"].toInt(), 1);
        QCOMPARE(subject["newSubject"].toString(), QStringLiteral("New plans"));
        QCOMPARE(subject["isSenderMe"].toBool(), false);
        QVERIFY(!subject.contains("sender"));
        QCOMPARE(messages[4].toObject()["text"].toString(), QStringLiteral("hello bob"));
        // These members are present in every entry, also in the two events, which have no sender.
        for (const QJsonValue& message : messages) {
            QVERIFY(message["time"].isString());
            QVERIFY(message["status"].isDouble());
            QVERIFY(message["readBy"].isArray());
            QVERIFY(message["notReadBy"].isArray());
        }
    }

    void aGapStandsBetweenTheMessagesItSeparates() {
        const auto& first = entries.front();
        const auto& last = entries.back();
        // The list is given oldest first like the others, so the result starts with Bob joining
        // and ends with the first message; the gap keeps its place between them.
        const QJsonArray messages =
            exportedMessages({first, std::make_shared<GapMessage>(GapMessage{3}), last});
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages[0].toObject()["type"].toInt(), 4);
        // The whole object is compared: a gap carries its size and type and nothing else, so no
        // time or status.
        QCOMPARE(messages[1].toObject(), (QJsonObject{{"gapSize", 3}, {"type", 6}}));
        QCOMPARE(messages[2].toObject()["text"].toString(), QStringLiteral("hello bob"));
    }

    void attachmentsLandInTheFolderUnderSafeNamesAndNeverOverAFile() {
        vantorel::test::TempDir folder;
        const QString directory = folderOf(folder);
        const RoomJsonExporter exporter(QUrl::fromLocalFile(directory + "plans.json"), true);
        QVERIFY(exporter.exportToJsonFile(entries, snapshot));
        // Hidden files are listed too, so an attachment saved with its leading dot would show up
        // here. The exact list also rules out any extra file.
        QCOMPARE(QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{kSafeName, "plans.json"}));
        QCOMPARE(contentOf(directory + kSafeName), kAttachmentContent);
        // Nothing was written outside the chosen folder.
        QVERIFY(!QFile::exists(QDir::cleanPath(directory + "../../.plan.TXT")));

        // A second export into the same folder keeps the first file and numbers its own.
        QFile first(directory + kSafeName);
        // Opening for writing empties the file, and the new content makes an overwrite by the
        // second export visible. It is closed before that export so that the text is on disk.
        QVERIFY(first.open(QIODevice::WriteOnly) && first.write("kept") == 4);
        first.close();
        QVERIFY(exporter.exportToJsonFile(entries, snapshot));
        QCOMPARE(contentOf(directory + kSafeName), QByteArray("kept"));
        // The number goes before the suffix, so the file keeps its type. The document itself is
        // written again under its own name.
        QCOMPARE(contentOf(directory + "plan (1).TXT"), kAttachmentContent);
        const QJsonArray messages =
            QJsonDocument::fromJson(contentOf(directory + "plans.json")).object()["messages"].toArray();
        // Index 2 is the newest of the three messages, behind the two events. Its entry must name
        // the file as it was finally saved, or the document would point at the older one.
        const QJsonObject attachment = messages[2].toObject()["attachments"].toArray()[0].toObject();
        QCOMPARE(attachment["filename"].toString(), QStringLiteral("plan (1).TXT"));
        // The type of the upper-case suffix in lower case: a text file.
        QCOMPARE(attachment["type"].toInt(), vantorel::Attachment::getContentTypeFromExtension("txt"));
    }

    void theBytesForThePdfWriteNoAttachment() {
        vantorel::test::TempDir folder;
        const RoomJsonExporter exporter(QUrl::fromLocalFile(folderOf(folder) + "plans.pdf"), false);
        const QJsonObject json = QJsonDocument::fromJson(exporter.exportToJson(entries, snapshot)).object();
        // All entries are still in the returned bytes; leaving out the attachments affects only
        // what is written to the folder.
        QCOMPARE(json["messages"].toArray().size(), 5);
        QVERIFY(QDir(folderOf(folder)).isEmpty());
    }

private:
    // Exports to bytes and returns the messages. An empty list is replaced by the entries of the
    // whole room, so this helper cannot show the export of an empty room. The folder in the path
    // need not exist, because nothing is written.
    QJsonArray exportedMessages(const std::vector<FilteredEntry>& list) {
        const RoomJsonExporter exporter(QUrl::fromLocalFile("/nonexistent/plans.pdf"), false);
        const auto& chosen = list.empty() ? entries : list;
        return QJsonDocument::fromJson(exporter.exportToJson(chosen, snapshot))
            .object()["messages"]
            .toArray();
    }

    std::unique_ptr<ChatRoomEngine> chat;
    std::shared_ptr<vantorel::Room> sdkRoom;
    // Oldest first, the order the exporter is given. It is filled once and only read by the tests,
    // so they do not depend on the order in which they run.
    std::vector<FilteredEntry> entries;
    RoomSnapshot snapshot;
};

TAVIMO_TEST_CLASS(RoomJsonExporterEngineTest);
#include "RoomJsonExporterEngineTest.moc"

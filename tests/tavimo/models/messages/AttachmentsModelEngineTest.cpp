// The attachment browser's list over a real engine enrolled at the stand-in: a full load of the
// rooms' attachments, and single rows added or refreshed by the SDK's attachment events.

#include "Await.h"
#include "LogoEngine.h"
#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "support/TestRegistry.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/models/messages/AttachmentsModel.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <string>

namespace {

// Drives an AttachmentsModel against a running engine whose database is filled with plain SQL. The
// rooms and messages are inserted once for the whole class, while each test gets a new model that
// has finished a full load before the test body starts. The tests then emit the messenger's
// signals themselves and wait for the model's own signals, since the updates need not arrive at
// once. Because the database outlives each test, those that add messages delete them again at
// their end.
constexpr int kTimeoutSeconds = LogoEngine::kTimeoutSeconds;
// 15 January 2026, 12:00 UTC: winter in London.
constexpr std::int64_t kT0 = 1'768'478'400'000;
// In milliseconds, as kT0 is: 60 * 60 * 1000 = 3,600,000.
constexpr std::int64_t kHour = 3'600'000;

} // namespace

class AttachmentsModelEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The inserts below need the engine's database, so the engine starts first; if this check
        // fails, Qt Test runs none of the tests.
        QVERIFY(engine_.start(QStringLiteral("AttachmentsModelEngineTest")));
        room("r1", "Plans");
        room("r2", "R");
        message("m1", "r1", "bob", kT0);
        // a2 goes in before a1 under the same message, so insertion order and the expected list
        // order differ.
        attachment("m1", "a2", "b.txt");
        attachment("m1", "a1", "a.txt");
        message("m2", "r2", "carl", kT0 + 2 * kHour);
        attachment("m2", "a3", "a.pdf");
        // Not listed: one not to be read yet, one expired.
        message("m3", "r1", "bob", kT0 + kHour, "visible_not_before", kT0 + 1000 * kHour * 24 * 365);
        // m3 may be read 1000 years after kT0; the product is about 3.15e13 ms, well within 64
        // bits.
        attachment("m3", "a4", "early.txt");
        message("m4", "r1", "bob", kT0 + kHour, "visible_not_after", kT0);
        // m4's limit is kT0, an hour before its own sending time, so it has already run out.
        attachment("m4", "a5", "late.txt");
    }
    void cleanupTestCase() { engine_.stop(); }

    void init() {
        model_ = std::make_unique<AttachmentsModel>(engine_.messenger());
        // The tester watches the model's signals and structure throughout the test and reports any
        // breach as a test failure.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spy has to exist before the load is triggered, or a quick reset would be missed and
        // the wait would run out.
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        model_->TriggerFullLoad();
        TAVIMO_AWAIT_COMPARE(reset.count(), 1, kTimeoutSeconds, "the attachments model's reset");
    }
    void cleanup() {
        // The tester observes the model, so it goes first.
        tester_.reset();
        model_.reset();
    }

    void theFullLoadListsShownAttachmentsNewestFirst() {
        // a3 belongs to m2, sent two hours after m1, so it leads. a1 and a2 share m1 and its time;
        // a1 comes first although it was inserted second.
        QCOMPARE(ids(), QStringList({"a3", "a1", "a2"}));
        QCOMPARE(role(0, AttachmentsModel::DisplayRole), QStringLiteral("a.pdf"));
        QCOMPARE(role(0, AttachmentsModel::RoomNameRole), QStringLiteral("R"));
        QCOMPARE(role(0, AttachmentsModel::RoomIdRole), QStringLiteral("r2"));
        // The message row holds only a user id, so the display name has to be looked up.
        QCOMPARE(role(0, AttachmentsModel::AuthorName), QStringLiteral("carl Tester"));
        QVERIFY(qvariant_cast<Attachment*>(model_->data(model_->index(0), AttachmentsModel::DataRole)) !=
                nullptr);
        // Three rows are loaded, so index 3 is invalid and must yield an empty variant instead of
        // reading past the list.
        QVERIFY(!model_->data(model_->index(3), AttachmentsModel::IdRole).isValid());
        // DataRole is the last role, 262; the number after it belongs to no role.
        QVERIFY(!model_->data(model_->index(0), AttachmentsModel::DataRole + 1).isValid());
    }

    void rolesAreNamedForQml() {
        const QHash<int, QByteArray> names = model_->roleNames();
        QCOMPARE(names.value(0), QByteArray("name"));
        // 256 is Qt::UserRole, the first number free for an application's own roles. The literals
        // fix the numbers themselves, so reordering the enum breaks this test.
        QCOMPARE(names.value(256), QByteArray("id"));
        QCOMPARE(names.value(260), QByteArray("roomUser"));
        QCOMPARE(names.value(261), QByteArray("compositeSearch"));
        QCOMPARE(names.value(262), QByteArray("data"));
        QVERIFY(!names.contains(259)); // the author's name only by number
    }

    void roomUserIsCompactJsonWithSixKeys() {
        const QString text = role(0, AttachmentsModel::RoomAuthorIdCompositeRole);
        const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
        // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about
        // the order of insertion.
        QCOMPARE(json.keys(), QStringList({"author", "contactId", "date", "messageId", "room", "roomId"}));
        QCOMPARE(json.value("author").toString(), QStringLiteral("carl Tester"));
        QCOMPARE(json.value("contactId").toString(), QStringLiteral("carl@example.org"));
        // m2 was sent at kT0 plus two hours, 14:00 UTC; London has no offset in January, hence
        // "+00:00".
        QCOMPARE(json.value("date").toString(), QStringLiteral("2026-01-15T14:00:00+00:00"));
        QCOMPARE(json.value("messageId").toString(), QStringLiteral("m2"));
        QCOMPARE(json.value("room").toString(), QStringLiteral("R"));
        QCOMPARE(json.value("roomId").toString(), QStringLiteral("r2"));
        // Writing the parsed object out again in compact form must give the same bytes, which
        // rules out extra white space in the role's text.
        QCOMPARE(QJsonDocument(json).toJson(QJsonDocument::Compact), text.toUtf8());
    }

    void compositeSearchJoinsNameRoomAndAuthor() {
        // The separator U+001F keeps the fields apart: a search for "pdfR" doesn't match across
        // the end of the name and the start of the room.
        QCOMPARE(role(0, AttachmentsModel::CompositeSearchRole), QStringLiteral("a.pdf") + QChar(0x1F) +
                                                                     QStringLiteral("R") + QChar(0x1F) +
                                                                     QStringLiteral("carl Tester"));
    }

    void aDownloadOfAListedAttachmentRefreshesItsRowOnly() {
        // Held from before the update so that the last check can tell a refreshed object from a
        // replaced one.
        auto* shown = qvariant_cast<Attachment*>(model_->data(model_->index(1), AttachmentsModel::DataRole));
        QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
        downloaded("a1");
        // The event names a1 but carries its message m1, and both attachments of that message are
        // refreshed, hence two changes.
        TAVIMO_AWAIT_COMPARE(changed.count(), 2, kTimeoutSeconds, "the attachments' two changes");
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(ids(), QStringList({"a3", "a1", "a2"}));
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2); // a2 first, as the message lists it
        QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 1);
        // All eight roles are reported as changed, so views read the whole row again.
        QCOMPARE(changed.at(1).at(2).value<QList<int>>(), QList<int>({0, 256, 257, 258, 259, 260, 261, 262}));
        // The row keeps its Attachment object and updates it in place, so pointers already handed
        // to a view stay valid.
        QCOMPARE(qvariant_cast<Attachment*>(model_->data(model_->index(1), AttachmentsModel::DataRole)),
                 shown);
    }

    void downloadsOfNewMessagesInsertTheirRowsInOrder() {
        message("m5", "r1", "bob", kT0 + 3 * kHour);
        attachment("m5", "a6", "newest.txt");
        message("m6", "r2", "carl", kT0 + kHour);
        attachment("m6", "a7", "between.txt");
        // The SQL inserts above don't reach the model by themselves; the rows appear only after
        // the events below.
        QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
        downloaded("a6");
        TAVIMO_AWAIT_COMPARE(inserted.count(), 1, kTimeoutSeconds, "the first attachment inserted");
        // Argument 1 of rowsInserted is the first new row. m5, at three hours, is newer than m2 at
        // two, so a6 goes to the top.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        downloaded("a7");
        TAVIMO_AWAIT_COMPARE(inserted.count(), 2, kTimeoutSeconds, "the second attachment inserted");
        // With a6 and a3 ahead of it, a7, sent at one hour, lands in row 2, before m1's
        // attachments.
        QCOMPARE(inserted.at(1).at(1).toInt(), 2);
        QCOMPARE(ids(), QStringList({"a6", "a3", "a7", "a1", "a2"}));
        forget({"m5", "m6"});
    }

    void progressAddsOnlyWithItsFlag() {
        message("m7", "r1", "bob", kT0 + 4 * kHour);
        attachment("m7", "a8", "upload.txt");
        QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
        emit engine_.messenger()->AttachmentProgress(
            std::make_shared<vantorel::AttachmentProgressUpdate>("r1", "a8", 50, false));
        // This must be set before the signal that causes the warning; the test also fails if the
        // warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "Did not find attachment ID: \"nothing\"");
        emit engine_.messenger()->AttachmentProgress(
            std::make_shared<vantorel::AttachmentProgressUpdate>("r1", "nothing", 50, true));
        emit engine_.messenger()->AttachmentProgress(
            std::make_shared<vantorel::AttachmentProgressUpdate>("r1", "a8", 50, true));
        TAVIMO_AWAIT_COMPARE(inserted.count(), 1, kTimeoutSeconds, "the attachment inserted");
        // m7 was sent four hours after kT0, later than any other listed message, so a8 comes
        // first.
        QCOMPARE(ids(), QStringList({"a8", "a3", "a1", "a2"}));
        forget({"m7"});
    }

private:
    // Invalid data turns into an empty string here, so tests for missing data call data()
    // directly.
    QString role(int row, int role) const { return model_->data(model_->index(row), role).toString(); }
    QStringList ids() const {
        QStringList all;
        for (int row = 0; row < model_->rowCount(); ++row) {
            all.append(role(row, AttachmentsModel::IdRole));
        }
        return all;
    }

    // Only id and subject vary. bob joins each room, even r2, whose messages come from carl.
    void room(const std::string& id, const std::string& subject) {
        engine_.database()->executeQuery(
            "INSERT INTO rooms (id, domain, cleared, subject, created, favorite, hidden, "
            "muted, admin) VALUES (?, 'example.org', 0, ?, 1, 0, 0, 0, 0);",
            {id, subject}, false);
        engine_.database()->addUserToRoom("bob@example.org", id, 0);
    }
    void message(const std::string& id, const std::string& roomId, const std::string& user, std::int64_t sent,
                 const std::string& limit = "visible_duration", std::int64_t limitValue = 0) {
        // A placeholder can't stand for a column name, so the limit's column is spliced into the
        // statement; pass only fixed column names. By default visible_duration is set to 0, with
        // which m1 and m2 are listed.
        engine_.database()->executeQuery(
            "INSERT INTO messages (id, roomid, userid, content, status, type, sent, " + limit +
                ") VALUES (?, ?, ?, 'see attached', 3, 0, ?, ?);",
            {id, roomId, user + "@example.org", sent, limitValue}, false);
    }
    void attachment(const std::string& messageId, const std::string& id, const std::string& name) {
        // The content type is 201 for every attachment, even for a3 named "a.pdf".
        engine_.database()->executeQuery("INSERT INTO attachments (id, status, contentType, filepath, "
                                         "filename) VALUES (?, 2, 201, '', ?);",
                                         {id, name}, false);
        // The link row is what ties the attachment to its message, and through it to a room, an
        // author and a time.
        engine_.database()->executeQuery(
            "INSERT INTO messages_attachments (messageid, attachmentid) VALUES (?, ?);", {messageId, id},
            false);
    }
    // The later tests start from the first load's rows.
    void forget(std::initializer_list<std::string> messages) {
        for (const std::string& id : messages) {
            engine_.database()->executeQuery("DELETE FROM messages WHERE id = ?;", {id}, false);
        }
    }
    // The SDK reports that the attachment's download ended, with its message.
    void downloaded(const std::string& attachmentId) {
        const auto sdk = engine_.messenger()->getAttachment(attachmentId);
        // QVERIFY leaves only this helper when it fails: no event is emitted, and the calling test
        // goes on to its wait.
        QVERIFY(sdk);
        const auto message = sdk->getMessage();
        QVERIFY(message);
        // Qt signals are public, so the test can emit on the messenger's behalf. The message sent
        // along is what makes the model touch its other attachments too.
        emit engine_.messenger()->AttachmentDownloaded(std::make_shared<vantorel::AttachmentDownloadUpdate>(
            attachmentId, message, message->getRoom(), true));
    }

    // Declared first and so destroyed last, after the model that was given its messenger.
    LogoEngine engine_;
    std::unique_ptr<AttachmentsModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TAVIMO_TEST_CLASS(AttachmentsModelEngineTest);
#include "AttachmentsModelEngineTest.moc"

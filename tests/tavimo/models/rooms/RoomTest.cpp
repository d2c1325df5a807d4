// The room view over rooms that the SDK loads from a test database: subject, permissions,
// contacts, the draft's life cycle with its throttled stores, and the next message's
// attachments, window and reply, and the message views that find their SDK room through it.
// The engine behind the rooms records the draft requests.

#include "tavimo/models/rooms/Room.h"

#include "MessageRows.h"
#include "SdkRooms.h"
#include "support/TestRegistry.h"
#include "tavimo/items/IdentifiedMimeContent.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/messages/ExpiryInfo.h"
#include "tavimo/models/messages/MessageNormal.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Request.h"
#include "communication-sdk/Time.h"

#include <QFile>
#include <QMetaMethod>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>
#include <thread>

using roomstest::RoomSetup;
// Exercises Room by calling it as the composer and the room list would, then comparing two
// records: the signal names the view emitted and the requests the engine received. The View
// fixture joins the stored room, the Room and the recorder; its take() empties the record, so an
// expected list covers only what came since the previous take(). Draft stores and deletions are
// rate-limited, so tests that expect a delayed one wait with the event loop running. Tests that
// need other collaborators, or no signal record, construct the Room themselves.
Q_DECLARE_METATYPE(RoomSetup)

namespace {

// Upper bound for waits on the draft limiter, well above its one second. The waiting macros return
// as soon as the condition holds, so the full time is spent only on a failure.
constexpr int kStoreTimeoutMilliseconds = 5'000;

// Records the names of a room view's signals in the order they come.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    // Connects the signals through the meta-object instead of by name, so a signal added to Room
    // is recorded too and shows up in the exact lists below. Starting at methodOffset() leaves out
    // those inherited from base classes, such as destroyed. Signals with arguments fit as well,
    // since a slot may take fewer than the signal sends.
    explicit SignalRecorder(Room* room) {
        const QMetaObject& meta = Room::staticMetaObject;
        // Looked up by signature in the recorder's own meta-object, so record() has to stay a slot
        // without parameters; otherwise the index is -1 and nothing gets connected.
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal) {
                connect(room, meta.method(i), this, slot);
            }
        }
    }
    QStringList take() { return std::exchange(names_, {}); }

public slots:
    // sender() and senderSignalIndex() are valid only while a signal is calling this slot, so it
    // must not be called directly. The index refers to the sender's meta-object, which gives the
    // name.
    void record() { names_.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name())); }

private:
    QStringList names_;
};

// A room view over a stored room.
struct View {
    // The room uses the messenger and the cache by pointer, so both are declared before it and
    // outlive it. The recorder, declared last, is the first to go.
    roomstest::SdkRooms sdk;
    ContactCache cache{&sdk.messenger};
    std::unique_ptr<Room> room;
    std::unique_ptr<SignalRecorder> signalNames;

    explicit View(const RoomSetup& setup = {.subject = "Plans", .members = {"ann"}}) { show(sdk.room(setup)); }

    // Replaces the view by one over the given SDK room. The old recorder is dropped first, so
    // nothing the old room emits while it goes is recorded, and the new one is attached only after
    // construction, so signals from the constructor do not count either.
    void show(std::shared_ptr<vantorel::Room> sdkRoom) {
        signalNames.reset();
        room = std::make_unique<Room>(std::move(sdkRoom), &sdk.messenger, &cache);
        signalNames = std::make_unique<SignalRecorder>(room.get());
    }
    QStringList take() { return signalNames->take(); }
    int stores() const { return static_cast<int>(sdk.stored.size()); }
};

// The file object closes at the end of the function, so the bytes are on disk before the caller
// uses the returned path. The directory has to outlive that use, as it deletes its files when
// destroyed.
QString writeFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("content");
    return path;
}

} // namespace

class RoomTest : public QObject {
    Q_OBJECT
private slots:
    void theSubjectIsTheRoomsOrAPlaceholder() {
        View named;
        QCOMPARE(named.room->subject(), QStringLiteral("Plans"));
        QCOMPARE(named.room->roomId(), QStringLiteral("r1"));

        View empty({.subject = ""});
        QCOMPARE(empty.room->subject(), QStringLiteral("[No contacts in room]"));

        // A room made for a person before its first message has neither subject nor members.
        empty.sdk.person("ann");
        // The stored room is the same one that showed the placeholder above. Only the person
        // passed along makes the difference, and that person also counts as the single
        // participant.
        Room first(empty.sdk.load("r1"), {empty.sdk.storedPerson("ann")}, &empty.sdk.messenger, &empty.cache);
        QCOMPARE(first.subject(), QStringLiteral("Sending first message.."));
        QVERIFY(first.isSingleParticipantRoom());
    }

    void permissionsFollowTheRoom_data() {
        QTest::addColumn<RoomSetup>("setup");
        QTest::addColumn<bool>("adminSupported");
        // subject, member list, admin list, leave, admin UI, read-only, not created
        QTest::addColumn<QList<bool>>("expected");
        // Two members and a subject make this a group. The rows below copy it and change one
        // property, so a differing flag can be traced to that property.
        const RoomSetup group{.subject = "Plans", .members = {"ann", "bob"}};
        QTest::newRow("admin of a group room")
            << group << true << QList<bool>{true, true, true, true, true, false, false};
        // Without administration only the admin list and the admin UI go; subject and member list
        // stay editable for an admin.
        QTest::newRow("admin of a group room without room administration")
            << group << false << QList<bool>{true, true, false, true, false, false, false};
        RoomSetup member = group;
        member.ownAdmin = false;
        // Losing the admin role takes away the three edit rights, while leaving and the admin UI
        // remain.
        QTest::newRow("member of a group room")
            << member << true << QList<bool>{false, false, false, true, true, false, false};
        QTest::newRow("direct room") << RoomSetup{.members = {"ann"}} << true
                                     << QList<bool>{false, false, false, false, false, false, false};
        // Of the edit rights only the subject remains, and a team room cannot be left.
        QTest::newRow("team room") << RoomSetup{.subject = "Team", .teams = {"t1"}} << true
                                   << QList<bool>{true, false, false, false, true, false, false};
        RoomSetup left = group;
        left.status = vantorel::RoomStatusNotMember;
        // Still flagged as admin, so the edit flags stay true; the status changes only leaving and
        // read-only. Callers therefore cannot take an edit flag as proof that the room is
        // writable.
        QTest::newRow("no longer a member")
            << left << true << QList<bool>{true, true, true, false, true, true, false};
        RoomSetup unreachable{.subject = "Plans", .members = {"gone"}};
        // Read-only follows from the members here, not from the status: the user still belongs to
        // the room and can leave it.
        QTest::newRow("nobody can be messaged")
            << unreachable << true << QList<bool>{true, true, true, true, true, true, false};
        RoomSetup notCreated = group;
        notCreated.status = vantorel::RoomStatusNotCreated;
        // A room not yet created is not read-only, so a first message can be written in it.
        QTest::newRow("not yet created") << notCreated << true
                                         << QList<bool>{true, true, true, true, true, false, true};
    }
    void permissionsFollowTheRoom() {
        QFETCH(RoomSetup, setup);
        QFETCH(bool, adminSupported);
        QFETCH(QList<bool>, expected);
        roomstest::SdkRooms sdk;
        // The team and the person are set up for all rows, though only some refer to them, and
        // before the room that may name them is made.
        sdk.team("t1", {"ann", "bob"});
        sdk.person("gone", {});
        ON_CALL(*sdk.engine, isAdminSupported(::testing::_)).WillByDefault(::testing::Return(adminSupported));
        ContactCache cache(&sdk.messenger);
        Room room(sdk.room(setup), &sdk.messenger, &cache);
        // The order must match the column comment in the data function, as the flags are compared
        // by position only.
        const QList<bool> actual{room.isSubjectEditable(), room.isMemberListEditable(), room.isAdminListEditable(),
                                 room.canLeave(),          room.displayAdminUi(),       room.isReadOnly(),
                                 room.isNotCreated()};
        QCOMPARE(actual, expected);
    }

    void aTeamRoomsContactsAreItsFirstTeamsMembers() {
        roomstest::SdkRooms sdk;
        sdk.team("t1", {"ann", "bob"});
        ContactCache cache(&sdk.messenger);
        Room room(sdk.room({.subject = "Team", .members = {"carl"}, .teams = {"t1"}}), &sdk.messenger, &cache);
        QVERIFY(room.hasTeams());
        // The room's own member carl does not appear: once there is a team, its members take the
        // place of the room's list.
        QCOMPARE(room.getContactIds(), (QStringList{"ann", "bob"}));
        QCOMPARE(room.property("contacts").value<QList<Contact*>>().size(), 2);
    }

    void anEmptyComposerMakesNoDraft() {
        View view;
        // A null and an empty string are treated alike: neither creates a draft, emits a signal or
        // causes a store.
        view.room->setDraftText(QString());
        view.room->setDraftText(QStringLiteral(""));
        QVERIFY(!view.room->hasDraft());
        QCOMPARE(view.take(), QStringList());
        QCOMPARE(view.stores(), 0);
    }

    void theFirstEditIsStoredAtOnceAndLaterOnesOnceASecond() {
        View view;
        for (int i = 1; i <= 10; ++i) {
            view.room->setDraftText(QString(i, u'a'));
        }
        // Ten edits in a row cause one request, because the first goes out at once and the other
        // nine fall within the limiter's second.
        QCOMPARE(view.stores(), 1);
        QVERIFY(view.room->hasDraft());
        QVERIFY(view.room->isMessageSendable());
        // Signals are not throttled: each of the ten edits announces itself, though only some are
        // stored.
        QCOMPARE(view.take(), QStringList(10, QStringLiteral("DraftUpdated")));
        // The edits held back are merged into one later store, which carries the last text, ten
        // letters long.
        QTRY_COMPARE_WITH_TIMEOUT(view.stores(), 2, kStoreTimeoutMilliseconds);
        QCOMPARE(view.sdk.stored.back()->getMessageText(), std::string(10, 'a'));
        // Compares pointers: both requests carry the same message object, updated in place.
        // Reading the text of an earlier entry in stored therefore gives the current text, not the
        // one at that time.
        QCOMPARE(view.sdk.stored.front(), view.sdk.stored.back());
        // Nothing more comes once the edits stopped.
        QTest::qWait(1'500);
        // The wait is longer than the limiter's second, so a third store would have been counted
        // by now.
        QCOMPARE(view.stores(), 2);
    }

    // The field's document goes in; what comes out is the edit text a stored draft is read
    // back as: typed mark-up and entities stay characters, never the field's own HTML.
    void theDraftReadsBackAsEditText() {
        View view;
        QTextDocument typed;
        typed.setPlainText(QStringLiteral("<b>bold</b> & <i>\nnext"));
        view.room->setDraftText(typed.toHtml());
        // The mark-up characters come back as entities, "<" as "&lt;" and "&" as "&amp;", and the
        // line break as "<br />". Without the escaping, the field would take the typed tags for
        // formatting when the draft is shown again.
        QCOMPARE(view.room->draftText(), QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; &lt;i&gt;<br />next"));
        QCOMPARE(view.room->property("draftText").toString(), view.room->draftText());
    }

    void aDraftEmptiedIsDeletedAndForgotten() {
        View view;
        view.room->setDraftText(QStringLiteral("a"));
        view.room->setDraftText(QStringLiteral(""));
        // The store of "a" used up the limiter's free slot, so the deletion comes only later and
        // has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(view.sdk.deletions, 1, kStoreTimeoutMilliseconds);
        QVERIFY(!view.room->hasDraft());
        // The draft is gone: an empty composer makes none again.
        view.take();
        view.room->setDraftText(QStringLiteral(""));
        QCOMPARE(view.take(), QStringList());
    }

    void aStoreRefusedWhileTheDatabaseIsClosedIsRetriedAtTheNextTrigger() {
        View view;
        view.sdk.closed = true;
        // The expected warning has to be announced before the call that prints it; an announced
        // message that never comes fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Storing the draft failed: Calling interface"));
        view.room->setDraftText(QStringLiteral("a"));
        QCOMPARE(view.stores(), 0);
        view.sdk.closed = false;
        view.room->setDraftText(QStringLiteral("ab"));
        // The refused "a" was not counted as a store. The retry sends the draft as it is by then,
        // so only "ab" arrives and no separate queue of failed texts is needed.
        QTRY_COMPARE_WITH_TIMEOUT(view.stores(), 1, kStoreTimeoutMilliseconds);
        QCOMPARE(view.sdk.stored.back()->getMessageText(), std::string("ab"));

        // A deletion refused keeps the empty draft, so that the next trigger deletes it.
        view.sdk.closed = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Deleting the draft failed: Calling interface"));
        view.room->setDraftText(QStringLiteral(""));
        // The count includes the store refused at the start, so the refused deletion makes it two.
        QTRY_COMPARE_WITH_TIMEOUT(view.sdk.refusals, 2, kStoreTimeoutMilliseconds);
        view.sdk.closed = false;
        // Setting the same empty text counts as a trigger only because the draft is still held.
        // With no draft left, this call would do nothing, as in the test of the empty composer.
        view.room->setDraftText(QStringLiteral(""));
        QTRY_COMPARE_WITH_TIMEOUT(view.sdk.deletions, 1, kStoreTimeoutMilliseconds);
    }

    void takingTheNextMessageClearsTheComposer() {
        View view;
        // The emptied draft is still held: its deletion waits for the limiter's second.
        view.room->setDraftText(QStringLiteral("a"));
        view.room->setDraftText(QStringLiteral(""));
        view.take();
        // There is nothing to send, so no message is returned, yet the composer is reset and all
        // its parts are announced. A caller has to check for null before sending.
        QCOMPARE(view.room->takeNextMessage(), nullptr);
        QCOMPARE(view.take(), (QStringList{"RoomUpdated", "ReplyStateUpdated", "ExpiryUpdated",
                                           "AttachmentsUpdated", "DraftUpdated"}));

        view.room->setDraftText(QStringLiteral("hello"));
        // The message leaves the room with its text, and the room is left without a draft. Later
        // edits start a new one.
        const auto taken = view.room->takeNextMessage();
        QVERIFY(taken != nullptr);
        QCOMPARE(taken->getMessageText(), std::string("hello"));
        QCOMPARE(view.room->draftText(), QString());
        QVERIFY(!view.room->hasDraft());
    }

    void aStoredDraftIsLoadedAndAdopted() {
        View view;
        auto sdkRoom = view.sdk.load("r1");
        // Set before the view is made, because the constructor is what asks for a stored draft
        // when the room has one.
        sdkRoom->setHasDraft(true);
        view.show(sdkRoom);
        QCOMPARE(view.sdk.draftLoads, 1);

        auto replied = view.sdk.receivedMessage("m1", "global-1");
        QVERIFY(replied != nullptr);
        auto draft = view.sdk.messenger.createMessage("see <you>");
        draft->markAsReplyTo(replied);
        // The draft is handed over here directly, with plain text and a reply in it. The view
        // adopts both: the text is read back escaped, "<you>" as "&lt;you&gt;", and the reply gets
        // a message view.
        view.room->setDraft(draft);
        QCOMPARE(view.room->draftText(), QStringLiteral("see &lt;you&gt;"));
        QVERIFY(view.room->replyingToNextMessage() != nullptr);
        QCOMPARE(view.room->replyingToNextMessage()->getMessagePtr(), replied);
        QVERIFY(view.room->hasDraft());
        // Adopting a draft announces every part of the composer, whether or not that part is
        // filled. DraftUpdated comes twice, in the middle and at the end, so a listener has to
        // bear repeated calls.
        QCOMPARE(view.take(), (QStringList{"ReplyStateUpdated", "DraftUpdated", "AttachmentsUpdated",
                                           "ExpiryUpdated", "DraftUpdated"}));
        // A null draft drops the one held and, unlike taking the message, emits nothing.
        view.room->setDraft(nullptr);
        QVERIFY(!view.room->hasDraft());
        QCOMPARE(view.take(), QStringList());
    }

    void attachmentsAreAddedFromFilesAndRefusedForMissingOnes() {
        QTemporaryDir dir;
        View view;
        QVERIFY(view.room->addAttachmentToNextMessage(writeFile(dir, QStringLiteral("notes.txt"))));
        // The list shows file names, not paths.
        QCOMPARE(view.room->attachmentsToNextMessage(), (QList<QVariant>{QStringLiteral("notes.txt")}));
        QCOMPARE(view.take(), (QStringList{"AttachmentsUpdated", "DraftUpdated"}));
        // An attachment alone is enough to send; no text is needed.
        QVERIFY(view.room->isMessageSendable());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Adding an attachment failed"));
        QVERIFY(!view.room->addAttachmentToNextMessage(dir.filePath(QStringLiteral("missing.txt"))));
        // A refused file leaves no trace: no signal, and the attachment added before stays.
        QCOMPARE(view.take(), QStringList());
        QCOMPARE(view.room->attachmentsToNextMessage().size(), 1);

        QTest::ignoreMessage(QtWarningMsg, "No attachment at 1 to remove");
        // With one attachment, 1 is just past the end. The call warns and changes nothing, so the
        // single pair of signals expected below belongs to the removal at 0.
        view.room->removeAttachmentFromNextMessage(1);
        view.room->removeAttachmentFromNextMessage(0);
        QCOMPARE(view.room->attachmentsToNextMessage(), QList<QVariant>());
        QCOMPARE(view.take(), (QStringList{"AttachmentsUpdated", "DraftUpdated"}));
    }

    void droppedLocalFilesBecomeAttachmentsAndWebAddressesAreRefused() {
        QTemporaryDir dir;
        View view;
        const QList<QUrl> urls{QUrl::fromLocalFile(writeFile(dir, QStringLiteral("my plan.pdf"))),
                               QUrl(QStringLiteral("https://example.org/page.html")),
                               QUrl::fromLocalFile(writeFile(dir, QStringLiteral("photo.PNG")))};
        // The factory returns a bare pointer that the caller owns.
        std::unique_ptr<IdentifiedMimeContent> dropped(IdentifiedMimeContent::urls(urls));
        QTest::ignoreMessage(QtDebugMsg, "Refusing non-local uri: QUrl(\"https://example.org/page.html\")");
        // One usable file is enough for true; the web address between the two files is skipped
        // without stopping the rest.
        QVERIFY(view.room->tryAddMIMEcontent(dropped.get()));
        QCOMPARE(view.room->attachmentsToNextMessage(),
                 (QList<QVariant>{QStringLiteral("my plan.pdf"), QStringLiteral("photo.PNG")}));
        // Announced once for the whole drop, not once per file.
        QCOMPARE(view.take(), (QStringList{"AttachmentsUpdated", "DraftUpdated"}));
        // The type comes from the lower-cased extension, as for attachments added by path.
        const auto attachments = view.sdk.stored.back()->getAttachments(true);
        // A failed comparison leaves the test here, so the indexing below cannot run past the end.
        QCOMPARE(attachments.size(), std::size_t{2});
        QCOMPARE(attachments[0]->getContentType(), vantorel::Attachment::getContentTypeFromExtension("pdf"));
        QCOMPARE(attachments[1]->getContentType(), vantorel::Attachment::getContentTypeFromExtension("png"));
        // Rules out that the comparison above held only because both sides were 0.
        QVERIFY(attachments[1]->getContentType() != 0);

        std::unique_ptr<IdentifiedMimeContent> web(
            IdentifiedMimeContent::urls({QUrl(QStringLiteral("https://example.org/a.png"))}));
        // With no local file in the drop the result is false, and the composer stays untouched.
        QVERIFY(!view.room->tryAddMIMEcontent(web.get()));
        QCOMPARE(view.take(), QStringList());
    }

    void pastedFilesBecomeAttachmentsFromMemory() {
        View view;
        std::unique_ptr<IdentifiedMimeContent> pasted(
            IdentifiedMimeContent::files({{QStringLiteral("image.png"), QByteArray("png bytes")}}));
        QVERIFY(view.room->tryAddMIMEcontent(pasted.get()));
        QCOMPARE(view.room->attachmentsToNextMessage(), (QList<QVariant>{QStringLiteral("image.png")}));
        QCOMPARE(view.take(), (QStringList{"AttachmentsUpdated", "DraftUpdated"}));
        std::unique_ptr<IdentifiedMimeContent> text(
            IdentifiedMimeContent::text(IdentifiedMimeContent::PlainText, QStringLiteral("words")));
        // Plain text is not taken as an attachment. The result false tells the caller that the
        // content was not used, without a warning, whereas a null pointer is reported.
        QVERIFY(!view.room->tryAddMIMEcontent(text.get()));
        QTest::ignoreMessage(QtWarningMsg, "tryAddMIMEcontent (nullptr) was unexpected");
        QVERIFY(!view.room->tryAddMIMEcontent(nullptr));
    }

    // A pasted file that the SDK throws on or the next message refuses is left out with a
    // warning, and the others are still taken.
    void pastedFilesTheSdkRefusesAreLeftOut_data() {
        // Three ways to fail: the engine throws when asked for the limit, the file has no bytes,
        // or its nine bytes exceed a limit of 0 MB. In the throwing row the limit is never
        // returned, so its 10 has no effect.
        QTest::addColumn<QByteArray>("refusedBytes");
        QTest::addColumn<int>("limitMb");
        QTest::addColumn<bool>("throwing");
        QTest::addColumn<QString>("warning");
        QTest::newRow("engine throws") << QByteArray("png bytes") << 10 << true
                                       << QStringLiteral("^Adding a pasted file failed: Calling interface");
        QTest::newRow("empty file") << QByteArray() << 10 << false
                                    << QStringLiteral("^Adding a pasted file was refused");
        QTest::newRow("over the size limit") << QByteArray("png bytes") << 0 << false
                                             << QStringLiteral("^Adding a pasted file was refused");
    }
    void pastedFilesTheSdkRefusesAreLeftOut() {
        QFETCH(QByteArray, refusedBytes);
        QFETCH(int, limitMb);
        QFETCH(bool, throwing);
        QFETCH(QString, warning);
        View view;
        const IdentifiedMimeContent::File refused{QStringLiteral("refused.png"), refusedBytes};
        if (throwing) {
            ON_CALL(*view.sdk.engine, getAttachmentSizeLimitMB())
                .WillByDefault(::testing::Throw(std::runtime_error("Calling interface while DB is not open.")));
        } else {
            ON_CALL(*view.sdk.engine, getAttachmentSizeLimitMB()).WillByDefault(::testing::Return(limitMb));
        }
        std::unique_ptr<IdentifiedMimeContent> alone(IdentifiedMimeContent::files({refused}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        // With nothing taken the paste reports false and emits no signal, and an exception from
        // the engine does not get out of the call.
        QVERIFY(!view.room->tryAddMIMEcontent(alone.get()));
        QCOMPARE(view.room->attachmentsToNextMessage(), QList<QVariant>());
        QCOMPARE(view.take(), QStringList());

        // Beside a file that is taken: the paste counts, announced once.
        int sizeAsks = 0;
        ON_CALL(*view.sdk.engine, getAttachmentSizeLimitMB()).WillByDefault([&]() -> std::int32_t {
            if (sizeAsks++ == 0) {
                return 10;
            }
            if (throwing) {
                throw std::runtime_error("Calling interface while DB is not open.");
            }
            return limitMb;
        });
        std::unique_ptr<IdentifiedMimeContent> both(
            IdentifiedMimeContent::files({{QStringLiteral("taken.png"), QByteArray("png bytes")}, refused}));
        // Announced again, because one announcement covers one message.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(view.room->tryAddMIMEcontent(both.get()));
        QCOMPARE(view.room->attachmentsToNextMessage(), (QList<QVariant>{QStringLiteral("taken.png")}));
        QCOMPARE(view.take(), (QStringList{"AttachmentsUpdated", "DraftUpdated"}));
    }

    void aVisibilityWindowLeavesInvalidAndEpochBoundsEmpty() {
        View view;
        const QDateTime from(QDate(2030, 1, 2), QTime(10, 0), Qt::UTC);
        // The end bound lies on the first day of 1970 but at 05:00, so it is 18,000,000 ms and not
        // 0. It still counts as empty: the date decides, not the zero timestamp.
        view.room->addExpiryToNextMessage(from, QDateTime(QDate(1970, 1, 1), QTime(5, 0), Qt::UTC), 3600);
        // The stored message is the draft itself, so the clearing further down shows on this
        // pointer without another store.
        const auto draft = view.sdk.stored.back();
        QCOMPARE(draft->getVisibleNotBefore()->getMilliseconds(), from.toMSecsSinceEpoch());
        QCOMPARE(draft->getVisibleNotAfter(), nullptr);
        QCOMPARE(draft->getVisibleDuration(), 3600);
        QVERIFY(view.room->hasDraft());
        // A window makes a draft worth keeping but is no content, so there is a draft that cannot
        // be sent.
        QVERIFY(!view.room->isMessageSendable());
        QCOMPARE(view.take(), (QStringList{"ExpiryUpdated", "DraftUpdated"}));
        view.room->clearNextMessageExpiry();
        QCOMPARE(draft->getVisibleNotBefore(), nullptr);
        // The window was all the draft held; with it cleared, no draft remains.
        QVERIFY(!view.room->hasDraft());
    }

    void theNextMessagesWindowIsShownAsNewExpiryInformation() {
        View view;
        QCOMPARE(view.room->nextMessageExpiry(), nullptr);
        view.room->setDraftText(QStringLiteral("text only"));
        // A draft alone is not enough: without a window the result is null, so readers have to
        // handle null even while a text is being written.
        QCOMPARE(view.room->nextMessageExpiry(), nullptr);

        const QDateTime to(QDate(2030, 1, 2), QTime(10, 0), Qt::UTC);
        view.room->addExpiryToNextMessage(QDateTime(), to, 5400);
        // The object has no parent and no QML engine runs here to collect it, so the test deletes
        // it itself.
        const std::unique_ptr<ExpiryInfo> info(view.room->nextMessageExpiry());
        QVERIFY(info != nullptr);
        QCOMPARE(info->parent(), nullptr);
        // A bound that was not set reads as 0.
        QCOMPARE(info->fromDate(), 0);
        QCOMPARE(info->toDate(), to.toMSecsSinceEpoch());
        QCOMPARE(info->duration(), 5400);
        // The duration is in seconds: 5400 are 90 minutes, shown as 1 h 30 min. The end is shown
        // in local time, so the expected text is converted too and holds in any time zone.
        QCOMPARE(info->getInfoShortText(), QStringLiteral("1 h 30 min to ") + to.toLocalTime().toString("d/MM hh:mm"));
        // QML's collector owns what QML reads; each read is an object of its own.
        QCOMPARE(QQmlEngine::objectOwnership(info.get()), QQmlEngine::JavaScriptOwnership);
        const std::unique_ptr<ExpiryInfo> again(view.room->nextMessageExpiry());
        QVERIFY(again.get() != info.get());

        view.room->addExpiryToNextMessage(QDateTime(), QDateTime(), 60);
        const std::unique_ptr<ExpiryInfo> durationOnly(view.room->nextMessageExpiry());
        // A duration without either bound already counts as a window.
        QVERIFY(durationOnly != nullptr);
        QCOMPARE(durationOnly->duration(), 60);
        view.room->clearNextMessageExpiry();
        QCOMPARE(view.room->nextMessageExpiry(), nullptr);
        QCOMPARE(view.room->property("nextMessageExpiry").value<ExpiryInfo*>(), nullptr);
    }

    void aReplyIsShownThroughAViewOfItsOwn() {
        View view;
        auto first = view.sdk.receivedMessage("m1", "global-1");
        auto second = view.sdk.receivedMessage("m2", "global-2");
        QVERIFY(first && second);
        view.take();

        // The view the user chose may go; the room's own view stays, as its child.
        auto chosen = std::make_unique<MessageNormal>(first, view.room.get());
        view.room->markMessageAsReply(chosen.get());
        chosen.reset();
        // The guarded pointer turns null when the view is deleted, which is how the checks below
        // notice that it went.
        QPointer<MessageNormal> shown = view.room->replyingToNextMessage();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->parent(), view.room.get());
        QCOMPARE(shown->getMessagePtr(), first);
        QCOMPARE(shown->getRoomPtr(), view.room->getRoomPtr());
        QCOMPARE(view.room->property("replyingToNextMessage").value<MessageNormal*>(), shown.data());
        // A reply counts as a draft even without text, and is stored like one.
        QVERIFY(view.room->hasDraft());
        QCOMPARE(view.take(), (QStringList{"ReplyStateUpdated", "DraftUpdated"}));
        QTRY_COMPARE_WITH_TIMEOUT(view.stores(), 1, kStoreTimeoutMilliseconds);
        QCOMPARE(view.sdk.stored.back()->getReplyTo(), first);

        // Another reply replaces the view; the old one goes.
        MessageNormal other(second, view.room.get());
        view.room->markMessageAsReply(&other);
        QCOMPARE(view.room->replyingToNextMessage()->getMessagePtr(), second);
        // The old view may go only once events run, so this waits instead of checking at once.
        // Code that kept the old pointer must not use it after a new reply is set.
        QTRY_VERIFY(shown.isNull());

        shown = view.room->replyingToNextMessage();
        // Null takes the reply back, and as the draft held nothing else, it goes too.
        view.room->markMessageAsReply(nullptr);
        QCOMPARE(view.room->replyingToNextMessage(), nullptr);
        QVERIFY(!view.room->hasDraft());
        QTRY_VERIFY(shown.isNull());

        view.room->markMessageAsReply(&other);
        shown = view.room->replyingToNextMessage();
        // A reply alone is returned as a message, and taking it also drops the room's view of the
        // replied message.
        QVERIFY(view.room->takeNextMessage() != nullptr);
        QCOMPARE(view.room->replyingToNextMessage(), nullptr);
        QTRY_VERIFY(shown.isNull());
    }

    void messageViewsFindTheirRoomThroughTheRoomView() {
        messagestest::SdkChat chat;
        messagestest::RoomOwner owner(chat);
        Room& room = owner.room;
        // Written by the user's own id, so that together with the room's permission it can be
        // deleted.
        const auto own = chat.message({.id = "m1", .userId = messagestest::kMe, .content = "mine"});
        QVERIFY(room.canDeleteMessages());
        MessageNormal deletable(own, &room);
        QCOMPARE(deletable.getRoomPtr(), room.getRoomPtr());
        QVERIFY(deletable.isDeleteable());

        // A newer SDK room is what the views see from then on, with its permission.
        ON_CALL(*chat.engine, isFeatureEnabled(::testing::_)).WillByDefault(::testing::Return(false));
        const auto newer = chat.room();
        room.updateRoomPtr(newer);
        QVERIFY(!room.canDeleteMessages());
        // The message view was made before the swap and still finds the newer room, because it
        // asks its parent instead of keeping the SDK room it started with.
        QCOMPARE(deletable.getRoomPtr(), newer);
        // The lost permission is checked on a view made after the swap.
        MessageNormal kept(own, &room);
        QVERIFY(!kept.isDeleteable());
    }

    void anEmptyRoomLeavesTheViewAsItWas() {
        View view;
        const auto before = view.room->getRoomPtr();
        QTest::ignoreMessage(QtWarningMsg, "Room updated nullptr!");
        view.room->updateRoomPtr(nullptr);
        // Null is reported and ignored, so the room pointer stays usable for the views that depend
        // on it.
        QCOMPARE(view.room->getRoomPtr(), before);
        QCOMPARE(view.take(), QStringList());
    }

    void aRoomUpdateAnnouncesReadOnlyAndFavouriteOnlyWhenTheyChange() {
        View view;
        view.room->updateRoomPtr(view.sdk.load("r1"));
        // The reloaded room has the same state, so only the general signal comes.
        QCOMPARE(view.take(), QStringList{"RoomUpdated"});
        view.sdk.db->setRoomFavorite(1, "r1");
        view.sdk.db->setRoomStatus(vantorel::RoomStatusNotMember, "r1");
        view.room->updateRoomPtr(view.sdk.load("r1"));
        // Both specific signals come before RoomUpdated. They need a comparison of the old state
        // with the new one during the update, since the database was changed behind the view's
        // back.
        QCOMPARE(view.take(), (QStringList{"readOnlyChanged", "FavoriteUpdated", "RoomUpdated"}));
        QVERIFY(view.room->isFavorite());
        QVERIFY(view.room->isReadOnly());
        view.room->setIsFavorite(true);
        // Setting the value it already has emits nothing, which keeps a bound control from setting
        // off another round of updates.
        QCOMPARE(view.take(), QStringList());
    }

    void anAdminChangeAnsweredOffTheGuiThreadUpdatesOnlyALiveView() {
        View view({.subject = "Plans", .members = {"ann"}});
        vantorel::ResultCallback answer;
        ON_CALL(*view.sdk.engine, setAdmin(::testing::_, ::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([&](std::shared_ptr<vantorel::Room>, std::shared_ptr<vantorel::Participant>, std::int32_t,
                               vantorel::ResultCallback callback) {
                // Keeps the callback instead of answering, so the test decides when the answer
                // comes and from which thread.
                answer = std::move(callback);
                return std::string("request");
            });
        // Changes the database first and then loads the room, so the event carries the new admin
        // flag. Joining the thread means the callback has returned before the checks go on, and
        // whatever they still wait for was passed on to the GUI thread.
        const auto answerFromAnotherThread = [&] {
            view.sdk.db->setRoomParticipantAdmin(1, "ann", "r1");
            const auto event = std::make_shared<vantorel::RoomSetAdminResp>(
                std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::ROOM_SET_ADMIN), view.sdk.load("r1"),
                nullptr, 0, true);
            std::thread([&] { answer(event); }).join();
        };
        Contact* ann = view.room->members()->data(view.room->members()->index(0), RoomMemberModel::DataRole)
                           .value<Contact*>();
        view.room->setIsAdmin(ann, true);
        // Makes sure that the request reached the engine, so no empty callback is called below.
        QVERIFY(answer);
        QSignalSpy updated(view.room.get(), &Room::RoomUpdated);
        answerFromAnotherThread();
        // Nothing has changed yet although the callback has finished: the update is queued for the
        // GUI thread, and only the waiting check below runs its events.
        QCOMPARE(updated.count(), 0);
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(view.take(), QStringList{"RoomUpdated"});
        // The row shows the new role without a fresh member model being fetched by the caller.
        QCOMPARE(view.room->members()->data(view.room->members()->index(0), RoomMemberModel::IsAdminRole),
                 QVariant(QStringLiteral("admin")));

        // An answer for a view that has gone meanwhile is dropped.
        view.room->setIsAdmin(ann, false);
        view.room.reset();
        answerFromAnotherThread();
        // Runs whatever the answer may have queued; an update aimed at the deleted view would
        // touch freed memory here.
        QCoreApplication::processEvents();
    }
};

TAVIMO_TEST_CLASS(RoomTest);
#include "RoomTest.moc"

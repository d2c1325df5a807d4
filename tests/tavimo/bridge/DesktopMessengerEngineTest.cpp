#include "Await.h"
#include "EnrolledDataFolder.h"
#include "FakeTransport.h"
#include "ThreadSafeLogLines.h"
#include "ThreadSanitizerHandOver.h"
#include "Watchdog.h"
#include "communication-sdk/CommonHeaderType.h"
#include "communication-sdk/Request.h"
#include "handlers/state/ServiceLocator.h"
#include "messenger/MessengerImpl.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "threads/OutputThread.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <concepts>
#include <memory>
#include <thread>
#include <type_traits>

namespace {

constexpr int kDeliveryTimeoutSeconds = 30;

// Stands for any field of an event's constructor: a value-initialised field, and for a
// response a request of the type id under test (a response takes its type id from it).
struct AnyField {
    vantorel::CommonHeaderType type;
    template <class Field>
        requires(!std::derived_from<Field, vantorel::CommonHeader>)
    operator Field() const {
        if constexpr (std::is_same_v<Field, vantorel::RequestPtr>) {
            return std::make_shared<vantorel::Request>(type);
        } else {
            return Field{};
        }
    }
};

// An event of the class, its fields empty, with the given type id where the class takes it
// from a request.
template <class Class, class... Fields>
std::shared_ptr<vantorel::Event> makeEvent(vantorel::CommonHeaderType type, Fields... fields) {
    if constexpr (std::is_constructible_v<Class, Fields...>) {
        return std::make_shared<Class>(fields...);
    } else {
        static_assert(sizeof...(Fields) < 12, "no constructor of the event class found");
        return makeEvent<Class>(type, fields..., AnyField{type});
    }
}

struct Row {
    vantorel::CommonHeaderType type;
    std::shared_ptr<vantorel::Event> (*make)(vantorel::CommonHeaderType);
    // Empty: no signal.
    const char* signal;
};

template <class Class> constexpr auto of = &makeEvent<Class>;

using T = vantorel::CommonHeaderType;
namespace v = vantorel;
// Every kind of event the SDK reports to the program, with the signal it becomes.
const Row kRows[] = {
    {T::REGISTRATION, of<v::RegistrationEvent>, "RegistrationEvent"},
    {T::CALL, of<v::CallResp>, "CallResponse"},
    {T::INCOMING_CALL, of<v::IncomingCall>, "IncomingCall"},
    {T::CALL_AUTHENTICATED, of<v::CallAuthenticated>, "CallAuthenticated"},
    {T::ROOM_EDIT_MESSAGE, of<v::RoomEditMessageResp>, "messageEditedResponseReceived"},
    {T::ROOM_LEFT, of<v::RoomLeft>, "roomLeft"},
    {T::ROOM_JOINED, of<v::RoomJoined>, "roomJoined"},
    {T::ROOM_DELETED, of<v::RoomDeleted>, "RoomDeleted"},
    {T::ROOM_MARK_AS_READ, of<v::RoomMarkAsReadResp>, "RoomMarkAsReceived"},
    {T::ROOM_SET_SUBJECT, of<v::RoomSetSubjectResp>, "RoomSetSubject"},
    {T::REGISTER_DEVICE, of<v::RegisterDeviceResp>, "RegisterDevice"},
    {T::MESSAGE_DELIVERED, of<v::MessageDelivered>, "MessageDelivered"},
    {T::MESSAGE_DELIVERY_FAILED, of<v::MessageDeliveryFailed>, nullptr},
    {T::MESSAGE_RECEIVED, of<v::MessageReceived>, "MessageReceived"},
    {T::ROOM_SUBJECT_CHANGED, of<v::RoomSubjectChanged>, "RoomSubjectChanged"},
    {T::DB_OPEN_EVENT, of<v::DbOpenEvent>, "DatabaseOpen"},
    {T::DOWNLOADED_CONTENT, of<v::DownloadedContentResp>, "DownloadedContent"},
    {T::MESSAGE_READ_UPDATE, of<v::MessageReadUpdate>, "MessageRead"},
    {T::MESSAGE_EXPIRY_UPDATE, of<v::MessageExpiryUpdate>, "MessageExpiryUpdated"},
    {T::ATTACHMENT_DOWNLOAD, of<v::AttachmentDownloadUpdate>, "AttachmentDownloaded"},
    {T::CALL_ERROR, of<v::CallErrorResp>, "CallErrorResponse"},
    {T::USER_UPDATED, of<v::UserUpdated>, "UserUpdated"},
    {T::ROOM_PARTICIPANT_CHANGE, of<v::RoomParticipantChange>, "RoomParticipantChanged"},
    {T::ROOM_SET_PARTICIPANTS, of<v::RoomSetParticipantsResp>, "roomMembersSet"},
    {T::ROOM_ADD_PARTICIPANTS, of<v::RoomAddParticipantsResp>, "roomMembersAdded"},
    {T::ROOM_REMOVE_PARTICIPANTS, of<v::RoomRemoveParticipantResp>, "roomMembersRemoved"},
    {T::FATAL_ERROR, of<v::FatalError>, "FatalErrorReceived"},
    {T::SECURITY_ISSUE, of<v::SecurityIssue>, "SecurityIssueReceived"},
    {T::GET_AUDIO_STATUS, of<v::GetAudioStatusResp>, "GetAudioStatus"},
    {T::RELOAD_AUDIO_DEVICES, of<v::ReloadAudioDevicesResp>, nullptr},
    {T::AUDIO_STATUS_UPDATED, of<v::AudioStatusUpdated>, "AudioStatusUpdated"},
    {T::ROOM_LIST_UPDATED, of<v::RoomListUpdated>, "RoomListUpdated"},
    {T::COMPOSE, of<v::RoomComposeUpdate>, "RoomComposeUpdated"},
    {T::ATTACHMENT_PROGRESS, of<v::AttachmentProgressUpdate>, "AttachmentProgress"},
    {T::FAVORITE_LIST_UPDATED, of<v::FavoriteListUpdated>, "FavoritesUpdated"},
    {T::MESSAGE_TIMER_STARTED, of<v::MessageTimerStarted>, "MessageTimerStarted"},
    {T::FAVORITE_ROOMS_UPDATED, of<v::FavoriteRoomsUpdated>, "FavouriteRoomsUpdated"},
    {T::LINPHONE_STATE_UPDATE, of<v::LinphoneStateUpdate>, "linphoneStateUpdated"},
    {T::TOGGLE_EMOJI_REACTION, of<v::ToggleEmojiReactionResp>, "emojiReactionToggled"},
    {T::EMOJI_REACTION_RECEIVED, of<v::EmojiReactionReceived>, "emojiReactionReceived"},
    {T::NONDECRYPTABLE_MESSAGE_RECEIVED, of<v::NonDecryptableMessageReceived>,
     "nonDecryptableMessageReceived"},
    {T::ROOM_SET_DRAFT, of<v::RoomSetDraftResp>, "roomSetDraftRespReceived"},
    {T::ROOM_GET_DRAFT, of<v::RoomGetDraftResp>, "roomGetDraftReceived"},
    {T::ROOM_DELETE_DRAFT, of<v::RoomDeleteDraftResp>, "roomDeleteDraftRespReceived"},
    {T::ROOM_MESSAGE_DELETED_BY_REMOTE, of<v::RoomMessageDeleted>, "messageDeletedByRemoteReceived"},
    {T::ROOM_MESSAGE_EDITED_BY_REMOTE, of<v::RoomMessageEdited>, "messageEditedByRemoteReceived"},
    {T::MIGRATION_ATTACHMENT, of<v::MigrationAttachmentUpdate>, "migrationAttachmentUpdate"},
    {T::ENTER_DEEP_SLEEP, of<v::EnterDeepSleep>, "enteredDeepSleep"},
    {T::ADMIN_CHANGE, of<v::AdminChange>, "adminChangeReceived"},
    {T::SET_VIDEO_STATIC_IMAGE, of<v::SetVideoStaticImageResp>, nullptr},
};

// Receives every signal of the messenger queued on the GUI thread and records its name.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    explicit SignalRecorder(DesktopMessenger* messenger) {
        const QMetaObject& meta = DesktopMessenger::staticMetaObject;
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("record()"));
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal) {
                connect(messenger, meta.method(i), this, slot, Qt::QueuedConnection);
            }
        }
    }
    QStringList names;
    int offGuiThread = 0;

public slots:
    void record() {
        offGuiThread += QThread::currentThread() == QCoreApplication::instance()->thread() ? 0 : 1;
        names.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()));
    }
};

// Takes the database-open notice through a blocking hand-over, as the controller does.
class BlockingReceiver : public QObject {
    Q_OBJECT
public:
    int handedOver = 0;

public slots:
    void take() { ++handedOver; }
};

} // namespace

// The bridge over a real engine: events enter the SDK's output thread as the engine's own
// handlers post them, and the engine's listener call reaches the bridge on that thread.
class DesktopMessengerEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        const QString data = root_.filePath(QStringLiteral("data"));
        MessengerPaths paths;
        paths.storageDir = (data + QStringLiteral("/str")).toStdString();
        paths.tempDir = (data + QStringLiteral("/tmp")).toStdString();
        paths.caFile = EnrolledDataFolder::caFile().toStdString();
        QVERIFY(QDir().mkpath(QString::fromStdString(paths.storageDir)));
        QVERIFY(QDir().mkpath(QString::fromStdString(paths.tempDir)));
        storage_ = paths.storageDir;
        const MessengerComponents components = EnrolledDataFolder::components(data);
        transport_ = std::dynamic_pointer_cast<vantorel::test::FakeTransport>(components.transport);
        messenger_ = std::make_unique<DesktopMessenger>(paths, components);
        handOver_ = std::make_unique<ThreadSanitizerHandOver>(messenger_.get());
    }
    void cleanupTestCase() {
        if (!stopped_) {
            messenger_->stopWhileDelivering();
        }
        handOver_.reset();
        messenger_.reset();
    }

    void theSipDatabasesAreKeptInTheStorageFolder() {
        QVERIFY(transport_ != nullptr);
        QCOMPARE(transport_->getLinphoneDbPath(), storage_ + "/linphone.db");
        QCOMPARE(transport_->getLimeDbPath(), storage_ + "/lime.db");
    }

    void theClientDeclaresWhatItCanDo_data() {
        QTest::addColumn<int>("capability");
        QTest::addColumn<bool>("declared");
        for (const v::Capability capability : {v::VOIP, v::MESSAGE, v::VIDEO, v::NOT_DECRYPTABLE, v::DELETEMESSAGES,
                                               v::EDITMESSAGES, v::MARKDOWN, v::MIGRATION}) {
            QTest::addRow("%d", int(capability)) << int(capability) << true;
        }
        QTest::newRow("room administration") << int(v::ROOMADMIN) << false;
    }
    void theClientDeclaresWhatItCanDo() {
        QFETCH(int, capability);
        QFETCH(bool, declared);
        QCOMPARE(messenger_->getMessengerImpl()->hasCapability(v::Capability(capability)), declared);
    }

    void everyEventKindReachesItsSignalOnTheGuiThreadInOrder() {
        SignalRecorder recorder(messenger_.get());
        const ThreadSafeLogLines log;
        QStringList expected;
        for (const Row& row : kRows) {
            const auto event = row.make(row.type);
            QCOMPARE(event->getType(), row.type);
            post(event);
            if (row.signal != nullptr) {
                expected.append(QString::fromLatin1(row.signal));
            }
        }
        TAVIMO_AWAIT_COMPARE(recorder.names.size(), expected.size(), kDeliveryTimeoutSeconds,
                             "every event of the engine on the GUI thread");
        QCOMPARE(recorder.names, expected);
        QCOMPARE(recorder.offGuiThread, 0);

        QCOMPARE(log.containing(QStringLiteral("Unhandled event type:")),
                 QStringList{QStringLiteral("Unhandled event type: \"MessageDeliveryFailed\"")});
        QCOMPARE(log.containing(QStringLiteral("Notify called with event \"ReloadAudioDevicesResp\"")).size(), 1);
        // Every other event is logged on arrival as well.
        QCOMPARE(log.containing(QStringLiteral("Notify called with event")).size(), qsizetype(std::size(kRows)));
    }

    void anEventNotOfItsKindsClassIsLoggedAndDropped() {
        SignalRecorder recorder(messenger_.get());
        const ThreadSafeLogLines log;
        // An answer of another class carrying the registration's type id; the room list
        // notice after it shows that the output thread has gone past it.
        post(makeEvent<vantorel::ReloadAudioDevicesResp>(T::REGISTRATION));
        post(makeEvent<vantorel::RoomListUpdated>(T::ROOM_LIST_UPDATED));
        TAVIMO_AWAIT_COMPARE(recorder.names.size(), 1, kDeliveryTimeoutSeconds,
                             "the one event on the GUI thread");
        QCOMPARE(recorder.names, QStringList{QStringLiteral("RoomListUpdated")});
        QCOMPARE(log.containing(QStringLiteral("is not of its kind's class, dropped")).size(), 1);
    }

    void queuedReceiversGetTheTypedEvent() {
        QObject context;
        std::shared_ptr<vantorel::SecurityIssue> received;
        connect(messenger_.get(), &DesktopMessenger::SecurityIssueReceived, &context,
                [&](const vantorel::SecurityIssuePtr& issue) { received = issue; });
        const auto sent = std::make_shared<vantorel::SecurityIssue>(2);
        post(sent);
        TAVIMO_AWAIT(received != nullptr, kDeliveryTimeoutSeconds, "the received message on the GUI thread");
        QVERIFY(received == sent);
        QVERIFY(QMetaType::fromName("vantorel::SecurityIssuePtr") == QMetaType::fromType<vantorel::SecurityIssuePtr>());
    }

    // Last: it stops the messenger. The database-open notice holds the output thread until
    // the GUI thread has run it, and the stop waits for the output thread: a stop that did not
    // keep the GUI thread delivering would never end.
    void aStopDuringAPendingDatabaseOpenHandOverWhileEventsFlowEndsInBoundedTime() {
        SignalRecorder recorder(messenger_.get());
        QObject context;
        // Runs on the output thread right before the blocking hand-over waits for this thread.
        std::atomic<bool> handOverPending = false;
        connect(
            messenger_.get(), &DesktopMessenger::DatabaseOpen, &context, [&] { handOverPending = true; },
            Qt::DirectConnection);
        BlockingReceiver receiver;
        // Through the meta-object, not a slot object: that would read the call's arguments,
        // which lie on the waiting output thread's stack, in code ThreadSanitizer sees, and Qt
        // wakes that thread in code it does not see.
        connect(messenger_.get(), QMetaMethod::fromSignal(&DesktopMessenger::DatabaseOpen), &receiver,
                receiver.metaObject()->method(receiver.metaObject()->indexOfSlot("take()")),
                Qt::BlockingQueuedConnection);
        std::atomic<bool> posting = true;
        std::thread poster([&] {
            while (posting) {
                post(makeEvent<vantorel::RoomListUpdated>(T::ROOM_LIST_UPDATED));
                std::this_thread::yield();
            }
        });
        TAVIMO_AWAIT(recorder.names.size() > 10, kDeliveryTimeoutSeconds,
                     "more than ten events on the GUI thread");
        post(makeEvent<vantorel::DbOpenEvent>(T::DB_OPEN_EVENT));
        // Waits without running this thread's events, so that the hand-over stays pending.
        QElapsedTimer waited;
        waited.start();
        while (!handOverPending && waited.elapsed() < kDeliveryTimeoutSeconds * 1000) {
            std::this_thread::yield();
        }
        QVERIFY(handOverPending);
        QCOMPARE(receiver.handedOver, 0);

        QElapsedTimer elapsed;
        elapsed.start();
        {
            const Watchdog watchdog(std::chrono::seconds(120), "The stop during the hand-over");
            messenger_->stopWhileDelivering();
        }
        posting = false;
        poster.join();
        stopped_ = true;
        QVERIFY2(elapsed.elapsed() < 120'000, "bounded");
        QCOMPARE(receiver.handedOver, 1);
        QCoreApplication::processEvents();
        QCOMPARE(recorder.offGuiThread, 0);
        QVERIFY(recorder.names.contains(QStringLiteral("DatabaseOpen")));
    }

private:
    // As the engine's handlers report an event to the application.
    void post(const std::shared_ptr<vantorel::Event>& event) {
        // The engine drops what comes after its stop, as the output thread does.
        if (const auto output = messenger_->getMessengerImpl()->getServiceLocator()->get<vantorel::OutputThread>()) {
            output->sendEvent(event);
        }
    }

    QTemporaryDir root_;
    std::string storage_;
    std::shared_ptr<vantorel::test::FakeTransport> transport_;
    std::unique_ptr<DesktopMessenger> messenger_;
    std::unique_ptr<ThreadSanitizerHandOver> handOver_;
    bool stopped_ = false;
};

TAVIMO_TEST_CLASS(DesktopMessengerEngineTest);
#include "DesktopMessengerEngineTest.moc"

// The room view over a real engine's room, on a device with an enrolled account: the draft is
// stored, loaded and deleted in the engine.

#include "Await.h"
#include "EnrolledMessenger.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/DesktopMessenger.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/rooms/Room.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// The upper limit for each wait, as the engine's answers arrive asynchronously through the
// messenger's signals.
constexpr int kEngineTimeoutSeconds = 60;

} // namespace

// The device and the contact cache are shared by the whole class: QtTest calls initTestCase before
// the first test and cleanupTestCase after the last.
class RoomEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(device_.start(QStringLiteral("RoomEngineTest"),
                              {.beforeStart = [](DesktopMessenger& messenger) {
                                  messenger.setSecureStorageEncryption(true);
                              }}));
        cache_ = std::make_unique<ContactCache>(device_.messenger());
    }
    void cleanupTestCase() {
        // The cache was built on the device's messenger, so it goes before the device stops.
        cache_.reset();
        device_.stop();
    }

    void theDraftIsStoredLoadedAndDeletedInTheEngine() {
        const auto sdkRoom = device_.messenger()->getNewGroupChatRoom("Plans", {}, nullptr);
        QVERIFY(sdkRoom != nullptr);
        // The spies exist before the first view does, so an answer that comes quickly is still
        // counted.
        QSignalSpy stored(device_.messenger(), &DesktopMessenger::roomSetDraftRespReceived);
        QSignalSpy loaded(device_.messenger(), &DesktopMessenger::roomGetDraftReceived);
        QSignalSpy deleted(device_.messenger(), &DesktopMessenger::roomDeleteDraftRespReceived);
        {
            // This view lives only until the draft is stored. The later view therefore cannot take
            // the text from it and has to get it from the engine.
            Room typing(sdkRoom, device_.messenger(), cache_.get());
            QCOMPARE(typing.subject(), QStringLiteral("Plans"));
            QVERIFY(!typing.isReadOnly());
            typing.setDraftText(QStringLiteral("See you at noon"));
            TAVIMO_AWAIT_COMPARE(stored.count(), 1, kEngineTimeoutSeconds, "the stored draft");
        }
        // Looks the room up again by its id, so the check is on what the engine holds and not on
        // the view's own state.
        QVERIFY(reloaded(sdkRoom)->hasDraft());

        // A view made later asks for the stored draft; the room service hands the answer over.
        Room later(reloaded(sdkRoom), device_.messenger(), cache_.get());
        TAVIMO_AWAIT_COMPARE(loaded.count(), 1, kEngineTimeoutSeconds, "the loaded draft");
        // The signal's first argument carries the engine's answer with the draft.
        const auto answer = loaded.first().first().value<vantorel::RoomGetDraftRespPtr>();
        QVERIFY(answer->getDraft() != nullptr);
        later.setDraft(answer->getDraft());
        QCOMPARE(later.draftText(), QStringLiteral("See you at noon"));
        QVERIFY(later.hasDraft());

        // Empty text deletes the draft instead of storing an empty one, so the delete answer is
        // the one to wait for.
        later.setDraftText(QStringLiteral(""));
        TAVIMO_AWAIT_COMPARE(deleted.count(), 1, kEngineTimeoutSeconds, "the deleted draft");
        // The answer alone does not show that the stored room has changed, so the room is fetched
        // again until its draft is gone.
        TAVIMO_AWAIT(!reloaded(sdkRoom)->hasDraft(), kEngineTimeoutSeconds,
                     "the draft to leave the stored room");
        QVERIFY(!later.hasDraft());
    }

private:
    std::shared_ptr<vantorel::Room> reloaded(const std::shared_ptr<vantorel::Room>& room) const {
        return device_.messenger()->getRoomFromRoomId(room->getRoomId());
    }

    EnrolledMessenger device_;
    std::unique_ptr<ContactCache> cache_;
};

TAVIMO_TEST_CLASS(RoomEngineTest);
#include "RoomEngineTest.moc"

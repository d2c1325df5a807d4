// The room view over a real engine's room, on a device with an enrolled account: the draft is
// stored, loaded and deleted in the engine.

#include "EnrolledDataFolder.h"
#include "support/TestRegistry.h"
#include "tavimo/DesktopMessenger.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/rooms/Room.h"

#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Room.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kEngineTimeoutMilliseconds = 60'000;

} // namespace

class RoomEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        const QString data = isolatedDataFolder(root_, QStringLiteral("RoomEngineTest"));
        device_ = std::make_unique<EnrolledDataFolder>();
        QVERIFY(device_->enrol(data));
        MessengerPaths paths;
        paths.storageDir = (data + QStringLiteral("/str")).toStdString();
        paths.tempDir = (data + QStringLiteral("/tmp")).toStdString();
        paths.caFile = EnrolledDataFolder::caFile().toStdString();
        messenger_ = std::make_unique<DesktopMessenger>(paths, EnrolledDataFolder::components(data));
        messenger_->setSecureStorageEncryption(true);
        messenger_->start();
        QTRY_VERIFY_WITH_TIMEOUT(messenger_->isDatabaseOpen(), kEngineTimeoutMilliseconds);
        cache_ = std::make_unique<ContactCache>(messenger_.get());
    }
    void cleanupTestCase() {
        cache_.reset();
        if (messenger_) {
            messenger_->stop();
        }
        messenger_.reset();
        device_.reset();
    }

    void theDraftIsStoredLoadedAndDeletedInTheEngine() {
        const auto sdkRoom = messenger_->getNewGroupChatRoom("Plans", {}, nullptr);
        QVERIFY(sdkRoom != nullptr);
        QSignalSpy stored(messenger_.get(), &DesktopMessenger::roomSetDraftRespReceived);
        QSignalSpy loaded(messenger_.get(), &DesktopMessenger::roomGetDraftReceived);
        QSignalSpy deleted(messenger_.get(), &DesktopMessenger::roomDeleteDraftRespReceived);
        {
            Room typing(sdkRoom, messenger_.get(), cache_.get());
            QCOMPARE(typing.subject(), QStringLiteral("Plans"));
            QVERIFY(!typing.isReadOnly());
            typing.setDraftText(QStringLiteral("See you at noon"));
            QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, kEngineTimeoutMilliseconds);
        }
        QVERIFY(reloaded(sdkRoom)->hasDraft());

        // A view made later asks for the stored draft; the room service hands the answer over.
        Room later(reloaded(sdkRoom), messenger_.get(), cache_.get());
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, kEngineTimeoutMilliseconds);
        const auto answer = loaded.first().first().value<vantorel::RoomGetDraftRespPtr>();
        QVERIFY(answer->getDraft() != nullptr);
        later.setDraft(answer->getDraft());
        QCOMPARE(later.draftText(), QStringLiteral("See you at noon"));
        QVERIFY(later.hasDraft());

        later.setDraftText(QStringLiteral(""));
        QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, kEngineTimeoutMilliseconds);
        QTRY_VERIFY_WITH_TIMEOUT(!reloaded(sdkRoom)->hasDraft(), kEngineTimeoutMilliseconds);
        QVERIFY(!later.hasDraft());
    }

private:
    std::shared_ptr<vantorel::Room> reloaded(const std::shared_ptr<vantorel::Room>& room) const {
        return messenger_->getRoomFromRoomId(room->getRoomId());
    }

    QTemporaryDir root_;
    std::unique_ptr<EnrolledDataFolder> device_;
    std::unique_ptr<DesktopMessenger> messenger_;
    std::unique_ptr<ContactCache> cache_;
};

TAVIMO_TEST_CLASS(RoomEngineTest);
#include "RoomEngineTest.moc"

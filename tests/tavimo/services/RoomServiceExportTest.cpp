// The room service's exports: the save dialog's formats, the open room to JSON or PDF/A, every
// room into one folder under names of their own; each export that asks for it ends with one
// ExportFinished on the GUI thread that says whether it worked, also when the SDK's answer is
// no message page, the format is unknown or the file cannot be written. The SDK answers from a
// thread of its own, as its output thread does. At exit the exports that run finish, and then
// the threads that built their pages end.

#include "SdkChat.h"
#include "SdkDirectory.h"
#include "TempDir.h"
#include "communication-sdk/ChatEvents.h"
#include "communication-sdk/Request.h"
#include "support/Await.h"
#include "support/TestRegistry.h"
#include "tavimo/bridge/WorkerPool.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/export/RoomPdfExporter.h"
#include "tavimo/models/rooms/Room.h"
#include "tavimo/navigation/RoomPage.h"
#include "tavimo/navigation/StackModel.h"
#include "tavimo/services/RoomService.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kTimeoutMilliseconds = 30'000;

// A room service over the stored chat of room r1 ("Plans") whose SDK answers each message
// request on a thread of its own with what the test chose.
struct ExportChat {
    using Answer = std::function<vantorel::EventPtr()>;

    messagestest::SdkChat sdk;
    contactstest::EngineMessenger messenger{sdk.engine};
    ContactCache cache{&messenger};
    StackModel stack;
    std::vector<std::thread> answering;
    std::unique_ptr<RoomService> service;

    explicit ExportChat(Answer answer) {
        ON_CALL(*sdk.engine, getMessages(::testing::_, ::testing::_, ::testing::_, ::testing::_))
            .WillByDefault([this, answer](std::shared_ptr<vantorel::MessageQuery>, std::uint32_t, std::uint32_t,
                                          vantorel::ResultCallback callback) {
                answering.emplace_back([callback, answer] { callback(answer()); });
                return std::string("request");
            });
        service = std::make_unique<RoomService>(nullptr, nullptr, &stack, nullptr,
                                                RoomServiceOptions{.sdk = &messenger, .contacts = &cache});
    }
    ~ExportChat() {
        for (std::thread& thread : answering) {
            thread.join();
        }
        service.reset();
    }

    void receiveRooms(const std::vector<std::string>& ids) {
        std::vector<std::shared_ptr<vantorel::Room>> rooms;
        for (const std::string& id : ids) {
            rooms.push_back(sdk.room(id));
        }
        service->HandleReceivedRooms(std::make_shared<vantorel::GetRoomListResp>(
            std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::GET_ROOM_LIST), rooms));
    }
    void open(const QString& roomId) { stack.push(new RoomPage(service->getRoom(roomId))); }
};

vantorel::EventPtr pageOf(const std::vector<std::shared_ptr<vantorel::Message>>& messages) {
    vantorel::MessageList page;
    for (const auto& message : messages) {
        page.addMessage(message);
    }
    return std::make_shared<vantorel::GetMessagesResp>(
        std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::GET_MESSAGES), page);
}

// Waits for the one ExportFinished and a moment longer, in case a second one follows.
bool finishedOnce(QSignalSpy& finished) {
    return QTest::qWaitFor([&] { return finished.count() >= 1; }, kTimeoutMilliseconds) &&
           !QTest::qWaitFor([&] { return finished.count() > 1; }, 200);
}

} // namespace

class RoomServiceExportTest : public QObject {
    Q_OBJECT
private slots:
    void theDialogOffersBothPdfVariantsThenJson() {
        ExportChat chat([] { return pageOf({}); });
        QCOMPARE(chat.service->getExportFormats(),
                 (QStringList{"PDF/A without images (*.pdf)", "PDF/A (*.pdf)", "Json file (*.json)"}));
        QCOMPARE(RoomService::exportFormats().at(0).settings.options, LayoutConfiguration::kAttachmentNames);
        QCOMPARE(RoomService::exportFormats().at(1).settings.options, 15u);
    }

    void theOpenRoomExportsToJsonOrPdfAndSaysSoOnce_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("written");
        // A file's URL, or its bare path as Qt Quick's save dialog gives a typed name.
        QTest::addColumn<bool>("bare");
        QTest::newRow("json") << 2 << "plans.json" << QStringList{"plans.json"} << false;
        QTest::newRow("pdf without images")
            << 0 << "plans.pdf" << QStringList{"plans.pdf", "plans.pdf.sha512"} << false;
        QTest::newRow("pdf") << 1 << "plans.pdf" << QStringList{"plans.pdf", "plans.pdf.sha512"} << false;
        QTest::newRow("json to a bare path")
            << 2 << "plans of May.json" << QStringList{"plans of May.json"} << true;
        QTest::newRow("pdf to a bare path")
            << 1 << "plans.pdf" << QStringList{"plans.pdf", "plans.pdf.sha512"} << true;
    }
    void theOpenRoomExportsToJsonOrPdfAndSaysSoOnce() {
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QStringList, written);
        QFETCH(bool, bare);
        std::shared_ptr<vantorel::MessageNormal> later;
        std::shared_ptr<vantorel::MessageNormal> earlier;
        ExportChat chat([&] { return pageOf({later, earlier}); });
        later = chat.sdk.message({.id = "m2", .content = "second", .sent = 2000});
        earlier = chat.sdk.message({.id = "m1", .content = "first", .sent = 1000});
        chat.receiveRooms({"r1"});
        chat.open("r1");
        vantorel::test::TempDir folder;
        const QString directory = QString::fromStdString(folder.path());
        QSignalSpy finished(chat.service.get(), &RoomService::ExportFinished);
        const QString path = directory + u'/' + file;
        chat.service->exportRoom(bare ? QUrl(path) : QUrl::fromLocalFile(path), format);
        QVERIFY(finishedOnce(finished));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(QDir(directory).entryList(QDir::Files, QDir::Name), written);
        if (format == 2) {
            QFile json(directory + u'/' + file);
            QVERIFY(json.open(QIODevice::ReadOnly));
            const auto messages = QJsonDocument::fromJson(json.readAll()).object()["messages"].toArray();
            // Newest first, whatever order the SDK answered in.
            QCOMPARE(messages.size(), 2);
            QCOMPARE(messages[0].toObject()["text"].toString(), QStringLiteral("second"));
        }
    }

    void everyFailureStillEndsTheExportOnce_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("page");
        QTest::addColumn<bool>("writable");
        QTest::newRow("negative format") << -1 << true << true;
        QTest::newRow("no message page") << 2 << false << true;
        QTest::newRow("unwritable json") << 2 << true << false;
        QTest::newRow("unwritable pdf") << 1 << true << false;
    }
    void everyFailureStillEndsTheExportOnce() {
        QFETCH(int, format);
        QFETCH(bool, page);
        QFETCH(bool, writable);
        ExportChat chat([page] {
            return page ? pageOf({})
                        : std::make_shared<vantorel::GetRoomListResp>(
                              std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::GET_MESSAGES),
                              std::vector<std::shared_ptr<vantorel::Room>>());
        });
        chat.receiveRooms({"r1"});
        chat.open("r1");
        vantorel::test::TempDir folder;
        const QString target =
            QString::fromStdString(folder.path()) + (writable ? "/out.file" : "/missing/out.file");
        QSignalSpy finished(chat.service.get(), &RoomService::ExportFinished);
        chat.service->exportRoom(QUrl::fromLocalFile(target), format);
        QVERIFY(finishedOnce(finished));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!finished.at(0).at(1).toString().isEmpty());
        QVERIFY(!QFile::exists(target));
    }

    void withoutAnOpenRoomTheExportEndsAtOnce() {
        ExportChat chat([] { return pageOf({}); });
        QSignalSpy finished(chat.service.get(), &RoomService::ExportFinished);
        chat.service->exportRoom(QUrl::fromLocalFile("/tmp/never.json"), 2);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
    }

    void roomsWithTheSameSubjectGetFilesOfTheirOwn() {
        ExportChat chat([] { return pageOf({}); });
        for (const char* id : {"r2", "r3", "r4"}) {
            chat.sdk.storeRoom({.id = id, .subject = "Ops: night"});
        }
        chat.receiveRooms({"r2", "r3", "r4"});
        QCOMPARE(chat.service->roomList().size(), 3);
        vantorel::test::TempDir folder;
        const QString directory = QString::fromStdString(folder.path());
        const QString date = QDate::currentDate().toString("yyyyMMdd");
        QSignalSpy finished(chat.service.get(), &RoomService::ExportFinished);
        chat.service->massPdfExport(QUrl::fromLocalFile(directory));
        const QStringList expected{date + "_Ops night (1).pdf", date + "_Ops night (1).pdf.sha512",
                                   date + "_Ops night (2).pdf", date + "_Ops night (2).pdf.sha512",
                                   date + "_Ops night.pdf",     date + "_Ops night.pdf.sha512"};
        TAVIMO_AWAIT_COMPARE(QDir(directory).entryList(QDir::Files, QDir::Name), expected, 30,
                             "the four export files with their checksums, the second named (2)");
        QCOMPARE(finished.count(), 0);
    }

    // The service goes while the messages are on their way: the export still writes its
    // file on the pool, and its result reaches nobody.
    void anExportWhoseServiceWentEndsWithoutIt() {
        std::promise<void> gone;
        std::shared_future<void> serviceGone = gone.get_future().share();
        ExportChat chat([serviceGone] {
            serviceGone.wait();
            return pageOf({});
        });
        chat.receiveRooms({"r1"});
        chat.open("r1");
        vantorel::test::TempDir folder;
        const QString target = QString::fromStdString(folder.path()) + "/plans.json";
        chat.service->exportRoom(QUrl::fromLocalFile(target), 2);
        chat.service.reset();
        gone.set_value();
        TAVIMO_AWAIT(QFile::exists(target), 30, "the export file, written after the service was gone");
        RoomService::exportPool().waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    // At exit the export that runs still builds its pages on the element pool: once the
    // exports are finished, every thread that built an element has ended (a thread's font
    // caches go with it, and need the application, which goes next).
    void finishingTheExportsEndsTheThreadsThatBuiltTheirPages() {
        static std::atomic<int> begun{0};
        static std::atomic<int> ended{0};
        struct ThreadEnd {
            ThreadEnd() { ++begun; }
            ~ThreadEnd() { ++ended; }
        };
        std::atomic<bool> built{false};
        RoomService::exportPool().start([&built] {
            std::promise<void> element;
            RoomPdfExporter::elementPool().start([&built, &element] {
                thread_local const ThreadEnd end;
                built = true;
                element.set_value();
            });
            element.get_future().wait();
        });
        RoomService::finishExports();
        QVERIFY(built);
        QCOMPARE(begun.load(), 1);
        QCOMPARE(ended.load(), 1);
    }
};

TAVIMO_TEST_CLASS(RoomServiceExportTest);
#include "RoomServiceExportTest.moc"

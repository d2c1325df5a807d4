/*
 * Checks what the device service asks of the engine and what it shows for the engine's answers.
 * One engine is started for the whole class, while each case gets a new service from init that
 * cleanup destroys again. Requests are counted in the fake transport's call log, from a value
 * taken earlier in the case, and answers are awaited through signal spies made before the action.
 * The service reads the time and the chosen picture through functions bound to two members, so a
 * case steers both by assigning to them.
 */
#include "tavimo/services/ConnectivityService.h"

#include "EnrolledMessenger.h"
#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/AudioStatus.h"
#include "communication-sdk/Capability.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "support/Await.h"
#include "support/MediaDeviceRecords.h"
#include "support/TestRegistry.h"
#include "tavimo/models/calls/AudioDeviceList.h"
#include "tavimo/models/calls/AudioDeviceModel.h"

#include <QAbstractItemModelTester>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

constexpr int kAnswerTimeoutSeconds = 30;

using mediadevicestest::audioDevice;
using mediadevicestest::camera;
using mediadevicestest::size;

// Reading the names also runs the list through a model under a model tester, so a list whose rows
// and signals disagree fails the test here. The tester is declared after the model and is
// therefore destroyed before it.
QStringList namesOf(AudioDeviceList* list) {
    AudioDeviceModel model;
    model.setList(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    return list->items();
}

// The content is on disk once the function returns, because the QFile closes when it leaves scope.
// A failed QVERIFY returns from this helper alone; the caller goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// The device service over a real engine with an enrolled account, whose fake SIP transport
// reports two cameras (one the static picture) with three capture sizes; the audio statuses
// come as the engine's events would.
class ConnectivityServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(engine_.start(QStringLiteral("ConnectivityServiceTest"), {.prepareTransport = [](vantorel::test::FakeTransport& fake) {
            fake.videoDevices = {camera("Directshow capture: Front"), camera("StaticImage: Static picture")};
            fake.activeVideoDevice = fake.videoDevices.front();
            // The last argument marks the size in use: hd alone has it, and the service reports hd
            // as selected until the engine grants another.
            fake.videoSizes = {size("vga", 640, 480, false), size("hd", 1280, 720, true),
                               size("qvga", 320, 240, false)};
            // With qvga as the one accepted size, a request for vga is the refused change and a
            // request for qvga the granted one.
            fake.acceptedVideoSizes = {"qvga"};
            // The SIP stack's instance id: the device's client id in the registration.
            fake.uuid = "urn:uuid:desk-1";
        }}));
        // What start-up tells the engine before the device registers.
        engine_.messenger()->setClientCapabilities({vantorel::VOIP, vantorel::MESSAGE, vantorel::VIDEO});
        // The registration case looks for the text of these two files, without the line ends, in
        // the request body.
        writeFile(dmi_.filePath(QStringLiteral("sys_vendor")), "ACME Computers\n");
        writeFile(dmi_.filePath(QStringLiteral("product_name")), "Roadrunner 3000\n");
        // The cases look at the copy's path, suffix, permissions and existence, so the content
        // need not be an image.
        writeFile(pictures_.filePath(QStringLiteral("me.jpg")), "not really a JPEG");
    }
    // QtTest runs this before each case, and the registration case also calls it by hand. Every
    // service thus starts at the same fixed time and with no picture chosen.
    void init() {
        now_ = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
        chosenPicture_.clear();
        ConnectivityService::Environment environment;
        // The function reads the member at each call, so assigning to now_ moves the clock of a
        // service that already exists.
        environment.now = [this] { return now_; };
        environment.dmiFolder = dmi_.path();
        environment.choosePicture = [this] { return chosenPicture_; };
        service_ = std::make_unique<ConnectivityService>(engine_.messenger(), nullptr, environment);
        QSignalSpy video(service_.get(), &ConnectivityService::VideoDevicesUpdated);
        // Both start-up lists must be in before a case begins. A late one would be counted by the
        // case's own spy, and cases such as the capture size one expect exactly one further list.
        TAVIMO_AWAIT_COMPARE(video.count(), 2, kAnswerTimeoutSeconds,
                             "the engine's first two video device lists");
    }
    void cleanup() { service_.reset(); }

    void theCamerasAndCaptureSizesAreAskedForAtConstruction() {
        // The part before the colon is dropped: "Directshow capture: Front" is shown as "Front".
        QCOMPARE(service_->cameras(), (QStringList{"Front", "Static picture"}));
        QCOMPARE(service_->selectedCamera(), QStringLiteral("Front"));
        QCOMPARE(service_->selectedVideoResolution(), QStringLiteral("hd"));
        const QList<QObject*> sizes = service_->videoResolutions();
        QCOMPARE(sizes.size(), 3);
        // The sizes keep the transport's order of vga, hd, qvga, which puts hd at index 1.
        QCOMPARE(sizes.at(1)->property("id").toString(), QStringLiteral("hd"));
        QCOMPARE(sizes.at(1)->property("presentationName").toString(), QStringLiteral("1280x720 (hd)"));
        // A QPointer becomes null once its object is destroyed, so a caller must not keep a
        // pointer from one read across the next.
        const QPointer<QObject> previous = sizes.first();
        service_->videoResolutions();
        QVERIFY2(!previous, "each read replaces the objects of the previous one");
    }

    void theRegistrationReachesTheServerWithTheMachineValuesOfTheFirmwareTable() {
        // Each service registers once, from its constructor: a new one after the spy is ready
        // (the registration of init's may be answered before or after it).
        QSignalSpy answers(engine_.messenger(), &DesktopMessenger::RegisterDevice);
        cleanup();
        init();
        TAVIMO_AWAIT(!answers.isEmpty(), kAnswerTimeoutSeconds,
                     "the engine's answer to the device registration");
        for (const QList<QVariant>& answer : answers) {
            QVERIFY(answer.first().value<vantorel::RegisterDeviceRespPtr>()->getSuccess());
        }
        const auto registrations =
            engine_.services().requests().forPath(orgserver::DeviceEndpoints::kRegistrationPath);
        QVERIFY(!registrations.empty());
        // Every recorded registration has to carry all four values, whichever service sent it,
        // since they all read the same firmware folder.
        for (const auto& registration : registrations) {
            for (const char* value : {"ACME Computers", "Roadrunner 3000", "Tavimo Desktop", "1.9.0.3315"}) {
                QVERIFY2(registration.body.find(value) != std::string::npos, value);
            }
        }
    }

    void aRefusedRegistrationBecomesAnError() {
        QSignalSpy error(service_.get(), &ConnectivityService::Error);
        const auto answer = [](bool success) {
            return std::make_shared<vantorel::RegisterDeviceResp>(
                std::make_shared<vantorel::Request>(vantorel::CommonHeaderType::REGISTER_DEVICE), success);
        };
        // The slot is invoked by name, and on the object's own thread it runs before invokeMethod
        // returns, so the error count can be compared at once.
        QMetaObject::invokeMethod(service_.get(), "RegisterDeviceEvent", Q_ARG(vantorel::RegisterDeviceRespPtr, answer(true)));
        QCOMPARE(error.count(), 0);
        QMetaObject::invokeMethod(service_.get(), "RegisterDeviceEvent", Q_ARG(vantorel::RegisterDeviceRespPtr, answer(false)));
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.first().first().toString(), QStringLiteral("Could not register device"));
    }

    void theAudioStatusIsSplitIntoPlaybackAndCaptureDevices() {
        const auto speaker = audioDevice("Speaker", true, false);
        const auto mic = audioDevice("Mic", false, true);
        const auto headset = audioDevice("Headset", true, true);
        // The arguments are the listed devices, the active playback device and the active
        // recording device. The headset can do both and so appears in both lists, each of which
        // keeps the order of the status.
        audioStatus({speaker, mic, headset}, headset, mic);
        QCOMPARE(namesOf(service_->getAudioOutputDevices()), (QStringList{"Speaker", "Headset"}));
        QCOMPARE(namesOf(service_->getAudioInputDevices()), (QStringList{"Mic", "Headset"}));
        QCOMPARE(service_->getActiveOutputDevice(), QStringLiteral("Headset"));
        QCOMPARE(service_->getActiveInputDevice(), QStringLiteral("Mic"));
        QSignalSpy needsConfiguration(service_.get(), &ConnectivityService::AudioDevicesNeedsConfiguration);
        // Both directions have an active device that is listed, so there is nothing to configure.
        service_->checkAudioConfiguration();
        QCOMPARE(needsConfiguration.count(), 0);
    }

    void withoutDevicesOfADirectionTheListSaysSoAndAVanishedActiveDeviceIsNoLongerSelected() {
        const auto speaker = audioDevice("Speaker", true, false);
        const auto unplugged = audioDevice("USB Mic", false, true);
        // The SDK still names the unplugged microphone as the active one.
        audioStatus({speaker}, speaker, unplugged);
        // An empty direction still gives one row, which holds the message instead of a device
        // name.
        QCOMPARE(namesOf(service_->getAudioInputDevices()), QStringList{"Did not find any audio input devices"});
        QCOMPARE(namesOf(service_->getAudioOutputDevices()), QStringList{"Speaker"});
        // The active name counts only while its device is listed; otherwise it reads as empty, and
        // that is what makes the configuration check below emit its signal.
        QCOMPARE(service_->getActiveInputDevice(), QString());
        QSignalSpy needsConfiguration(service_.get(), &ConnectivityService::AudioDevicesNeedsConfiguration);
        service_->checkAudioConfiguration();
        QCOMPARE(needsConfiguration.count(), 1);

        audioStatus({unplugged}, nullptr, unplugged);
        QCOMPARE(namesOf(service_->getAudioOutputDevices()), QStringList{"Did not find any audio output devices"});
    }

    void onlyAListedDeviceIsHandedToTheSdk() {
        const auto speaker = audioDevice("Speaker", true, false);
        audioStatus({speaker}, speaker, nullptr);
        const std::size_t before = engine_.transport().callsOf("setActiveAudioDevices").size();
        // Of these three requests only the last gets through: the first name is not listed, and
        // the speaker cannot record, so it is missing from the input devices.
        service_->setActiveOutputDevice(QStringLiteral("Nonexistent"));
        service_->setActiveInputDevice(QStringLiteral("Speaker"));
        service_->setActiveOutputDevice(QStringLiteral("Speaker"));
        TAVIMO_AWAIT_COMPARE(engine_.transport().callsOf("setActiveAudioDevices").size(), before + 1,
                             kAnswerTimeoutSeconds, "the one audio device change the engine was asked for");
        // The call carries both directions. The recording side is null because the status named no
        // active microphone.
        QCOMPARE(engine_.transport().callsOf("setActiveAudioDevices").back(), std::string("setActiveAudioDevices(set, null)"));
    }

    // With the first change at 10:00:00.000, the one at .999 is dropped and the one at
    // 10:00:01.000 reloads again, so a full second is already enough. The dropped change does not
    // restart the second, or the third, only 1 ms after it, would be dropped too.
    void systemDeviceChangesWithinASecondCauseOneReload() {
        const std::size_t before = reloads("reloadAudioDevices");
        systemChange("QtAudioDeviceRefresh");
        now_ = now_.addMSecs(999);
        systemChange("QtAudioDeviceRefresh");
        TAVIMO_AWAIT_COMPARE(reloads("reloadAudioDevices"), before + 1, kAnswerTimeoutSeconds,
                             "the first audio device reload");
        now_ = now_.addMSecs(1);
        systemChange("QtAudioDeviceRefresh");
        TAVIMO_AWAIT_COMPARE(reloads("reloadAudioDevices"), before + 2, kAnswerTimeoutSeconds,
                             "the second audio device reload, a second after the first");
    }

    void theSystemsDeviceWatcherReloadsTheLists() {
        // The watcher is found as a child object of the service, so the service has to remain its
        // QObject parent.
        auto* watcher = service_->findChild<QMediaDevices*>();
        QVERIFY(watcher != nullptr);
        const std::size_t audioBefore = reloads("reloadAudioDevices");
        const std::size_t videoBefore = reloads("reloadVideoDevices");
        now_ = now_.addSecs(5);
        // Both signals come at the same moment and both reload, so the one-second limit is kept
        // separately for audio and video.
        emit watcher->audioOutputsChanged();
        emit watcher->videoInputsChanged();
        TAVIMO_AWAIT_COMPARE(reloads("reloadAudioDevices"), audioBefore + 1, kAnswerTimeoutSeconds,
                             "the audio device reload after the system's change");
        TAVIMO_AWAIT_COMPARE(reloads("reloadVideoDevices"), videoBefore + 1, kAnswerTimeoutSeconds,
                             "the video device reload after the system's change");
    }

    void changesInTheBackgroundWaitAndRunOnceEachAudioFirst() {
        const std::size_t audioBefore = reloads("reloadAudioDevices");
        const std::size_t videoBefore = reloads("reloadVideoDevices");
        service_->suspendDeviceChanges();
        systemChange("QtVideoDeviceRefresh");
        systemChange("QtAudioDeviceRefresh");
        // Five seconds pass so that it is the suspension, not the one-second limit, that holds
        // back the second pair of changes.
        now_ = now_.addSecs(5);
        systemChange("QtVideoDeviceRefresh");
        systemChange("QtAudioDeviceRefresh");
        // Give the engine every chance to show a reload that should not have been asked for.
        service_->refreshCameras();
        TAVIMO_AWAIT_COMPARE(reloads("reloadVideoDevices"), videoBefore + 1, kAnswerTimeoutSeconds,
                             "the video device reload asked for by the camera refresh");
        QCOMPARE(reloads("reloadAudioDevices"), audioBefore);

        const auto calls = engine_.transport().calls();
        // The length of the log before enabling marks where the new calls begin, so reloads from
        // earlier steps do not affect the order check.
        const std::size_t start = calls.size();
        service_->enableDeviceChanges();
        TAVIMO_AWAIT_COMPARE(reloads("reloadVideoDevices"), videoBefore + 2, kAnswerTimeoutSeconds,
                             "the video device reload after device changes were enabled");
        // No wait is needed for audio, because its reload is asked for before the video reload
        // that was just awaited.
        QCOMPARE(reloads("reloadAudioDevices"), audioBefore + 1);
        const auto after = engine_.transport().calls();
        const auto from = after.begin() + static_cast<std::ptrdiff_t>(start);
        // The video changes were signalled first, yet audio must reload first. If neither call
        // were found, both searches would give the end and the comparison would fail.
        QVERIFY(std::find(from, after.end(), "reloadAudioDevices()") <
                std::find(from, after.end(), "reloadVideoDevices()"));
        // The first enabling used up the held changes, so a second one has nothing left to reload.
        service_->enableDeviceChanges();
        QCOMPARE(reloads("reloadAudioDevices"), audioBefore + 1);
    }

    void aCancelledPictureChoiceKeepsTheCamera() {
        QSignalSpy path(service_.get(), &ConnectivityService::staticImagePathUpdated);
        // QtTest fails the case if this message does not appear, so the line also checks that the
        // cancelled path was taken. The choice counts as cancelled because init left
        // chosenPicture_ empty.
        QTest::ignoreMessage(QtDebugMsg, "Aborting video selection");
        service_->setSelectedCamera(QStringLiteral("Static picture"));
        QCOMPARE(service_->selectedCamera(), QStringLiteral("Front"));
        QCOMPARE(path.count(), 0);
        QVERIFY(service_->staticImagePath().isNull());
    }

    void aChosenPictureIsCopiedForTheOwnerAloneAndItsPredecessorRemoved() {
        chosenPicture_ = pictures_.filePath(QStringLiteral("me.jpg"));
        QSignalSpy path(service_.get(), &ConnectivityService::staticImagePathUpdated);
        QSignalSpy video(service_.get(), &ConnectivityService::VideoDevicesUpdated);
        service_->setSelectedCamera(QStringLiteral("Static picture"));
        // The path is announced before setSelectedCamera returns, whereas the selected camera
        // changes only with the engine's answer, which is awaited below.
        QCOMPARE(path.count(), 1);
        const QString first = service_->staticImagePath();
        const QFileInfo copy(first);
        QCOMPARE(copy.dir().dirName(), QStringLiteral("staticpic"));
        QVERIFY(first.startsWith(engine_.storage()));
        QCOMPARE(copy.suffix(), QStringLiteral("jpg"));
        // Qt reports the current user's rights next to the owner's. The user bits are masked out,
        // and what remains must be read and write for the owner, with nothing for group or others.
        QCOMPARE(copy.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(copy.absolutePath()).permissions() & QFile::ReadOther, QFile::Permissions());
        TAVIMO_AWAIT_COMPARE(video.count(), 1, kAnswerTimeoutSeconds,
                             "the video device list with the static picture");
        QCOMPARE(service_->selectedCamera(), QStringLiteral("Static picture"));
        TAVIMO_AWAIT(!engine_.transport().callsOf("setStaticPicture").empty(), kAnswerTimeoutSeconds,
                     "the engine being given the static picture");

        // Choosing the static picture while it is already selected asks for a picture again and
        // makes a new copy, even from the same file.
        service_->setSelectedCamera(QStringLiteral("Static picture"));
        const QString second = service_->staticImagePath();
        QVERIFY(second != first);
        QVERIFY(QFile::exists(second));
        QVERIFY2(!QFile::exists(first), "the replaced copy is removed");

        service_->setSelectedCamera(QStringLiteral("Front"));
        QVERIFY(service_->staticImagePath().isNull());
        // Two picture choices and the switch to the front camera make three signals. Selecting
        // that camera again emits a fourth, although the path is already null.
        QCOMPARE(path.count(), 3);
        service_->setSelectedCamera(QStringLiteral("Front"));
        QCOMPARE(path.count(), 4);
        TAVIMO_AWAIT_COMPARE(service_->selectedCamera(), QStringLiteral("Front"), kAnswerTimeoutSeconds,
                             "the engine's answer selecting the front camera");
        QVERIFY2(QFile::exists(chosenPicture_), "the user's own file stays");
    }

    void aCaptureSizeTheCameraTakesIsSelectedAndARefusedOneIsAnnounced() {
        QSignalSpy video(service_.get(), &ConnectivityService::VideoDevicesUpdated);
        // An id that is not among the sizes has no effect, so the single list awaited below comes
        // from the refused vga request.
        service_->selectVideoResolution(QStringLiteral("unknown"));
        service_->selectVideoResolution(QStringLiteral("vga"));
        TAVIMO_AWAIT_COMPARE(video.count(), 1, kAnswerTimeoutSeconds,
                             "the video device list after the resolution change");
        QCOMPARE(service_->selectedVideoResolution(), QStringLiteral("hd"));
        service_->selectVideoResolution(QStringLiteral("qvga"));
        TAVIMO_AWAIT_COMPARE(service_->selectedVideoResolution(), QStringLiteral("qvga"),
                             kAnswerTimeoutSeconds, "the engine's answer selecting the qvga resolution");
        // The granted change arrives without another VideoDevicesUpdated, so the count still
        // stands at the one for the refusal.
        QCOMPARE(video.count(), 1);
    }

private:
    // Plays the engine's part by emitting the messenger's signal, then returns once the service
    // has announced its new lists. A null playback or recording device means that none is active
    // in that direction.
    void audioStatus(std::vector<std::shared_ptr<vantorel::AudioDevice>> devices,
                     std::shared_ptr<vantorel::AudioDevice> playback, std::shared_ptr<vantorel::AudioDevice> recording) {
        QSignalSpy updated(service_.get(), &ConnectivityService::AudioDevicesUpdated);
        emit engine_.messenger()->AudioStatusUpdated(std::make_shared<vantorel::AudioStatusUpdated>(
            std::make_shared<vantorel::AudioStatus>(std::move(devices), std::move(playback), std::move(recording))));
        TAVIMO_AWAIT_COMPARE(updated.count(), 1, kAnswerTimeoutSeconds,
                             "the audio device list after the audio status update");
    }
    // Calling by name compiles whatever the name is; a slot that does not exist makes invokeMethod
    // return false, which fails the check.
    void systemChange(const char* slot) { QVERIFY(QMetaObject::invokeMethod(service_.get(), slot)); }
    // Counts the calls logged so far, those from start-up and earlier steps included, so cases
    // compare it with a value taken beforehand.
    std::size_t reloads(const char* operation) const { return engine_.transport().callsOf(operation).size(); }

    EnrolledMessenger engine_;
    QTemporaryDir dmi_;
    QTemporaryDir pictures_;
    QDateTime now_;
    QString chosenPicture_;
    // Declared last and so destroyed first, while the engine, the folders and the members its
    // functions read still exist.
    std::unique_ptr<ConnectivityService> service_;
};

TAVIMO_TEST_CLASS(ConnectivityServiceTest);
#include "ConnectivityServiceTest.moc"

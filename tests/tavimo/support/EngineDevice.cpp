/*
 * Sets up an enrolled account in an isolated folder and runs the controller over it, with a fake
 * transport in place of real devices. `start` must come first, since the other actions work on the
 * account and manager it creates. `newManager` builds the controller both there and in
 * `startAfreshAsksForInvitation`, so both begin with the same devices. The stored publish callback
 * hands each controller to QML.
 */
#include "EngineDevice.h"

#include "FakeTransport.h"
#include "MediaDeviceRecords.h"
#include "communication-sdk/AudioDevice.h"
#include "communication-sdk/AudioStatus.h"
#include "communication-sdk/VideoDevice.h"
#include "communication-sdk/VideoSize.h"
#include "tavimo/app/DataFolders.h"
#include "tavimo/app/VantorelManager.h"
#include "tavimo/services/ConnectivityService.h"

#include <QDirIterator>
#include <QSettings>
#include <algorithm>

namespace {

using mediadevicestest::audioDevice;
using mediadevicestest::camera;
using mediadevicestest::size;

// Returns the list's own pointer, not a copy, so the active device is the same object as its list
// entry. An unknown name gives null, meaning no active device.
std::shared_ptr<vantorel::AudioDevice> named(const std::vector<std::shared_ptr<vantorel::AudioDevice>>& devices,
                                             const QString& name) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const auto& device) { return device->name == name.toStdString(); });
    return found == devices.end() ? nullptr : *found;
}

} // namespace

EngineDevice::EngineDevice() = default;
EngineDevice::~EngineDevice() = default;

bool EngineDevice::start() {
    if (!root_.isValid()) {
        return false;
    }
    data_ = isolatedDataFolder(root_, QStringLiteral("QmlEngineTests"));
    // Enrolment and the controller must use the same folder, so the path is fixed before either
    // begins.
    DataFolders::setAppDataPathOverride(data_);
    account_ = std::make_unique<EnrolledDataFolder>();
    if (!account_->enrol(data_)) {
        return false;
    }
    manager_ = newManager();
    return QTest::qWaitFor([this] { return manager_->connectivityService() != nullptr; }, kTimeoutMilliseconds);
}

std::unique_ptr<VantorelManager> EngineDevice::newManager() {
    MessengerComponents components = EnrolledDataFolder::components(data_);
    // The devices are filled in before the controller is built, so it finds them from its first
    // query. Speakers play, Headset records and the Front camera is active.
    auto& fake = dynamic_cast<vantorel::test::FakeTransport&>(*components.transport);
    fake.audioDevices = {audioDevice("Headset"), audioDevice("Speakers")};
    fake.playbackDevice = fake.audioDevices.back();
    fake.recordingDevice = fake.audioDevices.front();
    fake.videoDevices = {camera("Directshow capture: Front"), camera("StaticImage: Static picture")};
    fake.activeVideoDevice = fake.videoDevices.front();
    fake.videoSizes = {size("vga", 640, 480, false), size("hd", 1280, 720, true), size("qvga", 320, 240, false)};
    fake.acceptedVideoSizes = {"qvga"};
    auto manager = std::make_unique<VantorelManager>(EnrolledDataFolder::caFile(), std::nullopt, nullptr, components);
    // The comma expression counts the restart and then reports success, so the controller believes
    // that a new process was started.
    manager->setProcessStarter([this](const QString&, const QStringList&) { return ++restarts_, true; });
    return manager;
}

// The callback is kept because `startAfreshAsksForInvitation` calls it again; it must therefore be
// set before that method runs.
void EngineDevice::publishManagerWith(std::function<void(VantorelManager*)> publish) {
    publish_ = std::move(publish);
    publish_(manager_.get());
}

void EngineDevice::announceAudioDevices(const QStringList& names, const QString& playback, const QString& recording) {
    std::vector<std::shared_ptr<vantorel::AudioDevice>> devices;
    for (const QString& name : names) {
        devices.push_back(audioDevice(name.toStdString()));
    }
    auto status = std::make_shared<vantorel::AudioStatus>(devices, named(devices, playback), named(devices, recording));
    emit manager_->messenger()->AudioStatusUpdated(std::make_shared<vantorel::AudioStatusUpdated>(std::move(status)));
}

void EngineDevice::renewPhonebook(qint64 secondsSinceEpoch) {
    account_->servePhonebook(secondsSinceEpoch, false);
    manager_->messenger()->refreshPhonebook();
}

// Replaces the previous answerer, so `questionsAsked` reads the new one's count from here on.
void EngineDevice::answerQuestions(bool yes) {
    answerer_ = std::make_unique<QuestionAnswerer>(yes ? QMessageBox::Yes : QMessageBox::No);
}

QStringList EngineDevice::storageFiles() const {
    const QDir storage(data_ + QStringLiteral("/str"));
    QStringList files;
    QDirIterator entries(storage.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        files.append(storage.relativeFilePath(entries.next()));
    }
    // The directory iterator promises no order; sorting lets tests compare the list directly.
    files.sort();
    return files;
}

QVariant EngineDevice::storedSetting(const QString& key) const {
    // Uses the application names and settings paths set by `isolatedDataFolder`. A key that was
    // never stored gives an invalid value.
    return QSettings().value(key);
}

bool EngineDevice::startAfreshAsksForInvitation() {
    // Nothing in QML evaluates the controller in between: it is shown the new one at once.
    manager_.reset();
    manager_ = newManager();
    publish_(manager_.get());
    bool asked = false;
    QObject::connect(manager_.get(), &VantorelManager::provisioningRequired, this, [&asked] { asked = true; });
    // Both must hold: the invitation was asked for within the time limit, and no services were set
    // up.
    return QTest::qWaitFor([&asked] { return asked; }, kTimeoutMilliseconds) &&
           manager_->connectivityService() == nullptr;
}

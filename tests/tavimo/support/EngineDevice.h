#pragma once

#include "EnrolledDataFolder.h"
#include "QuestionAnswerer.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <memory>

class VantorelManager;

// The device behind the Quick Test files of qml/engine/ (published to them as "Device"): an
// account enrolled at the stand-in organisation server and the program's controller over it,
// whose fake SIP transport reports the devices named below. It also plays the system (audio
// device changes), the user outside the window (answers to the controller's questions) and
// the program's next start (a new controller over the same folder). The controller restarts
// the program through a recorder instead of a new process.
class EngineDevice : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMilliseconds = 60'000;

    EngineDevice();
    ~EngineDevice() override;

    // Enrols the account and starts the controller; true once its services exist.
    bool start();
    // Shows the controller to QML as "Manager": now and whenever another takes its place.
    void publishManagerWith(std::function<void(VantorelManager*)> publish);
    VantorelManager* manager() const { return manager_.get(); }

    // The system's audio devices changed: each can play and record; the active ones by name.
    Q_INVOKABLE void announceAudioDevices(const QStringList& names, const QString& playback, const QString& recording);
    // The organisation renewed the phone book, stamped with the given time, and the engine
    // fetched it.
    Q_INVOKABLE void renewPhonebook(qint64 secondsSinceEpoch);
    // Answers every question of the controller from now on with Yes or No.
    Q_INVOKABLE void answerQuestions(bool yes);
    Q_INVOKABLE int questionsAsked() const { return answerer_ ? answerer_->asked : 0; }
    // How often the controller started the program afresh.
    Q_INVOKABLE int restarts() const { return restarts_; }
    // The files left in the engine's storage folder, with their paths below it.
    Q_INVOKABLE QStringList storageFiles() const;
    // The application's stored setting.
    Q_INVOKABLE QVariant storedSetting(const QString& key) const;
    // Starts the program afresh over the same folder, as the restart would (the old
    // controller goes first: one engine per storage folder); true when the new controller
    // found no account and asks for an invitation, with no services set up.
    Q_INVOKABLE bool startAfreshAsksForInvitation();

private:
    std::unique_ptr<VantorelManager> newManager();

    QTemporaryDir root_;
    QString data_;
    std::unique_ptr<EnrolledDataFolder> account_;
    // Deleted before the account's servers go: that stops their engines.
    std::unique_ptr<VantorelManager> manager_;
    std::function<void(VantorelManager*)> publish_;
    std::unique_ptr<QuestionAnswerer> answerer_;
    int restarts_ = 0;
};

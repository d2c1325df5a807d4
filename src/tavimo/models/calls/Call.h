#pragma once

#include "tavimo/models/calls/CallStatus.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <memory>
#include <vector>

class CallContact;
class CallDirectory;
class Contact;
class ContactList;

namespace vantorel {
class Call;
class Participant;
enum CallState : std::int32_t;
} // namespace vantorel

// The view of the one active call: its contacts and participant rows, each participant's
// status, the tests behind the call window's buttons, the title and the device switches. The
// call service hands it every newer SDK object of the call; every value but the device
// switches is computed from the newest one when it is read.
//
// "Current participants" are those the SDK call lists without the ended and failed ones.
class Call : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_MOC_INCLUDE("tavimo/models/calls/CallContact.h")
    Q_MOC_INCLUDE("tavimo/models/contacts/ContactList.h")
    Q_PROPERTY(ContactList* contactList READ contactList CONSTANT)
    Q_PROPERTY(QList<Contact*> contacts READ contacts NOTIFY CallStateChanged)
    Q_PROPERTY(QList<CallContact*> participants READ participants NOTIFY CallStateChanged)
    Q_PROPERTY(bool canAddNewParticipant READ canAddNewParticipant NOTIFY CallStateChanged)
    Q_PROPERTY(bool canEndCall READ canEndCall NOTIFY CallStateChanged)
    Q_PROPERTY(bool isMergeAllowed READ isMergeAllowed NOTIFY CallStateChanged)
    Q_PROPERTY(QString callTitle READ callTitle NOTIFY CallStateChanged)
    Q_PROPERTY(bool videoEnabled READ videoEnabled WRITE setVideoEnabled NOTIFY DeviceEnabledOrDisabled)
    Q_PROPERTY(bool micEnabled READ micEnabled WRITE setMicEnabled NOTIFY DeviceEnabledOrDisabled)
    Q_PROPERTY(bool speakerEnabled READ speakerEnabled WRITE setSpeakerEnabled NOTIFY DeviceEnabledOrDisabled)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(QStringList contactIds READ contactIds CONSTANT)
    Q_PROPERTY(bool isExternalConferenceCall READ isExternalConferenceCall CONSTANT)
public:
    using ParticipantPtr = std::shared_ptr<vantorel::Participant>;

    // The directory is not owned and outlives the call.
    Call(std::shared_ptr<vantorel::Call> call, CallDirectory* directory, QObject* parent);
    ~Call() override;

    ContactList* contactList() const { return contactList_; }
    QList<Contact*> contacts() const;
    // New rows, children of this call, at every read: the lobby first, then those in the call.
    QList<CallContact*> participants();
    bool canAddNewParticipant() const;
    bool canEndCall() const;
    bool isMergeAllowed() const;
    QString callTitle() const;
    bool videoEnabled() const { return videoEnabled_; }
    bool micEnabled() const { return micEnabled_; }
    bool speakerEnabled() const { return speakerEnabled_; }
    bool isVideo() const { return isVideo_; }
    QStringList contactIds() const;
    bool isExternalConferenceCall() const;

    Q_INVOKABLE QString getCallStatusText(const QString& contactId) const;
    QString getCallStatusText(const ParticipantPtr& participant) const;
    Q_INVOKABLE bool isContactActive(const QString& contactId) const;
    Q_INVOKABLE bool isIncomingCall() const;

    void setVideoEnabled(bool enabled);
    void setMicEnabled(bool enabled);
    void setSpeakerEnabled(bool enabled);
    void setIsVideo(bool video) { isVideo_ = video; }

    // Takes the newer SDK object of the call; announces nothing, the caller does.
    void updateCallPtr(std::shared_ptr<vantorel::Call> call);
    const std::shared_ptr<vantorel::Call>& getCall() const { return call_; }
    QString getCallId() const;
    CallStatus::CallState getCallState(const ParticipantPtr& participant) const;
    static CallStatus::CallState ConvertFromInternalStateEnum(const vantorel::CallState& state);
    // Whether the participant's row reads "In call" rather than "In lobby".
    bool isParticipantInCall(const ParticipantPtr& participant) const;
    // An empty participant gives the duration of the whole call.
    int getCallDurationInSeconds(const ParticipantPtr& participant) const;
    static QString getEndReasonText(const std::shared_ptr<vantorel::Call>& call,
                                    const ParticipantPtr& participant);
    // The first current participant that is a conference endpoint, or none.
    ParticipantPtr getConferenceParticipant() const;
    // The local user hosts the conference while another call is held.
    bool isHostingActiveConference() const;
    // The SDK call's conference host, none when it cannot be asked.
    ParticipantPtr conferenceHost() const;

    void hangUp(const QString& contactId);
    void endCall();
    void hangupPrimaryAndResumeSecondary();

signals:
    void CallStateChanged();
    void DeviceEnabledOrDisabled();

private:
    std::vector<ParticipantPtr> currentParticipants() const;
    ParticipantPtr self() const;
    ParticipantPtr findCurrent(const QString& contactId) const;

    std::shared_ptr<vantorel::Call> call_;
    CallDirectory* directory_;
    ContactList* contactList_;
    bool videoEnabled_ = false;
    bool micEnabled_ = true;
    bool speakerEnabled_ = true;
    bool isVideo_ = false;
};

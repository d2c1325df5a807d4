#pragma once

#include "tavimo/models/contacts/Contact.h"

#include <memory>

class Call;

namespace vantorel {
class Participant;
} // namespace vantorel

// One row of the active call's participant list: the participant's contact with what the call
// window shows of its part in the call, asked of the call's newest SDK object at every read.
class CallContact : public Contact {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString participantState READ getCallParticipationText CONSTANT)
    Q_PROPERTY(QString status READ getCallStatusText CONSTANT)
    Q_PROPERTY(bool isActive READ isActive CONSTANT)
    Q_PROPERTY(bool isHost READ isHost CONSTANT)
public:
    // The call is also the row's parent.
    CallContact(Call* call, std::shared_ptr<vantorel::Participant> participant);
    ~CallContact() override;

    QString name() const;
    bool isActive() const;
    bool isHost() const;
    Q_INVOKABLE int secondsInCall() const;
    Q_INVOKABLE QString getCallParticipationText() const;
    Q_INVOKABLE QString getCallStatusText() const;

private:
    Call* call_;
};

/*
 * Builds the requests for desktop notifications and handles the buttons pressed on them. Calls,
 * messages and expiry events are reduced to strings and a button list, and go through show to the
 * notification backend. A pressed button comes back as key and value in onNotificationInvoked,
 * which emits the matching signal. For calls the two directions share ringingCall_, set when an
 * incoming call is shown and checked before an answer or a rejection is passed on.
 */
#include "tavimo/services/NotificationService.h"

#include "communication-sdk/Call.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/platform/FreedesktopNotifications.h"
#include "tavimo/services/NotificationAction.h"

#include <QDebug>
#include <set>
#include <string>

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

QString nameOf(const std::shared_ptr<vantorel::Participant>& participant) {
    return participant ? fromStd(participant->getFullName(false)) : QString();
}

ToastButton button(NotificationAction::Enum action, const QString& label, const QString& value) {
    return {NotificationAction::keyOf(action), label, value};
}

// Copies what the notification needs into plain strings. A message without a room keeps an empty
// subject and fromOnePerson false, so its title takes the room form. Exceptions from the SDK are
// left to showNewMessages to catch.
NotificationService::NewMessage describe(const std::shared_ptr<vantorel::MessageNormal>& message) {
    NotificationService::NewMessage described;
    described.roomId = fromStd(message->getRoomId());
    if (const std::shared_ptr<vantorel::Room> room = message->getRoom()) {
        described.roomSubject = fromStd(room->getSubject(false));
        described.fromOnePerson = room->isDirectMessage() && room->getParticipants().size() == 1;
    }
    described.senderName = nameOf(message->getSender());
    described.text = MessageNormal::getDisplayText(message, false);
    return described;
}

ToastRequest oneMessage(const NotificationService::NewMessage& message) {
    const QString title =
        message.fromOnePerson
            ? QObject::tr("New message from %1").arg(message.senderName)
            : QObject::tr("New message in %1 by %2").arg(message.roomSubject, message.senderName);
    // Both names go into one arg call, which replaces the markers in a single pass: a room subject
    // that itself contains "%2" is not filled with the sender's name.
    return {QString(),
            title,
            message.text,
            ToastRequest::Message,
            {button(NotificationAction::ShowRoom, NotificationService::tr("Show"), message.roomId)}};
}

// Sums up a batch of two or more. Three messages under the subjects B, A and B give the title "3
// New messages" and the text "New messages in: A, B".
ToastRequest severalMessages(const QList<NotificationService::NewMessage>& messages) {
    // Distinct subjects in ascending byte order.
    std::set<std::string> subjects;
    for (const NotificationService::NewMessage& message : messages) {
        subjects.insert(message.roomSubject.toStdString());
    }
    QStringList listed;
    for (const std::string& subject : subjects) {
        listed << fromStd(subject);
    }
    // One subject lets the button open the first message's room; with several subjects no single
    // room fits, and the id stays empty.
    const QString roomId = subjects.size() == 1 ? messages.constFirst().roomId : QString();
    return {QString(),
            QObject::tr("%1 New messages").arg(messages.size()),
            QObject::tr("New messages in: ") + listed.join(QStringLiteral(", ")),
            ToastRequest::Message,
            {button(NotificationAction::ShowRoom, NotificationService::tr("Show"), roomId)}};
}

// One participant in the incoming state is enough; a call without participants counts as not
// ringing.
bool isStillIncoming(const vantorel::Call& call) {
    for (const std::shared_ptr<vantorel::Participant>& participant : call.getParticipants(false)) {
        if (call.getParticipantCallState(participant) == vantorel::CallStateIncoming) {
            return true;
        }
    }
    return false;
}

} // namespace

NotificationService::NotificationService(QObject* parent, const QDBusConnection& bus)
    : QObject(parent),
      notifications_(new FreedesktopNotifications(
          bus, [this](const QString& key, const QString& value) { onNotificationInvoked(key, value); },
          this)) {}

void NotificationService::show(const ToastRequest& request) {
    notifications_->showNotification(request);
}

// Uses the call's id twice: as the notification's id, by which removeCallNotification finds it
// again, and as the value of both buttons, which isRinging compares. With several participants the
// text names just the first.
void NotificationService::showIncomingCall(const std::shared_ptr<vantorel::Call>& call) {
    const QString callId = fromStd(call->getId());
    const auto participants = call->getParticipants(false);
    const QString text = participants.empty() ? tr("Incoming call")
                                              : tr("Incoming call from %1").arg(nameOf(participants.front()));
    // Set before the notification appears, so that a button pressed at once is checked against
    // this call. The weak pointer does not keep an ended call alive.
    ringingCall_ = call;
    show({callId,
          tr("Incoming call"),
          text,
          ToastRequest::Call,
          {button(NotificationAction::AnswerCall, tr("Answer"), callId),
           button(NotificationAction::RejectCall, tr("Reject"), callId)}});
}

void NotificationService::removeCallNotification(const std::shared_ptr<vantorel::Call>& call) {
    // A removal needs no more than the id, which must equal the one showIncomingCall used.
    show({fromStd(call->getId()), {}, {}, ToastRequest::Removal, {}});
}

void NotificationService::showMissedCall(const vantorel::CallRespPtr& event) {
    // Carries the same id as the incoming-call notification of this call.
    show({fromStd(event->getCall()->getId()),
          tr("Missed call"),
          tr("Missed call from %1").arg(nameOf(event->getParticipant())),
          ToastRequest::Message,
          {}});
}

// Null entries are skipped, but one failed read drops the whole batch, since the summary is built
// from all messages together. The work here touches no member until show, after the SDK objects
// have been read.
void NotificationService::showNewMessages(
    const std::vector<std::shared_ptr<vantorel::MessageNormal>>& messages) {
    QList<NewMessage> described;
    try {
        for (const std::shared_ptr<vantorel::MessageNormal>& message : messages) {
            if (message) {
                described << describe(message);
            }
        }
    } catch (const std::exception& error) {
        qWarning() << "New messages not notified, reading them failed:" << error.what();
        return;
    }
    showNewMessages(described);
}

void NotificationService::showNewMessages(const QList<NewMessage>& messages) {
    if (messages.isEmpty()) {
        return;
    }
    // A single message is shown with its own text, a larger batch just with its count and
    // subjects.
    show(messages.size() == 1 ? oneMessage(messages.constFirst()) : severalMessages(messages));
}

void NotificationService::showMessageExpiry(const vantorel::MessageExpiryUpdatePtr& event) {
    const std::shared_ptr<vantorel::Room> room = event->getRoom();
    const std::shared_ptr<vantorel::Message> message = event->getMessage();
    if (!room || !message) {
        qWarning() << "Message expiry without its message or room: not notified";
        return;
    }
    // The notification is identified by the message, while its button carries the room's id,
    // because ShowRoom opens a room.
    show({fromStd(message->getMessageId()),
          fromStd(room->getSubject(false)),
          event->getKind() == 0 ? tr("Message is now available") : tr("Message is no longer available"),
          ToastRequest::Message,
          {button(NotificationAction::ShowRoom, tr("Show"), fromStd(room->getRoomId()))}});
}

void NotificationService::setScreenLocked(bool locked) {
    notifications_->setScreenLocked(locked);
}

// Three things must hold: the call object still exists, its id is the one on the button, and a
// participant is still incoming. If call B was shown after call A, pressing Answer on A's
// notification fails the id check.
bool NotificationService::isRinging(const QString& callId) const {
    const std::shared_ptr<vantorel::Call> call = ringingCall_.lock();
    return call && fromStd(call->getId()) == callId && isStillIncoming(*call);
}

// The meaning of value depends on the key: a call id for AnswerCall and RejectCall, a room id for
// ShowRoom, a message id for ShowMessage.
void NotificationService::onNotificationInvoked(const QString& key, const QString& value) {
    const std::optional<NotificationAction::Enum> action = NotificationAction::fromKey(key);
    if (!action) {
        qInfo() << "Unknown notification action" << key;
        return;
    }
    switch (*action) {
    case NotificationAction::AnswerCall:
    case NotificationAction::RejectCall:
        // Checked at the moment of the press, as the call may have been answered or ended while
        // its notification stayed on screen.
        if (!isRinging(value)) {
            qInfo() << "Ignoring" << key << "for call" << value << "that is not ringing";
        } else if (*action == NotificationAction::AnswerCall) {
            emit callAnswered(value);
        } else {
            emit callRejected(value);
        }
        break;
    case NotificationAction::ShowRoom:
        emit showRoom(value);
        break;
    case NotificationAction::ShowMessage:
        emit showMessage(value);
        break;
    case NotificationAction::Dismiss:
        break;
    }
}

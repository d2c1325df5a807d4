#pragma once

#include "support/CallServiceStandIn.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QString>
#include <QStringList>

// Stands in for the program's "Manager" in the Quick Test files: its contact service and
// router are this object, which hands out a contact per participant id (a ContactStandIn),
// records the contact whose page was opened last, and counts the requests to delete the
// account. Its room service gives the rooms a test put into `rooms` (by room id), and its
// router records the room opened last. It holds the application state a test sets, and
// records the invitations given to it and the requests to open the log folder. For message
// rows it holds the message list and open room a test sets, raises the expiry and mention
// signals a test emits, and records the messages whose expiry was started and the last text
// placed in the clipboard. Its call service is a stand-in that a test steps through a call.
// The room service's actions on messages and the emoji catalogue's counted uses (it stands in
// for "emojiModel" as well) are recorded in `actions`, in order, as lists of the action's name
// and its arguments; it gives the messages a test put into `messages` (by message id).
class ManagerStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* contactService READ self CONSTANT)
    Q_PROPERTY(QObject* router READ self CONSTANT)
    Q_PROPERTY(QObject* roomService READ self CONSTANT)
    Q_PROPERTY(QObject* dialogManager READ self CONSTANT)
    Q_PROPERTY(QVariantMap rooms MEMBER rooms_ NOTIFY changed)
    Q_PROPERTY(QObject* openedRoom READ openedRoom NOTIFY changed)
    Q_PROPERTY(QString pushedContact READ pushedContact NOTIFY changed)
    Q_PROPERTY(int deleteAccountRequests READ deleteAccountRequests NOTIFY changed)
    Q_PROPERTY(int appState MEMBER appState_ NOTIFY changed)
    Q_PROPERTY(QStringList provisioned MEMBER provisioned_ NOTIFY changed)
    Q_PROPERTY(int logDirectoryRequests MEMBER logDirectoryRequests_ NOTIFY changed)
    Q_PROPERTY(QObject* messageList MEMBER messageList_ NOTIFY changed)
    Q_PROPERTY(QObject* activeRoom MEMBER activeRoom_ NOTIFY changed)
    Q_PROPERTY(QStringList expiryStarted MEMBER expiryStarted_ NOTIFY changed)
    Q_PROPERTY(QString clipboardText MEMBER clipboardText_ NOTIFY changed)
    // The decrypted copies that the room service was told to open after the user's yes.
    Q_PROPERTY(QStringList confirmedOpenings MEMBER confirmedOpenings_ NOTIFY changed)
    // The file dialogs asked for, each as {type, title, context, filename}; the last one's
    // callback waits for answerDialog.
    Q_PROPERTY(QVariantList dialogs MEMBER dialogs_ NOTIFY changed)
    // The attachments saved ({path, attachment}) and opened, in order.
    Q_PROPERTY(QVariantList downloads MEMBER downloads_ NOTIFY changed)
    Q_PROPERTY(QVariantList viewed MEMBER viewed_ NOTIFY changed)
    Q_PROPERTY(QObject* callService READ callService NOTIFY changed)
    Q_PROPERTY(QVariantList actions MEMBER actions_ NOTIFY changed)
    Q_PROPERTY(QVariantMap messages MEMBER messages_ NOTIFY changed)
    // The server's features as the editors read them: mentions only of the room's members.
    Q_PROPERTY(QVariantMap features READ features CONSTANT)
    // The last page of the phone book pushed: "<kind> <object name or arguments>".
    Q_PROPERTY(QString pushedPage MEMBER pushedPage_ NOTIFY changed)
public:
    using QObject::QObject;

    QObject* self() { return this; }
    QString pushedContact() const { return pushedContact_; }
    int deleteAccountRequests() const { return deleteAccountRequests_; }
    QObject* openedRoom() const { return openedRoom_; }
    QObject* callService() const { return callService_; }
    static QVariantMap features() { return {{QStringLiteral("featureAllowNotInRoomMentions"), false}}; }

    Q_INVOKABLE QObject* getContact(const QString& id);
    Q_INVOKABLE void PushContact(QObject* contact);
    Q_INVOKABLE void PushDomainContact(QObject* domain) { recordPush("domain", domain); }
    Q_INVOKABLE void PushTeam(QObject* team) { recordPush("team", team); }
    Q_INVOKABLE void PushCompany(QObject* company) { recordPush("company", company); }
    Q_INVOKABLE void PushDepartment(const QString& companyName, const QString& departmentName);
    Q_INVOKABLE QObject* getRoom(const QString& roomId) const;
    Q_INVOKABLE QObject* getMessage(const QString& messageId) const {
        return messages_.value(messageId).value<QObject*>();
    }
    Q_INVOKABLE void OpenRoom(QObject* room);
    Q_INVOKABLE void askUserDeleteAccount();
    Q_INVOKABLE void provision(const QString& url);
    Q_INVOKABLE void openLogDirectory();
    Q_INVOKABLE void activateMessageExpiry(const QString& messageId);
    Q_INVOKABLE void placeInClipboard(const QString& text);
    Q_INVOKABLE void openConfirmedAttachment(const QString& path);
    Q_INVOKABLE void openDialog(int type, const QString& title, const QString& context, const QJSValue& callback,
                                const QString& filename = QString());
    // Hands the value (paths, or undefined for a cancel) to the last dialog's callback.
    Q_INVOKABLE void answerDialog(const QJSValue& value);
    Q_INVOKABLE bool downloadAttachment(const QString& path, QObject* attachment);
    Q_INVOKABLE void viewAttachment(QObject* attachment);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void scrollToMessage(const QVariant& message) { record(QStringLiteral("scrollToMessage"), {message}); }
    Q_INVOKABLE void deleteMessage(const QVariant& message) { record(QStringLiteral("deleteMessage"), {message}); }
    Q_INVOKABLE void markMessageAsReply(const QVariant& message) {
        record(QStringLiteral("markMessageAsReply"), {message});
    }
    Q_INVOKABLE void toggleEmoji(const QVariant& message, const QVariant& reaction) {
        record(QStringLiteral("toggleEmoji"), {message, reaction});
    }
    Q_INVOKABLE void IncrementUsage(const QString& emoji) { record(QStringLiteral("IncrementUsage"), {emoji}); }

signals:
    void changed();
    void MessageExpiryChanged(const QString& messageId);
    // As the controller's: a mention pill finished drawing.
    void mentionsUpdated();
    // As the room service's: a copy that could run as a program waits for the user's yes.
    void AttachmentOpenConfirmation(const QString& path);
    // As the controller's: the settings are to open on the given tab.
    void NotifyOpenAppConfiguration(int tab);

private:
    void record(const QString& name, const QVariantList& arguments) {
        actions_.append(QVariant(QVariantList{name} + arguments));
        emit changed();
    }
    void recordPush(const QString& kind, const QString& what);
    void recordPush(const QString& kind, const QObject* page);

    QString pushedContact_;
    QString pushedPage_;
    int deleteAccountRequests_ = 0;
    QVariantMap rooms_;
    QPointer<QObject> openedRoom_;
    int appState_ = -1;
    QStringList provisioned_;
    int logDirectoryRequests_ = 0;
    QPointer<QObject> messageList_;
    QPointer<QObject> activeRoom_;
    QStringList expiryStarted_;
    QString clipboardText_;
    QStringList confirmedOpenings_;
    QVariantList dialogs_;
    QJSValue dialogCallback_;
    QVariantList downloads_;
    QVariantList viewed_;
    // Made anew by reset(), so that no call of an earlier test is left.
    CallServiceStandIn* callService_ = new CallServiceStandIn(this);
    QVariantList actions_;
    QVariantMap messages_;
};

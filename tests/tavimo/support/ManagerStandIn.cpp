/*
 * Keeps a record of what QML asks of the program's services: a request is written to a field or
 * list and then announced through changed(), so that bindings and waiting tests read the record
 * again. Lookups answer with objects the test supplied or, for contacts, with ones made on demand.
 * A file dialog takes two steps, openDialog and then answerDialog, and reset() puts the records
 * back to their starting values.
 */
#include "support/ManagerStandIn.h"

#include "support/ContactStandIn.h"

QObject* ManagerStandIn::getContact(const QString& id) {
    // Contacts are found again by object name among the direct children, which this object owns;
    // reset() does not remove them.
    auto* contact = findChild<QObject*>(id, Qt::FindDirectChildrenOnly);
    if (contact == nullptr) {
        contact = new ContactStandIn(id, this);
    }
    return contact;
}

void ManagerStandIn::PushContact(QObject* contact) {
    // Set before recordPush emits changed(), so a handler sees contact and page together. For null
    // the contact is empty and the page reads "contact (none)".
    pushedContact_ = contact != nullptr ? contact->objectName() : QString();
    recordPush("contact", contact);
}

void ManagerStandIn::PushDepartment(const QString& companyName, const QString& departmentName) {
    recordPush("department", companyName + "/" + departmentName);
}

void ManagerStandIn::recordPush(const QString& kind, const QString& what) {
    pushedPage_ = kind + " " + what;
    emit changed();
}

void ManagerStandIn::recordPush(const QString& kind, const QObject* page) {
    recordPush(kind, page != nullptr ? page->objectName() : QStringLiteral("(none)"));
}

QObject* ManagerStandIn::getRoom(const QString& roomId) const {
    return rooms_.value(roomId).value<QObject*>();
}

void ManagerStandIn::OpenRoom(QObject* room) {
    if (room == nullptr) {
        qWarning("Trying to open nullptr room, ignore");
        return;
    }
    openedRoom_ = room;
    emit changed();
}

void ManagerStandIn::askUserDeleteAccount() {
    ++deleteAccountRequests_;
    emit changed();
}

void ManagerStandIn::provision(const QString& url) {
    provisioned_.append(url);
    emit changed();
}

void ManagerStandIn::openLogDirectory() {
    ++logDirectoryRequests_;
    emit changed();
}

void ManagerStandIn::activateMessageExpiry(const QString& messageId) {
    expiryStarted_.append(messageId);
    emit changed();
}

void ManagerStandIn::placeInClipboard(const QString& text) {
    clipboardText_ = text;
    emit changed();
}

void ManagerStandIn::openConfirmedAttachment(const QString& path) {
    confirmedOpenings_.append(path);
    emit changed();
}

void ManagerStandIn::openDialog(int type, const QString& title, const QString& context, const QJSValue& callback,
                                const QString& filename) {
    dialogs_.append(QVariantMap{{"type", type}, {"title", title}, {"context", context}, {"filename", filename}});
    dialogCallback_ = callback;
    emit changed();
}

void ManagerStandIn::answerDialog(const QJSValue& value) {
    // Taken out and cleared before the call, so that a dialog opened from inside the callback
    // keeps its own callback for the next answer.
    QJSValue callback = dialogCallback_;
    dialogCallback_ = QJSValue();
    callback.call({value});
}

bool ManagerStandIn::downloadAttachment(const QString& path, QObject* attachment) {
    downloads_.append(QVariantMap{{"path", path}, {"attachment", QVariant::fromValue(attachment)}});
    emit changed();
    return true;
}

void ManagerStandIn::viewAttachment(QObject* attachment) {
    viewed_.append(QVariant::fromValue(attachment));
    emit changed();
}

void ManagerStandIn::reset() {
    pushedContact_.clear();
    pushedPage_.clear();
    deleteAccountRequests_ = 0;
    rooms_.clear();
    openedRoom_ = nullptr;
    appState_ = -1;
    provisioned_.clear();
    logDirectoryRequests_ = 0;
    messageList_ = nullptr;
    activeRoom_ = nullptr;
    expiryStarted_.clear();
    clipboardText_.clear();
    confirmedOpenings_.clear();
    dialogs_.clear();
    dialogCallback_ = QJSValue();
    downloads_.clear();
    viewed_.clear();
    delete callService_;
    // changed() is emitted after this, so bindings that read callService again get the new object,
    // not the deleted one.
    callService_ = new CallServiceStandIn(this);
    actions_.clear();
    messages_.clear();
    emit changed();
}

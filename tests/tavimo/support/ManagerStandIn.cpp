#include "support/ManagerStandIn.h"

QObject* ManagerStandIn::getContact(const QString& id) {
    auto* contact = findChild<QObject*>(id, Qt::FindDirectChildrenOnly);
    if (contact == nullptr) {
        contact = new QObject(this);
        contact->setObjectName(id);
    }
    return contact;
}

void ManagerStandIn::PushContact(QObject* contact) {
    pushedContact_ = contact != nullptr ? contact->objectName() : QString();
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

void ManagerStandIn::reset() {
    pushedContact_.clear();
    deleteAccountRequests_ = 0;
    appState_ = -1;
    provisioned_.clear();
    logDirectoryRequests_ = 0;
    emit changed();
}

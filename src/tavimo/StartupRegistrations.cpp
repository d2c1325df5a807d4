/*
 * Makes C++ types known to Qt's meta type system and to QML under fixed module names, all in
 * version 1.0. The single entry point must run before the engine loads a document that imports one
 * of these modules, or the import fails. Enumeration holders go through one helper that keeps QML
 * from creating them, while models, validators and layouts are registered as types of their own.
 */
#include "tavimo/StartupRegistrations.h"

#include "tavimo/AppState.h"
#include "tavimo/IdentifiedMimeContent.h"
#include "tavimo/PageTag.h"
#include "tavimo/PageType.h"
#include "tavimo/SemiColumnLayout.h"
#include "tavimo/TextFieldIntValidator.h"
#include "tavimo/models/calls/AudioDeviceList.h"
#include "tavimo/models/calls/AudioDeviceModel.h"
#include "tavimo/models/calls/CallStatus.h"
#include "tavimo/models/calls/GroupCallHistoryModel.h"
#include "tavimo/models/contacts/AlphabetModel.h"
#include "tavimo/models/contacts/ContactModel.h"
#include "tavimo/models/contacts/ContactType.h"
#include "tavimo/models/emoji/EmojiBaseModel.h"
#include "tavimo/models/emoji/EmojiProvider.h"
#include "tavimo/models/messages/MessageExpiryStates.h"
#include "tavimo/models/messages/MessageStates.h"
#include "tavimo/models/messages/MessageTypes.h"
#include "tavimo/models/messages/messageModel.h"
#include "tavimo/models/search/FuzzySearchProxyModel.h"

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QIntValidator>
#include <QQmlEngine>
#include <QSortFilterProxyModel>

namespace {
const QString kOnlyEnums = QStringLiteral("Error: only enums");

// QML keeps the address of the holder, so it has to be a static meta object. With uri and name
// both "PageType", a document imports PageType 1.0 and reads the values as members of PageType.
void registerEnumerations(const QMetaObject& holder, const char* uri, const char* name) {
    qmlRegisterUncreatableMetaObject(holder, uri, 1, 0, name, kOnlyEnums);
}
// Queued connections and QML's conversions find these by their names.
template <class... Types> void registerMetaTypes() {
    (qRegisterMetaType<Types>(), ...);
}
} // namespace

void registerStartupQmlTypes() {
    // Registering a type twice gives the same id, so types that Qt already knows do no harm here.
    registerMetaTypes<AlphabetModel::RoleNames, ContactModel::RoleNames, FuzzySearchProxyModel::RoleNames,
                      EmojiBaseModel::EmojiRoles, EmojiProvider::EmojiProviderRoles,
                      IdentifiedMimeContent::MimeCategory, QAbstractItemModel::LayoutChangeHint,
                      QAbstractItemModel::CheckIndexOption, EmojiBaseModel*, QAbstractItemModel*,
                      QAbstractListModel*, QAbstractProxyModel*, QSortFilterProxyModel*, QIntValidator*>();
    registerEnumerations(PageType::staticMetaObject, "PageType", "PageType");
    registerEnumerations(PageTag::staticMetaObject, "PageTag", "PageTag");
    qmlRegisterType<AppState>("AppState", 1, 0, "AppState");
    qmlRegisterType<TextFieldIntValidator>("TextFieldIntValidator", 1, 0, "TextFieldIntValidator");
    // The C++ side calls this holder enums; QML sees it only as ContactType.
    registerEnumerations(enums::staticMetaObject, "ContactType", "ContactType");
    registerEnumerations(CallStatus::staticMetaObject, "CallStatus", "CallStatus");
    qmlRegisterType<AudioDeviceModel>("AudioDevice", 1, 0, "AudioDeviceModel");
    // QML may still name this type and use objects handed over by the program; trying to create
    // one gives the text below as the error.
    qmlRegisterUncreatableType<AudioDeviceList>(
        "AudioDevice", 1, 0, "AudioDeviceList",
        QStringLiteral("AudioDeviceList should not be created in QML"));
    // Made by the program only (it has no default constructor): QML names it as a value's type.
    qmlRegisterType<GroupCallHistoryModel>("Tavimo", 1, 0, "GroupCallHistoryModel");
    qmlRegisterType<SemiColumnLayout>("Tavimo", 1, 0, "SemiColumnLayout");
    registerEnumerations(MessageTypes::staticMetaObject, "MessageTypes", "MessageTypes");
    registerEnumerations(MessageStates::staticMetaObject, "MessageStates", "MessageStates");
    registerEnumerations(MessageExpiryStates::staticMetaObject, "MessageExpiryStates", "MessageExpiryStates");
    // QML type names must begin with a capital letter, so the class messageModel appears there as
    // MessageModel.
    qmlRegisterType<messageModel>("Message", 1, 0, "MessageModel");
}

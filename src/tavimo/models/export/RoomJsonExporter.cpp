/*
 * Turns a room's entries into an indented JSON document and, when asked to, writes their
 * attachments into the same folder. exportToJson walks the entries, wraps each supported message
 * in a short-lived view and lets viewEntry read the fields from that view, the SDK message and the
 * room snapshot. Attachment files are written in the middle of this walk, at the moment their
 * names are chosen. The names given and the failed writes are kept in mutable members that
 * exportToJson resets, so one object can serve several exports in turn but not two at once;
 * exportToJsonFile reads the failure count after the walk.
 */
#include "tavimo/models/export/RoomJsonExporter.h"

#include "communication-sdk/EmojiReaction.h"
#include "communication-sdk/Message.h"
#include "communication-sdk/MessageNormal.h"
#include "communication-sdk/MessageParticipantChange.h"
#include "communication-sdk/MessageSubjectChange.h"
#include "communication-sdk/MessageType.h"
#include "communication-sdk/Participant.h"
#include "communication-sdk/Room.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/export/ExportRoomView.h"
#include "tavimo/models/messages/Attachment.h"
#include "tavimo/models/messages/MessageNormal.h"
#include "tavimo/models/messages/MessageParticipantChanged.h"
#include "tavimo/models/messages/MessageSubjectChanged.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <memory>
#include <utility>

namespace {

using Participants = std::vector<std::shared_ptr<vantorel::Participant>>;

// The member list's form of a contact; inside messages, people appear through nameOnly with just
// their name.
QJsonObject fullContact(const Contact& contact) {
    return {{"logoUrl", contact.logoUrl()},         {"title", contact.title()},
            {"company", contact.company()},         {"department", contact.department()},
            {"firstName", contact.firstName()},     {"lastName", contact.lastName()}};
}

// A view of the export's own: participants are read-only snapshots that threads share.
QJsonObject nameOnly(const std::shared_ptr<vantorel::Participant>& participant) {
    const Contact contact(participant);
    return {{"name", contact.screenName()}};
}

QJsonArray namesOf(const Participants& participants) {
    QJsonArray names;
    for (const auto& participant : participants) {
        names.append(nameOnly(participant));
    }
    return names;
}

// The view of the message kinds that the export shows; null for the others.
std::unique_ptr<Message> viewOf(const std::shared_ptr<vantorel::Message>& message, QObject& roomView) {
    // The type chooses both the cast and the view. A dynamic cast yields null when the object's
    // class does not match its reported type, so the two have to agree.
    switch (message->getMessageType()) {
    case vantorel::MessageTypeNormal:
        return std::make_unique<MessageNormal>(std::dynamic_pointer_cast<vantorel::MessageNormal>(message),
                                               &roomView);
    case vantorel::MessageTypeSubjectChange:
        return std::make_unique<MessageSubjectChanged>(
            std::dynamic_pointer_cast<vantorel::MessageSubjectChange>(message), &roomView);
    case vantorel::MessageTypeParticipantChange:
        return std::make_unique<MessageParticipantChanged>(
            std::dynamic_pointer_cast<vantorel::MessageParticipantChange>(message), &roomView);
    // With no view, messageEntry returns an empty object: the message still takes up its place in
    // the array.
    default:
        return nullptr;
    }
}

QJsonArray reactionsOf(const vantorel::MessageNormal& message) {
    QJsonArray reactions;
    for (const auto& reaction : message.getReactions()) {
        reactions.append(QJsonObject{{"emoji", QString::fromStdString(reaction->getEmoji())},
                                     {"sender", nameOnly(reaction->getParticipant())}});
    }
    return reactions;
}

QJsonObject gapEntry(const GapMessage& gap) {
    // The count is cast to qint64, an integer type that a JSON value can be built from directly.
    return {{"type", int(MessageTypes::GAP)}, {"gapSize", static_cast<qint64>(gap.count)}};
}

// Characters that reorder what follows them: "invoice\u202Etxt.exe" would read as
// "invoiceexe.txt".
const QRegularExpression& bidirectionalControls() {
    static const QRegularExpression pattern(
        QStringLiteral(R"([\x{061C}\x{200E}\x{200F}\x{202A}-\x{202E}\x{2066}-\x{2069}])"));
    return pattern;
}

// File systems take names of 255 bytes; a numbered name (" (n)") needs some more.
constexpr qsizetype kNameBytes = 240;
// A longer "suffix" is no file type: the name is shortened as a whole.
constexpr qsizetype kSuffixBytes = 32;

qsizetype utf8Size(QStringView text) {
    return text.toUtf8().size();
}

// The name cut after whole characters to at most kNameBytes in UTF-8, its suffix kept.
QString shortened(const QString& name) {
    // The limit counts UTF-8 bytes while QString counts UTF-16 units: "é" as one unit takes two
    // bytes, so the string's own size would not do.
    if (utf8Size(name) <= kNameBytes) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at index 0 or no dot at all (-1) means no suffix. For 300 letters "a" and ".pdf" the
    // suffix takes 4 bytes, the budget is 236, and the result is 236 letters and ".pdf", exactly
    // 240 bytes.
    const bool suffixKept = dot > 0 && utf8Size(QStringView(name).mid(dot)) <= kSuffixBytes;
    const QString suffix = suffixKept ? name.mid(dot) : QString();
    const QString stem = suffixKept ? name.left(dot) : name;
    const qsizetype budget = kNameBytes - utf8Size(suffix);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype end = 0;
    qsizetype bytes = 0;
    // toNextBoundary returns -1 past the last boundary, which ends the loop; an empty stem gives
    // no positive boundary either. Each round measures just the newly reached character.
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        bytes += utf8Size(QStringView(stem).mid(end, next - end));
        // Leaves before `end` moves, so a character that would overflow the budget is dropped
        // whole and never split.
        if (bytes > budget) {
            break;
        }
        end = next;
    }
    return stem.left(end) + suffix;
}

} // namespace

// The folder is kept with a closing "/", as the rest of the class appends file names to it
// directly. The file name is percent-decoded, so "%20" in the URL becomes a space.
RoomJsonExporter::RoomJsonExporter(QUrl target, bool withAttachments, QDateTime time)
    : directory(QFileInfo(target.toLocalFile()).absolutePath() + u'/'),
      fileName(target.fileName(QUrl::FullyDecoded)), saveAttachments(withAttachments),
      exportTime(std::move(time)) {
    qDebug() << "Exporting to a file name of" << fileName.size() << "characters";
}

// The order matters: controls go first, since one standing before a dot would hide that dot from
// the check for leading dots, and the length is cut last, on the text that is really used.
QString RoomJsonExporter::safeBaseName(const QString& name) {
    QString readable = name;
    readable.remove(bidirectionalControls());
    // Both kinds of slash count as separators on each platform. Without one, both searches give -1
    // and the name is kept from index 0; a name that ends in a separator leaves an empty text.
    const qsizetype lastSeparator = std::max(readable.lastIndexOf(u'/'), readable.lastIndexOf(u'\\'));
    QString base = desktophelpers::SanitizeFileName(readable.mid(lastSeparator + 1));
    // A leading dot hides the file, and "." or ".." would name a folder.
    while (base.startsWith(u'.')) {
        base.remove(0, 1);
    }
    return shortened(base);
}

// The id goes through the same cleaning as a name, as it becomes a file name too.
QString RoomJsonExporter::displayName(const Attachment& attachment) {
    const QString name = safeBaseName(attachment.attachmentName());
    return name.isEmpty() ? safeBaseName(QString::fromStdString(attachment.getAttachmentId())) : name;
}

// Counts up without a limit, so `taken` must say no at some point. With "photo.jpg" and "photo
// (1).jpg" taken the result is "photo (2).jpg". Only the last dot starts the suffix: "a.tar.gz"
// becomes "a.tar (1).gz".
QString RoomJsonExporter::firstFree(const QString& name, const std::function<bool(const QString&)>& taken) {
    if (!taken(name)) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int number = 1;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(suffix);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

// Looks without reserving anything: until a file is created under the name, a second call gives
// the same answer.
QString RoomJsonExporter::unusedName(const QString& directory, const QString& name) {
    return firstFree(name, [&](const QString& candidate) { return QFileInfo::exists(directory + candidate); });
}

QByteArray RoomJsonExporter::exportToJson(const std::vector<FilteredEntry>& entries, const RoomSnapshot& room) const {
    QJsonArray contacts;
    for (const auto& participant : room.participants) {
        const Contact contact(participant);
        contacts.append(fullContact(contact));
    }
    // Without this reset a second export would number its attachments around the first one's names
    // and report the first one's failures again.
    takenNames.clear();
    unwritten = 0;
    // Made here, on the export's thread, so that the message views may be its children.
    ExportRoomView roomView(room.sdkRoom, room.canDeleteMessages);
    QJsonArray messages;
    // Walked from the back, so the entries must come oldest first for the document to be newest
    // first. It also decides the numbering: of two attachments with one name, the newer message's
    // is named first and the older one's gets the number.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // A gap pointer must be set, as it is dereferenced here; a null message is allowed and
        // becomes an empty object.
        if (const auto* gap = std::get_if<std::shared_ptr<GapMessage>>(&*entry)) {
            messages.append(gapEntry(**gap));
        } else {
            messages.append(messageEntry(std::get<std::shared_ptr<vantorel::Message>>(*entry), room, roomView));
        }
    }
    // The time is written as a string of milliseconds since the start of 1970 in UTC, independent
    // of the local time zone.
    const QJsonObject document{{"contacts", contacts},
                               {"exportTime", QString::number(exportTime.toMSecsSinceEpoch())},
                               {"messages", messages},
                               {"subject", room.subject}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QJsonObject RoomJsonExporter::messageEntry(const std::shared_ptr<vantorel::Message>& message,
                                           const RoomSnapshot& room, QObject& roomView) const {
    // The view dies at the end of this call, before the room view that is its parent, so long
    // exports do not pile up views.
    const std::unique_ptr<Message> view = message ? viewOf(message, roomView) : nullptr;
    if (!view) {
        return {};
    }
    return callSdk("Exporting a message", QJsonObject(), [&] { return viewEntry(*view, room); });
}

// Keys that do not apply are left out instead of being written as null: sender, newSubject, the
// two expiry keys, attachments, replyingToMessage and reactions. A reader of the document has to
// test for them.
QJsonObject RoomJsonExporter::viewEntry(Message& view, const RoomSnapshot& room) const {
    const auto& sdk = view.getSdkMessage();
    QJsonObject entry;
    if (const auto sender = view.getAuthor()) {
        entry["sender"] = nameOnly(sender);
    }
    entry["isSenderMe"] = view.isSenderMe();
    const int type = view.messageType();
    if (type == MessageTypes::SUBJECT_CHANGE) {
        entry["newSubject"] = view.getNewSubject();
    }
    // When someone joins or leaves, "text" carries that participant's name; the type tells which
    // of the two it was.
    const bool memberChange = type == MessageTypes::PARTICIPANT_LEFT || type == MessageTypes::PARTICIPANT_JOINED;
    entry["text"] = memberChange ? view.getParticipantName() : view.getText();
    entry["time"] = QString::number(static_cast<quint64>(sdk->getSent()));
    entry["unread"] = sdk->getRead() == nullptr;
    if (view.hasExpiry()) {
        entry["expiryState"] = int(view.getExpiryState());
        entry["expiryInfoText"] = view.getExpiryInfoText();
    }
    entry["status"] = int(view.getStatus());
    entry["type"] = type;
    entry["messageId"] = QString::fromStdString(sdk->getMessageId());
    const Participants none;
    // Without an SDK room both lists are written as empty arrays, so these two keys are present
    // either way.
    entry["readBy"] = namesOf(room.sdkRoom ? room.sdkRoom->getMessageReadBy(sdk) : none);
    entry["notReadBy"] = namesOf(room.sdkRoom ? room.sdkRoom->getMessageNotReadBy(sdk) : none);
    if (view.hasAttachments()) {
        entry["attachments"] = attachmentsToJson(view.getAttachments());
    }
    if (Message* answered = view.getRepliesTo()) {
        entry["replyingToMessage"] = answered->getId();
    }
    // The view only tells whether there are reactions; their emoji and senders come from the SDK
    // message. The cast gives null for subject and participant changes, which then get no
    // reactions.
    const auto normal = std::dynamic_pointer_cast<vantorel::MessageNormal>(sdk);
    if (normal && !view.getReactions().isEmpty()) {
        entry["reactions"] = reactionsOf(*normal);
    }
    return entry;
}

QJsonArray RoomJsonExporter::attachmentsToJson(const QList<Attachment*>& attachments) const {
    QJsonArray files;
    for (Attachment* attachment : attachments) {
        const QString name = exportedName(*attachment);
        // The type is worked out from the name given in the export, after cleaning and numbering,
        // not from the sender's original.
        files.append(QJsonObject{{"filename", name}, {"type", Attachment::typeFromFileName(directory + name)}});
    }
    return files;
}

QString RoomJsonExporter::exportedName(Attachment& attachment) const {
    // Each attachment of the export under a name of its own, whether its file is written or
    // the document is embedded in a PDF, so that both documents are the same; a written file
    // never goes over a file already there, such as an earlier export's.
    const QString name = firstFree(displayName(attachment), [&](const QString& candidate) {
        // Compared in lower case: after "Photo.jpg" a "photo.jpg" becomes "photo (1).jpg". The
        // disk is consulted only when files are written.
        return takenNames.contains(candidate.toLower()) ||
               (saveAttachments && QFileInfo::exists(directory + candidate));
    });
    // Taken before the write and whatever its outcome: an attachment that fails to be written
    // keeps its name in the document, and no later one receives it.
    takenNames.insert(name.toLower());
    if (saveAttachments && !attachment.storeDecryptedCopy(directory, name)) {
        // Names are the senders' choice: the log gets the id only.
        qWarning() << "The attachment" << QString::fromStdString(attachment.getAttachmentId())
                   << "could not be written to the export's folder";
        ++unwritten;
    }
    return name;
}

bool RoomJsonExporter::exportToJsonFile(std::vector<FilteredEntry> entries, const RoomSnapshot& room) const {
    // Runs before the file is opened: it writes the attachments and sets `unwritten`, which the
    // return value below depends on.
    const QByteArray json = exportToJson(entries, room);
    QFile file(directory + fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Couldn't open save file.";
        return false;
    }
    // A short write or an error gives a different size or -1, and flush brings out errors of data
    // still buffered. When just an attachment failed, the result is false although the document
    // itself is complete on disk.
    return file.write(json) == json.size() && file.flush() && unwritten == 0;
}

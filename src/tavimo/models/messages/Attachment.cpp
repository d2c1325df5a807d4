/*
 * Turns an SDK attachment into the names, flags, URLs and icons that its item shows. The numeric
 * content type drives the type name, the icon and the preview and audio flags, through its group
 * or through single codes. File names pass through one reduction step, both for display and for
 * saving. Loading the message, reading the size and writing the copy go through callSdk with a
 * fallback value, so a failure there yields an ordinary result for the caller.
 */
#include "tavimo/models/messages/Attachment.h"

#include "communication-sdk/Attachment.h"
#include "communication-sdk/AttachmentTransferStatus.h"
#include "communication-sdk/MessageNormal.h"
#include "tavimo/bridge/SdkCall.h"
#include "tavimo/text/DesktopHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <utility>

namespace {

const QString kScheme = QStringLiteral("com-sdk-attachment:");

// The content types' groups are their hundreds.
int groupOf(int contentType) {
    return contentType / 100;
}

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// A file name as a sender or a user gave it, reduced to its last path part and to what a
// file name may hold on every desktop system.
QString sanitisedBaseName(const QString& name) {
    // Both separators count on every platform, as the name may come from another system:
    // "a/b\c.txt" gives "c.txt". Without a separator the index is -1, and mid(0) keeps the whole
    // name.
    const qsizetype lastSeparator = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return desktophelpers::SanitizeFileName(name.mid(lastSeparator + 1));
}

struct Icon {
    bool (*matches)(int contentType);
    const char* own;
    const char* received;
};

// Groups first, in this order, then single codes.
const std::array kIcons{
    Icon{[](int type) { return groupOf(type) == 1; }, "qrc:/images/image-white.svg",
         "qrc:/images/image-blue.svg"},
    Icon{[](int type) { return groupOf(type) == 3; }, "qrc:/images/document-audio-white.svg",
         "qrc:/images/document-audio-blue.svg"},
    Icon{[](int type) { return groupOf(type) == 6; }, "qrc:/images/document-video-white.svg",
         "qrc:/images/document-video-blue.svg"},
    Icon{[](int type) { return groupOf(type) == 7; }, "qrc:/images/location-white.svg",
         "qrc:/images/location.svg"},
    Icon{[](int type) { return type == 201 || type == 401 || type == 402 || type == 406 || type == 410; },
         "qrc:/images/document-text-white.svg", "qrc:/images/document-text-blue.svg"},
    Icon{[](int type) { return type == 404 || type == 405 || type == 409; },
         "qrc:/images/document-spreadsheet-white.svg", "qrc:/images/document-spreadsheet-blue.svg"},
};
// Kept out of kIcons because its matches pointer is null and iconFor calls that pointer on each
// entry it tests.
const Icon kGenericIcon{nullptr, "qrc:/images/document-generic-white.svg",
                        "qrc:/images/document-generic-blue.svg"};

// Indexed by the content type's group, so the order is fixed: 301 gives group 3, "Audio".
const std::array<const char*, 8> kTypeNames{"Unknown",     "Image",   "Text",  "Audio",
                                            "Application", "Message", "Video", "Location"};

} // namespace

Attachment::Attachment(std::shared_ptr<vantorel::Attachment> attachment, QObject* parent)
    : QObject(parent), attachment_(std::move(attachment)) {}

Attachment::~Attachment() = default;

int Attachment::contentType() const {
    return attachment_->getContentType();
}

QString Attachment::name() const {
    return sanitisedBaseName(fromStd(attachment_->getFileName()));
}

// The name is empty when the sender's name reduces to nothing; the id then keeps the result
// distinct and non-empty.
QString Attachment::attachmentName() const {
    const QString shown = name();
    return shown.isEmpty()
               ? fromStd(attachment_->getAttachmentId()) + u'.' + fromStd(attachment_->getFileExtension())
               : shown;
}

QString Attachment::attachmentType() const {
    const int group = groupOf(contentType());
    // Group 0 and groups past the table's end, such as 800 with its group 8, must stop here,
    // before the array is indexed.
    if (!isDownloaded() || group < 1 || group >= static_cast<int>(kTypeNames.size())) {
        return QStringLiteral("Unknown");
    }
    return QString::fromLatin1(kTypeNames[static_cast<std::size_t>(group)]);
}

QString Attachment::attachmentTypeFull() const {
    return fromStd(vantorel::Attachment::getExtensionFromContentType(contentType()));
}

QString Attachment::extension() const {
    return fromStd(attachment_->getMimeType(vantorel::Attachment::kMimeTypeSubtype));
}

// Builds on internalPath: id "42" gives "com-sdk-attachment:42/thumbnail".
QString Attachment::previewPath() const {
    return internalPath() + QStringLiteral("/thumbnail");
}

QString Attachment::internalPath() const {
    return kScheme + fromStd(attachment_->getAttachmentId());
}

QString Attachment::iconFor(int contentType, bool senderIsMe) {
    const auto found = std::find_if(kIcons.begin(), kIcons.end(),
                                    [contentType](const Icon& icon) { return icon.matches(contentType); });
    const Icon& icon = found == kIcons.end() ? kGenericIcon : *found;
    return QString::fromLatin1(senderIsMe ? icon.own : icon.received);
}

QString Attachment::fileIconPath() const {
    return iconFor(contentType(), isSenderMe());
}

bool Attachment::isDownloaded() const {
    return attachment_->getStatus() == vantorel::AttachmentTransferDone;
}

// The group test covers the images; 401 is the one other code with a preview, and its neighbours
// in group 4 have none.
bool Attachment::supportsPreview() const {
    return groupOf(contentType()) == 1 || contentType() == 401;
}

bool Attachment::isAudio() const {
    return groupOf(contentType()) == 3;
}

// Loads the message at each call. If that fails or there is none, the attachment counts as
// received, which also selects the received icon in fileIconPath.
bool Attachment::isSenderMe() const {
    const auto message =
        callSdk("Loading an attachment's message", std::shared_ptr<vantorel::MessageNormal>(),
                [this] { return attachment_->getMessage(); });
    return message && message->isSentByMe();
}

int Attachment::size() const {
    return static_cast<int>(
        callSdk("Reading an attachment's size", std::uint64_t{0}, [this] { return attachment_->getSize(); }));
}

void Attachment::updateAttachmentPtr(std::shared_ptr<vantorel::Attachment> attachment) {
    attachment_ = std::move(attachment);
}

// Emits even when the value is unchanged; the signal also makes QML read the download state, size
// and flags again.
void Attachment::setProgress(int value) {
    progress_ = value;
    emit AttachmentUpdated();
}

bool Attachment::storeDecryptedCopy(const QString& directory, const QString& fileName) {
    const QString base = sanitisedBaseName(fileName);
    // The path is a plain concatenation, so a folder without its closing "/" would merge with the
    // file name.
    const QString path = directory + (base.isEmpty() ? attachmentName() : base);
    if (QFile::exists(path)) {
        return false;
    }
    return callSdk("Writing a decrypted copy", false,
                   [&] { return attachment_->copyUnencryptedDataTo(path.toStdString()); });
}

std::string Attachment::getAttachmentId() const {
    return attachment_->getAttachmentId();
}

// The folders are dropped first, so that a dot in a folder name is not taken for an extension:
// "v1.2/readme" gives 0. Only the last suffix counts, in lower case: "Scan.tar.GZ" looks up "gz".
int Attachment::typeFromFileName(const QString& path) {
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) {
        return 0;
    }
    return vantorel::Attachment::getContentTypeFromExtension(fileName.mid(dot + 1).toLower().toStdString());
}

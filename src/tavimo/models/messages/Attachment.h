#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>

namespace vantorel {
class Attachment;
} // namespace vantorel

// One file attached to a message, as the attachment item shows it: names, a type with its
// icon, size, download state and progress, and the "com-sdk-attachment:" URLs under which
// the attachment library serves the decrypted content and the thumbnail. Every value is
// read from the SDK attachment at the time of the read. QML reads it as a value without a
// type name: there the name Attachment is the tile that draws one.
class Attachment : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString attachmentName READ attachmentName CONSTANT)
    Q_PROPERTY(QString attachmentType READ attachmentType CONSTANT)
    Q_PROPERTY(QString attachmentTypeFull READ attachmentTypeFull CONSTANT)
    Q_PROPERTY(QString extension READ extension CONSTANT)
    Q_PROPERTY(QString previewPath READ previewPath CONSTANT)
    Q_PROPERTY(QString internalPath READ internalPath CONSTANT)
    Q_PROPERTY(QString fileIconPath READ fileIconPath CONSTANT)
    Q_PROPERTY(bool isDownloaded READ isDownloaded NOTIFY AttachmentUpdated)
    Q_PROPERTY(bool supportsPreview READ supportsPreview NOTIFY AttachmentUpdated)
    Q_PROPERTY(bool isAudio READ isAudio NOTIFY AttachmentUpdated)
    Q_PROPERTY(bool isSenderMe READ isSenderMe CONSTANT)
    Q_PROPERTY(int progress READ progress NOTIFY AttachmentUpdated)
    Q_PROPERTY(int size READ size NOTIFY AttachmentUpdated)
public:
    // The attachment must not be empty.
    Attachment(std::shared_ptr<vantorel::Attachment> attachment, QObject* parent);
    ~Attachment() override;

    // The sender's file name reduced to a base name that stays in its folder; may be empty.
    QString name() const;
    // The name, or without one the id with the content type's extension.
    QString attachmentName() const;
    QString attachmentType() const;
    QString attachmentTypeFull() const;
    QString extension() const;
    QString previewPath() const;
    QString internalPath() const;
    QString fileIconPath() const;
    bool isDownloaded() const;
    bool supportsPreview() const;
    bool isAudio() const;
    bool isSenderMe() const;
    int progress() const { return progress_; }
    int size() const;

    // A newer snapshot of the same attachment; announces nothing (the owner does).
    void updateAttachmentPtr(std::shared_ptr<vantorel::Attachment> attachment);
    void setProgress(int value);
    // Writes the decrypted content to the folder (given with its closing "/") under the file
    // name, or under attachmentName without one; an existing file is kept as it is. The name
    // is reduced to a base name, so that it cannot leave the folder. True when it was written.
    bool storeDecryptedCopy(const QString& directory, const QString& fileName);
    std::string getAttachmentId() const;
    // The SDK content type for the file name's extension; 0 when it is not listed.
    static int typeFromFileName(const QString& path);
    // The icon of the content type for an own or a received attachment.
    static QString iconFor(int contentType, bool senderIsMe);

signals:
    void AttachmentUpdated();

private:
    int contentType() const;

    std::shared_ptr<vantorel::Attachment> attachment_;
    int progress_ = 0;
};

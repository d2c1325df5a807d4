#pragma once

#include <QByteArray>
#include <QString>

// PDF/A-3 asks for an embedded file to be tied to the document as an associated file; the
// PDF writer embeds files but cannot say so. This appends an incremental update to the
// writer's complete output: the embedded file's stream with its type, its /Filespec dictionary
// with the relationship, and the catalog with the associated-files array.
class PdfAssociatedFile {
public:
    // The document with the update appended; empty when the document does not have the
    // embedded file of that name in the form the writer writes.
    static QByteArray associate(const QByteArray& pdf, const QString& fileName, const QByteArray& content,
                                const QByteArray& mimeType);
};

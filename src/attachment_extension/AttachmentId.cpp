/*
 * Checks text against one UUID pattern, compiled on the first call.
 */
#include "AttachmentId.h"

#include <QRegularExpression>

bool isAttachmentId(const QString& text) {
    // Unlike $, \z also refuses a trailing newline.
    static const QRegularExpression uuid(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return uuid.match(text).hasMatch();
}

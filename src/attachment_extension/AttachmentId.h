#pragma once

#include <QString>

// True for an attachment id in the SDK's form, a UUID text ("8-4-4-4-12" hexadecimal digits).
// Anything else (a dot, a slash, an empty text) never reaches the SDK, which builds the
// attachment's file paths from the id.
bool isAttachmentId(const QString& text);

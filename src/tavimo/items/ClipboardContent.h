#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class IdentifiedMimeContent;
class QMimeData;

// The program's own clipboard formats and the sorting of what is pasted or dropped. With
// copying allowed, the clipboard carries plain text for other programs and the message text
// in a private format; otherwise only a token, and the text stays in this process. GUI thread
// only.
namespace clipboardcontent {

inline constexpr char kTokenFormat[] = "x-vantorel-desktop-internal-clipboardtoken";
inline constexpr char kRichFormat[] = "x-zq-vantorel-desktop-internal-rich-clipboard-v1";

// Data for the editor's rich text of a selection.
QMimeData* richMimeData(const QString& richText);
// A new token for the message text, which is kept here.
QMimeData* tokenMimeData(const QByteArray& messageText);
// Text the program shows, such as a time (never a user's writing, whose mention markup the
// token's paste would take as mentions): plain text for other programs when copying out is
// allowed, else under a token.
QMimeData* plainTextMimeData(const QString& text, bool copyOutAllowed);
// The kept message text when the data carries the current token.
std::optional<QByteArray> internalClipboardText(const QMimeData* data);
// Files offered by Windows programs (mail attachments, screenshots); null when none. Linux
// never presents these formats.
IdentifiedMimeContent* identifyWindowsVirtualFiles(const QMimeData* data);
// Never null; the caller owns the result.
IdentifiedMimeContent* identifyMime(const QMimeData* data);

} // namespace clipboardcontent

#pragma once

#include "tavimo/pdf/ExportPageElement.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QTextDocument;
class QTextLayout;

namespace vantorel {
class Attachment;
class MessageNormal;
} // namespace vantorel

// The element of one chat message in the PDF export: a header with the sender, the send time
// and a reply reference; a rounded bubble with the attachments and the formatted text, emoji
// drawn as the program's emoji images; the members who have not read it; one line per
// reaction. Own messages stand at the right of the content, others at the left. Built and
// measured on a worker thread (attachments decrypted there), drawn on the exporting thread.
class ExportMessage : public ExportPageElement {
public:
    ExportMessage(std::shared_ptr<vantorel::MessageNormal> message, const LayoutContext& context);
    ~ExportMessage() override;
    ExportMessage(const ExportMessage&) = delete;
    ExportMessage& operator=(const ExportMessage&) = delete;

    void draw(QPainter* painter, const QRectF& area, const LayoutContext& context) override;
    QSizeF drawSize() const override;
    // Draws the part of the element between from and to, measured from its top, into the
    // area, which is as high as that part: of the bubble the part's slice, and of the rest
    // only what lies wholly in the part.
    void drawPart(QPainter* painter, const QRectF& area, const LayoutContext& context, double from,
                  double to) const;
    // Where the element may be cut when it continues on the next page, from its top and in
    // ascending order: after an attachment, between lines of the text (of a table only between
    // its rows), before the not-read list and before the reactions; the last is its height.
    std::vector<double> breakPoints() const;
    double minimumWidth() const override { return headerWidth; }

    // The bubble's colour: red for a message that cannot be decrypted, light blue for the
    // user's own, grey for the others'.
    QColor bubbleColour() const;
    double headerHeight() const;
    // Draws one laid-out text with its emoji as images, at the rectangle's top-left corner.
    void drawTextLayout(QPainter* painter, const QRectF& rect, const QTextLayout* layout, const QString& text,
                        const QColor& background) const;

private:
    // The height of a not-read-by line and the unit of the header's height.
    static constexpr double kLineUnit = 7.0;

    struct AttachmentEntry {
        QString name;
        QByteArray hash;
        QImage image;
        double imageHeight = 0.0;
        int lines = 0;
    };

    std::unique_ptr<QTextDocument> newDocument(double width) const;
    // The text's size and break points in the widest bubble, whose layout is not kept: a room
    // of thousands of messages would hold every layout until its page is drawn.
    void measureText();
    // The text laid out at the width: the layout made for drawing, kept while the element is.
    QTextDocument* laidOutText(double width) const;
    AttachmentEntry entryOf(const std::shared_ptr<vantorel::Attachment>& attachment,
                            const LayoutContext& context) const;
    // The number of the message's attachments, shown or not.
    std::size_t measureAttachments(const LayoutContext& context);
    // Of the attachments those that lie wholly in the window.
    void drawAttachments(QPainter* painter, const QRectF& strip, const LayoutContext& context,
                         const QRectF& window, const QColor& background) const;
    // Of the text the lines that lie wholly in the window.
    void drawText(QPainter* painter, const QRectF& textRect, const QRectF& window, const QColor& background) const;
    // The height of an attachment's entry: its picture and its lines of the spacing.
    double entryHeight(const AttachmentEntry& entry, double lineSpacing) const;
    void drawHeader(QPainter* painter, const QRectF& strip) const;
    void drawNotReadBy(QPainter* painter, QRectF strip, const LayoutContext& context) const;
    void drawReactions(QPainter* painter, QRectF strip, const LayoutContext& context) const;

    QString text;
    double textWidth = 0.0;
    double headerWidth = 0.0;
    QSizeF textSize;
    // The tops of the lines where the message may be cut, from the text's top.
    std::vector<double> textBreaks;
    mutable std::unique_ptr<QTextDocument> document;
    double attachmentsHeight = 0.0;
    double attachmentsWidth = 0.0;
    // The line spacing of the attachments' names and hashes.
    double attachmentLineSpacing = 0.0;
    double reactionsHeight = 0.0;
    std::shared_ptr<vantorel::MessageNormal> message;
    QStringList notReadBy;
    std::vector<AttachmentEntry> attachments;
    QString senderName;
    QString sendTime;
    QString replyText;
    QFont textFont;
    // (who, emoji) of each reaction, in the message's order.
    std::vector<std::pair<QString, QString>> reactions;
};

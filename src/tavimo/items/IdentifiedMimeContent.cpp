/*
 * Builds content objects through three factories, each filling the field that goes with its
 * category, and reads them back through getters that check the category first. A getter asked for
 * another kind of content returns an empty value.
 */
#include "tavimo/items/IdentifiedMimeContent.h"

IdentifiedMimeContent::IdentifiedMimeContent() = default;

// The category must be PlainText or InternalRichText; under any other, neither text getter would
// give the text back.
IdentifiedMimeContent* IdentifiedMimeContent::text(MimeCategory category, const QString& text) {
    auto* content = new IdentifiedMimeContent;
    content->category_ = category;
    content->text_ = text;
    return content;
}

IdentifiedMimeContent* IdentifiedMimeContent::urls(const QList<QUrl>& urls) {
    auto* content = new IdentifiedMimeContent;
    content->category_ = Urls;
    content->urls_ = urls;
    return content;
}

IdentifiedMimeContent* IdentifiedMimeContent::files(const QList<File>& files) {
    auto* content = new IdentifiedMimeContent;
    content->category_ = BundledFiles;
    content->files_ = files;
    return content;
}

QString IdentifiedMimeContent::getText() const {
    return category_ == PlainText ? text_ : QString();
}

QString IdentifiedMimeContent::getInternalRichText() const {
    return category_ == InternalRichText ? text_ : QString();
}

QList<std::pair<QString, QByteArray>> IdentifiedMimeContent::getFiles() const {
    return category_ == BundledFiles ? files_ : QList<File>();
}

QList<QUrl> IdentifiedMimeContent::getUrls() const {
    return category_ == Urls ? urls_ : QList<QUrl>();
}

/*
 * Holds a category and three stores, of which at most the one matching the category is filled. The
 * factories set both together and there are no setters, so the category can be a CONSTANT
 * property.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <utility>

// What arrived by paste or drop, sorted into one category, with its content.
class IdentifiedMimeContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(MimeCategory category READ category CONSTANT)

public:
    // The two text categories share text_; the category alone decides which getter yields it.
    enum MimeCategory { None = 0, PlainText = 1, InternalRichText = 2, Urls = 3, BundledFiles = 4 };
    Q_ENUM(MimeCategory)

    using File = std::pair<QString, QByteArray>;

    // Leaves the category at None, for which the getters return empty values.
    IdentifiedMimeContent();
    static IdentifiedMimeContent* text(MimeCategory category, const QString& text);
    static IdentifiedMimeContent* urls(const QList<QUrl>& urls);
    static IdentifiedMimeContent* files(const QList<File>& files);

    MimeCategory category() const { return category_; }
    Q_INVOKABLE QString getText() const;
    Q_INVOKABLE QString getInternalRichText() const;
    Q_INVOKABLE QList<std::pair<QString, QByteArray>> getFiles() const;
    Q_INVOKABLE QList<QUrl> getUrls() const;

private:
    MimeCategory category_ = None;
    QString text_;
    QList<QUrl> urls_;
    QList<File> files_;
};

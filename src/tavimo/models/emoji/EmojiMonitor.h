#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QtQml/qqmlregistration.h>

// Watches a QML text editor's document and, on every change of its content, reports each
// emoji the text holds as a range of UTF-16 positions, the last one in the text first, so
// that a handler replacing each range by one image does not shift the ranges still to
// come. GUI thread only.
class EmojiMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument)
public:
    explicit EmojiMonitor(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return textDocument_; }
    // Watches the document from now on, and no longer the one set before. No document
    // (or one already gone) leaves nothing watched.
    void setTextDocument(QQuickTextDocument* document);

signals:
    // One emoji stands at the positions start to end - 1 of the document's raw text.
    void textEmojiInserted(int start, int end);

public slots:
    void onDocumentChange(int position, int added, int removed);

private:
    QPointer<QQuickTextDocument> textDocument_;
    QPointer<QTextDocument> linked_;
};

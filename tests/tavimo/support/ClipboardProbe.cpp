/*
 * Gives QML tests access to the system clipboard through QGuiApplication. The kept text goes
 * through the program's own clipboardcontent functions, while plain text, pictures and the primary
 * selection use QClipboard directly.
 */
#include "support/ClipboardProbe.h"

#include "tavimo/items/ClipboardContent.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

QString ClipboardProbe::keptText() const {
    const auto kept = clipboardcontent::internalClipboardText(QGuiApplication::clipboard()->mimeData());
    // The marker keeps "no token" apart from a token whose text is empty.
    return kept ? QString::fromUtf8(*kept) : QStringLiteral("<none>");
}

void ClipboardProbe::setKeptText(const QString& text) const {
    // The clipboard takes ownership of the MIME data.
    QGuiApplication::clipboard()->setMimeData(clipboardcontent::tokenMimeData(text.toUtf8()));
}

void ClipboardProbe::setPlainText(const QString& text) const {
    QGuiApplication::clipboard()->setText(text);
}

void ClipboardProbe::setPicture(int width, int height) const {
    QImage picture(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before use.
    picture.fill(Qt::darkCyan);
    QGuiApplication::clipboard()->setImage(picture);
}

QString ClipboardProbe::plainText() const {
    return QGuiApplication::clipboard()->text();
}

bool ClipboardProbe::supportsSelection() const {
    return QGuiApplication::clipboard()->supportsSelection();
}

bool ClipboardProbe::ownsSelection() const {
    return QGuiApplication::clipboard()->ownsSelection();
}

QString ClipboardProbe::selectionText() const {
    return QGuiApplication::clipboard()->text(QClipboard::Selection);
}

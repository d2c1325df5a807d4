#pragma once

#include <QObject>
#include <QString>

// Reads the clipboard for the Quick Test files: the text that the program keeps for its own
// clipboard token (copying out of the test program is forbidden) and the primary selection.
class ClipboardProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The kept text of the program's current token; "<none>" when the clipboard holds none.
    Q_INVOKABLE QString keptText() const;
    Q_INVOKABLE void setKeptText(const QString& text) const;
    // Plain text on the clipboard, as another program would leave it for a paste.
    Q_INVOKABLE void setPlainText(const QString& text) const;
    // A picture of that size on the clipboard, as an image viewer's copy leaves it.
    Q_INVOKABLE void setPicture(int width, int height) const;
    // The clipboard's plain text, as another program would paste it.
    Q_INVOKABLE QString plainText() const;
    Q_INVOKABLE bool supportsSelection() const;
    Q_INVOKABLE bool ownsSelection() const;
    Q_INVOKABLE QString selectionText() const;
};

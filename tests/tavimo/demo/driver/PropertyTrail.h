#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

// The values that a property of a window's items of one name has taken from a mark on, so
// that a test can tell that the window passed through a value however briefly it lasted: each
// change that the property's notify signal announces, and the value of every item of the name
// that appears after the mark, taken at the first frame that holds it (before it is drawn).
// Items hidden or not, as the window holds them.
class PropertyTrail : public QObject {
    Q_OBJECT
public:
    PropertyTrail(QQuickWindow& window, QString objectName, QByteArray property);

    bool hasTaken(const QString& value) const { return taken_.contains(value); }
    // In the order taken, for a failure message.
    const QStringList& taken() const { return taken_; }

private slots:
    void record();

private:
    // Follows the items of the name that are not followed yet; with their present value when
    // they are new since the mark.
    void followNewItems(bool recordTheirValue);
    void follow(QQuickItem* item, bool recordItsValue);

    QQuickWindow& window_;
    QString objectName_;
    QByteArray property_;
    QSet<QObject*> followed_;
    QStringList taken_;
};

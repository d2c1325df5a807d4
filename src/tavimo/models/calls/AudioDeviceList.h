#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The names of the audio devices of one direction, announcing every change before and after
// it happens so that a model can turn the announcements into row changes. Names may repeat.
class AudioDeviceList : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit AudioDeviceList(QObject* parent = nullptr);

    Q_INVOKABLE int count() const { return names_.size(); }
    // A null string when the list is empty.
    Q_INVOKABLE QString first() const;
    QStringList items() const { return names_; }

public slots:
    void appendItem(const QString& contact);
    // An index outside the names changes nothing.
    void removeItemAt(int index);
    void clear();
    // The name at from ends at index to; indexes outside the names change nothing.
    void move(int from, int to);

signals:
    void preItemAppended();
    void postItemAppended();
    void preItemRemoved(int index);
    void postItemRemoved();
    void preItemsCleared();
    void postItemsCleared();
    void preItemsMoved(int from, int to);
    void postItemsMoved();

private:
    bool contains(int index) const { return index >= 0 && index < names_.size(); }

    QStringList names_;
};

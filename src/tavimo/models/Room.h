#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vantorel {
class Room;
} // namespace vantorel

// The view model of one chat room: the SDK room it shows, with its id and subject.
class Room : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString roomId READ roomId CONSTANT)
    Q_PROPERTY(QString subject READ subject NOTIFY RoomUpdated)
public:
    // The room must not be empty.
    explicit Room(std::shared_ptr<vantorel::Room> room, QObject* parent = nullptr);
    ~Room() override;

    QString roomId() const { return roomId_; }
    QString subject() const { return subject_; }

signals:
    void RoomUpdated();

private:
    std::shared_ptr<vantorel::Room> room_;
    QString roomId_;
    QString subject_;
};

#pragma once

#include "tavimo/models/messages/MessageExpiryStates.h"
#include "tavimo/models/messages/MessageStates.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

// Stands in for a message view object in the Quick Test files (made by MessageStandIns): the
// properties and signals that the message rows read, each written by the test; the edits saved
// through it are recorded. Asked for attention, it raises flashAttention again every 16 ms until
// a row acknowledges it, as the program's messages do; it counts the acknowledgements.
class MessageStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text_ NOTIFY changed)
    Q_PROPERTY(int status MEMBER status_ NOTIFY changed)
    Q_PROPERTY(bool isDeleted READ isDeleted NOTIFY changed)
    Q_PROPERTY(bool isSenderMe MEMBER isSenderMe_ NOTIFY changed)
    Q_PROPERTY(bool isDecryptable MEMBER isDecryptable_ NOTIFY changed)
    Q_PROPERTY(bool isEdited MEMBER isEdited_ NOTIFY changed)
    Q_PROPERTY(bool reply MEMBER reply_ NOTIFY changed)
    Q_PROPERTY(bool hasExpiry MEMBER hasExpiry_ NOTIFY changed)
    Q_PROPERTY(int expiryState MEMBER expiryState_ NOTIFY changed)
    Q_PROPERTY(QString expiryInfoText MEMBER expiryInfoText_ NOTIFY changed)
    Q_PROPERTY(QDateTime sendTimestamp MEMBER sendTimestamp_ NOTIFY changed)
    Q_PROPERTY(QDateTime lastTimestamp READ lastTimestamp WRITE setLastTimestamp NOTIFY changed)
    Q_PROPERTY(int acknowledged READ acknowledged NOTIFY changed)
    Q_PROPERTY(bool attentionRequested READ attentionRequested NOTIFY changed)
    Q_PROPERTY(bool isDeleteable MEMBER isDeleteable_ NOTIFY changed)
    Q_PROPERTY(bool isEditable MEMBER isEditable_ NOTIFY changed)
    Q_PROPERTY(QVariantList reactions MEMBER reactions_ NOTIFY changed)
    Q_PROPERTY(QString readByText MEMBER readByText_ NOTIFY changed)
    Q_PROPERTY(bool readByAnybody MEMBER readByAnybody_ NOTIFY changed)
    Q_PROPERTY(QObject* repliesTo MEMBER repliesTo_ NOTIFY changed)
    Q_PROPERTY(QString authorName MEMBER authorName_ NOTIFY changed)
    Q_PROPERTY(QStringList savedEdits MEMBER savedEdits_ NOTIFY changed)
public:
    explicit MessageStandIn(QObject* parent = nullptr) : QObject(parent) {
        retry_.setInterval(16);
        connect(&retry_, &QTimer::timeout, this, &MessageStandIn::flashAttention);
    }

    bool isDeleted() const { return status_ == MessageStates::DELETED; }
    // The send time until an edit's time is set.
    QDateTime lastTimestamp() const { return lastTimestamp_.isValid() ? lastTimestamp_ : sendTimestamp_; }
    void setLastTimestamp(const QDateTime& time) {
        lastTimestamp_ = time;
        emit changed();
    }
    int acknowledged() const { return acknowledged_; }
    bool attentionRequested() const { return retry_.isActive(); }

    // The text to edit is the message's own; saved edits are recorded.
    Q_INVOKABLE QString getEditText() const { return text_; }
    Q_INVOKABLE void saveEdit(const QString& text) {
        savedEdits_.append(text);
        emit changed();
    }

    Q_INVOKABLE void requestAttention() {
        retry_.start();
        emit changed();
        emit flashAttention();
    }

public slots:
    void acknowledgeAttention() {
        retry_.stop();
        ++acknowledged_;
        emit changed();
    }

signals:
    void changed();
    void flashAttention();
    void RecentEdit();

private:
    QString text_ = QStringLiteral("Hello there");
    int status_ = MessageStates::OK;
    bool isSenderMe_ = false;
    bool isDecryptable_ = true;
    bool isEdited_ = false;
    bool reply_ = false;
    bool hasExpiry_ = false;
    int expiryState_ = MessageExpiryStates::NORMAL;
    QString expiryInfoText_;
    QDateTime sendTimestamp_;
    QDateTime lastTimestamp_;
    int acknowledged_ = 0;
    QTimer retry_;
    bool isDeleteable_ = false;
    bool isEditable_ = false;
    QVariantList reactions_;
    QString readByText_;
    bool readByAnybody_ = false;
    QPointer<QObject> repliesTo_;
    QString authorName_;
    QStringList savedEdits_;
};

// Makes message stand-ins for the Quick Test files, as "MessageStandIns": make() with the
// properties to set gives one that the caller's JavaScript owns.
class MessageStandIns : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QObject* make(const QVariantMap& properties) const {
        auto* message = new MessageStandIn;
        for (auto property = properties.cbegin(); property != properties.cend(); ++property) {
            if (!message->setProperty(property.key().toUtf8().constData(), property.value())) {
                qWarning("A message stand-in has no property %s", qPrintable(property.key()));
            }
        }
        QQmlEngine::setObjectOwnership(message, QQmlEngine::JavaScriptOwnership);
        return message;
    }
};

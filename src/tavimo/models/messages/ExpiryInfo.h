#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vantorel {
class MessageNormal;
class Time;
} // namespace vantorel

// The visibility window of a message and its two texts: the long one shown on a received
// message and the short one for the window of the message being written. Never changes after
// construction; cheap, so made for each request of a text.
class ExpiryInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Expiry information belongs to a message")
    Q_PROPERTY(qlonglong fromDate READ fromDate CONSTANT)
    Q_PROPERTY(qlonglong toDate READ toDate CONSTANT)
    Q_PROPERTY(int duration READ duration CONSTANT)
public:
    // The window of the SDK message; "now" is the moment the long text compares the start with.
    explicit ExpiryInfo(const std::shared_ptr<vantorel::MessageNormal>& message,
                        const QDateTime& now = QDateTime::currentDateTime());
    ExpiryInfo(const std::shared_ptr<vantorel::Time>& from, const std::shared_ptr<vantorel::Time>& to,
               int durationSeconds, QObject* parent = nullptr,
               const QDateTime& now = QDateTime::currentDateTime());

    qlonglong fromDate() const { return millisecondsOf(from_); }
    qlonglong toDate() const { return millisecondsOf(to_); }
    int duration() const { return duration_; }

    // Times in 1970 count as not set: a time of 0 milliseconds is no time.
    static bool isSet(const QDateTime& time) { return time.isValid() && time.date().year() != 1970; }

    QString getInfoText() const;
    QString getDurationText() const;
    Q_INVOKABLE QString getInfoShortText() const;

private:
    static qlonglong millisecondsOf(const QDateTime& time) {
        return time.isValid() ? time.toMSecsSinceEpoch() : 0;
    }
    QString formatted(const QDateTime& time) const;

    QDateTime from_;
    QDateTime to_;
    int duration_ = 0;
    QDateTime now_;
};

#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantorel {
class CallHistoryCall;
class Participant;
} // namespace vantorel

// The common base of the call history models: their roles with the names QML reads, the day
// a call is listed under and the display name of a group call.
class BaseCallHistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum RoleNames {
        NameRole = Qt::UserRole,
        StartRole,
        EndRole,
        DurationRole,
        DateRole,
        NormalCallRole,
        CallDirectionRole,
        ContactIdRole,
        GroupCallRole,
        GroupCallDataRole,
    };
    Q_ENUM(RoleNames)

    using Records = std::vector<std::shared_ptr<vantorel::CallHistoryCall>>;

    explicit BaseCallHistoryModel(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // The local midnight that starts the day of the time (milliseconds since the epoch). The
    // pages show the day of a section in local time, so the calls of one local day share one
    // section, also those just before or after midnight UTC.
    static std::int64_t localDayStart(std::int64_t time);
    // The participants' full names joined by ", "; with more records than maxEntries (when it
    // is above 0), only the first maxEntries - 1 names followed by " and N other people".
    static QString groupCallName(const Records& records, int maxEntries);

protected:
    // "First Last" of the participant; empty without one.
    static QString fullName(const std::shared_ptr<vantorel::Participant>& participant);
    // The participant's id; empty without one.
    static QString participantId(const std::shared_ptr<vantorel::Participant>& participant);
};

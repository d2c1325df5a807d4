/*
 * Keeps the header's start time and reports the row type "header".
 */
#include "tavimo/models/calls/CallHistoryDate.h"

CallHistoryDate::CallHistoryDate(qulonglong start, QObject* parent)
    : CallHistoryListType(parent), start_(start) {}

QString CallHistoryDate::type() const {
    return QStringLiteral("header");
}

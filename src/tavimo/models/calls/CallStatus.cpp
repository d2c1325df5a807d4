/*
 * Turns a call state number into translated text by using it as an index into a table, so the
 * table's order must follow the enumeration's values.
 */
#include "tavimo/models/calls/CallStatus.h"

#include <QCoreApplication>
#include <array>

namespace {

// By value of CallStatus::CallState.
constexpr std::array kTexts{
    QT_TRANSLATE_NOOP("Call", "None"),
    QT_TRANSLATE_NOOP("Call", "Dialing"),
    QT_TRANSLATE_NOOP("Call", "Incoming"),
    QT_TRANSLATE_NOOP("Call", "Ended"),
    QT_TRANSLATE_NOOP("Call", "Failed"),
    QT_TRANSLATE_NOOP("Call", "Paused"),
    QT_TRANSLATE_NOOP("Call", "Authenticating"),
    QT_TRANSLATE_NOOP("Call", "Authenticating"),
    QT_TRANSLATE_NOOP("Call", "Waiting"),
    QT_TRANSLATE_NOOP("Call", "Authenticated"),
    QT_TRANSLATE_NOOP("Call", "You"),
    QT_TRANSLATE_NOOP("Call", "Not verified"),
};

} // namespace

QString CallStatus::text(int state) {
    // The twelve texts cover 0 to 11, so -1 and 12 both give "Unknown state".
    const bool known = state >= 0 && state < int(kTexts.size());
    return QCoreApplication::translate("Call", known ? kTexts[state] : "Unknown state");
}

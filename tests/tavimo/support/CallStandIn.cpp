/*
 * Holds the participant rows of a simulated call and answers the questions a call window asks
 * about them. step() rebuilds the rows for a one-to-one call and announces them itself; for a
 * group call the test calls startPeople(), addPerson() and announce() in that order. The lists and
 * lookups are computed from the current rows on each call.
 */
#include "support/CallStandIn.h"

#include "support/CallContactStandIn.h"

#include <QHash>
#include <algorithm>

CallStandIn::CallStandIn(QObject* parent) : QObject(parent) {}

QList<QObject*> CallStandIn::participants() const {
    return {people_.begin(), people_.end()};
}

QList<QObject*> CallStandIn::contacts() const {
    QList<QObject*> result;
    for (CallContactStandIn* person : people_) {
        if (!person->isSelf()) {
            result.append(person);
        }
    }
    return result;
}

QVariantMap CallStandIn::contactList() const {
    const QList<QObject*> list = contacts();
    // QML gets the count and the rows in one map; with only the own user the size is 0.
    return {{QStringLiteral("size"), list.size()}, {QStringLiteral("items"), QVariant::fromValue(list)}};
}

bool CallStandIn::canAddNewParticipant() const {
    // The own user's row is never marked active, so it is skipped. While Bob is "dialing" the
    // answer is false, when "running" true, and with nobody else in the call true.
    return std::all_of(people_.begin(), people_.end(), [](const CallContactStandIn* person) {
        return person->isSelf() || person->property("isActive").toBool();
    });
}

// Returns the first row with that id, or null; the callers turn null into "not active" or an empty
// text.
const CallContactStandIn* CallStandIn::find(const QString& contactId) const {
    const auto found = std::find_if(people_.begin(), people_.end(), [&contactId](const CallContactStandIn* person) {
        return person->property("id").toString() == contactId;
    });
    return found != people_.end() ? *found : nullptr;
}

bool CallStandIn::isContactActive(const QString& contactId) const {
    const CallContactStandIn* person = find(contactId);
    return person != nullptr && person->property("isActive").toBool();
}

QString CallStandIn::getCallStatusText(const QString& contactId) const {
    const CallContactStandIn* person = find(contactId);
    return person != nullptr ? person->property("status").toString() : QString();
}

void CallStandIn::step(const QString& state) {
    struct Step {
        bool incoming;
        QString status;
        bool active;
    };
    static const QHash<QString, Step> steps{{QStringLiteral("incoming"), {true, QStringLiteral("Incoming"), false}},
                                            {QStringLiteral("dialing"), {false, QStringLiteral("Dialing"), false}},
                                            {QStringLiteral("answered"), {false, QStringLiteral("Authenticating"), false}},
                                            {QStringLiteral("running"), {false, QStringLiteral("Authenticated"), true}},
                                            {QStringLiteral("held"), {false, QStringLiteral("Paused"), false}}};
    const auto found = steps.find(state);
    if (found == steps.end()) {
        // A mistyped state name stops the test program instead of leaving the call in its former
        // state.
        qFatal("No call step %s", qPrintable(state));
    }
    // Must come before the next line, since it resets the incoming flag to false.
    startPeople(false);
    incoming_ = found->incoming;
    // The 125 seconds are fixed, so a view that shows the duration has 2 minutes 5 seconds to
    // display.
    addPerson(QStringLiteral("bob"), QStringLiteral("Bob Demo"), found->status, found->active, false, 125);
    announce();
}

void CallStandIn::startPeople(bool ownUserHosts) {
    // Rows of earlier steps stay alive as long as the call: views may still hold them.
    people_.clear();
    incoming_ = false;
    people_.append(new CallContactStandIn({QStringLiteral("me"), QStringLiteral("Alice Demo"), QStringLiteral("You"),
                                           false, ownUserHosts, 0},
                                          this));
}

void CallStandIn::addPerson(const QString& id, const QString& screenName, const QString& status, bool isActive,
                            bool isHost, int seconds) {
    // Sends no signal, so several people can be added before one announce() shows them together.
    people_.append(new CallContactStandIn({id, screenName, status, isActive, isHost, seconds}, this));
}

#pragma once

// The steps a demo flow asks of a user's window driver (demo/driver), as JSON requests, and
// the walks that play them in order for one or several users. Every flow between users'
// programs builds its steps here, so that a request's fields are spelled in one place.

#include "UserWindow.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <utility>

namespace driversteps {

// An enrolment makes the device's key, registers and downloads the phone book.
constexpr int kEnrolmentMilliseconds = 180'000;
// A room or a message reaches a device over SIP once the other side has seen it registered.
constexpr int kOverSipMilliseconds = 120'000;
// What the window shows after an input event.
constexpr int kShownMilliseconds = 30'000;

// A request of the window driver: the command with its fields.
QJsonObject request(const QString& command, QJsonObject fields = {});

// A wait for a visible item by name whose property matches the value as the command asks
// ("wait": reads it, "waitContains": holds it, "waitMatches": matches it as a regular
// expression, "waitPassed": has read it since the mark).
QJsonObject waitFor(const QString& objectName, const QString& property, const QString& value, int timeout,
                    const QString& how = QStringLiteral("wait"));

// A mark from which the driver keeps the values that the property of the items of the name
// takes, for waitPassed.
QJsonObject mark(const QString& objectName, const QString& property);

// A wait for the property of an item of the name to have read the value since the mark.
QJsonObject waitPassed(const QString& objectName, const QString& property, const QString& value, int timeout);

// A wait for an item of the name whose text holds the text, as long as a message over SIP takes.
QJsonObject waitForTextHeld(const QString& objectName, const QString& text);

QJsonObject waitGone(const QString& objectName, int timeout);

// A wait for a visible text anywhere in the window.
QJsonObject waitForText(const QString& text);

QJsonObject click(const QString& objectName);
// The pointer left resting on the middle of the item.
QJsonObject hover(const QString& objectName);
QJsonObject type(const QString& text);

// A file of a file manager dragged onto the middle of the item and dropped there.
QJsonObject drop(const QString& objectName, const QString& file);

// The clipboard holds the file as a file manager's copy gives it.
QJsonObject copyFile(const QString& file);

// The path typed into the open file dialog, which then closes with it chosen.
QJsonObject chooseFile(const QString& file);

// In the open Qt Quick file dialog (the program's save dialogs), the name filter of that text
// picked and the path typed as the file's name, then saved; the dialog then closes.
QJsonObject saveFile(const QString& file, const QString& filter);

QJsonObject key(const QString& name);

// A command without fields of its own, bounded by the time-out where it waits.
QJsonObject command(const QString& name, int timeout = 0);

// A picture of the window written to the file.
QJsonObject picture(const QString& file);

// A wait for a visible item by name whose property reads the value: within what the window
// shows after an input event, or within what a room or a message over SIP takes.
QJsonObject waitShown(const QString& objectName, const QString& property, const QString& value);
QJsonObject waitOverSip(const QString& objectName, const QString& property, const QString& value);

// The side menu's entry of a page, by its place: 0 Overview, 1 Contacts, 2 Recents, 3 Favorites,
// 4 Conferences.
QJsonObject openMenuEntry(int index);

// A person's page from the Contacts tab through the typed start of the name.
QList<QJsonObject> openPersonsPage(const QString& typed, const QString& name);

// The side menu's "Create a chat", whose page takes the typed names at once.
QList<QJsonObject> openNewConversation();

// On the new conversation page, the person whose first name is typed, picked as the field's
// chip of that index.
QList<QJsonObject> pickPerson(const QString& firstName, int chip);

// The room just opened: its name in the header, then the text sent there until it is "Sent".
QList<QJsonObject> sendInOpenedRoom(const QString& roomName, const QString& text);

// The room that the side menu lists on top once its message has come, opened: its name in the
// header and the text among its messages. A row's index moves with the newest message, so the
// row is waited for by its name before it is clicked.
QList<QJsonObject> readInNewestRoom(const QString& roomName, const QString& text);

// The user's window saved as a picture of the name in the test's working folder, for a person
// to look at: empty when it was, else what failed.
QString savePicture(UserWindow& user, const QString& name);

// Today in the long form of the day dividers and the history headings.
QString today();

// The steps of a flow, in order, up to the first that fails: empty when all went, else that
// failure, naming the user, the step and what was awaited.
QString walk(UserWindow& user, const QList<QJsonObject>& steps);

// Starts the demo organisation with the users, then each user's program, enrolled and its
// window active: empty when all are, else the first failure.
QString startEnrolled(DemoOrganisation& organisation, const QList<UserWindow*>& users);

// One user's steps in a flow of several users.
using Turn = std::pair<UserWindow*, QList<QJsonObject>>;

// The users' turns in order, each walked as above, up to the first failure.
QString play(const QList<Turn>& turns);

} // namespace driversteps

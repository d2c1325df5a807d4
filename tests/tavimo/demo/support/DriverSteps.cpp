/*
 * Builds the JSON requests for a user's window driver and plays them through UserWindow::ask. The
 * small functions each return one request, and the longer ones string these together into lists
 * for a task in the window, such as opening a room and reading a message. walk sends a list to one
 * user and play does so for several users in turn; both stop at the first failure text, and an
 * empty string means success. startEnrolled comes before all of them, as it brings up the
 * organisation and the programs that answer.
 */
#include "DriverSteps.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>

namespace driversteps {

QJsonObject request(const QString& command, QJsonObject fields) {
    // The command is inserted last, so it replaces a field of the same name that the caller may
    // have passed.
    fields.insert(QStringLiteral("command"), command);
    return fields;
}

QJsonObject waitFor(const QString& objectName, const QString& property, const QString& value, int timeout,
                    const QString& how) {
    // The time-out is read twice: it travels to the driver as a field, and UserWindow::ask adds
    // its own margin to it when it waits for the reply.
    return request(how, {{QStringLiteral("objectName"), objectName},
                         {QStringLiteral("property"), property},
                         {QStringLiteral("value"), value},
                         {QStringLiteral("timeout"), timeout}});
}

QJsonObject mark(const QString& objectName, const QString& property) {
    return request(QStringLiteral("mark"),
                   {{QStringLiteral("objectName"), objectName}, {QStringLiteral("property"), property}});
}

QJsonObject waitPassed(const QString& objectName, const QString& property, const QString& value,
                       int timeout) {
    // Needs an earlier mark request for the same item name and property, since the values are kept
    // from that mark on.
    return waitFor(objectName, property, value, timeout, QStringLiteral("waitPassed"));
}

QJsonObject waitForTextHeld(const QString& objectName, const QString& text) {
    return waitFor(objectName, QStringLiteral("text"), text, kOverSipMilliseconds,
                   QStringLiteral("waitContains"));
}

QJsonObject waitGone(const QString& objectName, int timeout) {
    return request(QStringLiteral("waitGone"),
                   {{QStringLiteral("objectName"), objectName}, {QStringLiteral("timeout"), timeout}});
}

QJsonObject waitForText(const QString& text) {
    return request(QStringLiteral("waitText"),
                   {{QStringLiteral("text"), text}, {QStringLiteral("timeout"), kShownMilliseconds}});
}

QJsonObject click(const QString& objectName) {
    // Carries no time-out, so UserWindow::ask reads 0 and waits for the reply only as long as its
    // margin.
    return request(QStringLiteral("click"), {{QStringLiteral("objectName"), objectName}});
}

QJsonObject hover(const QString& objectName) {
    return request(QStringLiteral("hover"), {{QStringLiteral("objectName"), objectName}});
}

QJsonObject type(const QString& text) {
    return request(QStringLiteral("type"), {{QStringLiteral("text"), text}});
}

QJsonObject drop(const QString& objectName, const QString& file) {
    return request(QStringLiteral("drop"),
                   {{QStringLiteral("objectName"), objectName}, {QStringLiteral("file"), file}});
}

QJsonObject copyFile(const QString& file) {
    return request(QStringLiteral("copyFile"), {{QStringLiteral("file"), file}});
}

QJsonObject chooseFile(const QString& file) {
    return request(QStringLiteral("chooseFile"),
                   {{QStringLiteral("file"), file}, {QStringLiteral("timeout"), kShownMilliseconds}});
}

QJsonObject saveFile(const QString& file, const QString& filter) {
    return request(QStringLiteral("saveFile"), {{QStringLiteral("file"), file},
                                                {QStringLiteral("filter"), filter},
                                                {QStringLiteral("timeout"), kShownMilliseconds}});
}

QJsonObject key(const QString& name) {
    return request(QStringLiteral("key"), {{QStringLiteral("key"), name}});
}

QJsonObject command(const QString& name, int timeout) {
    // With the default of 0 the field is still sent, and the wait for the reply is then the margin
    // alone.
    return request(name, {{QStringLiteral("timeout"), timeout}});
}

QJsonObject picture(const QString& file) {
    return request(QStringLiteral("picture"), {{QStringLiteral("file"), file}});
}

QJsonObject waitShown(const QString& objectName, const QString& property, const QString& value) {
    return waitFor(objectName, property, value, kShownMilliseconds);
}

QJsonObject waitOverSip(const QString& objectName, const QString& property, const QString& value) {
    return waitFor(objectName, property, value, kOverSipMilliseconds);
}

QJsonObject openMenuEntry(int index) {
    return click(QStringLiteral("menuItem_%1").arg(index));
}

QList<QJsonObject> openPersonsPage(const QString& typed, const QString& name) {
    // The found name is awaited before the click, so that row 0 is clicked after the list has
    // answered the typed text. With "An" typed, the name might be "Anna Demo"; the last step
    // awaits the same name on the opened page.
    return {openMenuEntry(1),
            click(QStringLiteral("searchInputTextEdit")),
            type(typed),
            waitShown(QStringLiteral("nameLine"), QStringLiteral("text"), name),
            click(QStringLiteral("contact_0")),
            waitShown(QStringLiteral("name"), QStringLiteral("text"), name)};
}

QList<QJsonObject> openNewConversation() {
    // The search field must have the focus before this list ends, because pickPerson types without
    // clicking into a field first.
    return {click(QStringLiteral("createMessageButton")),
            waitShown(QStringLiteral("searchInput"), QStringLiteral("activeFocus"), QStringLiteral("true"))};
}

QList<QJsonObject> pickPerson(const QString& firstName, int chip) {
    // Demo users share the last name "Demo": "Anna" with chip 1 awaits "Anna Demo" in the list and
    // then in "chip_1/label".
    const QString name = firstName + QStringLiteral(" Demo");
    // The typed name must leave exactly one contact. Waiting for the count and then for the name
    // keeps the click from landing on a row of the list as it was before the typing.
    return {type(firstName),
            waitShown(QStringLiteral("contactList"), QStringLiteral("count"), QStringLiteral("1")),
            waitShown(QStringLiteral("contactList/contact_0/nameLine"), QStringLiteral("text"), name),
            click(QStringLiteral("contactList/contact_0")),
            waitShown(QStringLiteral("chip_%1/label").arg(chip), QStringLiteral("text"), name)};
}

QList<QJsonObject> sendInOpenedRoom(const QString& roomName, const QString& text) {
    // The header is awaited first, so that the text is not typed into a room shown before. The
    // wait for "Sent" has the longer SIP limit, as the message has to leave the device.
    return {waitOverSip(QStringLiteral("roomNameItem"), QStringLiteral("text"), roomName),
            click(QStringLiteral("messageTextEdit")), type(text), key(QStringLiteral("Return")),
            waitOverSip(QStringLiteral("sendStatus"), QStringLiteral("text"), QStringLiteral("Sent"))};
}

QList<QJsonObject> readInNewestRoom(const QString& roomName, const QString& text) {
    // The row may take the SIP limit to appear, but the header only the shorter window limit,
    // since the room is already on the device by then. The text needs only to be contained in a
    // message, not to equal it.
    return {waitOverSip(QStringLiteral("room_0/name"), QStringLiteral("text"), roomName),
            click(QStringLiteral("room_0")),
            waitShown(QStringLiteral("roomNameItem"), QStringLiteral("text"), roomName),
            waitForTextHeld(QStringLiteral("messageText"), text)};
}

QString savePicture(UserWindow& user, const QString& name) {
    const QString file = QDir::current().filePath(name);
    // A picture left from an earlier run would otherwise pass the check below even if nothing new
    // was written.
    QFile::remove(file);
    if (QString notTaken = user.ask(picture(file)); !notTaken.isEmpty()) {
        return notTaken;
    }
    // QImage is null both when the file is missing and when it cannot be decoded, so either case
    // is reported with the path.
    return QImage(file).isNull() ? file + QStringLiteral(" holds no picture") : QString();
}

QString today() {
    // The locale is fixed to US English, so the text does not depend on the machine: 5 March 2024
    // gives "Tuesday, March 5, 2024".
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(QDate::currentDate(), QLocale::LongFormat);
}

QString walk(UserWindow& user, const QList<QJsonObject>& steps) {
    // ask returns only after the driver's reply or a failure, so a step is never sent while the
    // one before is still unanswered.
    for (const QJsonObject& step : steps) {
        const QString failed = user.ask(step);
        if (!failed.isEmpty()) {
            return failed;
        }
    }
    return {};
}

QString play(const QList<Turn>& turns) {
    // Turns do not overlap: the second user's first step is sent after the first user's last one
    // was answered. A user may appear in several turns, as in a conversation back and forth.
    for (const auto& [user, steps] : turns) {
        const QString failed = walk(*user, steps);
        if (!failed.isEmpty()) {
            return failed;
        }
    }
    return {};
}

QString startEnrolled(DemoOrganisation& organisation, const QList<UserWindow*>& users) {
    QStringList names;
    for (const UserWindow* user : users) {
        names << user->name();
    }
    // The organisation must be ready first, because each program's start takes the CA file, the
    // invitation and the resolver configuration from it.
    if (QString failed = organisation.start(names); !failed.isEmpty()) {
        return failed;
    }
    for (UserWindow* user : users) {
        if (QString notStarted = user->start(organisation); !notStarted.isEmpty()) {
            return notStarted;
        }
    }
    // A second loop, so that all programs are already running and can enrol side by side while the
    // first one is awaited.
    for (UserWindow* user : users) {
        const QString notReady = walk(*user, {command(QStringLiteral("enrolled"), kEnrolmentMilliseconds),
                                              command(QStringLiteral("activate"), kShownMilliseconds)});
        if (!notReady.isEmpty()) {
            return notReady;
        }
    }
    return {};
}

} // namespace driversteps

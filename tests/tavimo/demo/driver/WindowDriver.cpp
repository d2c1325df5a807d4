#include "WindowDriver.h"

#include "DemoProgramWindow.h"
#include "PropertyTrail.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDropEvent>
#include <QFileDialog>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {
constexpr int kPollMilliseconds = 50;
// Within the test's margin for a request without a time-out of its own.
constexpr int kSettleMilliseconds = 25'000;

void writeLine(const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// An item's name, or a path "outer/inner" naming an item inner inside an item outer, as a row's
// text inside the row a list names by its index.
bool named(const QQuickItem* item, const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (item->objectName() != path.mid(slash + 1)) {
        return false;
    }
    if (slash < 0) {
        return true;
    }
    const QString outer = path.left(slash);
    for (const QQuickItem* parent = item->parentItem(); parent != nullptr; parent = parent->parentItem()) {
        if (named(parent, outer)) {
            return true;
        }
    }
    return false;
}

// What a file manager offers for its file: the file's address and, for a program that takes
// text only, its path.
QMimeData* fileManagerData(const QString& file) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    data->setText(file);
    return data;
}

QFileDialog* openFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The text an item shows, as a reader sees it: a text edit's own plain text, else the text
// read in the item's format, so that mark-up that would draw as mark-up shows in it as such.
QString shownText(QQuickItem* item) {
    const QString text = item->property("text").toString();
    if (item->metaObject()->indexOfMethod("getText(int,int)") >= 0) {
        QString plain;
        const bool read =
            QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                      Q_ARG(int, item->property("length").toInt()));
        return read ? plain : QStringLiteral("(the text edit's text could not be read)");
    }
    // Qt Quick's Text formats: Qt's own, and its StyledText (4), a subset of HTML.
    const int format = item->property("textFormat").toInt();
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) {
        return text;
    }
    QTextDocument document;
    if (format == Qt::MarkdownText) {
        document.setMarkdown(text);
    } else {
        document.setHtml(text);
    }
    return document.toPlainText();
}

// A property of an item as text; "shownText" is the text as shown (above).
QString propertyText(QQuickItem* item, const QByteArray& property) {
    return property == "shownText" ? shownText(item) : item->property(property.constData()).toString();
}

// The name of the file name field of Qt Quick's own file dialog, in every style.
const QString kFileNameField = QStringLiteral("fileNameTextField");

QQuickItem* firstVisible(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted) {
    if (item == nullptr || !item->isVisible()) {
        return nullptr;
    }
    if (wanted(item)) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = firstVisible(child, wanted)) {
            return found;
        }
    }
    return nullptr;
}

// The button that takes the chosen file, beside the file name field of Qt Quick's dialog: Qt 6.4
// labels it "Open" even where the dialog saves.
QQuickItem* acceptButton(QQuickItem* fileName) {
    return firstVisible(fileName->parentItem(), [](QQuickItem* item) {
        const QString text = item->property("text").toString();
        return item->inherits("QQuickAbstractButton") &&
               (text == QLatin1String("Save") || text == QLatin1String("Open"));
    });
}
} // namespace

WindowDriver::WindowDriver(DemoProgramWindow& program, QObject* parent)
    : QObject(parent), program_(program), window_(*program.window()),
      input_(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&input_, &QSocketNotifier::activated, this, &WindowDriver::readRequests);
    poll_.setInterval(kPollMilliseconds);
    // Emitted on this thread once the items' polish (a list placing its rows) is done.
    connect(&window_, &QQuickWindow::afterAnimating, this, [this] { ++framesLaidOut_; });
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (check_()) {
            poll_.stop();
            answer(true);
        } else if (QDateTime::currentMSecsSinceEpoch() > deadline_) {
            poll_.stop();
            answer(false, QStringLiteral("not within the time: ") + awaited_());
        }
    });
}

WindowDriver::~WindowDriver() = default;

void WindowDriver::readRequests() {
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        input_.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    pending_.append(buffer, got);
    handleNext();
}

void WindowDriver::handleNext() {
    // One request at a time: the next is taken once the last is answered.
    const qsizetype end = pending_.indexOf('\n');
    if (busy_ || end < 0) {
        return;
    }
    const QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    busy_ = true;
    handle(QJsonDocument::fromJson(line).object());
}

void WindowDriver::handle(const QJsonObject& request) {
    const QString command = request.value(QStringLiteral("command")).toString();
    const int timeout = request.value(QStringLiteral("timeout")).toInt();
    const QString name = request.value(QStringLiteral("objectName")).toString();
    const QString text = request.value(QStringLiteral("text")).toString();
    if (command == QLatin1String("enrolled")) {
        answerWhen([this] { return program_.isEnrolled(); }, timeout, QStringLiteral("the ready state"));
    } else if (command == QLatin1String("activate")) {
        window_.requestActivate();
        answerWhen([this] { return window_.isActive(); }, timeout, QStringLiteral("the window to be active"));
    } else if (command == QLatin1String("wait")) {
        const QString value = request.value(QStringLiteral("value")).toString();
        answerWhenItem(
            name, request.value(QStringLiteral("property")).toString(), QStringLiteral("is"), value,
            [value](const QString& shown) { return shown == value; }, timeout);
    } else if (command == QLatin1String("waitContains")) {
        const QString value = request.value(QStringLiteral("value")).toString();
        answerWhenItem(
            name, request.value(QStringLiteral("property")).toString(), QStringLiteral("holds"), value,
            [value](const QString& shown) { return shown.contains(value); }, timeout);
    } else if (command == QLatin1String("waitMatches")) {
        const QRegularExpression pattern(request.value(QStringLiteral("value")).toString());
        answerWhenItem(
            name, request.value(QStringLiteral("property")).toString(), QStringLiteral("matches"),
            pattern.pattern(), [pattern](const QString& shown) { return pattern.match(shown).hasMatch(); },
            timeout);
    } else if (command == QLatin1String("waitGone")) {
        answerWhen([this, name] { return visibleItem(name) == nullptr; }, timeout,
                   QStringLiteral("no visible \"%1\"").arg(name));
    } else if (command == QLatin1String("waitText")) {
        answerWhen(
            [this, text] {
                return visibleItemWhere(
                           [&text](QQuickItem* item) { return item->property("text") == text; }) != nullptr;
            },
            timeout, QStringLiteral("a visible item showing \"%1\"").arg(text));
    } else if (command == QLatin1String("mark")) {
        mark(name, request.value(QStringLiteral("property")).toString());
    } else if (command == QLatin1String("waitPassed")) {
        answerWhenPassed(name, request.value(QStringLiteral("property")).toString(),
                         request.value(QStringLiteral("value")).toString(), timeout);
    } else if (command == QLatin1String("click")) {
        click(name);
    } else if (command == QLatin1String("hover")) {
        hover(name);
    } else if (command == QLatin1String("drop")) {
        const QString file = request.value(QStringLiteral("file")).toString();
        pointAtSettled(name, QStringLiteral("dropped on"),
                       [this, file](QPoint middle) { drop(middle, file); });
    } else if (command == QLatin1String("copyFile")) {
        QGuiApplication::clipboard()->setMimeData(
            fileManagerData(request.value(QStringLiteral("file")).toString()));
        answer(true);
    } else if (command == QLatin1String("chooseFile")) {
        chooseFile(request.value(QStringLiteral("file")).toString(), timeout);
    } else if (command == QLatin1String("saveFile")) {
        saveFile(request.value(QStringLiteral("file")).toString(),
                 request.value(QStringLiteral("filter")).toString(), timeout);
    } else if (command == QLatin1String("type")) {
        type(text);
        answer(true);
    } else if (command == QLatin1String("key")) {
        pressKey(request.value(QStringLiteral("key")).toString());
    } else if (command == QLatin1String("picture")) {
        const QString file = request.value(QStringLiteral("file")).toString();
        const bool saved = window_.grabWindow().save(file);
        answer(saved, saved ? QString() : QStringLiteral("the picture was not saved as ") + file);
    } else {
        answer(false, QStringLiteral("no such request: ") + command);
    }
}

void WindowDriver::type(const QString& text) {
    // One key event a code point: an emoji beyond the basic plane comes as one character, as a
    // keyboard's input method gives it, not as two halves of a surrogate pair.
    for (const char32_t codePoint : text.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        // Letters and digits of ASCII have the key of their upper case; the rest is text alone.
        const Qt::Key key = codePoint < 128 && character.front().isLetterOrNumber()
                                ? static_cast<Qt::Key>(character.toUpper().front().unicode())
                                : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, &window_, key, character, Qt::NoModifier);
    }
}

void WindowDriver::pressKey(const QString& keyName) {
    const QKeySequence sequence = QKeySequence::fromString(keyName);
    if (sequence.count() != 1) {
        answer(false, QStringLiteral("no such key: ") + keyName);
        return;
    }
    const QKeyCombination combination = sequence[0];
    QTest::keyClick(&window_, combination.key(), combination.keyboardModifiers());
    answer(true);
}

void WindowDriver::answerWhen(const Check& check, int timeoutMilliseconds, const QString& awaited) {
    answerWhen(check, timeoutMilliseconds, [awaited] { return awaited; });
}

void WindowDriver::answerWhen(const Check& check, int timeoutMilliseconds,
                              const std::function<QString()>& awaited) {
    check_ = check;
    awaited_ = awaited;
    deadline_ = QDateTime::currentMSecsSinceEpoch() + timeoutMilliseconds;
    poll_.start();
}

void WindowDriver::answerWhenItem(const QString& objectName, const QString& property, const QString& relation,
                                  const QString& value, const std::function<bool(const QString&)>& matches,
                                  int timeoutMilliseconds) {
    const QByteArray propertyName = property.toUtf8();
    answerWhen(
        [this, objectName, propertyName, matches] {
            return visibleItemWhere([&](QQuickItem* item) {
                       return named(item, objectName) && matches(propertyText(item, propertyName));
                   }) != nullptr;
        },
        timeoutMilliseconds,
        QStringLiteral("a visible \"%1\" whose %2 %3 \"%4\"").arg(objectName, property, relation, value));
}

void WindowDriver::mark(const QString& objectName, const QString& property) {
    trails_[objectName + u'.' + property] =
        std::make_unique<PropertyTrail>(window_, objectName, property.toUtf8());
    answer(true);
}

const PropertyTrail* WindowDriver::markedTrail(const QString& objectName, const QString& property) {
    const auto trail = trails_.find(objectName + u'.' + property);
    if (trail == trails_.end()) {
        answer(false, QStringLiteral("no mark on the %1 of \"%2\"").arg(property, objectName));
        return nullptr;
    }
    return trail->second.get();
}

void WindowDriver::answerWhenPassed(const QString& objectName, const QString& property, const QString& value,
                                    int timeoutMilliseconds) {
    const PropertyTrail* kept = markedTrail(objectName, property);
    if (kept == nullptr) {
        return;
    }
    answerWhen([kept, value] { return kept->hasTaken(value); }, timeoutMilliseconds,
               [=] {
                   return QStringLiteral(
                              "the %1 of \"%2\" to have read \"%3\" since the mark (it read: \"%4\")")
                       .arg(property, objectName, value, kept->taken().join(QStringLiteral("\", \"")));
               });
}

// A person points at what a drawn frame shows, once the page has come to rest: no page is
// sliding (a stack view takes no input until its transition ends, and under load a transition
// lasts seconds) and the same item's middle has stayed put while a frame was laid out, so that
// a row the list is still placing is not clicked where it is about to leave, nor a row that an
// insertion is about to move away from the name.
void WindowDriver::click(const QString& objectName) {
    pointAtSettled(objectName, QStringLiteral("clicked"), [this](QPoint middle) {
        QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, middle);
    });
}

// The pointer comes to rest on the item as a mouse does, by moves: from just beside the middle
// onto it, so that the window sees a move even where the pointer already was.
void WindowDriver::hover(const QString& objectName) {
    pointAtSettled(objectName, QStringLiteral("hovered"), [this](QPoint middle) {
        QTest::mouseMove(&window_, middle - QPoint(1, 1));
        QTest::mouseMove(&window_, middle);
    });
}

void WindowDriver::pointAtSettled(const QString& objectName, const QString& done,
                                  const std::function<void(QPoint)>& act) {
    auto seen = std::make_shared<std::optional<Sight>>();
    answerWhen(
        [this, objectName, seen, act] {
            if (!atRest(visibleItem(objectName), *seen)) {
                return false;
            }
            act((*seen)->middle.toPoint());
            return true;
        },
        kSettleMilliseconds,
        QStringLiteral("a visible \"%1\" on a page at rest, staying put while a frame is laid out, to be %2")
            .arg(objectName, done));
}

bool WindowDriver::atRest(const QQuickItem* item, std::optional<Sight>& seen) {
    if (item == nullptr || pageSliding()) {
        window_.update();
        seen.reset();
        return false;
    }
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!seen.has_value() || seen->item != item || seen->middle != middle) {
        seen = Sight{item, middle, framesLaidOut_};
    }
    if (seen->frame == framesLaidOut_) {
        window_.update();
        return false;
    }
    return true;
}

void WindowDriver::clickAt(const QQuickItem* item) {
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
}

// The events a drag from another program brings to the window: it enters at the point, moves
// there and is dropped as a copy.
void WindowDriver::drop(QPoint middle, const QString& file) {
    const std::unique_ptr<QMimeData> data(fileManagerData(file));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(middle, actions, data.get(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window_, &enter);
    QDragMoveEvent move(middle, actions, data.get(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window_, &move);
    QDropEvent dropped(QPointF(middle), actions, data.get(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window_, &dropped);
}

// As a person answers the dialog: the path typed over the proposed name, then Return, again
// while the dialog stays open (the first Return may only close the completer's list).
void WindowDriver::chooseFile(const QString& file, int timeoutMilliseconds) {
    auto typed = std::make_shared<bool>(false);
    answerWhen(
        [typed, file] {
            QFileDialog* dialog = openFileDialog();
            if (dialog == nullptr) {
                return *typed;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name == nullptr) {
                return false;
            }
            if (!*typed) {
                dialog->activateWindow();
                name->setFocus();
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(name, file);
                *typed = true;
            }
            QTest::keyClick(name, Qt::Key_Return);
            return false;
        },
        timeoutMilliseconds, QStringLiteral("a file dialog that takes the typed path \"%1\"").arg(file));
}

// As a person answers Qt Quick's own dialog, which draws in the window: the filter picked from
// the list its box opens, the path typed over the proposed name, then its button clicked, each once
// what it points at has come to rest.
void WindowDriver::saveFile(const QString& file, const QString& filter, int timeoutMilliseconds) {
    enum class Step { Filter, Name, Accept, Closing };
    struct Progress {
        Step step = Step::Filter;
        std::optional<Sight> seen;
    };
    auto progress = std::make_shared<Progress>();
    const auto next = [progress](Step step) {
        progress->step = step;
        progress->seen.reset();
    };
    answerWhen(
        [this, progress, next, file, filter] {
            QQuickItem* fileName = visibleItem(kFileNameField);
            if (progress->step == Step::Closing || fileName == nullptr) {
                return progress->step == Step::Closing && fileName == nullptr;
            }
            if (progress->step == Step::Filter && pickFilter(fileName, filter, progress->seen)) {
                next(Step::Name);
            } else if (progress->step == Step::Name && atRest(fileName, progress->seen)) {
                clickAt(fileName);
                QTest::keyClick(&window_, Qt::Key_A, Qt::ControlModifier);
                type(file);
                next(Step::Accept);
            } else if (QQuickItem* save = acceptButton(fileName);
                       progress->step == Step::Accept && atRest(save, progress->seen)) {
                clickAt(save);
                next(Step::Closing);
            }
            return false;
        },
        timeoutMilliseconds,
        [progress, file, filter] {
            static const QStringList kSteps{
                QStringLiteral("the filter to be picked"), QStringLiteral("the name to be typed"),
                QStringLiteral("its button to be clicked"), QStringLiteral("it to close")};
            return QStringLiteral("a file dialog that saves as \"%1\" with the filter \"%2\", waiting for %3")
                .arg(file, filter, kSteps.at(static_cast<int>(progress->step)));
        });
}

bool WindowDriver::pickFilter(QQuickItem* fileName, const QString& filter, std::optional<Sight>& seen) {
    QQuickItem* filters = firstVisible(fileName->parentItem(),
                                       [](QQuickItem* item) { return item->inherits("QQuickComboBox"); });
    if (filters == nullptr || filters->property("displayText").toString() == filter) {
        return filters != nullptr;
    }
    const auto* list = filters->property("popup").value<QObject*>();
    if (list == nullptr || !list->property("visible").toBool()) {
        if (atRest(filters, seen)) {
            clickAt(filters);
            seen.reset();
        }
        return false;
    }
    const QQuickItem* choice = visibleItemWhere([&filter](QQuickItem* item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == filter;
    });
    if (list->property("opened").toBool() && atRest(choice, seen)) {
        clickAt(choice);
        seen.reset();
    }
    return false;
}

bool WindowDriver::pageSliding() const {
    return visibleItemWhere([](QQuickItem* item) {
               return item->inherits("QQuickStackView") && item->property("busy").toBool();
           }) != nullptr;
}

void WindowDriver::answer(bool ok, const QString& error) {
    QJsonObject reply{{QStringLiteral("reply"), true}, {QStringLiteral("ok"), ok}};
    if (!ok) {
        reply.insert(QStringLiteral("error"), error);
    }
    writeLine(reply);
    busy_ = false;
    // A request that came with the last one waits in the buffer.
    QTimer::singleShot(0, this, &WindowDriver::handleNext);
}

QQuickItem* WindowDriver::visibleItem(const QString& objectName) const {
    return visibleItemWhere([&objectName](QQuickItem* item) { return named(item, objectName); });
}

QQuickItem* WindowDriver::visibleItemWhere(const std::function<bool(QQuickItem*)>& wanted) const {
    return firstVisible(window_.contentItem(), wanted);
}

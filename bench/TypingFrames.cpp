// How typing feels where the program edits or narrows a list at each keystroke: the time
// from a key (or the search field's new text) to the end of the frame that shows it, in a
// window of the program's QML module, over people of the phone book made in memory.
// - BM_ComposerKeystroke: one character typed at the end of a draft of 1,000, 2,000 or
//   10,000 characters in the message editor (goal at 2,000: 16.7 ms); its reference in the
//   same run, BM_ReferencePlainTextAreaKeystroke: Qt's plain TextArea with the same draft.
// - BM_MentionListKeystroke: "@" and a query typed in the message editor, the last key timed,
//   with the mention list that the chat page shows under the search (goal 20 ms).
// - BM_ContactsPageKeystroke: the contacts page's search field narrowing its list (goal 10 ms).
// - BM_ReferenceProxyKeystroke: the fuzzy search proxy alone over the same contact model,
//   which both lists are made of, with no view.
// People at 1,000, 10,000 and 100,000 (TAVIMO_BENCH_PEOPLE=... for others), drafts as listed
// (TAVIMO_BENCH_DRAFT=...), so that the growth of a keystroke's cost can be read. Each case
// prints the median and the worst time ("median_ms", "worst_ms"); the label names the
// renderer: the software one offscreen, unless a platform is named.
// The stand-in contact service answers from the people in memory; the program's other
// services are not needed by these components.

#include "BenchSupport.h"
#include "QuickBench.h"
#include "SyntheticNames.h"
#include "communication-sdk/Participant.h"
#include "db/DatabaseResultRow.h"
#include "tavimo/models/contacts/Contact.h"
#include "tavimo/models/contacts/ContactCache.h"
#include "tavimo/models/contacts/ContactList.h"
#include "tavimo/models/contacts/ContactModel.h"
#include "tavimo/models/search/FuzzySelectSearchProxyModel.h"
#include "tavimo/text/QMLHelpers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

using vantorel::bench::await;
using vantorel::bench::named;

// The phone book of the stand-in services: its people as the contact service lists them,
// and each person's contact by id, as the avatars ask for it.
class StandInContactService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* contactList READ contactList CONSTANT)
    Q_PROPERTY(QObject* teamList READ emptyList CONSTANT)
    Q_PROPERTY(QObject* companyList READ emptyList CONSTANT)
public:
    explicit StandInContactService(int count) {
        std::vector<std::shared_ptr<vantorel::Participant>> people;
        int index = 0;
        for (const auto& [first, last] : vantorel::bench::syntheticPeople(count)) {
            const std::string id = "person" + std::to_string(index++) + "@example.org";
            vantorel::DatabaseResultRow row;
            row.addText("id", id);
            row.addText("sipid", "sip:" + id);
            row.addText("firstname", first);
            row.addText("lastname", last);
            for (const char* flag : {"registered_vantorel", "fromPhonebook", "isMe", "deleted", "type"}) {
                row.add(flag, vantorel::DatabaseResultValue(int64_t(flag == std::string_view("fromPhonebook"))));
            }
            people.push_back(std::make_shared<vantorel::Participant>(
                row, nullptr, std::weak_ptr<vantorel::MessengerImpl>()));
        }
        list_.setParticipants(std::move(people));
        for (BaseContact* contact : list_.items()) {
            byId_.insert(contact->id(), contact);
        }
    }

    QObject* contactList() { return &list_; }
    QObject* emptyList() { return &empty_; }
    Q_INVOKABLE QObject* getContact(const QString& id) const { return byId_.value(id); }

private:
    // Every contact comes with its participant: the cache never asks the SDK.
    ContactCache cache_{nullptr};
    ContactList list_{&cache_};
    ContactList empty_{&cache_};
    QHash<QString, BaseContact*> byId_;
};

namespace {

constexpr char kManager[] = R"(import QtQuick
QtObject {
    property QtObject contactService
    property QtObject features: QtObject {
        property bool featureAllowNotInRoomMentions: true
    }
    signal mentionsUpdated
})";

constexpr char kContactsPage[] = R"(import QtQuick
import "qrc:/qml/pages"
ContactPage {
    width: 800
    height: 700
})";

// The message editor with the mention list as the chat page places it under an open search.
constexpr char kComposer[] = R"(import QtQuick
import Tavimo
import "qrc:/qml"
import "qrc:/qml/components"
Item {
    width: 600
    height: 400
    property var activeRoom: null
    MessageTextArea {
        id: editor
        objectName: "editor"
        y: 220
        width: 580
    }
    ListView {
        id: mentions
        objectName: "mentionList"
        width: 350
        height: Math.max(10, Math.min(200, contentHeight + topMargin + bottomMargin))
        visible: editor.searchTextState !== null
        model: editor.searchTextState?.model ?? null
        currentIndex: Math.max(0, editor.searchTextState?.model.selectedIndex ?? 0)
        spacing: 4
        topMargin: 4
        bottomMargin: 4
        leftMargin: 4
        rightMargin: 4
        clip: true
        highlightMoveDuration: 0
        delegate: Item {
            id: mentionRow
            required property int index
            required property var model
            width: mentions.width - mentions.leftMargin - mentions.rightMargin
            height: mentionContact.height * scale
            scale: 0.8
            transformOrigin: Item.TopLeft
            ContactItem {
                id: mentionContact
                width: mentionRow.width
                contactModel: mentionRow.model
                displayName: mentionRow.model.screenName
                defaultClick: false
            }
        }
    }
})";

constexpr char kPlainTextArea[] = R"(import QtQuick
import QtQuick.Controls
Item {
    width: 600
    height: 400
    TextArea {
        objectName: "editor"
        y: 220
        width: 580
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        focus: true
    }
})";

// Each keystroke types the last character of a query after the one before it.
const char* const kTyped[] = {"j", "jo", "joh", "john s", "xyz"};

// The stand-in services over count people, the QML engine that publishes them as the
// program does, and one scene of the program's components in a window of its own.
struct Scene {
    Scene(int people, const char* scene) : service(people), frames(window) {
        QQmlComponent managerComponent(&engine);
        managerComponent.setData(kManager, QUrl());
        manager.reset(managerComponent.create());
        manager->setProperty("contactService", QVariant::fromValue<QObject*>(&service));
        engine.rootContext()->setContextProperty(QStringLiteral("Manager"), manager.get());
        engine.rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers);
        QQmlComponent component(&engine);
        component.setData(scene, QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            throw std::runtime_error(component.errorString().toStdString());
        }
        window.resize(int(root->width()), int(root->height()));
        root->setParentItem(window.contentItem());
        window.show();
        window.requestActivate();
        await([this] { return frames.frames() > 0; }, "the window's first frame");
        settle();
    }

    // Turns the event loop until a change's frames are done: a frame, then a while with none.
    void settle() {
        for (int seen = -1; seen != frames.frames();) {
            seen = frames.frames();
            QElapsedTimer quiet;
            quiet.start();
            while (quiet.elapsed() < 50) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
    }

    // The time in ms from the change to the end of the next frame.
    double toNextFrame(const std::function<void()>& change) {
        const int before = frames.frames();
        QElapsedTimer elapsed;
        elapsed.start();
        change();
        await([&] { return frames.frames() > before; }, "a frame after a keystroke");
        return double(elapsed.nsecsElapsed()) / 1e6;
    }

    void type(QObject* target, const QString& text) {
        for (const QChar character : text) {
            key(target, Qt::Key(character.toUpper().unicode()), QString(character));
        }
    }

    void key(QObject* target, Qt::Key key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &release);
    }

    StandInContactService service;
    QMLHelpers helpers{nullptr, [] { return false; }};
    QQmlEngine engine;
    std::unique_ptr<QObject> manager;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    vantorel::bench::FrameTimes frames;
};

// The median and the worst of the times as counters; the label names the renderer.
void report(benchmark::State& state, std::vector<double> times, const QQuickWindow* window) {
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["worst_ms"] = times.empty() ? 0 : times.back();
    if (window != nullptr) {
        state.SetLabel(window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                           ? "software renderer"
                           : "OpenGL");
    }
}

// The editor's focus, so that keys sent to the window reach it.
QQuickItem* focusedEditor(Scene& scene) {
    auto* editor = qobject_cast<QQuickItem*>(named(scene.root.get(), QStringLiteral("editor")));
    editor->forceActiveFocus();
    await([&] { return scene.window.activeFocusItem() == editor; }, "the editor's focus");
    return editor;
}

// One character typed at the end of a draft of the given length, taken out again untimed.
void keystrokeAtTheEndOfADraft(benchmark::State& state, const char* sceneText) {
    vantorel::bench::QuickApplication application("bench_TypingFrames");
    Scene scene(0, sceneText);
    QQuickItem* editor = focusedEditor(scene);
    QString draft;
    while (draft.size() < state.range(0)) {
        draft += QStringLiteral("Typing a long message goes on and on. ");
    }
    draft.truncate(state.range(0));
    editor->setProperty("text", draft);
    editor->setProperty("cursorPosition", editor->property("length"));
    scene.settle();
    std::vector<double> times;
    for (auto _ : state) {
        times.push_back(scene.toNextFrame([&] { scene.key(&scene.window, Qt::Key_A, QStringLiteral("a")); }));
        state.SetIterationTime(times.back() / 1e3);
        state.PauseTiming();
        scene.settle();
        scene.key(&scene.window, Qt::Key_Backspace);
        scene.settle();
        state.ResumeTiming();
    }
    report(state, std::move(times), &scene.window);
}

void draftLengths(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"draft"});
    for (const int length : vantorel::bench::sizesFrom("TAVIMO_BENCH_DRAFT", {1000, 2000, 10000})) {
        benchmark->Args({length});
    }
}

void BM_ComposerKeystroke(benchmark::State& state) {
    keystrokeAtTheEndOfADraft(state, kComposer);
}
BENCHMARK(BM_ComposerKeystroke)
    ->Apply(draftLengths)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(30))
    ->Unit(benchmark::kMillisecond);

void BM_ReferencePlainTextAreaKeystroke(benchmark::State& state) {
    keystrokeAtTheEndOfADraft(state, kPlainTextArea);
}
BENCHMARK(BM_ReferencePlainTextAreaKeystroke)
    ->Apply(draftLengths)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(30))
    ->Unit(benchmark::kMillisecond);

// Every typed query at every size: (query index, people).
void typedAtSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"typed", "people"});
    for (const int count : vantorel::bench::sizesFrom("TAVIMO_BENCH_PEOPLE", {1000, 10000, 100000})) {
        for (int typed = 0; typed < int(std::size(kTyped)); ++typed) {
            benchmark->Args({typed, count});
        }
    }
}

// The query typed so far (before its last key) and the last key's text.
QString typedBefore(const benchmark::State& state) {
    return QString::fromUtf8(kTyped[state.range(0)]).chopped(1);
}
QString typedLast(const benchmark::State& state) {
    return QString::fromUtf8(kTyped[state.range(0)]).right(1);
}

void BM_MentionListKeystroke(benchmark::State& state) {
    vantorel::bench::QuickApplication application("bench_TypingFrames");
    Scene scene(int(state.range(1)), kComposer);
    QQuickItem* editor = focusedEditor(scene);
    const QString before = typedBefore(state);
    const QString last = typedLast(state);
    auto* list = named(scene.root.get(), QStringLiteral("mentionList"));
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        editor->setProperty("text", QString());
        scene.settle();
        scene.type(&scene.window, QStringLiteral("@") + before);
        scene.settle();
        state.ResumeTiming();
        times.push_back(scene.toNextFrame([&] { scene.type(&scene.window, last); }));
        state.SetIterationTime(times.back() / 1e3);
    }
    state.counters["shown"] = list->property("count").toInt();
    report(state, std::move(times), &scene.window);
}
BENCHMARK(BM_MentionListKeystroke)
    ->Apply(typedAtSizes)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(20))
    ->Unit(benchmark::kMillisecond);

void BM_ContactsPageKeystroke(benchmark::State& state) {
    vantorel::bench::QuickApplication application("bench_TypingFrames");
    Scene scene(int(state.range(1)), kContactsPage);
    QObject* field = named(scene.root.get(), QStringLiteral("searchInputTextEdit"));
    QObject* list = named(scene.root.get(), QStringLiteral("contactsList"));
    const QString before = typedBefore(state);
    const QString last = typedLast(state);
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        field->setProperty("text", before);
        scene.settle();
        state.ResumeTiming();
        times.push_back(scene.toNextFrame([&] { field->setProperty("text", before + last); }));
        state.SetIterationTime(times.back() / 1e3);
    }
    state.counters["shown"] = list->property("count").toInt();
    report(state, std::move(times), &scene.window);
}
BENCHMARK(BM_ContactsPageKeystroke)
    ->Apply(typedAtSizes)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(20))
    ->Unit(benchmark::kMillisecond);

void BM_ReferenceProxyKeystroke(benchmark::State& state) {
    vantorel::bench::QuickApplication application("bench_TypingFrames");
    StandInContactService service(int(state.range(1)));
    ContactModel model;
    model.setList(static_cast<BaseList*>(service.contactList()));
    FuzzySelectSearchProxyModel proxy;
    proxy.setFilterRole(ContactModel::ScreenNameRole);
    proxy.setSourceModel(&model);
    const QString before = typedBefore(state);
    const QString last = typedLast(state);
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        proxy.setQuery(before);
        state.ResumeTiming();
        QElapsedTimer elapsed;
        elapsed.start();
        proxy.setQuery(before + last);
        times.push_back(double(elapsed.nsecsElapsed()) / 1e6);
        state.SetIterationTime(times.back() / 1e3);
    }
    state.counters["shown"] = proxy.results();
    report(state, std::move(times), nullptr);
}
BENCHMARK(BM_ReferenceProxyKeystroke)
    ->Apply(typedAtSizes)
    ->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(20))
    ->Unit(benchmark::kMillisecond);

} // namespace

#include "TypingFrames.moc"

// How smoothly the emoji picker shows its nearly two thousand images: the times between the
// window's frames, in a fresh picker of the program's QML module over the catalogue of an
// enrolled engine (as start-up publishes it), at its users' size of 200 x 300 with 6 columns:
// - its first opening, from the first reset() until every image source has been handed out;
// - scrolling the opened list from its top to its end, 120 px a frame.
// Each case prints the longest and the median frame time and the number of frames
// ("longest_frame_ms", "median_frame_ms", "frames"); the iteration time is the whole phase.
// The label names the renderer: the software one offscreen, unless a platform is named.

#include "BenchSupport.h"
#include "EnrolledDevice.h"
#include "tavimo/app/StartupRegistrations.h"
#include "tavimo/models/emoji/EmojiProvider.h"
#include "tavimo/text/QMLHelpers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

namespace {

using vantorel::bench::EnrolledDevice;

constexpr int kTimeoutMilliseconds = 60'000;
constexpr qreal kScrollStep = 120;

constexpr char kScene[] = R"(import QtQuick
import Tavimo
import "qrc:/qml"
import "qrc:/qml/components"
EmojiPicker {
    width: 200
    height: 300
    emojiColumns: 6
    function open() {
        reset(Theme.white, Theme.defaultColor, Theme.defaultColor25, Theme.defaultColor60)
    }
})";

// The application of one case, with one renderer on the measuring thread, so that each
// frame's end is seen as it happens; offscreen with the software renderer unless a platform
// is named (QT_QPA_PLATFORM=xcb under xvfb-run draws through OpenGL, as the program does).
class Application {
public:
    Application() {
        qputenv("QSG_RENDER_LOOP", "basic");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        registerStartupQmlTypes();
    }

private:
    int argc_ = 1;
    char name_[24] = "bench_EmojiPickerFrames";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// The first object of that name below the object, through items and other children alike.
QObject* named(QObject* below, const QString& name) {
    std::vector<QObject*> pending{below};
    while (!pending.empty()) {
        QObject* next = pending.back();
        pending.pop_back();
        if (next->objectName() == name) {
            return next;
        }
        for (QObject* child : next->children()) {
            pending.push_back(child);
        }
        if (auto* item = qobject_cast<QQuickItem*>(next)) {
            for (QQuickItem* child : item->childItems()) {
                pending.push_back(child);
            }
        }
    }
    return nullptr;
}

// Turns the event loop until the condition holds; throws, naming what was awaited, when it
// does not within the time-out.
void await(const std::function<bool()>& condition, const char* awaited) {
    const QDeadlineTimer deadline(kTimeoutMilliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            throw std::runtime_error(std::string("timed out waiting for ") + awaited);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

// The times between the frames of a window, from the first frame after start(), in ms.
class FrameTimes {
public:
    explicit FrameTimes(QQuickWindow& window) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            if (clock_.isValid()) {
                times_.push_back(double(clock_.nsecsElapsed()) / 1e6);
            }
            clock_.restart();
            ++frames_;
        });
    }

    void start() {
        times_.clear();
        clock_.invalidate();
    }
    int frames() const { return frames_; }
    const std::vector<double>& times() const { return times_; }

private:
    std::vector<double> times_;
    QElapsedTimer clock_;
    int frames_ = 0;
};

// The catalogue over an enrolled engine, and the QML engine that publishes it as the program does.
struct Catalogue {
    Catalogue() : device(vantorel::test::StandInAccount::Options{.inviteId = "inv-emoji", .keyOnServer = false}) {
        emoji.onDbOpen();
        engine.rootContext()->setContextProperty(QStringLiteral("emojiModel"), &emoji);
        engine.rootContext()->setContextProperty(QStringLiteral("QMLHelpers"), &helpers);
    }

    EnrolledDevice device;
    EmojiProvider emoji{device.messenger()};
    QMLHelpers helpers{nullptr, [] { return false; }};
    QQmlEngine engine;
};

// A picker never opened, shown in a window of its own.
struct Picker {
    explicit Picker(QQmlEngine& engine) : component(&engine), frames(window) {
        component.setData(kScene, QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            throw std::runtime_error(component.errorString().toStdString());
        }
        window.resize(200, 300);
        root->setParentItem(window.contentItem());
        window.show();
        await([this] { return frames.frames() > 0; }, "the window's first frame");
    }

    // Opens the picker and waits until every image source is handed out.
    void openFully() {
        QMetaObject::invokeMethod(root.get(), "open");
        await([this] { return named(root.get(), QStringLiteral("emojiPickerContentItem")) != nullptr; },
              "the picker's content");
        QObject* handOut = named(root.get(), QStringLiteral("progressiveLoadTimer"));
        await([handOut] { return !handOut->property("running").toBool(); }, "every image source handed out");
    }

    // Scrolls the category list to its end, a step a frame.
    void scrollToTheEnd() {
        QObject* list = named(root.get(), QStringLiteral("categoryList"));
        const qreal end = list->property("contentHeight").toReal() - list->property("height").toReal();
        for (qreal y = kScrollStep; y < end + kScrollStep; y += kScrollStep) {
            list->setProperty("contentY", std::min(y, end));
            const int before = frames.frames();
            await([this, before] { return frames.frames() > before; }, "a frame after a scrolling step");
        }
    }

    QQuickWindow window;
    QQmlComponent component;
    std::unique_ptr<QQuickItem> root;
    FrameTimes frames;
};

// The frame times of every iteration's phase as counters, printed beside the phase's time.
void report(benchmark::State& state, std::vector<double> times, QSGRendererInterface::GraphicsApi renderer) {
    std::sort(times.begin(), times.end());
    state.counters["frames"] = benchmark::Counter(double(times.size()), benchmark::Counter::kAvgIterations);
    state.counters["longest_frame_ms"] = times.empty() ? 0 : times.back();
    state.counters["median_frame_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.SetLabel(renderer == QSGRendererInterface::Software ? "software renderer" : "OpenGL");
}

// Runs the phase on a fresh picker in each iteration, after the preparation; its frame times.
void measure(benchmark::State& state, const std::function<void(Picker&)>& prepare,
             const std::function<void(Picker&)>& phase) {
    Application application;
    Catalogue catalogue;
    std::vector<double> times;
    QSGRendererInterface::GraphicsApi renderer = QSGRendererInterface::Unknown;
    for (auto _ : state) {
        Picker picker(catalogue.engine);
        prepare(picker);
        QElapsedTimer elapsed;
        picker.frames.start();
        elapsed.start();
        phase(picker);
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        times.insert(times.end(), picker.frames.times().begin(), picker.frames.times().end());
        renderer = picker.window.rendererInterface()->graphicsApi();
    }
    report(state, std::move(times), renderer);
}

void BM_EmojiPickerFirstOpening(benchmark::State& state) {
    measure(state, [](Picker&) {}, [](Picker& picker) { picker.openFully(); });
}
BENCHMARK(BM_EmojiPickerFirstOpening)->UseManualTime()->Iterations(vantorel::bench::iterationsOrOne(5))
    ->Unit(benchmark::kMillisecond);

void BM_EmojiPickerScrollingThroughEveryImage(benchmark::State& state) {
    measure(state, [](Picker& picker) { picker.openFully(); }, [](Picker& picker) { picker.scrollToTheEnd(); });
}
BENCHMARK(BM_EmojiPickerScrollingThroughEveryImage)->UseManualTime()
    ->Iterations(vantorel::bench::iterationsOrOne(5))->Unit(benchmark::kMillisecond);

} // namespace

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
#include "QuickBench.h"
#include "tavimo/models/emoji/EmojiProvider.h"
#include "tavimo/text/QMLHelpers.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

Q_IMPORT_QML_PLUGIN(TavimoPlugin)

namespace {

using vantorel::bench::await;
using vantorel::bench::EnrolledDevice;
using vantorel::bench::FrameTimes;
using vantorel::bench::named;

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
    vantorel::bench::QuickApplication application("bench_EmojiPickerFrames");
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

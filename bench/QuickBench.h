#pragma once

// What the Qt Quick benchmarks share: their application with one renderer on the measuring
// thread, finding an item by name, turning the event loop until a condition holds, and the
// times between a window's frames.

#include "tavimo/app/StartupRegistrations.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::bench {

// The application of one case, with one renderer on the measuring thread, so that each
// frame's end is seen as it happens; offscreen with the software renderer unless a platform
// is named (QT_QPA_PLATFORM=xcb under xvfb-run draws through OpenGL, as the program does);
// without debug lines unless QT_LOGGING_RULES asks for them, as the program runs.
class QuickApplication {
public:
    explicit QuickApplication(const char* name) {
        qputenv("QSG_RENDER_LOOP", "basic");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
        // Debug lines off unless asked for, as the program has them.
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
            QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        }
        argv_[0] = const_cast<char*>(name);
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        registerStartupQmlTypes();
    }

private:
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// The first object of that name below the object, through items and other children alike.
inline QObject* named(QObject* below, const QString& name) {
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
// does not within a minute.
inline void await(const std::function<bool()>& condition, const char* awaited) {
    constexpr int kTimeoutMilliseconds = 60'000;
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

} // namespace vantorel::bench

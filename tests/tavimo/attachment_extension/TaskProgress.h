#pragma once

// Tells when an attachment request's task has classified the stored record (it runs) and when
// it has its answer (it is about to hand it over), from the library's log lines, while the
// object lives.
//
// Lines of the GUI thread go on to the handler before it (Qt Test's); those of other threads
// go straight to standard error: Qt Test's handler names the running case, which the GUI
// thread changes without a lock.

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <thread>

class TaskProgress {
public:
    TaskProgress() {
        reset();
        previous_ = qInstallMessageHandler(&capture);
    }
    ~TaskProgress() { qInstallMessageHandler(previous_); }
    TaskProgress(const TaskProgress&) = delete;
    TaskProgress& operator=(const TaskProgress&) = delete;

    // Before the next request.
    void reset() {
        classified_ = false;
        loaded_ = false;
    }
    bool classified() const { return classified_; }
    bool loaded() const { return loaded_; }

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.startsWith(QLatin1String("Attachment classified in"))) {
            classified_ = true;
        } else if (text.startsWith(QLatin1String("Attachment")) && text.contains(QLatin1String("loaded in"))) {
            loaded_ = true;
        }
        if (std::this_thread::get_id() == guiThread_) {
            previous_.load()(type, context, text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    }
    static inline std::atomic<bool> classified_ = false;
    static inline std::atomic<bool> loaded_ = false;
    // Set on the GUI thread as the handler is installed, read only there.
    static inline std::atomic<QtMessageHandler> previous_ = nullptr;
    static inline const std::thread::id guiThread_ = std::this_thread::get_id();
};

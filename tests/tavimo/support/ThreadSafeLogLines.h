#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

// The program's Qt log lines while the object lives; any thread may write them (the SDK's
// output thread among them). One at a time.
class ThreadSafeLogLines {
public:
    ThreadSafeLogLines() {
        lines_().clear();
        previous_ = qInstallMessageHandler(&capture);
    }
    ~ThreadSafeLogLines() { qInstallMessageHandler(previous_); }
    ThreadSafeLogLines(const ThreadSafeLogLines&) = delete;
    ThreadSafeLogLines& operator=(const ThreadSafeLogLines&) = delete;

    QStringList containing(const QString& text) const {
        const std::lock_guard lock(mutex_());
        return lines_().filter(text);
    }

private:
    // A standard mutex: ThreadSanitizer sees its locks, not those of Qt's own build.
    static std::mutex& mutex_() {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& lines_() {
        static QStringList lines;
        return lines;
    }
    static void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
        const std::lock_guard lock(mutex_());
        lines_().append(text);
    }
    QtMessageHandler previous_;
};

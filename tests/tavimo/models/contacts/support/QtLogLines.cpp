#include "QtLogLines.h"

namespace contactstest {

namespace {

// The tests run on the GUI thread only; the handler is installed by one object at a time.
QStringList captured;

void capture(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const char* level = type == QtDebugMsg ? "debug" : type == QtInfoMsg ? "info" : "warning";
    captured.append(QLatin1String(level) + QStringLiteral(": ") + text);
}

} // namespace

QtLogLines::QtLogLines() : previous_(qInstallMessageHandler(&capture)) {
    captured.clear();
}

QtLogLines::~QtLogLines() {
    qInstallMessageHandler(previous_);
}

QStringList QtLogLines::lines() const {
    return captured;
}

qsizetype QtLogLines::count(const QString& text) const {
    qsizetype found = 0;
    for (const QString& line : captured) {
        found += line.contains(text) ? 1 : 0;
    }
    return found;
}

} // namespace contactstest

#include "tavimo/app/CrashHandler.h"

#include "tavimo/app/ProgramVersion.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaximumFrames = 64;

// Everything the handler needs is prepared before a crash: it only formats numbers and
// calls functions that are safe in a signal handler.
char reportPrefix[4096];
std::array<struct sigaction, kFatalSignals.size()> previousActions;

// Appends the decimal digits of the value; returns the new end.
char* appendNumber(char* end, unsigned long value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *end++ = digits[--count];
    }
    return end;
}

void writeText(int fd, const char* text) {
    const ssize_t ignored = ::write(fd, text, std::strlen(text));
    static_cast<void>(ignored);
}

void writeReport(int signalNumber) {
    char path[sizeof reportPrefix + 64];
    char* end = path + std::strlen(std::strcpy(path, reportPrefix));
    end = appendNumber(end, static_cast<unsigned long>(::time(nullptr)));
    *end++ = '-';
    end = appendNumber(end, static_cast<unsigned long>(::getpid()));
    std::strcpy(end, ".txt");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    char line[64] = "Signal ";
    std::strcpy(appendNumber(line + std::strlen(line), static_cast<unsigned long>(signalNumber)), "\n");
    writeText(fd, "Tavimo " TAVIMO_PROGRAM_VERSION "\n");
    writeText(fd, line);
    void* frames[kMaximumFrames];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, kMaximumFrames), fd);
    ::close(fd);
}

void onFatalSignal(int signalNumber, siginfo_t* info, void* /*context*/) {
    writeReport(signalNumber);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signalNumber) {
            ::sigaction(signalNumber, &previousActions[i], nullptr);
        }
    }
    // A fault comes again when the instruction runs again, now to the previous handler; a
    // signal sent by a process is sent again.
    if (info == nullptr || info->si_code <= 0) {
        ::raise(signalNumber);
    }
}
} // namespace

QString setupCrashDumps(const QString& logsFolder) {
    const QString folder = logsFolder + QStringLiteral("/crashes");
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        qWarning() << "Crashes will not be dumped as the folder cannot be created:" << folder;
        return QString();
    }
    const QByteArray prefix = QFile::encodeName(folder + QStringLiteral("/crash-"));
    if (prefix.size() >= static_cast<qsizetype>(sizeof reportPrefix)) {
        qWarning() << "Crashes will not be dumped as the folder's path is too long:" << folder;
        return QString();
    }
    std::strcpy(reportPrefix, prefix.constData());
    // The first call loads the unwinder, which must not happen inside the handler.
    void* frames[1];
    ::backtrace(frames, 1);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        ::sigaction(kFatalSignals[i], &action, &previousActions[i]);
    }
    qDebug() << "Crash dumps enabled";
    return folder;
}

/*
 * Moves a termination signal out of the signal handler and into the event loop, through a socket
 * pair. The handler writes the signal's number as one byte, the notifier wakes the loop, and
 * onReadable() quits the application.
 */
#include "tavimo/platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr std::array kSignals{SIGTERM, SIGINT};

// The process's one pair: the handler writes to [0], the notifier reads [1].
int signalSockets[2] = {-1, -1};

void onSignal(int number) {
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe; a full socket means a quit is pending already.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = saved;
}
} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking on both ends: the handler cannot hang on a full socket, and the read loop ends
    // when the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qWarning() << "No socket for the termination signals:" << qt_error_string(errno);
        return;
    }
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            qWarning() << "Signal" << number << "cannot be handled:" << qt_error_string(errno);
        }
    }
}

TerminationSignals::~TerminationSignals() {
    // No notifier means that the constructor stopped before it installed handlers.
    if (!notifier_) {
        return;
    }
    // The default action comes back before the sockets close, so that the handler does not write
    // to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int number : kSignals) {
        ::sigaction(number, &action, nullptr);
    }
    delete notifier_;
    for (int& socket : signalSockets) {
        ::close(socket);
        socket = -1;
    }
}

void TerminationSignals::onReadable() {
    unsigned char byte = 0;
    // Empties the socket: several signals that came together end in one quit.
    while (::read(signalSockets[1], &byte, 1) == 1) {
        qInfo() << "Signal" << byte << "received: quitting";
    }
    QCoreApplication::quit();
}

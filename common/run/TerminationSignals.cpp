#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {

// SIGHUP: the ssh session or terminal went away; it ends the run as SIGTERM does.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_writeFd{-1};

// A hangup ignored when the process started (nohup) stays ignored: that is what was asked for.
bool hangupIgnoredAtStart() {
    static const bool ignored = [] {
        struct sigaction current = {};
        return ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }();
    return ignored;
}

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const char byte = char(signalNumber);
        // A full pipe already holds a request; nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void installHandlers() {
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        if (signalNumber == SIGHUP && hangupIgnoredAtStart()) continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("Die Signalbehandlung kann nicht eingerichtet werden.");
    m_read = Platform::UniqueFd(fds[0]);
    m_write = Platform::UniqueFd(fds[1]);
    hangupIgnoredAtStart();  // seen before any handler of ours is in place
    g_writeFd.store(m_write.get());
    m_notifier = new QSocketNotifier(m_read.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    reinstall();
}

TerminationSignals::~TerminationSignals() {
    // The handlers stay: a second signal on the way out (INT, then TERM a moment later) must
    // not end the process by the default action after it has already answered the first.
    // What arrives from now on is dropped.
    g_writeFd.store(-1);
}

void TerminationSignals::reinstall() { installHandlers(); }

int TerminationSignals::received() {
    readPipe();
    return m_received;
}

void TerminationSignals::readPipe() {
    char bytes[16];
    ssize_t n;
    while ((n = ::read(m_read.get(), bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (m_received == 0) m_received = bytes[i];
            emit caught(bytes[i]);
        }
    }
}

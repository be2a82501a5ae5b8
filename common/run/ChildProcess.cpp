/*
 * Starts child processes in two ways. EndWithParent prepares a QProcess so its child dies with
 * this process and sits in a process group of its own. SuiteChildEnvironment strips stray OV_
 * variables from the inherited environment. DetachedProcess spawns a program in a new session,
 * with standard input and output on /dev/null and standard error in an unnamed temporary file. It
 * watches a pidfd with a QSocketNotifier; when the pidfd turns readable, collect reaps the child,
 * reads the captured text and emits finished.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

// posix_spawnp takes the environment explicitly; passing environ hands the child this process's
// environment unchanged.
extern char** environ;

void EndWithParent(QProcess& process) {
    // Read here, in the parent: inside the modifier, which runs in the forked child, getpid would
    // return the child's own id.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the line above took effect.
        if (::getppid() != parent) ::_exit(1);
        ::setpgid(0, 0);
        // Out of the terminal's foreground group, a write to the terminal would stop the
        // child when the terminal is set to stop background writers.
        ::signal(SIGTTOU, SIG_IGN);
    });
}

QProcessEnvironment SuiteChildEnvironment() {
    static const QStringList passedOn = {
        QStringLiteral("OV_MIGMSG_SOCKET"),
        QStringLiteral("OV_IMGCOPY_DELAY_MS"),
        QStringLiteral("OV_PHASE_TIMES"),
        QStringLiteral("OV_DSQL_INSERTS"),
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns its own list, so removing entries from env does not disturb the loop.
    for (const QString& name : env.keys())
        if (name.startsWith(QStringLiteral("OV_")) && !passedOn.contains(name)) env.remove(name);
    return env;
}

namespace {

// Turns an errno-style number into an exception that carries only the system's message text.
[[noreturn]] void cannotStart(int error) {
    throw std::runtime_error(QString::fromLocal8Bit(std::strerror(error)).toStdString());
}

// Owns the file actions and attributes of one posix_spawn call.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

DetachedProcess::DetachedProcess(const QString& program, const QStringList& arguments, QObject* parent)
    : QObject(parent) {
    const QByteArray tempFolder = QFile::encodeName(QDir::tempPath());
    // O_TMPFILE gives a file with no name that disappears once its last descriptor closes; the
    // child's copy, made by the dup2 below, keeps it open for the program.
    m_errorOutput = Platform::UniqueFd(::open(tempFolder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!m_errorOutput.valid()) cannotStart(errno);

    // storage owns the encoded bytes; argv, the null-terminated array of pointers into them, is
    // built only after storage stops growing and is used only while storage lives.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on descriptor 2 only, so the program keeps its standard error
    // while the O_CLOEXEC original closes at exec.
    posix_spawn_file_actions_adddup2(&setup.actions, m_errorOutput.get(), 2);
    // A session of its own: Ctrl-C in the launcher's terminal does not reach the mail program.
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // A full default set resets every signal to its default action in the child and an empty mask
    // blocks none, so no handler, ignore or mask of this process carries over.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);

    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] and reports failure through its return value, not
    // errno.
    const int error = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) cannotStart(error);
    m_pid = pid;
    m_ended = Platform::UniqueFd(int(::syscall(SYS_pidfd_open, pid, 0)));
    if (!m_ended.valid()) {
        // Without a handle on its end the program still runs; only its outcome is unknown.
        m_running = false;
        return;
    }
    m_notifier = new QSocketNotifier(m_ended.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DetachedProcess::collect);
}

DetachedProcess::~DetachedProcess() = default;

void DetachedProcess::collect() {
    int status = 0;
    // WNOHANG: a result other than the child's pid (0 while it runs, -1 on error) leaves the state
    // unchanged until the next wake-up.
    if (::waitpid(pid_t(m_pid), &status, WNOHANG) != pid_t(m_pid)) return;
    m_running = false;
    // Disabled so the same end is not handled a second time.
    m_notifier->setEnabled(false);
    QByteArray errorText;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    // pread reads from an explicit offset, independent of the file position the child wrote
    // through. The size is checked before each append, so the text can end up to 4095 bytes past
    // 65536.
    while ((n = ::pread(m_errorOutput.get(), buffer, sizeof buffer, offset)) > 0 &&
           errorText.size() < 65536) {
        errorText.append(buffer, n);
        offset += n;
    }
    emit finished(WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromLocal8Bit(errorText));
}

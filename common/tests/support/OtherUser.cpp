/*
 * Creates a throw-away system account named after the test process's pid, records its uid and gid,
 * and deletes the account in the destructor. This only happens when running as root. Any failed
 * step leaves a skip reason, and available() stays false because m_uid stays -1.
 */
#include "OtherUser.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <stdexcept>

namespace {

// useradd and userdel wait for nobody: a test beside us holding /etc/passwd makes them fail.
bool runAccountTool(const QString& tool, const QStringList& args, QString* output) {
    // At most 20 attempts, 100 ms apart. A tool that does not end within 30 seconds gives up at
    // once. output keeps the last attempt's text.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        if (!p.waitForFinished(30000)) return false;
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
        QThread::msleep(100);
    }
    return false;
}

}  // namespace

OtherUser::OtherUser() {
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("a second user can only be created as root");
        return;
    }
    // The pid in the name keeps test processes running side by side from using the same account.
    m_name = QStringLiteral("ovtest%1").arg(::getpid());
    QString output;
    if (!runAccountTool(QStringLiteral("useradd"),
                        {QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                         QStringLiteral("/usr/sbin/nologin"), m_name},
                        &output)) {
        m_skipReason = QStringLiteral("useradd %1 failed: %2").arg(m_name, output);
        m_name.clear();
        return;
    }
    const passwd* entry = ::getpwnam(m_name.toLocal8Bit().constData());
    // m_name is kept here, so the destructor still removes the account that useradd made.
    if (!entry) {
        m_skipReason = QStringLiteral("user %1 not found after useradd").arg(m_name);
        return;
    }
    m_uid = long(entry->pw_uid);
    m_gid = long(entry->pw_gid);
}

OtherUser::~OtherUser() {
    if (m_name.isEmpty()) return;
    QString output;
    runAccountTool(QStringLiteral("userdel"), {m_name}, &output);
}

bool OtherUser::missingFor(const char* caseName) const {
    if (available()) return false;
    std::printf("skipped \"%s\": %s\n", caseName, qPrintable(m_skipReason));
    return true;
}

void OtherUser::own(const QString& path) const {
    // lchown changes a symbolic link itself, not what it points to.
    if (::lchown(QFile::encodeName(path).constData(), uid(), gid()) != 0)
        throw std::runtime_error("cannot give " + path.toStdString() + " to the second user");
}

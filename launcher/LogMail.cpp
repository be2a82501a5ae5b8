#include "LogMail.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "ChildProcess.h"
#include "Settings.h"

MailCommand SupportMailCommand(const QString& instFolder, const QString& mailCommand, const QString& address,
                               const std::optional<QString>& rehearsalLogs) {
    MailCommand c;
    c.program = mailCommand;
    c.arguments << QStringLiteral("--subject") << QStringLiteral("Support");
    const QString logs = rehearsalLogs.value_or(instFolder);
    QStringList paths;
    if (!logs.isEmpty())
        for (const char* name : {"ovData.log", "ovImage.log", "Pruefbericht.txt"})
            paths << logs + QLatin1String(name);
    if (rehearsalLogs) {
        if (!logs.isEmpty()) paths << logs + QStringLiteral("dbupd.log");
        paths << instFolder + QStringLiteral("Probelauf.txt");
    }
    for (const QString& path : paths)
        if (QFileInfo::exists(path)) c.arguments << QStringLiteral("--attach") << path;
    c.arguments << address;
    return c;
}

QString MailErrorMessage(int exitCode, const QString& errorText) {
    QString message =
        QStringLiteral("Die E-Mail an den Support konnte nicht erstellt werden (Fehler %1).").arg(exitCode);
    if (!errorText.trimmed().isEmpty()) message += u'\n' + errorText.trimmed();
    return message;
}

LogMail::LogMail(QString instFolder, QObject* parent)
    : QObject(parent), m_instFolder(std::move(instFolder)) {}

// A mail program that is still open belongs to the user now: it is neither stopped nor
// waited for.
LogMail::~LogMail() = default;

void LogMail::send(const std::optional<QString>& rehearsalLogs) {
    const Settings& settings = Settings::current();
    const MailCommand command =
        SupportMailCommand(m_instFolder, settings.mailCommand, settings.supportAddress, rehearsalLogs);
    try {
        auto* process = new DetachedProcess(command.program, command.arguments, this);
        connect(process, &DetachedProcess::finished, this,
                [this, process](int exitCode, const QString& errorText) {
                    process->deleteLater();
                    if (exitCode != 0) emit failed(MailErrorMessage(exitCode, errorText));
                });
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("Das E-Mail-Programm %1 kann nicht gestartet werden: %2")
                                     .arg(command.program, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

int LogMail::running() const {
    int count = 0;
    for (const DetachedProcess* p : findChildren<DetachedProcess*>()) count += p->running() ? 1 : 0;
    return count;
}

#include "LogMail.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

#include "Settings.h"

MailCommand SupportMailCommand(const QString& instFolder, const QString& mailCommand,
                               const QString& address) {
    MailCommand c;
    c.program = mailCommand;
    c.arguments << QStringLiteral("--subject") << QStringLiteral("Support");
    for (const char* name : {"ovData.log", "ovImage.log"}) {
        const QString path = instFolder + QLatin1String(name);
        if (QFileInfo::exists(path)) c.arguments << QStringLiteral("--attach") << path;
    }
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

LogMail::~LogMail() {
    // A mail program that is still open belongs to the user now.
    for (QProcess* p : findChildren<QProcess*>()) {
        p->disconnect(this);
        p->waitForFinished(-1);
    }
}

void LogMail::send() {
    const Settings& settings = Settings::current();
    const MailCommand command =
        SupportMailCommand(m_instFolder, settings.mailCommand, settings.supportAddress);
    auto* process = new QProcess(this);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        const QString errorText = QString::fromLocal8Bit(process->readAllStandardError());
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            emit failed(MailErrorMessage(status == QProcess::NormalExit ? exitCode : -1, errorText));
    });
    process->start(command.program, command.arguments);
    if (!process->waitForStarted(-1)) {
        const QString error = process->errorString();
        process->deleteLater();
        throw std::runtime_error(QStringLiteral("Das E-Mail-Programm %1 kann nicht gestartet werden: %2")
                                     .arg(command.program, error)
                                     .toStdString());
    }
}

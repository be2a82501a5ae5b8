/*
 * Prepares a support mail. It picks the log files that exist, copies each into a fresh private
 * folder, and starts the mail program detached with those copies attached. A file that cannot be
 * copied is left out and reported through failed after the program has started. A nonzero exit of
 * the mail program is reported the same way. The temporary folder holds one numbered subfolder per
 * mail and lives as long as the object, or longer while a mail program is still running.
 */
#include "LogMail.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "ChildProcess.h"
#include "Platform.h"
#include "Settings.h"

QStringList SupportMailFiles(const QString& instFolder, const std::optional<QString>& rehearsalLogs) {
    // An engaged but empty rehearsalLogs means the rehearsal's folder is lost. In that case no log
    // is listed, and only the installation's Probelauf.txt is.
    const QString logs = rehearsalLogs.value_or(instFolder);
    QStringList paths;
    if (!logs.isEmpty())
        for (const char* name : {"ovData.log", "ovImage.log", "Pruefbericht.txt"})
            paths << logs + QLatin1String(name);
    if (rehearsalLogs) {
        if (!logs.isEmpty()) paths << logs + QStringLiteral("dbupd.log");
        paths << instFolder + QStringLiteral("Probelauf.txt");
    }
    QStringList files;
    // A link is listed too: reading it is refused, and the user is told.
    for (const QString& path : paths)
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) files << path;
    return files;
}

MailCommand SupportMailCommand(const QStringList& attachments, const QString& mailCommand,
                               const QString& address) {
    MailCommand c;
    c.program = mailCommand;
    // For files a and b the arguments are "--subject Support --attach a --attach b" followed by
    // the address, which always comes last.
    c.arguments << QStringLiteral("--subject") << QStringLiteral("Support");
    for (const QString& path : attachments) c.arguments << QStringLiteral("--attach") << path;
    c.arguments << address;
    return c;
}

QString MailErrorMessage(int exitCode, const QString& errorText) {
    QString message =
        QStringLiteral("Die E-Mail an den Support konnte nicht erstellt werden (Fehler %1).").arg(exitCode);
    // A standard error text that is only whitespace adds nothing; any other text is trimmed and
    // added on its own line.
    if (!errorText.trimmed().isEmpty()) message += u'\n' + errorText.trimmed();
    return message;
}

LogMail::LogMail(QString instFolder, QObject* parent)
    : QObject(parent), m_instFolder(std::move(instFolder)) {}

// A mail program that is still open belongs to the user now: it is neither stopped nor
// waited for.
LogMail::~LogMail() {
    // A mail program still open may read its attachments yet: their copies stay for it.
    if (m_copies && running() > 0) m_copies->setAutoRemove(false);
}

QString LogMail::copyFolder() {
    if (!m_copies) {
        // Made in one step under a random name with owner-only access.
        m_copies = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovmail-XXXXXX"));
        // On failure the pointer is reset, so the next call tries to create the folder again
        // instead of reusing an invalid one.
        if (!m_copies->isValid()) {
            const QString error = m_copies->errorString();
            m_copies.reset();
            throw std::runtime_error(
                QStringLiteral("Der Ordner für die Anhänge der E-Mail kann nicht angelegt werden: %1")
                    .arg(error)
                    .toStdString());
        }
    }
    // A folder per mail: an earlier mail's program may still read its copies.
    const QString folder = m_copies->filePath(QString::number(++m_sent));
    if (!QDir().mkdir(folder))
        throw std::runtime_error(
            QStringLiteral("Der Ordner %1 für die Anhänge der E-Mail kann nicht angelegt werden")
                .arg(folder)
                .toStdString());
    return Platform::withTrailingSlash(folder);
}

void LogMail::send(const std::optional<QString>& rehearsalLogs) {
    const Settings& settings = Settings::current();
    QStringList attachments;
    QStringList refused;
    const QStringList files = SupportMailFiles(m_instFolder, rehearsalLogs);
    // A copy folder is created only when at least one file is listed.
    const QString folder = files.isEmpty() ? QString() : copyFolder();
    for (const QString& path : files) {
        try {
            const QString copy = folder + QFileInfo(path).fileName();
            Platform::replaceFile(copy, Platform::readRegularFile(path), Platform::kOwnerOnly);
            attachments << copy;
        } catch (const std::exception& e) {
            // The mail still goes out with the files that were copied; any refusals are collected
            // here.
            refused << QStringLiteral("%1 wird nicht angehängt: %2").arg(path, QString::fromUtf8(e.what()));
        }
    }
    const MailCommand command =
        SupportMailCommand(attachments, settings.mailCommand, settings.supportAddress);
    try {
        auto* process = new DetachedProcess(command.program, command.arguments, this);
        connect(process, &DetachedProcess::finished, this,
                [this, process](int exitCode, const QString& errorText) {
                    // The process object is deleted only after its finished signal. Until then it
                    // stays a child, which running() relies on.
                    process->deleteLater();
                    if (exitCode != 0) emit failed(MailErrorMessage(exitCode, errorText));
                });
    } catch (const std::exception& e) {
        // When the start fails, the refusals collected earlier are not emitted, and the caller
        // receives only this exception.
        throw std::runtime_error(QStringLiteral("Das E-Mail-Programm %1 kann nicht gestartet werden: %2")
                                     .arg(command.program, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    if (!refused.isEmpty()) emit failed(refused.join(u'\n'));
}

int LogMail::running() const {
    int count = 0;
    // Children that have finished but are not yet deleted are skipped, so the count includes only
    // processes still running.
    for (const DetachedProcess* p : findChildren<DetachedProcess*>()) count += p->running() ? 1 : 0;
    return count;
}

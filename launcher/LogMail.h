// The mail of both logs to support: the user's mail program opens with the recipient,
// the subject "Support" and the logs attached, and the user sends it from there. The
// mail command (xdg-email by default) and the address are settings.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

struct MailCommand {
    QString program;
    QStringList arguments;
};

// The files a support mail takes: ovData.log, then ovImage.log, then the report
// Pruefbericht.txt of the installation folder (ending with "/"), each only if it exists.
// After a rehearsal (rehearsalLogs: the folder with what its programs wrote, empty when that
// is lost) those files are the rehearsal's own, never those of an earlier real run, then its
// updater's dbupd.log, and the installation's Probelauf.txt last.
QStringList SupportMailFiles(const QString& instFolder,
                             const std::optional<QString>& rehearsalLogs = std::nullopt);

// The mail command attaching the given files.
MailCommand SupportMailCommand(const QStringList& attachments, const QString& mailCommand,
                               const QString& address);

// Hands one mail to the mail command and reports its failure; every send is a process of
// its own, so the user may press "Senden" again while an earlier mail is still open. The
// mail command runs detached: a launcher that closes does not wait for it.
//
// What is attached is what was read: each file is opened without following a link and its
// bytes go into a copy in a private folder of this object (mode 0700), which the mail
// attaches; a link or anything else than a regular file at a log's name is not attached,
// and failed names it. The folder goes with the object, unless a mail program it started
// still runs and may yet read the copies.
class LogMail final : public QObject {
    Q_OBJECT
public:
    explicit LogMail(QString instFolder, QObject* parent = nullptr);
    ~LogMail() override;

    // Uses the current settings; rehearsalLogs as SupportMailCommand takes it. Throws
    // std::runtime_error if the command cannot be started.
    void send(const std::optional<QString>& rehearsalLogs = std::nullopt);
    // Mail commands started by this object that have not ended yet.
    int running() const;

signals:
    // The mail command failed: its exit code and what it said on standard error.
    void failed(const QString& message);

private:
    // The private folder for the copies of one mail; created on first use.
    QString copyFolder();

    QString m_instFolder;
    std::unique_ptr<QTemporaryDir> m_copies;
    int m_sent = 0;
};

// The message for a mail command that ended with exitCode and printed errorText.
QString MailErrorMessage(int exitCode, const QString& errorText);

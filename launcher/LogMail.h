// The mail of both logs to support: the user's mail program opens with the recipient,
// the subject "Support" and the logs attached, and the user sends it from there. The
// mail command (xdg-email by default) and the address are settings.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct MailCommand {
    QString program;
    QStringList arguments;
};

// Attaches ovData.log, then ovImage.log, then the report Pruefbericht.txt, of the
// installation folder (ending with "/"), each only if it exists. After a rehearsal
// (rehearsalLogs: the folder with what its programs wrote, empty when that is lost) those
// files are the rehearsal's own, never those of an earlier real run, then its updater's
// dbupd.log, and the installation's Probelauf.txt last.
MailCommand SupportMailCommand(const QString& instFolder, const QString& mailCommand, const QString& address,
                               const std::optional<QString>& rehearsalLogs = std::nullopt);

// Hands one mail to the mail command and reports its failure; every send is a process of
// its own, so the user may press "Senden" again while an earlier mail is still open. The
// mail command runs detached: a launcher that closes does not wait for it.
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
    QString m_instFolder;
};

// The message for a mail command that ended with exitCode and printed errorText.
QString MailErrorMessage(int exitCode, const QString& errorText);

// The mail of both logs to support: the user's mail program opens with the recipient,
// the subject "Support" and the logs attached, and the user sends it from there. The
// mail command (xdg-email by default) and the address are settings.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

struct MailCommand {
    QString program;
    QStringList arguments;
};

// Attaches ovData.log, then ovImage.log, then the report Pruefbericht.txt, of the
// installation folder (ending with "/"), each only if it exists; after a rehearsal its
// Probelauf.txt last.
MailCommand SupportMailCommand(const QString& instFolder, const QString& mailCommand, const QString& address,
                               bool rehearsal = false);

// Hands one mail to the mail command and reports its failure; every send is a process of
// its own, so the user may press "Senden" again while an earlier mail is still open. The
// mail command runs detached: a launcher that closes does not wait for it.
class LogMail final : public QObject {
    Q_OBJECT
public:
    explicit LogMail(QString instFolder, QObject* parent = nullptr);
    ~LogMail() override;

    // Uses the current settings. Throws std::runtime_error if the command cannot be started.
    void send(bool rehearsal = false);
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

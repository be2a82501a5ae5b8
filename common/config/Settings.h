// Settings of the whole suite: one optional file ovmig.ini beside the programs.
// A missing file or a missing key means the built-in default. Values that are
// passwords are never logged by anything that reads them.
#pragma once

#include <QString>

struct Settings {
    QString ansiCodePage = QStringLiteral("WINDOWS-1252");  // iconv name of the "system" code page
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
    QString dbUser = QStringLiteral("SYSDBA");
    QString dbPassword = QStringLiteral("masterkey");
    QString mailCommand = QStringLiteral("xdg-email");
    QString supportAddress = QStringLiteral("support@orvanto.de");
    // "1" (also "ja", "yes", "true"): the logs and reports may be read by the installation's
    // group; otherwise only by the user.
    QString groupMayRead = QStringLiteral("0");
    // How the server users of the migrated application users start: "login" (each with the
    // initial password, the login name in lower case) or "random" (each with a password of
    // its own, written only to a file for the administrator).
    QString initialPasswords = QStringLiteral("login");

    bool logsReadableByGroup() const;

    // Reads KEY=VALUE lines (any [section] line and lines starting with ; or # are ignored).
    // Keys: AnsiCodePage, ShortDateFormat, LongTimeFormat, DbUser, DbPassword, MailCommand,
    // SupportAddress, GroupMayRead, InitialPasswords. Unknown keys are ignored.
    static Settings fromFile(const QString& path);

    // The settings of this process: ovmig.ini in the folder of the executable, read once.
    static const Settings& current();
    // Replaces the process-wide settings (tests, tools).
    static void setCurrent(const Settings& settings);
};

// Conversion of print templates, listing titles and the users of the new server.
//
// Templates and titles still name the fields of the old model; they are rewritten in the
// new database. Every application user with an id above 0 becomes a user of the new
// server (in its security database) with the role ORVANTO. Each starts with the initial
// password, its login name in lower case, or, with InitialPasswords=random in ovmig.ini, with
// a random one that only a file for the administrator holds; the log and the report say which.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "db/Command.h"
#include "db/Query.h"

class PhaseContext;

class TextConversions final {
public:
    // writeFolder (ending with "/"): where the run writes, and so the file of random initial
    // passwords.
    explicit TextConversions(PhaseContext& context, QString writeFolder = QString());
    TextConversions(const TextConversions&) = delete;
    TextConversions& operator=(const TextConversions&) = delete;

    void AdjustReportTemplates();
    void AdjustListingTitles();
    void CreateUsers();
    void closeReports();  // before the new database's connection goes away
    // The report's lines on the users created so far: how many, and how they log in first.
    const QStringList& userReportLines() const { return m_userReport; }

    // Every occurrence of AOld, letters compared without regard to case, also inside longer
    // words; the inserted text is not searched again. An empty AOld changes nothing.
    static QString ReplaceText(const QString& AText, const QString& AOld, const QString& ANew);
    // Applies the "OLD=NEW" lines one after the other: the result of a line is the input of the next.
    static QString RenameFields(const QString& AText, const QStringList& ANameList);

    // The two statements that give a login name its server user and role, or nothing when the
    // name is no plain identifier. The name goes in quoted and upper-cased, which is what the
    // server stores for it unquoted, so that names that are also keywords (ADMIN) work too; the
    // initial password is the name in lower case unless APassword (letters and digits) is given.
    struct UserStatements {
        QString createUser;
        QString grantRole;
    };
    static std::optional<UserStatements> StatementsForLogin(const QString& ALoginName,
                                                            const QString& APassword = QString());
    // A password for a new server user from the system's random source: 20 letters and digits.
    static QString RandomPassword();
    // The file of random initial passwords in a folder (ending with "/").
    static QString PasswordFilePath(const QString& AFolder);
    // The statement with the text of every password literal replaced by asterisks, for the log.
    static QString MaskPasswords(const QString& AStatement);

private:
    void logError(const std::exception& AError);
    // Writes the logins and their passwords for the administrator, readable by the owner
    // alone; false (logged, the run failed) if it cannot be written.
    bool writePasswordFile(const QList<std::pair<QString, QString>>& AUsers);

    PhaseContext& m_ctx;
    QString m_writeFolder;
    QStringList m_userReport;
    db::Query qryReports;
    db::Command m_updateReport;
    db::Query qryTitle;
    db::Command m_updateTitle;
};

// Conversion of print templates, listing titles and the users of the new server.
//
// Templates and titles still name the fields of the old model; they are rewritten in the
// new database. Every application user with an id above 0 becomes a user of the new
// server (in its security database) with the role ORVANTO.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "db/Command.h"
#include "db/Query.h"

class PhaseContext;

class TextConversions final {
public:
    explicit TextConversions(PhaseContext& context);
    TextConversions(const TextConversions&) = delete;
    TextConversions& operator=(const TextConversions&) = delete;

    void AdjustReportTemplates();
    void AdjustListingTitles();
    void CreateUsers();
    void closeReports();  // before the new database's connection goes away

    // Every occurrence of AOld, letters compared without regard to case, also inside longer
    // words; the inserted text is not searched again. An empty AOld changes nothing.
    static QString ReplaceText(const QString& AText, const QString& AOld, const QString& ANew);
    // Applies the "OLD=NEW" lines one after the other: the result of a line is the input of the next.
    static QString RenameFields(const QString& AText, const QStringList& ANameList);

    // The two statements that give a login name its server user and role, or nothing when the
    // name is no plain identifier. The name goes in quoted and upper-cased, which is what the
    // server stores for it unquoted, so that names that are also keywords (ADMIN) work too; the
    // initial password is the name in lower case.
    struct UserStatements {
        QString createUser;
        QString grantRole;
    };
    static std::optional<UserStatements> StatementsForLogin(const QString& ALoginName);
    // The statement with the text of every password literal replaced by asterisks, for the log.
    static QString MaskPasswords(const QString& AStatement);

private:
    void logError(const std::exception& AError);

    PhaseContext& m_ctx;
    db::Query qryReports;
    db::Command m_updateReport;
    db::Query qryTitle;
    db::Command m_updateTitle;
};

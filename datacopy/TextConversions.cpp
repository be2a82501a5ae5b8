/*
 * Carries out the system adjustments in the new database. Report templates get their field names
 * renamed from a list file, listing titles get two fixed renames, and each login of the old
 * database becomes a server user with the application role. The reading and updating queries are
 * all bound to the new database and its one transaction, which the three phases share and commit
 * separately. User statements run through the shared script runner, whose log handlers are wrapped
 * meanwhile so that they see password literals masked. A rehearsal lists failures and goes on,
 * where a real run fails.
 */
#include "TextConversions.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <stdexcept>

#include "AnsiCodec.h"
#include "PhaseContext.h"
#include "Platform.h"
#include "ProblemList.h"
#include "ScriptProblems.h"
#include "ScriptRunner.h"
#include "Settings.h"
#include "TextFile.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"
#include "qbStrings.h"

namespace {

// While the user statements run, the shared handlers of the script runner see them with
// the passwords masked: they write what they are given to the log.
class MaskedPasswordLog final {
public:
    // Keeps the runner's current handlers and installs a masking wrapper only for those that are
    // set, so an unset handler stays unset.
    explicit MaskedPasswordLog(ScriptRunner& runner)
        : m_runner(runner), m_beforeExecute(runner.beforeExecute), m_onError(runner.onError) {
        if (m_beforeExecute)
            runner.beforeExecute = [this](const QString& statement, bool& omit) {
                m_beforeExecute(TextConversions::MaskPasswords(statement), omit);
            };
        if (m_onError)
            runner.onError = [this](const db::DbError& error, const QString& statement,
                                    ScriptRunner::ErrorAction& action) {
                m_onError(error, TextConversions::MaskPasswords(statement), action);
            };
    }
    // The installed wrappers capture this object, so it must stay where it is and alive for as
    // long as the runner may call them.
    MaskedPasswordLog(const MaskedPasswordLog&) = delete;
    MaskedPasswordLog& operator=(const MaskedPasswordLog&) = delete;
    // Puts the kept handlers back, so that no wrapper outlives the object it points to.
    ~MaskedPasswordLog() {
        m_runner.beforeExecute = m_beforeExecute;
        m_runner.onError = m_onError;
    }

private:
    ScriptRunner& m_runner;
    decltype(ScriptRunner::beforeExecute) m_beforeExecute;
    decltype(ScriptRunner::onError) m_onError;
};

}  // namespace

TextConversions::TextConversions(PhaseContext& context, QString writeFolder)
    : m_ctx(context),
      m_writeFolder(std::move(writeFolder)),
      qryReports(context.newDatabase(), &context.newTransaction()),
      m_updateReport(context.newDatabase(), &context.newTransaction()),
      qryTitle(context.newDatabase(), &context.newTransaction()),
      m_updateTitle(context.newDatabase(), &context.newTransaction()) {
    qryReports.setSql(QStringLiteral("select * from sys_reports"));
    // Each update writes one row back by its key, passed as the Old_ parameters, and touches only
    // the one column it sets.
    for (const char* line :
         {"UPDATE SYS_REPORTS", "SET", "  REP_DATA = :REP_DATA", "WHERE", "  REPORT_ID = :Old_REPORT_ID"})
        m_updateReport.addSql(QString::fromLatin1(line));
    qryTitle.setSql(QStringLiteral("select * from ebay_anzeigen_titel"));
    for (const char* line : {"UPDATE EBAY_ANZEIGEN_TITEL", "SET", "  FELDER = :FELDER", "WHERE",
                             "  ID = :Old_ID AND EBAY_USER_ID = :Old_EBAY_USER_ID"})
        m_updateTitle.addSql(QString::fromLatin1(line));
}

// Replaces every occurrence, ignoring case. The search resumes after each match in the original
// text, so inserted text is never searched again. An empty AOld returns the text unchanged, since
// indexOf would otherwise match at the same position forever. Example: ("Hersteller, HERSTELLER",
// "hersteller", "FABBEZ") gives "FABBEZ, FABBEZ".
QString TextConversions::ReplaceText(const QString& AText, const QString& AOld, const QString& ANew) {
    if (AOld.isEmpty()) return AText;
    QString result;
    qsizetype from = 0;
    for (qsizetype at; (at = AText.indexOf(AOld, from, Qt::CaseInsensitive)) >= 0; from = at + AOld.size()) {
        result += QStringView(AText).mid(from, at - from);
        result += ANew;
    }
    result += QStringView(AText).mid(from);
    return result;
}

// Applies the list line by line, each to the result of the lines before it, so a later line can
// rename what an earlier one produced. A line whose first token is empty changes nothing.
QString TextConversions::RenameFields(const QString& AText, const QStringList& ANameList) {
    QString text = AText;
    for (const QString& line : ANameList)
        text = ReplaceText(text, GetToken(line, u'=', 0), GetToken(line, u'=', 1));
    return text;
}

std::optional<TextConversions::UserStatements> TextConversions::StatementsForLogin(const QString& ALoginName,
                                                                                   const QString& APassword) {
    const QString name = ALoginName.trimmed();
    // Only letters, digits, _ and $: nothing in the name can end the identifier or the statement.
    if (!IsPlainIdentifier(name)) return std::nullopt;
    // Quoting keeps the name exactly as written, and upper case makes it match the same name
    // written unquoted. Example: " meier " with an empty password becomes user "MEIER" with
    // password meier.
    const QString user = QLatin1Char('"') + name.toUpper() + QLatin1Char('"');
    return UserStatements{
        QStringLiteral("create or alter user %1 set password '%2' using plugin srp;")
            .arg(user, APassword.isEmpty() ? name.toLower() : APassword),
        QStringLiteral("grant orvanto to %1;").arg(user),
    };
}

// Draws twenty characters from the operating system's random source out of 56 symbols: 24
// upper-case letters, 24 lower-case letters and 8 digits. None of them is a quote, so the password
// goes into the statement's literal as it is.
QString TextConversions::RandomPassword() {
    // No letters or digits that read alike (0 O o, 1 l I): somebody types it in once.
    static const QString alphabet =
        QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789");
    QString password;
    for (int i = 0; i < 20; ++i)
        password += alphabet[qsizetype(QRandomGenerator::system()->bounded(quint32(alphabet.size())))];
    return password;
}

// Joins without a separator, so AFolder must already end with one.
QString TextConversions::PasswordFilePath(const QString& AFolder) {
    return AFolder + QStringLiteral("Anfangskennwoerter.txt");
}

// Writes a header, an empty line and one tab-separated login and password per user, with CRLF
// after every line including the last, in the ANSI code page and readable by the owner only. Any
// failure, an empty folder included, is logged and fails the run even in a rehearsal, and false
// tells the caller to create no user.
bool TextConversions::writePasswordFile(const QList<std::pair<QString, QString>>& AUsers) {
    const QString path = PasswordFilePath(m_writeFolder);
    QStringList lines{QStringLiteral("Anfangskennwörter der Benutzer des neuen Servers; jeder Benutzer muss "
                                     "sein Kennwort bei der ersten Anmeldung ändern."),
                      QString()};
    for (const auto& [login, password] : AUsers) lines << login + u'\t' + password;
    try {
        if (m_writeFolder.isEmpty()) throw std::runtime_error("kein Ordner für die Datei");
        Platform::replaceFile(path,
                              AnsiCodec().encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                              Platform::kOwnerOnly);
    } catch (const std::exception& e) {
        m_ctx.log().AddLine(
            QStringLiteral("Die Datei der Anfangskennwörter %1 kann nicht geschrieben werden; es wird kein "
                           "Benutzer angelegt: %2")
                .arg(path, QString::fromUtf8(e.what())));
        m_ctx.fail();
        return false;
    }
    return true;
}

// Masks the content of every password literal, doubled quotes included, and keeps the keyword and
// both quotes. Example: set password 'ab''c' becomes set password '********'.
QString TextConversions::MaskPasswords(const QString& AStatement) {
    static const QRegularExpression literal(QStringLiteral("(\\bpassword\\s*')(?:[^']|'')*'"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString masked = AStatement;
    return masked.replace(literal, QStringLiteral("\\1********'"));
}

// A rehearsal lists the error under the conversions and goes on; a real run fails.
void TextConversions::logError(const std::exception& AError) {
    m_ctx.log().AddLine(QString::fromUtf8(AError.what()));
    if (ProblemList* problems = m_ctx.problems())
        problems->add(kSectionConversions, QString::fromUtf8(AError.what()));
    else
        m_ctx.fail();
}

void TextConversions::closeReports() {
    qryReports.close();
    qryTitle.close();
}

void TextConversions::AdjustReportTemplates() {
    const QString text = QStringLiteral("Druckvorlagen werden angepasst");
    m_ctx.log().AddHeader(QStringLiteral("Systemanpassungen"));
    m_ctx.log().AddLine(text);
    m_ctx.send(text);
    try {
        const QStringList names = ReadTextLines(m_ctx.scriptFiles().fieldList);
        qryReports.open();
        m_ctx.newTransaction().ensureStarted();
        const db::Field data = qryReports.fieldByName(QStringLiteral("REP_DATA"));
        const db::Field id = qryReports.fieldByName(QStringLiteral("REPORT_ID"));
        while (!qryReports.eof() && m_ctx.running()) {
            // Every row is stored, changed or not; a template that is null stays null.
            m_updateReport.param(QStringLiteral("REP_DATA")) =
                data.isNull() ? QVariant() : QVariant(RenameFields(data.asString(), names));
            m_updateReport.param(QStringLiteral("Old_REPORT_ID")) = id.value();
            m_updateReport.execute();
            qryReports.next();
        }
        // Commits only while the run is still going, so a stop in the middle leaves these updates
        // uncommitted.
        if (m_ctx.running() && m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
        qryReports.close();
    } catch (const std::exception& e) {
        // The updates share one transaction, so the rollback undoes every template written so far
        // in this phase.
        qryReports.close();
        m_ctx.newTransaction().rollbackQuietly();
        logError(e);
    }
}

void TextConversions::AdjustListingTitles() {
    try {
        qryTitle.open();
        const db::Field fields = qryTitle.fieldByName(QStringLiteral("FELDER"));
        const db::Field id = qryTitle.fieldByName(QStringLiteral("ID"));
        const db::Field ebayUser = qryTitle.fieldByName(QStringLiteral("EBAY_USER_ID"));
        while (!qryTitle.eof() && m_ctx.running()) {
            QVariant value;
            if (!fields.isNull()) {
                // Example: "hersteller, Modell_Gruppe" becomes "FABBEZ, MODELLGRPBEZ". A null
                // FELDER writes back a default-constructed QVariant.
                QString t =
                    ReplaceText(fields.asString(), QStringLiteral("HERSTELLER"), QStringLiteral("FABBEZ"));
                value = ReplaceText(t, QStringLiteral("MODELL_GRUPPE"), QStringLiteral("MODELLGRPBEZ"));
            }
            m_updateTitle.param(QStringLiteral("FELDER")) = value;
            m_updateTitle.param(QStringLiteral("Old_ID")) = id.value();
            m_updateTitle.param(QStringLiteral("Old_EBAY_USER_ID")) = ebayUser.value();
            m_updateTitle.execute();
            qryTitle.next();
        }
        // Commits the rows updated so far, also when the run was stopped during the loop.
        if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
        qryTitle.close();
    } catch (const std::exception& e) {
        m_ctx.newTransaction().rollbackQuietly();
        qryTitle.close();
        logError(e);
    }
}

void TextConversions::CreateUsers() {
    const QString text = QStringLiteral("Benutzer werden angelegt");
    m_ctx.log().AddLine(text);
    m_ctx.send(text);
    ScriptRunner& script = m_ctx.fbScript();
    // The runner may still hold statements from the script phases, so it is emptied before any
    // user statement is added.
    script.clear();
    const QString sql = QStringLiteral("select * from sys_user where (user_id > 0)");
    QueryPtr q = OpenFormattedQuery(&m_ctx.oldDatabase(), sql);
    m_ctx.newTransaction().ensureStarted();
    if (!q) {
        m_ctx.log().AddLine(QStringLiteral("Erstellen der Abfrage %1 ist fehlgeschlagen").arg(sql));
        m_ctx.fail();
        return;
    }
    // The setting is trimmed and compared in lower case, so "Random " counts as random. Any value
    // other than login or random fails the run before a statement is collected.
    const QString mode = Settings::current().initialPasswords.trimmed().toLower();
    const bool random = mode == QStringLiteral("random");
    if (!random && mode != QStringLiteral("login")) {
        FreeQuery(q);
        m_ctx.log().AddLine(QStringLiteral("Ungültiger Wert \"%1\" für InitialPasswords in %2: "
                                           "erlaubt sind login und random; es wird kein Benutzer angelegt")
                                .arg(Settings::current().initialPasswords,
                                     Platform::withTrailingSlash(Platform::executableFolder()) +
                                         QStringLiteral("ovmig.ini")));
        m_ctx.fail();
        return;
    }
    try {
        const db::Field login = q->fieldByName(QStringLiteral("LOGINNAME"));
        int refused = 0;
        QList<std::pair<QString, QString>> created;  // login as the server stores it, password
        // Each accepted login adds two statements. A refused login is counted, logged and, in a
        // rehearsal, listed. Stopping the run ends the loop early.
        while (!q->eof() && m_ctx.running()) {
            const QString password = random ? RandomPassword() : QString();
            if (const auto statements = StatementsForLogin(login.asString(), password)) {
                script.add(statements->createUser);
                script.add(statements->grantRole);
                // Kept as the statement names the user: trimmed and in upper case.
                created.append({login.asString().trimmed().toUpper(), password});
            } else {
                ++refused;
                const QString refusal =
                    QStringLiteral(
                        "Benutzer \"%1\" wird nicht angelegt: der Anmeldename ist kein gültiger Bezeichner")
                        .arg(login.asString());
                m_ctx.log().AddLine(refusal);
                if (ProblemList* problems = m_ctx.problems()) problems->add(kSectionConversions, refusal);
            }
            q->next();
        }
        FreeQuery(q);
        // The administrator has the passwords before any user exists with one of them.
        if (random && !created.isEmpty() && !writePasswordFile(created)) return;
        // A script phase may have left another terminator in the runner, and the user statements
        // end with semicolons.
        script.setTerminator(QStringLiteral(";"));
        {
            // A rehearsal lists a user the engine refuses (password masked) and goes on.
            const ScriptProblems problems(script, m_ctx.problems(), kSectionConversions,
                                          QStringLiteral("Benutzer"));
            // Made after the problem list's object, so it wraps whatever handlers are set at that
            // point. Being destroyed first, it puts them back before that object goes.
            const MaskedPasswordLog masked(script);
            script.execute();
        }
        if (m_ctx.newTransaction().isActive()) m_ctx.newTransaction().commit();
        if (!created.isEmpty() && m_ctx.running()) {
            const QString firstLogin =
                random ? QStringLiteral(
                             "jeder beginnt mit einem zufälligen Anfangskennwort, das nur in der "
                             "Datei %1 steht (nur für den Eigentümer lesbar), und muss es bei der "
                             "ersten Anmeldung ändern")
                             .arg(PasswordFilePath(m_writeFolder))
                       : QStringLiteral(
                             "jeder beginnt mit dem Anfangskennwort, seinem Anmeldenamen in "
                             "Kleinbuchstaben, und muss es bei der ersten Anmeldung ändern");
            // Example: three users in login mode log "3 Benutzer angelegt: jeder beginnt ..." and
            // the same line, prefixed with "Benutzer: ", becomes the user report.
            const QString line =
                QStringLiteral("%1 Benutzer angelegt: %2").arg(created.size()).arg(firstLogin);
            m_ctx.log().AddLine(line);
            m_userReport = {QStringLiteral("Benutzer: ") + line};
        }
        // Every other user exists now; a login without its user is still a failed run.
        if (refused > 0 && m_ctx.running() && !m_ctx.problems()) {
            m_ctx.log().AddLine(QStringLiteral("%1 Benutzer wurden nicht angelegt").arg(refused));
            m_ctx.fail();
        }
    } catch (const std::exception& e) {
        // Rolls back the shared transaction before the error is logged and, in a rehearsal,
        // listed.
        m_ctx.newTransaction().rollbackQuietly();
        FreeQuery(q);
        logError(e);
    }
}

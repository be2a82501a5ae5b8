// Print templates, listing titles and the users of the new server: the text rules alone,
// the phases called directly on two small databases, runs of the real program where the
// users need the installation's security database, and a run on the sample installation.
#include "TextConversions.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Installation.h"
#include "PhaseTestContext.h"
#include "Platform.h"
#include "SampleDataCopyRun.h"
#include "TestDb.h"
#include "db/Command.h"
#include "db/Query.h"
#include "ovMigMsg.h"

namespace {

// The two closing texts a run's last message carries; the tests compare against these constants
// instead of repeating the texts.
const QString kSuccess = PhaseTestContext::kSuccess;
const QString kFailure = PhaseTestContext::kFailure;

// Each row holds the text, the search text, the replacement and the expected result. Together they
// expect ReplaceText to match without regard to case (umlauts included), to match inside longer
// words, and to scan left to right past each replacement. Worked example: in "AAA" with "aa"→"a",
// the first two letters match and become "a" and the third "A" is left alone, giving "aA". In
// "aXa" with "a"→"aa", the new "aa" is not searched again, so the result is "aaXaa".
TEST(ReplaceText, EveryOccurrenceWithoutRegardToCaseAndNotSearchedAgain) {
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* want;
    } cases[] = {
        {"[hersteller]", "HERSTELLER", "FABBEZ", "[FABBEZ]"},
        {"KFZHERSTELLER", "HERSTELLER", "FABBEZ", "KFZFABBEZ"},
        {"Hersteller,HERSTELLER,hErStElLeR", "HERSTELLER", "FABBEZ", "FABBEZ,FABBEZ,FABBEZ"},
        {"aXa", "a", "aa", "aaXaa"},  // the inserted text is not searched again
        {"AAA", "aa", "a", "aA"},     // matches do not overlap
        {"MÜLLER", "müller", "X", "X"},
        {"ohne Treffer", "HERSTELLER", "FABBEZ", "ohne Treffer"},
        {"abc", "", "X", "abc"},  // an empty search text changes nothing
        {"", "A", "B", ""},
    };
    for (const auto& c : cases) {
        // Labels a failure with the input text, so the failing row among the cases can be told
        // apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextConversions::ReplaceText(QString::fromUtf8(c.text), QString::fromUtf8(c.from),
                                               QString::fromUtf8(c.to)),
                  QString::fromUtf8(c.want));
    }
}

// Each line of the list works on the whole result of the lines before it, so order counts. With
// A=B then B=C, "A" becomes "B" and then "C". In reverse order, B=C finds nothing in "A", and A=B
// then gives "B". An empty line is skipped. A blank before '=' stays part of the search text, so
// "HERSTELLER " does not match "HERSTELLER". An empty list returns the text unchanged.
TEST(RenameFields, LinesApplyOneAfterTheOther) {
    const struct {
        const char* name;
        QStringList list;
        const char* text;
        const char* want;
    } cases[] = {
        {"chain", {"A=B", "B=C"}, "A", "C"},
        {"reverse order", {"B=C", "A=B"}, "A", "B"},
        {"empty line",
         {"HERSTELLER=FABBEZ", "", "MODELL_GRUPPE=MODELLGRPBEZ"},
         "HERSTELLER,MODELL_GRUPPE",
         "FABBEZ,MODELLGRPBEZ"},
        {"untrimmed", {"HERSTELLER =FABBEZ"}, "HERSTELLER", "HERSTELLER"},
        {"empty list", {}, "HERSTELLER", "HERSTELLER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextConversions::RenameFields(QString::fromUtf8(c.text), c.list),
                  QString::fromUtf8(c.want));
    }
}

// The rows expect statements for trimmed logins made of ASCII letters, digits, '_' and '$' that
// begin with a letter. The user name is upper-cased inside double quotes and the password is the
// lower-cased login. They expect no value for inner blanks, hyphens, semicolons, quotes, a leading
// digit or underscore, a non-ASCII letter and the empty text. A null create marks such a row.
TEST(StatementsForLogin, PlainIdentifiersOnly) {
    const struct {
        const char* login;
        const char* create;  // null: no statements
        const char* grant;
    } cases[] = {
        {"MMueller", "create or alter user \"MMUELLER\" set password 'mmueller' using plugin srp;",
         "grant orvanto to \"MMUELLER\";"},
        {"Admin", "create or alter user \"ADMIN\" set password 'admin' using plugin srp;",
         "grant orvanto to \"ADMIN\";"},
        {"Azubi_Tom", "create or alter user \"AZUBI_TOM\" set password 'azubi_tom' using plugin srp;",
         "grant orvanto to \"AZUBI_TOM\";"},
        {"lager$2", "create or alter user \"LAGER$2\" set password 'lager$2' using plugin srp;",
         "grant orvanto to \"LAGER$2\";"},
        {" kschmidt ", "create or alter user \"KSCHMIDT\" set password 'kschmidt' using plugin srp;",
         "grant orvanto to \"KSCHMIDT\";"},
        {"Hans Peter", nullptr, nullptr},
        {"Hans-Peter", nullptr, nullptr},
        {"x; drop table lager", nullptr, nullptr},
        {"a\"; grant rdb$admin to \"b", nullptr, nullptr},
        {"O'Brien", nullptr, nullptr},
        {"2fast", nullptr, nullptr},
        {"_intern", nullptr, nullptr},
        {"Jürgen", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        const auto statements = TextConversions::StatementsForLogin(QString::fromUtf8(c.login));
        // Uses ASSERT rather than EXPECT, so a row whose presence is wrong stops before the empty
        // optional is dereferenced.
        ASSERT_EQ(statements.has_value(), c.create != nullptr);
        if (statements) {
            EXPECT_EQ(statements->createUser, c.create);
            EXPECT_EQ(statements->grantRole, c.grant);
        }
    }
}

// The rows expect only the quoted literal after the keyword password, in either case, to become
// eight asterisks, whatever its length. An empty literal and one with a doubled quote ('it''s' is
// one literal) are covered. A later literal such as FIRSTNAME 'Tom' stays. A statement without a
// password, or with "passwords" as a column name, is returned unchanged.
TEST(MaskPasswords, OnlyThePasswordLiteral) {
    const struct {
        const char* statement;
        const char* want;
    } cases[] = {
        {"create or alter user \"A\" set password 'geheim' using plugin srp",
         "create or alter user \"A\" set password '********' using plugin srp"},
        {"ALTER USER X PASSWORD 'it''s' FIRSTNAME 'Tom'", "ALTER USER X PASSWORD '********' FIRSTNAME 'Tom'"},
        {"create user x password ''", "create user x password '********'"},
        {"grant orvanto to \"A\"", "grant orvanto to \"A\""},
        {"update t set passwords = 'x'", "update t set passwords = 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(TextConversions::MaskPasswords(c.statement), c.want);
    }
}

// Big numbers for the check of an SRP verifier: little-endian 32-bit limbs.
class BigNumber {
public:
    // Walks the bytes from the last, least significant one forward. It starts a new limb every
    // fourth byte and ors each byte in at 0, 8, 16 or 24 bits. Example: bytes 01 02 03 04 05 give
    // limbs {0x02030405, 0x01}. trim then drops high zero limbs, so leading zero bytes do not
    // change the limbs, and an empty array gives no limbs, which is zero.
    static BigNumber fromBytes(const QByteArray& bigEndian) {
        BigNumber n;
        for (qsizetype i = bigEndian.size() - 1, shift = 0; i >= 0; --i, shift += 8) {
            if (shift % 32 == 0) n.m_limbs.push_back(0);
            n.m_limbs.back() |= uint32_t(uint8_t(bigEndian[i])) << (shift % 32);
        }
        n.trim();
        return n;
    }
    // The hex text is read as a big-endian byte string.
    static BigNumber fromHex(const char* hex) { return fromBytes(QByteArray::fromHex(hex)); }

    // base^exponent mod modulus, the exponent as big-endian bytes.
    static BigNumber powMod(const BigNumber& base, const QByteArray& exponent, const BigNumber& modulus) {
        BigNumber result = fromBytes(QByteArray(1, '\1'));
        // Square and multiply from the most significant bit, starting at one: every bit squares
        // the result, and a set bit also multiplies by base. Exponent byte 0x05 (bits 00000101)
        // keeps 1 through the five leading zeros, then gives b, b² and b⁴·b = b⁵. An empty
        // exponent returns one.
        for (const char byte : exponent)
            for (int bit = 7; bit >= 0; --bit) {
                result = mulMod(result, result, modulus);
                if ((uint8_t(byte) >> bit) & 1) result = mulMod(result, base, modulus);
            }
        return result;
    }

    // Compares the limb vectors, so it is only correct between trimmed numbers; fromBytes and
    // mulMod both trim.
    friend bool operator==(const BigNumber&, const BigNumber&) = default;

private:
    // Schoolbook multiplication into a.size + b.size + 1 limbs, followed by binary long division
    // by m for the remainder.
    static BigNumber mulMod(const BigNumber& a, const BigNumber& b, const BigNumber& m) {
        std::vector<uint32_t> product(a.m_limbs.size() + b.m_limbs.size() + 1, 0);
        for (size_t i = 0; i < a.m_limbs.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < b.m_limbs.size(); ++j) {
                // Fits in 64 bits: (2^32−1)² + 2·(2^32−1) = 2^64−1, so neither the product nor the
                // carry overflows.
                const uint64_t t = uint64_t(a.m_limbs[i]) * b.m_limbs[j] + product[i + j] + carry;
                product[i + j] = uint32_t(t);
                carry = t >> 32;
            }
            product[i + b.m_limbs.size()] += uint32_t(carry);
        }
        // Shift the product in bit by bit, subtracting the modulus whenever it fits.
        BigNumber r;
        // One limb more than m, because before the subtraction the shifted remainder can reach
        // almost 2m.
        r.m_limbs.assign(m.m_limbs.size() + 1, 0);
        // Takes the product's bits from the most significant down. Each step sets r = 2r + bit and
        // subtracts m once if r ≥ m, so r stays below m and ends as product mod m. One subtraction
        // is enough because r < m before the shift gives 2r + 1 < 2m.
        for (size_t bit = product.size() * 32; bit-- > 0;) {
            // The inner loop shifts r left by one bit across all limbs: each limb's top bit moves
            // into the next limb, and the new product bit enters the lowest limb.
            uint32_t in = (product[bit / 32] >> (bit % 32)) & 1;
            for (uint32_t& limb : r.m_limbs) {
                const uint32_t out = limb >> 31;
                limb = (limb << 1) | in;
                in = out;
            }
            if (!r.less(m)) r.subtract(m);
        }
        r.trim();
        return r;
    }
    // Compares from the top limb of the longer number, with missing limbs read as zero. This lets
    // r, which has an extra and often zero top limb, be compared with m without trimming first.
    bool less(const BigNumber& o) const {
        for (size_t i = std::max(m_limbs.size(), o.m_limbs.size()); i-- > 0;) {
            const uint32_t a = i < m_limbs.size() ? m_limbs[i] : 0;
            const uint32_t b = i < o.m_limbs.size() ? o.m_limbs[i] : 0;
            if (a != b) return a < b;
        }
        return false;
    }
    void subtract(const BigNumber& o) {
        // Signed 64-bit limb subtraction with borrow. Adding 2^32 when the difference is negative
        // brings the limb back into range. The caller only subtracts when this ≥ o, so no borrow
        // is left at the end.
        int64_t borrow = 0;
        for (size_t i = 0; i < m_limbs.size(); ++i) {
            const int64_t t = int64_t(m_limbs[i]) - (i < o.m_limbs.size() ? o.m_limbs[i] : 0) - borrow;
            borrow = t < 0;
            m_limbs[i] = uint32_t(t + (borrow << 32));
        }
    }
    void trim() {
        while (!m_limbs.empty() && m_limbs.back() == 0) m_limbs.pop_back();
    }

    std::vector<uint32_t> m_limbs;
};

// The 20-byte SHA-1 digest of data.
QByteArray sha1(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha1); }

// What the server checks when a user logs in with the SRP plugin: the stored verifier must be
// g^x mod N with x = SHA1(salt as upper-case hex, SHA1(USER ":" password)), g = 2 and the
// engine's 1024-bit group prime.
bool passwordMatches(const QString& user, const QString& password, const QByteArray& salt,
                     const QByteArray& verifier) {
    // Built once, on the first call.
    static const BigNumber prime = BigNumber::fromHex(
        "E67D2E994B2F900C3F41F08F5BB2627ED0D49EE1FE767A52EFCD565CD6E768812C3E1E9CE8F0A8BEA6CB13CD29DDEBF7A96D"
        "4A93B55D488D"
        "F099A15C89DCB0640738EB2CBDD9A8F7BAB561AB1B0DC1C6CDABF303264A08D1BCA932D1F1EE428B619D970F342ABA9A6579"
        "3B8B2F041AE"
        "5364350C16F735F56ECBCA87BD57B29E7");
    // The server hashes the salt as the hex text of a big number, which has no leading
    // zeros; a salt that starts with a zero digit is hashed without it.
    QByteArray saltText = salt.toHex().toUpper();
    while (saltText.size() > 1 && saltText.startsWith('0')) saltText.remove(0, 1);
    // The user name and password are joined by ':' as UTF-8 before hashing. The name is used as
    // given, and the callers pass the upper-case names read from the security database.
    const QByteArray inner = sha1(user.toUtf8() + ':' + password.toUtf8());
    const BigNumber stored = BigNumber::fromBytes(verifier);
    const BigNumber generator = BigNumber::fromBytes(QByteArray(1, '\2'));
    // Also tries the full hex text of the salt, so the check holds whether or not the stored salt
    // was hashed without its leading zero. Example: salt bytes 0A FF give "AFF" stripped and
    // "0AFF" in full. For a salt without a leading zero, both forms are the same.
    return BigNumber::powMod(generator, sha1(saltText + inner), prime) == stored ||
           BigNumber::powMod(generator, sha1(salt.toHex().toUpper() + inner), prime) == stored;
}

// One row of the SRP plugin's user table: the trimmed name and the stored salt and verifier bytes.
struct ServerUser {
    QString name;
    QByteArray salt;
    QByteArray verifier;
};

// The users the SRP plugin keeps in a security database (its table comes with the first user).
QList<ServerUser> serverUsers(const QString& securityDatabase) {
    auto sec = testdb::connectNew(securityDatabase);
    // Returns an empty list while no PLG$SRP table exists, so a security database where no user
    // was ever created reads as no users instead of failing the query. The rows come sorted by
    // name, which the tests compare as lists.
    if (testdb::scalar(*sec, "select count(*) from rdb$relations where rdb$relation_name = 'PLG$SRP'")
            .toInt() == 0)
        return {};
    db::Query q(*sec);
    q.setSql("select trim(plg$user_name), plg$salt, plg$verifier from plg$srp order by 1");
    QList<ServerUser> users;
    for (q.open(); !q.eof(); q.next())
        users.append({q.field(0).asString(), q.field(1).asBytes(), q.field(2).asBytes()});
    q.close();
    return users;
}

// Users holding the role ORVANTO: privilege 'M' marks role membership, and trim drops trailing
// blanks so the names compare with plain strings. The result is sorted by name.
QStringList roleMembers(db::Connection& connection) {
    db::Query q(connection);
    q.setSql(
        "select trim(rdb$user) from rdb$user_privileges where rdb$relation_name = 'ORVANTO' "
        "and rdb$privilege = 'M' order by 1");
    QStringList out;
    for (q.open(); !q.eof(); q.next()) out << q.field(0).asString();
    q.close();
    return out;
}

// A small installation with everything the program's phases read and write, no table mapped;
// the new main database keeps its users in ov_sec, as the launcher's alias file says. Only a
// program started in the installation reaches ov_sec through that file: the tests that create
// users run the program, the others call the three phases.
QByteArray wholeFile(const QString& path) {
    // Returns an empty array when the file cannot be opened, so a missing report or password file
    // reads as empty text.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own Installation. SetUp builds the scripts, the name list, an empty mapping
// and the alias file, creates the three databases and leaves old and fresh open so the test can
// add rows. A test that needs other settings rewrites files before it runs the program.
class TextPhases : public ::testing::Test {
public:
    void SetUp() override {
        inst->installProgram("ovDataCopy");
        for (const char* name :
             {"ov_primary_keys.sql", "ov_index.sql", "ov_create_obj.sql", "ov_update.sql", "ov_drop_obj.sql",
              "ov_foreign_keys.sql", "ov_trigger.sql", "ov_generators.txt", "ov_exceptions.txt"})
            inst->writeFile(QString("scripts/") + name, "");
        // Two renames with CRLF line ends. Tests that need a different list overwrite this file.
        inst->writeFile("scripts/ov_fieldnames.txt", "HERSTELLER=FABBEZ\r\nMODELL_GRUPPE=MODELLGRPBEZ\r\n");
        inst->writeMapping({});
        // The alias file points ov at the new main database and its SecurityDatabase at the ov_sec
        // alias for the new security database. serverUsers reads that database file directly to
        // find the users a run created.
        inst->writeFile("firebird3/databases.conf",
                        QString("ov_sec=%1\r\n\r\nov=%2\r\n{\r\n  SecurityDatabase=ov_sec\r\n}\r\n")
                            .arg(inst->newSecurity(), inst->newMain())
                            .toUtf8());
        // Created empty, so serverUsers finds no users until a run creates some.
        testdb::createNew(inst->newSecurity());
        old = testdb::connectOld(testdb::createOld(inst->oldMain()));
        // The old database holds the source tables the program reads, among them sys_user with the
        // logins that addUser fills.
        for (const char* ddl : {
                 "create table kfz_userdef (schwackecode varchar(20) not null, fzart varchar(20), fabbez "
                 "varchar(40), "
                 "modellgrpbez varchar(40), modellbez varchar(60), werkscode varchar(20), kbanr varchar(10), "
                 "typbez varchar(60), motart varchar(20), katart varchar(20), ps smallint, kw smallint, "
                 "hubraum integer, aufbau varchar(30), tueren smallint, bauzeit varchar(20), mbjvon "
                 "smallint, "
                 "mbjbis smallint)",
                 "create table lager (lager_nr integer not null, schwackecode varchar(20), rel_id integer, "
                 "anzahl integer)",
                 "create table lager_rel (rel_id integer not null)",
                 "create table typ_rel (rel_id integer not null, schwackecode varchar(20) not null, auto_rel "
                 "smallint)",
                 "create table kfz_hersteller (fabcode varchar(10) not null, fabbez varchar(40))",
                 "create table kfz_modellgrp (modellgrpcode varchar(12) not null, modellgrpbez varchar(40))",
                 "create table sys_user (user_id integer not null, loginname varchar(63), nachname "
                 "varchar(40))",
             })
            testdb::exec(*old, ddl);
        fresh = testdb::connectNew(testdb::createNew(inst->newMain()));
        // The new main database holds the target tables, among them sys_reports and
        // ebay_anzeigen_titel, which the text phases rewrite, and the role orvanto that created
        // users are granted.
        for (const char* ddl : {
                 "create table kfz_typ (typ_id integer not null, typcode varchar(20))",
                 "create sequence gen_typ_id",
                 "create procedure insert_kfz_typ (typ_id integer, typcode varchar(20)) as begin "
                 "insert into kfz_typ values (:typ_id, :typcode); end",
                 "create table kfz_typ_kba (typ_id integer not null, kbanr varchar(10) not null)",
                 "create table lager_typ (lager_nr integer not null, typ_id integer not null)",
                 "create table kfz_stamm (fzg_id integer not null, aktion_fabcode varchar(10), aktion_fab "
                 "varchar(40))",
                 "create table lager_vorgabe (vorgabe_id integer not null, modellgrpcode varchar(12), "
                 "modellgrpbez varchar(40))",
                 "create table sys_reports (report_id integer not null, report_name varchar(60), "
                 "rep_data blob sub_type text)",
                 "create table ebay_anzeigen_titel (id integer not null, ebay_user_id integer not null, "
                 "felder varchar(500))",
                 "create role orvanto",
             })
            testdb::exec(*fresh, ddl);
    }

    void addReport(int id, const QVariant& data) {
        // Every helper commits at once, because the program or the phases open the database only
        // after old and fresh are closed.
        db::execute(*fresh, "insert into sys_reports values (:ID, 'Vorlage', :DATA)",
                    {{"ID", id}, {"DATA", data}});
        fresh->defaultTransaction().commit();
    }
    void addTitle(int id, int user, const QVariant& fields) {
        db::execute(*fresh, "insert into ebay_anzeigen_titel values (:ID, :USR, :F)",
                    {{"ID", id}, {"USR", user}, {"F", fields}});
        fresh->defaultTransaction().commit();
    }
    void addUser(int id, const QString& login) {
        db::execute(*old, "insert into sys_user values (:ID, :LOGIN, 'Test')",
                    {{"ID", id}, {"LOGIN", login}});
        old->defaultTransaction().commit();
    }

    Installation::Run run() {
        // Both connections are closed before the run, and only fresh is reopened. old stays null
        // after run or runPhases, so addUser has to come before them.
        old.reset();  // the embedded engine opens a database for one process at a time
        fresh.reset();
        const auto result = inst->run("ovDataCopy");
        fresh = testdb::connectNew(inst->newMain());
        return result;
    }

    // The three phases in the data module's order, each only while the run goes on.
    Installation::Run runPhases() {
        old.reset();
        fresh.reset();
        // Only messages is filled; the other members of the result keep their defaults. Unlike
        // run, the three phases are called in this process, so users created through the ov_sec
        // alias are not reached.
        Installation::Run result;
        result.messages = PhaseTestContext::run<TextConversions>(
            *inst, &TextConversions::AdjustReportTemplates, &TextConversions::AdjustListingTitles,
            &TextConversions::CreateUsers);
        fresh = testdb::connectNew(inst->newMain());
        return result;
    }

    QVariant report(int id) {
        // A NULL column comes back as a null QVariant, which the tests check with isNull.
        return testdb::scalar(*fresh,
                              QString("select rep_data from sys_reports where report_id = %1").arg(id));
    }
    QVariant title(int id, int user) {
        return testdb::scalar(
            *fresh, QString("select felder from ebay_anzeigen_titel where id = %1 and ebay_user_id = %2")
                        .arg(id)
                        .arg(user));
    }

    // The message texts alone, for contains checks that ignore status.
    static QStringList texts(const Installation::Run& run) {
        QStringList out;
        for (const auto& m : run.messages) out << m.text;
        return out;
    }

    // Replaced, with SetUp called again, by the test that loops over cases, so each case starts
    // from a new installation.
    std::unique_ptr<Installation> inst = std::make_unique<Installation>();
    std::unique_ptr<db::Connection> old;
    std::unique_ptr<db::Connection> fresh;
};

TEST_F(TextPhases, TemplatesFollowTheNameListAndTitlesTheTwoFixedNames) {
    // This list holds a chain ALT_A→ZWISCHEN_B→NEU_C with an empty line between its two links.
    // Templates follow the whole list in order, so [ALT_A] ends as [NEU_C]. Matching ignores case
    // and word bounds, which is why [hersteller], KFZHERSTELLER and "Hersteller-Nr." all change.
    // The test expects titles to change only HERSTELLER and MODELL_GRUPPE. NULL values stay NULL,
    // and both tables keep four rows.
    inst->writeFile(
        "scripts/ov_fieldnames.txt",
        "HERSTELLER=FABBEZ\r\nALT_A=ZWISCHEN_B\r\n\r\nZWISCHEN_B=NEU_C\r\nMODELL_GRUPPE=MODELLGRPBEZ\r\n");
    addReport(1, "<T>[hersteller] [KFZHERSTELLER] [ALT_A] Hersteller-Nr. Größe</T>");
    addReport(2, QVariant());
    addReport(3, "ohne Feldnamen: Prüfbericht");
    addReport(4, "[LAGER.MODELL_GRUPPE]");
    addTitle(1, 1, "HERSTELLER,MODELL_GRUPPE");
    addTitle(1, 2, "hersteller modell_gruppe BEZEICHNUNG");
    addTitle(2, 1, QVariant());
    addTitle(2, 2, "KFZHERSTELLER,ALT_A");
    const auto result = runPhases();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    EXPECT_TRUE(texts(result).contains("Druckvorlagen werden angepasst"));

    EXPECT_EQ(report(1).toString(), "<T>[FABBEZ] [KFZFABBEZ] [NEU_C] FABBEZ-Nr. Größe</T>");
    EXPECT_TRUE(report(2).isNull());
    EXPECT_EQ(report(3).toString(), "ohne Feldnamen: Prüfbericht");
    EXPECT_EQ(report(4).toString(), "[LAGER.MODELLGRPBEZ]");
    EXPECT_EQ(title(1, 1).toString(), "FABBEZ,MODELLGRPBEZ");
    EXPECT_EQ(title(1, 2).toString(), "FABBEZ MODELLGRPBEZ BEZEICHNUNG");
    EXPECT_TRUE(title(2, 1).isNull());
    EXPECT_EQ(title(2, 2).toString(), "KFZFABBEZ,ALT_A");  // titles do not follow the list
    EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from sys_reports").toInt(), 4);
    EXPECT_EQ(testdb::scalar(*fresh, "select count(*) from ebay_anzeigen_titel").toInt(), 4);

    // The log heading "Systemanpassungen" has an 80-dash line above and below it. The template
    // line follows directly and the user line comes right after it, so the titles phase writes
    // nothing in between.
    const QStringList log = inst->logLines("ovData.log");
    const qsizetype header = log.indexOf("Systemanpassungen");
    ASSERT_GT(header, 0);
    EXPECT_EQ(log[header - 1], QString(80, '-'));
    EXPECT_EQ(log[header + 1], QString(80, '-'));
    EXPECT_TRUE(log[header + 2].endsWith(" Druckvorlagen werden angepasst"));
    EXPECT_TRUE(log[header + 3].endsWith(" Benutzer werden angelegt"));  // the titles log nothing
}

// Without ov_fieldnames.txt the run ends with the failure status. The log names the missing file,
// and the failure text is on the next line. Templates and titles keep their old text, the user
// phase never starts, and no server user exists afterwards.
TEST_F(TextPhases, MissingNameListFailsThePhase) {
    QFile::remove(inst->path("scripts/ov_fieldnames.txt"));
    addReport(1, "[HERSTELLER]");
    addTitle(1, 1, "HERSTELLER");
    addUser(1, "MMueller");
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kFailure);
    EXPECT_EQ(result.messages.last().status, msError);
    EXPECT_FALSE(texts(result).contains("Benutzer werden angelegt"));
    const QStringList log = inst->logLines("ovData.log");
    // The path is escaped because it holds characters with a meaning in patterns, such as '.'. The
    // leading ".* " stands in for the date and time.
    const qsizetype missing = log.indexOf(
        QRegularExpression(".* Datei " + QRegularExpression::escape(inst->path("scripts/ov_fieldnames.txt")) +
                           " konnte nicht geöffnet werden$"));
    ASSERT_GE(missing, 0);
    EXPECT_TRUE(log.value(missing + 1).endsWith(kFailure));
    EXPECT_EQ(report(1).toString(), "[HERSTELLER]");
    EXPECT_EQ(title(1, 1).toString(), "HERSTELLER");
    EXPECT_TRUE(serverUsers(inst->newSecurity()).isEmpty());
}

// Only user 0 exists, which never becomes a server user. The user phase still has to run, and the
// whole run has to succeed.
TEST_F(TextPhases, NothingToConvertStillSucceeds) {
    addUser(0, "SYSTEM");
    const auto result = runPhases();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    EXPECT_TRUE(texts(result).contains("Benutzer werden angelegt"));
}

// A login that cannot become a server user is refused (no statement is built from it), every
// other user is still created, and the run ends with the error status: it is not carried over.
TEST_F(TextPhases, UsersAboveZeroGetAServerUserWithTheirNameAsPasswordAndTheRole) {
    // Ids 0 and −1 must not become users. Admin checks that a name the server reserves is quoted.
    // Ids 4 to 6 are not plain identifiers and must be refused.
    addUser(0, "SYSTEM");
    addUser(-1, "SERVICE");
    addUser(1, "MMueller");
    addUser(2, "Admin");  // a keyword of the server
    addUser(3, "kschmidt");
    addUser(4, "Hans-Peter");
    addUser(5, "x; drop table kfz_stamm");
    addUser(6, "a\" password 'x'; grant rdb$admin to \"b");
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kFailure);
    EXPECT_EQ(result.messages.last().status, msError);
    for (const auto& m : result.messages) EXPECT_NE(m.status, msFinished);

    const QList<ServerUser> users = serverUsers(inst->newSecurity());
    QStringList names;
    for (const auto& u : users) names << u.name;
    // Only the three valid logins with ids above zero, in the name order serverUsers returns.
    EXPECT_EQ(names, (QStringList{"ADMIN", "KSCHMIDT", "MMUELLER"}));
    // Each row checks a password against the stored verifier. Only the lower-cased login matches;
    // the login as typed, the upper-case name and another user's password must all fail.
    const struct {
        const char* user;
        const char* password;
        bool matches;
    } logins[] = {
        {"MMUELLER", "mmueller", true}, {"MMUELLER", "MMueller", false}, {"MMUELLER", "MMUELLER", false},
        {"ADMIN", "admin", true},       {"KSCHMIDT", "kschmidt", true},  {"KSCHMIDT", "admin", false},
    };
    for (const auto& l : logins) {
        SCOPED_TRACE(std::string(l.user) + " " + l.password);
        const auto it =
            std::find_if(users.begin(), users.end(), [&](const ServerUser& u) { return u.name == l.user; });
        ASSERT_NE(it, users.end());
        EXPECT_EQ(passwordMatches(l.user, l.password, it->salt, it->verifier), l.matches);
    }
    // The role goes to exactly the created users. kfz_stamm, which one refused login names, still
    // exists.
    EXPECT_EQ(roleMembers(*fresh), (QStringList{"ADMIN", "KSCHMIDT", "MMUELLER"}));
    EXPECT_EQ(
        testdb::scalar(*fresh, "select count(*) from rdb$relations where rdb$relation_name = 'KFZ_STAMM'")
            .toInt(),
        1);

    const QStringList log = inst->logLines("ovData.log");
    const qsizetype heading = log.indexOf(QRegularExpression(".* Benutzer werden angelegt$"));
    ASSERT_GE(heading, 0);
    QStringList lines;
    // The eight lines after the heading: the three refusals come first, then a create and grant
    // pair for each user in id order. Every password shows as asterisks.
    for (const QString& line : log.mid(heading + 1, 8))
        lines << line.section(' ', 3);  // without date and time
    EXPECT_EQ(
        lines,
        (QStringList{
            "Benutzer \"Hans-Peter\" wird nicht angelegt: der Anmeldename ist kein gültiger Bezeichner",
            "Benutzer \"x; drop table kfz_stamm\" wird nicht angelegt: der Anmeldename ist kein gültiger "
            "Bezeichner",
            "Benutzer \"a\" password 'x'; grant rdb$admin to \"b\" wird nicht angelegt: der Anmeldename "
            "ist kein gültiger Bezeichner",
            "create or alter user \"MMUELLER\" set password '********' using plugin srp",
            "grant orvanto to \"MMUELLER\"",
            "create or alter user \"ADMIN\" set password '********' using plugin srp",
            "grant orvanto to \"ADMIN\"",
            "create or alter user \"KSCHMIDT\" set password '********' using plugin srp",
        }));
    const QString all = log.join('\n');
    // No real password, with its quotes, may appear anywhere in the log.
    for (const char* password : {"'mmueller'", "'admin'", "'kschmidt'"})
        EXPECT_FALSE(all.contains(password)) << password;
    // the failure comes after the last user statement and a line that counts the refused
    // logins (the report's failure line); the users are committed before it
    const qsizetype failure = log.indexOf(QRegularExpression(".* " + kFailure + "$"));
    ASSERT_GT(failure, heading);
    EXPECT_TRUE(log.value(failure - 1).endsWith(" 3 Benutzer wurden nicht angelegt"))
        << log.value(failure - 1).toStdString();
    EXPECT_TRUE(log.value(failure - 2)
                    .endsWith(" 3 Benutzer angelegt: jeder beginnt mit dem Anfangskennwort, "
                              "seinem Anmeldenamen in Kleinbuchstaben, und muss es bei der "
                              "ersten Anmeldung ändern"))
        << log.value(failure - 2).toStdString();
    EXPECT_TRUE(log.value(failure - 3).endsWith("grant orvanto to \"KSCHMIDT\""))
        << log.value(failure - 3).toStdString();
}

// How the users log in first: by default with their lower-case names, as the log and the
// report say; with InitialPasswords=random each with a password of its own that only the
// administrator's file holds, readable by the owner alone, written past a link planted at its
// name; a value the suite does not know creates nobody.
TEST_F(TextPhases, InitialPasswordsAreSaidAndRandomOnesGoOnlyToTheAdministratorsFile) {
    // The password file's name inside the installation.
    const QString fileName = "Anfangskennwoerter.txt";
    const struct {
        const char* name;
        const char* ini;  // null: no ovmig.ini
        bool random;
        bool plantedLink;
        bool succeeds;
    } cases[] = {
        {"no settings file", nullptr, false, false, true},
        {"login", "InitialPasswords=login\r\n", false, false, true},
        {"random", "InitialPasswords=random\r\n", true, false, true},
        {"random, other case and blanks", "InitialPasswords = Random \r\n", true, false, true},
        {"random, a link planted at the file", "InitialPasswords=random\r\n", true, true, true},
        {"unknown value", "InitialPasswords=zufall\r\n", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new installation per case, so no settings file, password file or user from the
        // previous case carries over.
        inst = std::make_unique<Installation>();
        SetUp();
        addUser(1, "MMueller");
        addUser(2, "Azubi_Tom");
        if (c.ini) inst->writeFile("ovmig.ini", c.ini);
        // The link target lies outside the installation. QTemporaryDir deletes it when each pass
        // of the loop ends.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("victim.txt");
        if (c.plantedLink) {
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::WriteOnly));
            v.write("unberührt");
            v.close();
            // The password file's name is made a link to victim before the run. The test then
            // expects a regular file with mode 0600 at that name and victim still holding its
            // text.
            ASSERT_TRUE(QFile::link(victim, inst->path(fileName)));
        }
        const auto result = run();
        ASSERT_FALSE(result.messages.isEmpty());
        EXPECT_EQ(result.messages.last().text, c.succeeds ? kSuccess : kFailure);
        const QList<ServerUser> users = serverUsers(inst->newSecurity());
        const QStringList log = inst->logLines("ovData.log");
        // Read as Latin-1. A missing report reads as empty text, which makes the contains checks
        // fail.
        const QString report = QString::fromLatin1(wholeFile(inst->path("Pruefbericht.txt")));
        // For an unknown value, nobody is created. The log names the value and the path of
        // ovmig.ini, and no password file appears.
        if (!c.succeeds) {
            EXPECT_TRUE(users.isEmpty());
            EXPECT_FALSE(log.filter("Ungültiger Wert \"zufall\" für InitialPasswords").isEmpty());
            EXPECT_FALSE(log.filter("/ovmig.ini").isEmpty());
            EXPECT_FALSE(QFile::exists(inst->path(fileName)));
            continue;
        }
        ASSERT_EQ(users.size(), 2);
        QMap<QString, QString> passwords;
        if (c.random) {
            const QFileInfo file(inst->path(fileName));
            ASSERT_TRUE(file.exists());
            EXPECT_FALSE(file.isSymLink());
            // Octal 0600: read and write for the owner only.
            EXPECT_EQ(Platform::filePermissions(file.filePath()), 0600);
            // The file's lines are separated by CRLF and hold NAME, a tab and the password. Lines
            // without a tab are skipped, and everything after the first tab is the password.
            for (const QString& line : QString::fromLatin1(wholeFile(file.filePath())).split("\r\n"))
                if (line.contains('\t')) passwords.insert(line.section('\t', 0, 0), line.section('\t', 1));
            // QMap keys come sorted, so the list is in name order.
            EXPECT_EQ(passwords.keys(), (QStringList{"AZUBI_TOM", "MMUELLER"}));
        } else {
            EXPECT_FALSE(QFile::exists(inst->path(fileName)));
            // In login mode each password is the lower-cased login, as the other tests show.
            passwords = {{"AZUBI_TOM", "azubi_tom"}, {"MMUELLER", "mmueller"}};
        }
        if (c.plantedLink) {
            EXPECT_EQ(wholeFile(victim), QByteArray("unberührt"));
        }
        for (const ServerUser& user : users) {
            SCOPED_TRACE(user.name.toStdString());
            const QString password = passwords.value(user.name);
            EXPECT_TRUE(passwordMatches(user.name, password, user.salt, user.verifier));
            if (c.random) {
                // Random passwords must be at least 20 characters long and must not be the
                // lower-cased name. They must appear in neither the log nor the report, and the
                // two users must get different ones.
                EXPECT_GE(password.size(), 20);
                EXPECT_FALSE(passwordMatches(user.name, user.name.toLower(), user.salt, user.verifier));
                EXPECT_FALSE(log.join('\n').contains(password));
                EXPECT_FALSE(report.contains(password));
            }
        }
        if (c.random) EXPECT_NE(passwords.value("AZUBI_TOM"), passwords.value("MMUELLER"));
        // The summary differs by mode: the random one names the file's full path. It must appear
        // in the log and, prefixed with "Benutzer: ", in the report.
        const QString said = c.random
                                 ? "2 Benutzer angelegt: jeder beginnt mit einem zufälligen Anfangskennwort, "
                                   "das nur in der Datei " +
                                       inst->path(fileName)
                                 : QString(
                                       "2 Benutzer angelegt: jeder beginnt mit dem Anfangskennwort, "
                                       "seinem Anmeldenamen in Kleinbuchstaben, und muss es bei der "
                                       "ersten Anmeldung ändern");
        EXPECT_FALSE(log.filter(said).isEmpty()) << log.join('\n').toStdString();
        EXPECT_TRUE(report.contains("Benutzer: " + said)) << report.toStdString();
    }
}

// With only valid logins the run succeeds, unlike the tests with refused logins.
TEST_F(TextPhases, AllLoginsValidEndsWithSuccess) {
    addUser(1, "MMueller");
    addUser(2, "Azubi_Tom");
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kSuccess);
    QStringList names;
    for (const auto& u : serverUsers(inst->newSecurity())) names << u.name;
    EXPECT_EQ(names, (QStringList{"AZUBI_TOM", "MMUELLER"}));
}

// The 40-character name is longer than the server allows, so its statement fails. MMueller,
// created before it, stays with its role. kschmidt, after it, is never attempted and appears
// nowhere in the log.
TEST_F(TextPhases, FailingUserStatementKeepsTheUsersBeforeItAndLogsNoPassword) {
    addUser(1, "MMueller");
    addUser(2, QString(40, 'Z'));  // longer than the server's user names
    addUser(3, "kschmidt");
    const auto result = run();
    ASSERT_FALSE(result.messages.isEmpty());
    EXPECT_EQ(result.messages.last().text, kFailure);
    const QList<ServerUser> users = serverUsers(inst->newSecurity());
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].name, "MMUELLER");
    EXPECT_EQ(roleMembers(*fresh), QStringList{"MMUELLER"});
    const QString all = inst->logLines("ovData.log").join('\n');
    const QString masked =
        QString("create or alter user \"%1\" set password '********' using plugin srp").arg(QString(40, 'Z'));
    EXPECT_EQ(all.count(masked), 2) << all.toStdString();  // before it ran, and with the error
    // The lower-cased 40-character password must not appear quoted anywhere in the log.
    EXPECT_FALSE(all.contains("'" + QString(40, 'z') + "'"));
    EXPECT_FALSE(all.contains("KSCHMIDT"));
}

// Adds nothing to SampleDataCopyRun. The test only reads result, inst and column from it and
// starts no run of its own.
class SampleTextConversions : public SampleDataCopyRun {};

TEST_F(SampleTextConversions, EveryConversionIsVisible) {
    {
        // Each group has its own trace, so a failure names its group. An ASSERT failing here ends
        // the whole test.
        SCOPED_TRACE("RunEndsWithSuccess");
        ASSERT_FALSE(result.messages.isEmpty());
        EXPECT_EQ(result.messages.last().text, kSuccess);
        for (const auto& m : result.messages) EXPECT_NE(m.status, msError) << m.text.toStdString();
    }
    {
        SCOPED_TRACE("TemplatesAndTitlesUseTheNewNames");
        const QString templates = column("select rep_data from sys_reports order by report_id").join('\n');
        // The old names must be gone from every template, in any case.
        for (const char* gone : {"HERSTELLER", "MODELL_GRUPPE"})
            EXPECT_FALSE(templates.contains(gone, Qt::CaseInsensitive)) << gone;
        for (const char* now :
             {"LAGER.FABBEZ", "[FABBEZ] [MODELLGRPBEZ]", "KFZ_STAMM.KFZFABBEZ", "ordnungsgemäße"})
            EXPECT_TRUE(templates.contains(QString::fromUtf8(now))) << now;
        // coalesce turns a NULL title into "-", so that row keeps its place in the list. Rows are
        // sorted by user, then id.
        EXPECT_EQ(column("select coalesce(felder, '-') from ebay_anzeigen_titel order by ebay_user_id, id"),
                  (QStringList{"FABBEZ,MODELLGRPBEZ,BEZEICHNUNG,TEILENUMMER", "BEZEICHNUNG,FABBEZ",
                               "FABBEZ MODELLGRPBEZ BEZEICHNUNG", "-"}));
    }
    {
        SCOPED_TRACE("UsersWithRoleAndPassword");
        // The sample's six logins, upper-cased and sorted. Each must log in with its lower-cased
        // name and hold the role.
        const QStringList expected{"ADMIN", "AZUBI_TOM", "HPKRAUSE", "KSCHMIDT", "LAGER2", "MMUELLER"};
        const QList<ServerUser> users = serverUsers(inst->newSecurity());
        QStringList names;
        for (const auto& u : users) {
            names << u.name;
            EXPECT_TRUE(passwordMatches(u.name, u.name.toLower(), u.salt, u.verifier))
                << u.name.toStdString();
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(roleMembers(*fresh), expected);
        const QStringList log = inst->logLines("ovData.log");
        // No login is refused, and exactly six log lines carry a password, each masked.
        EXPECT_TRUE(log.filter(" wird nicht angelegt").isEmpty());
        EXPECT_TRUE(log.filter("password '").filter("'********'").size() == 6);
    }
}

}  // namespace

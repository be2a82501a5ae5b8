// ovDataCopy in rehearsal mode (OV_REHEARSAL_DIR), run as a process on copies of the sample
// installation: every problem a real run would stop at is listed once with its names and keys,
// the run reaches its end, and the installation folder stays byte for byte as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <functional>

#include "Installation.h"
#include "RehearsalScratch.h"
#include "TestDb.h"
#include "db/Transaction.h"
#include "ovMigMsg.h"

namespace {

const QString kProblemFile = "Probelauf-Daten.teil";

// What a seed did to the installation, and the problem the rehearsal must list for it.
struct Seeded {
    QString section;
    QStringList parts;  // every one of them in the problem's text
};

using Seed = std::function<Seeded(Installation&)>;

void appendToFile(Installation& inst, const QString& relative, const QByteArray& text) {
    QFile f(inst.path(relative));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(text);
}

int lineCount(const Installation& inst, const QString& relative) {
    QFile f(inst.path(relative));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    return int(bytes.count('\n')) + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
}

Seeded textPrice(Installation& inst) {
    auto old = testdb::connectOld(inst.oldMain());
    testdb::exec(*old, "alter table vorgang_pos alter einzelpreis type varchar(30)");
    const QString pos = testdb::scalar(*old, "select min(pos_id) from vorgang_pos").toString();
    testdb::exec(*old,
                 QString("update vorgang_pos set einzelpreis = '12,50 EUR' where pos_id = %1").arg(pos));
    old->defaultTransaction().commit();
    return {"Tabellenkopie", {"Tabelle VORGANG_POS", "Spalte EINZELPREIS", "POS_ID=" + pos, "\"12,50 EUR\""}};
}

Seeded badLogin(Installation& inst) {
    auto old = testdb::connectOld(inst.oldMain());
    testdb::exec(*old, "insert into sys_user (user_id, loginname) values (9001, 'Hans Meier')");
    old->defaultTransaction().commit();
    return {"Konvertierungen", {"Benutzer \"Hans Meier\" wird nicht angelegt"}};
}

Seeded orphanedForeignKey(Installation& inst) {
    auto old = testdb::connectOld(inst.oldMain());
    const QString vrg = testdb::scalar(*old, "select min(vrg_id) from vorgang").toString();
    testdb::exec(*old, QString("update vorgang set kunden_id = 999999 where vrg_id = %1").arg(vrg));
    old->defaultTransaction().commit();
    return {
        "Fremdschlüssel",
        {"ov_foreign_keys.sql, Zeile 3", "FK_VORGANG_KUNDEN", "1 Datensatz von VORGANG ohne Bezug in KUNDEN",
         QString("VRG_ID=%1 (KUNDEN_ID=999999)").arg(vrg)}};
}

Seeded missingGenerator(Installation& inst) {
    // On a line of its own, with no empty line before it (an empty line is a problem of its own).
    QFile f(inst.path("scripts/ov_generators.txt"));
    const bool endsWithLine = f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
    f.close();
    appendToFile(inst, "scripts/ov_generators.txt", endsWithLine ? "GEN_FEHLT\r\n" : "\r\nGEN_FEHLT\r\n");
    return {"Schema-Skripte", {"ov_generators.txt", "\"GEN_FEHLT\""}};
}

Seeded failingStatement(Installation& inst) {
    const int line = lineCount(inst, "scripts/ov_index.sql") + 1;
    appendToFile(inst, "scripts/ov_index.sql", "CREATE INDEX IX_FEHLT ON GIBT_ES_NICHT (X);\n");
    return {"Schema-Skripte",
            {QString("ov_index.sql, Zeile %1: CREATE INDEX IX_FEHLT ON GIBT_ES_NICHT (X)").arg(line),
             "GIBT_ES_NICHT"}};
}

struct Rehearsal {
    Installation::Run run;
    RehearsalScratch::Problems problems;
};

// Rehearses on inst; the installation's files must be what they were before.
Rehearsal rehearse(Installation& inst) {
    RehearsalScratch scratch(inst);
    const QMap<QString, QByteArray> before = FolderChecksums(inst.root());
    Rehearsal r{inst.run("ovDataCopy"), scratch.problems(kProblemFile)};
    const QMap<QString, QByteArray> after = FolderChecksums(inst.root());
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << "changed: " << it.key().toStdString();
    EXPECT_TRUE(QFile::exists(scratch.path("ovData.log")));
    return r;
}

void expectReachedItsEnd(const Rehearsal& r) {
    EXPECT_EQ(r.run.exitCode, 0);
    ASSERT_FALSE(r.run.messages.isEmpty());
    EXPECT_EQ(r.run.messages.last().status, msFinished) << r.run.messages.last().text.toStdString();
    EXPECT_EQ(r.problems.count, r.problems.entries.size());
    EXPECT_TRUE(r.problems.seconds.contains(QRegularExpression("^\\d+\\.\\d{3}$")))
        << r.problems.seconds.toStdString();
    EXPECT_EQ(r.problems.phases.value(0), "Verbindungsaufbau");
    EXPECT_TRUE(r.problems.phases.contains("Tabellenkopie"));
    EXPECT_TRUE(r.problems.phases.contains("Schema-Skripte"));
    // Every section of the data copy was reached, the check at the end included.
    for (const char* section :
         {"Tabellenkopie", "Konvertierungen", "Schema-Skripte", "Fremdschlüssel", "Prüfung"})
        EXPECT_TRUE(r.problems.reached.contains(QString::fromUtf8(section))) << section;
}

// The entries that hold every part of want, in its section.
QStringList matching(const RehearsalScratch::Problems& problems, const Seeded& want) {
    QStringList found;
    for (const QString& entry : problems.entries) {
        if (entry.section(u'\t', 0, 0) != want.section) continue;
        bool all = true;
        for (const QString& part : want.parts) all = all && entry.section(u'\t', 1).contains(part);
        if (all) found << entry;
    }
    return found;
}

}  // namespace

TEST(DataCopyRehearsal, ACleanInstallationHasNoProblems) {
    auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    const Rehearsal r = rehearse(*inst);
    expectReachedItsEnd(r);
    EXPECT_EQ(r.problems.count, 0) << r.problems.entries.join('\n').toStdString();
}

TEST(DataCopyRehearsal, EachProblemIsListedOnceWithItsNamesAndKeys) {
    const struct {
        const char* name;
        Seed seed;
    } cases[] = {
        {"text price", textPrice},
        {"login no identifier", badLogin},
        {"orphaned foreign key", orphanedForeignKey},
        {"missing generator", missingGenerator},
        {"failing script statement", failingStatement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inst = Installation::demo();
        inst->installProgram("ovDataCopy");
        const Seeded want = c.seed(*inst);
        const Rehearsal r = rehearse(*inst);
        expectReachedItsEnd(r);
        EXPECT_EQ(matching(r.problems, want).size(), 1) << r.problems.entries.join('\n').toStdString();
        EXPECT_EQ(r.problems.count, 1) << r.problems.entries.join('\n').toStdString();
    }
}

TEST(DataCopyRehearsal, AllProblemsAtOnce) {
    auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    QList<Seeded> wanted;
    for (const Seed& seed : {Seed(textPrice), Seed(badLogin), Seed(orphanedForeignKey),
                             Seed(missingGenerator), Seed(failingStatement)})
        wanted << seed(*inst);
    const Rehearsal r = rehearse(*inst);
    expectReachedItsEnd(r);
    for (const Seeded& want : wanted) {
        SCOPED_TRACE(want.parts.join(" ").toStdString());
        EXPECT_EQ(matching(r.problems, want).size(), 1) << r.problems.entries.join('\n').toStdString();
    }
    EXPECT_EQ(r.problems.count, wanted.size()) << r.problems.entries.join('\n').toStdString();
}

// A customer left out by the table copy (a discount that does not convert) leaves its
// transactions without their customer: the foreign key's line says that those follow from the
// row already listed, all of them or how many of them when other references find nothing too.
TEST(DataCopyRehearsal, OrphansOfALeftOutRowFollowFromIt) {
    const struct {
        const char* name;
        bool alsoAReferenceToNowhere;
        QString marker;
    } cases[] = {
        {"only the left-out customer", false,
         "; alle als Folge der in der Tabellenkopie ausgelassenen Datensätze von KUNDEN"},
        {"and a reference to nowhere", true,
         "als Folge der in der Tabellenkopie ausgelassenen Datensätze von KUNDEN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto inst = Installation::demo();
        inst->installProgram("ovDataCopy");
        if (c.alsoAReferenceToNowhere) orphanedForeignKey(*inst);
        QString customer;
        {
            auto old = testdb::connectOld(inst->oldMain());
            customer =
                testdb::scalar(
                    *old, "select kunden_id from vorgang where vrg_id = (select max(vrg_id) from vorgang)")
                    .toString();
            testdb::exec(*old, "alter table kunden alter rabatt type varchar(30)");
            testdb::exec(*old,
                         QString("update kunden set rabatt = 'zehn' where kunden_id = %1").arg(customer));
            old->defaultTransaction().commit();
        }
        ASSERT_FALSE(customer.isEmpty());
        const Rehearsal r = rehearse(*inst);
        expectReachedItsEnd(r);
        const QString all = r.problems.entries.join('\n');
        EXPECT_EQ(
            matching(r.problems, {"Tabellenkopie",
                                  {"Tabelle KUNDEN", "Spalte RABATT", "KUNDEN_ID=" + customer, "\"zehn\""}})
                .size(),
            1)
            << all.toStdString();
        const QStringList orphans = matching(r.problems, {"Fremdschlüssel", {"ohne Bezug in KUNDEN"}});
        ASSERT_FALSE(orphans.isEmpty()) << all.toStdString();
        for (const QString& line : orphans) EXPECT_TRUE(line.contains(c.marker)) << line.toStdString();
        if (c.alsoAReferenceToNowhere) {
            // The reference to nowhere is the foreign key's own problem: not all of them follow.
            const QStringList vorgang =
                matching(r.problems, {"Fremdschlüssel", {"von VORGANG ohne Bezug in KUNDEN"}});
            ASSERT_EQ(vorgang.size(), 1) << all.toStdString();
            EXPECT_TRUE(vorgang[0].contains(QRegularExpression("; davon \\d+ Datens\\S+ als Folge ")))
                << vorgang[0].toStdString();
        }
    }
}

// Without its old database nothing can be rehearsed: status 3, and the list says why.
TEST(DataCopyRehearsal, AnOldDatabaseThatCannotBeOpenedEndsTheRunAndIsNamed) {
    auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    QFile::rename(inst->oldMain(), inst->path("db/ov_weg.fdb"));
    const Rehearsal r = rehearse(*inst);
    ASSERT_FALSE(r.run.messages.isEmpty());
    EXPECT_EQ(r.run.messages.last().status, msError);
    ASSERT_EQ(r.problems.count, 1) << r.problems.entries.join('\n').toStdString();
    EXPECT_TRUE(r.problems.entries.value(0).startsWith("Datenbanken\t"));
    EXPECT_TRUE(r.problems.entries.value(0).contains("ov.fdb"));
}

/*
 * Tests for the check report that the two copy programs and the launcher build together in one
 * folder. Each copy program adds its section with WriteReportPart, the launcher adds closing notes
 * with WriteRunEndReport, and RemoveReport clears an earlier run before a new one starts. The
 * fixture gives each test a temporary folder holding an old database of 1,234,567 bytes, so the
 * header lines can be checked, and reads the whole report back as text lines. The cases cover the
 * order of sections, the outcome on the last line, the launcher's notes and the coding of a part
 * file, whole or cut short.
 */
#include "CheckReport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "TextFile.h"

namespace {

// Two table lines, a check that took 0.25 s (printed as "0,25 s", with a decimal comma), complete,
// ended in success, no failure text.
const ReportSection kData{{"Tabelle LAGER: alt 3 Zeilen, neu 3 Zeilen, gleich",
                           "Tabelle KUNDE: alt 0 Zeilen, neu 0 Zeilen, gleich"},
                          0.25,
                          true,
                          PartEnd::Succeeded,
                          {}};
// One line and 1.5 s, which the report prints with two decimals as "1,50 s".
const ReportSection kImages{
    {"Bilder: 2 ausgewählt, 2 kopiert, 1.024 Bytes, gleich"}, 1.5, true, PartEnd::Succeeded, {}};

// Copies a section and replaces its end, completeness and failure text, so one base section serves
// every outcome a case needs; by default the copy stays complete and has no failure.
ReportSection with(ReportSection section, PartEnd end, bool complete = true, QString failure = {}) {
    section.end = end;
    section.complete = complete;
    section.failure = std::move(failure);
    return section;
}

class Report : public ::testing::Test {
public:
    // The old database gets 1,234,567 bytes so that its header line reads "1.234.567 Bytes";
    // ov_img.fdb is not created, so its line says "nicht vorhanden".
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath("db");
        QFile old(folder() + "db/ov.fdb");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1234567, 'x'));
    }
    // Ends in a slash because paths are built by appending to it, here and in the report's own
    // expected lines.
    QString folder() const { return m_dir.path() + '/'; }
    QStringList report() const { return ReadTextLines(folder() + kReportFileName); }

private:
    QTemporaryDir m_dir;
};

// Whichever program ends first, the report holds both sections in the same order.
TEST_F(Report, BothPartsInEitherOrder) {
    // Both orders run in one test; the report is removed at the start of each pass, so the second
    // pass cannot find the parts of the first.
    for (const bool dataFirst : {true, false}) {
        SCOPED_TRACE(dataFirst ? "data copy first" : "image copy first");
        RemoveReport(folder());
        if (dataFirst) WriteReportPart(folder(), ReportPart::Data, kData);
        WriteReportPart(folder(), ReportPart::Images, kImages);
        if (!dataFirst) WriteReportPart(folder(), ReportPart::Data, kData);
        const QStringList lines = report();
        // 4 header lines, then for each section a blank line, its heading, its lines and its
        // duration (5 and 4 lines), then a blank line and the outcome: 4 + 5 + 4 + 2 = 15.
        ASSERT_EQ(lines.size(), 15);
        EXPECT_EQ(lines[0], "Prüfbericht der Migration der Orvanto Datenbanken");
        // The creation line carries the current time, so only its start is fixed.
        EXPECT_TRUE(lines[1].startsWith("Erstellt am ")) << lines[1].toStdString();
        EXPECT_EQ(lines[2], "Alte Datenbank: " + folder() + "db/ov.fdb (1.234.567 Bytes)");
        EXPECT_EQ(lines[3], "Alte Bilderdatenbank: " + folder() + "db/ov_img.fdb (nicht vorhanden)");
        EXPECT_EQ(lines.mid(4),
                  QStringList({"", "Orvanto Datenbank", kData.lines[0], kData.lines[1],
                               "Dauer der Prüfung: 0,25 s", "", "Orvanto Bilderdatenbank", kImages.lines[0],
                               "Dauer der Prüfung: 1,50 s", "", kReportComplete}));
    }
    // Written like the logs: Windows-1252, CR LF.
    QFile file(folder() + kReportFileName);
    // The file read here is the one the last pass wrote, the image part first.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The literal is split after \xfc because a following "f" would be read as part of the hex
    // escape; the single byte 0xFC shows the ü in one byte, not UTF-8.
    EXPECT_TRUE(
        bytes.startsWith("Pr\xfc"
                         "fbericht der Migration der Orvanto Datenbanken\r\n"));
    // Split for the same reason: "b" is a hex digit too.
    EXPECT_TRUE(
        bytes.endsWith("vollst\xe4ndig \xfc"
                       "bernommen\r\n"));
    // Every LF in the file comes with a CR before it.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
}

// The last line is the run's outcome: a difference found by a check decides it, whatever
// happened to the other program, which a line above it names when it was stopped; else a
// program that did not reach its end, or ended in an error, makes the migration incomplete.
TEST_F(Report, TheLastLineTellsTheOutcomeOfBothPrograms) {
    // Any text will do; the report has to repeat it word for word after "ist mit einem Fehler
    // beendet worden: ".
    const QString failure = "lock conflict on no wait transaction";
    // A part left as nullopt stands for a program that never wrote its part. programLines is the
    // whole list of program lines expected, checked in both directions below.
    const struct {
        const char* name;
        std::optional<ReportSection> data, images;
        QString last;
        QStringList programLines;  // the lines naming a program that did not succeed
    } cases[] = {
        {"both succeeded", kData, kImages, kReportComplete, {}},
        {"image copy never wrote its part",
         kData,
         std::nullopt,
         kReportIncomplete,
         {"nicht geprüft: das Programm hat seine Prüfung nicht abgeschlossen",
          "ovImgCopy wurde nicht bis zu seinem Ende ausgeführt"}},
        {"data copy never wrote its part",
         std::nullopt,
         kImages,
         kReportIncomplete,
         {"nicht geprüft: das Programm hat seine Prüfung nicht abgeschlossen",
          "ovDataCopy wurde nicht bis zu seinem Ende ausgeführt"}},
        {"data copy killed after its check",
         with(kData, PartEnd::Running),
         kImages,
         kReportIncomplete,
         {"ovDataCopy wurde nicht bis zu seinem Ende ausgeführt (abgebrochen oder beendet)"}},
        {"data copy failed after an equal check",
         with(kData, PartEnd::Failed, true, failure),
         kImages,
         kReportIncomplete,
         {"ovDataCopy ist mit einem Fehler beendet worden: " + failure}},
        {"images differ", kData, with(kImages, PartEnd::Deviations, false), kReportDeviations, {}},
        // A difference found decides, whatever happened to the other program.
        {"images differ and the data copy failed",
         with(kData, PartEnd::Failed, true, failure),
         with(kImages, PartEnd::Deviations, false),
         kReportDeviations,
         {"ovDataCopy ist mit einem Fehler beendet worden: " + failure}},
        {"data differ and the image copy was stopped",
         with(kData, PartEnd::Deviations, false),
         with(kImages, PartEnd::Running),
         kReportDeviations,
         {"ovImgCopy wurde nicht bis zu seinem Ende ausgeführt (abgebrochen oder beendet)",
          "ovImgCopy wurde angehalten und hat seine Prüfung nicht abgeschlossen"}},
        {"data differ and the image copy was stopped before its part",
         with(kData, PartEnd::Deviations, false),
         std::nullopt,
         kReportDeviations,
         {"nicht geprüft: das Programm hat seine Prüfung nicht abgeschlossen",
          "ovImgCopy wurde nicht bis zu seinem Ende ausgeführt",
          "ovImgCopy wurde angehalten und hat seine Prüfung nicht abgeschlossen"}},
        {"images differ and the data copy was stopped",
         with(kData, PartEnd::Running),
         with(kImages, PartEnd::Deviations, false),
         kReportDeviations,
         {"ovDataCopy wurde nicht bis zu seinem Ende ausgeführt (abgebrochen oder beendet)",
          "ovDataCopy wurde angehalten und hat seine Prüfung nicht abgeschlossen"}},
    };
    // Each case starts from an empty folder; the parts that exist are written data first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveReport(folder());
        if (c.data) WriteReportPart(folder(), ReportPart::Data, *c.data);
        if (c.images) WriteReportPart(folder(), ReportPart::Images, *c.images);
        const QStringList lines = report();
        EXPECT_EQ(lines.last(), c.last);
        for (const QString& line : c.programLines) EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        // Counts every line beginning with a program name, plus every unchecked-section line, so
        // no program line may appear beyond the expected ones; the case with the image part
        // missing and the data different expects three.
        EXPECT_EQ(lines.filter(QRegularExpression("^ov(Data|Img)Copy ")).size() +
                      lines.filter("nicht geprüft: ").size(),
                  c.programLines.size())
            << lines.join('\n').toStdString();
    }
}

// The launcher's report as the copies start and after their end: it exists without any part,
// and its notes stand right above the last line.
TEST_F(Report, TheLaunchersReportWithAndWithoutParts) {
    // The launcher's own note for a run the user stopped; it must stand right above the outcome
    // line.
    const QString cancelled = "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen";
    const struct {
        const char* name;
        std::optional<ReportSection> data, images;
        QStringList notes;
        QString last;
    } cases[] = {
        {"as the copies start", std::nullopt, std::nullopt, {}, kReportIncomplete},
        {"cancelled before either wrote its part",
         std::nullopt,
         std::nullopt,
         {cancelled},
         kReportIncomplete},
        {"cancelled after the data copy ended",
         kData,
         with(kImages, PartEnd::Running),
         {cancelled},
         kReportIncomplete},
        {"both ended", kData, kImages, {}, kReportComplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveReport(folder());
        if (c.data) WriteReportPart(folder(), ReportPart::Data, *c.data);
        if (c.images) WriteReportPart(folder(), ReportPart::Images, *c.images);
        // Called whether or not any part exists: with none, the report still holds a header and an
        // incomplete outcome.
        WriteRunEndReport(folder(), c.notes);
        const QStringList lines = report();
        // Guards the slice below against a report too short to hold the notes and the last line.
        ASSERT_GE(lines.size(), 2 + c.notes.size());
        EXPECT_EQ(lines.last(), c.last);
        // The notes are exactly the lines just before the last one, in the order given.
        EXPECT_EQ(lines.mid(lines.size() - 1 - c.notes.size(), c.notes.size()), c.notes)
            << lines.join('\n').toStdString();
        // One such line per missing part, and one more when the image part is still running: as
        // the copies start 1 + 1 + 0 = 2; cancelled after the data copy ended 0 + 0 + 1 = 1.
        EXPECT_EQ(lines.filter(" wurde nicht bis zu seinem Ende ausgeführt").size(),
                  int(!c.data) + int(!c.images) + int(c.images && c.images->end == PartEnd::Running));
    }
}

TEST_F(Report, RemoveLeavesNothingOfAnEarlierRun) {
    // Writes a data part first, so that removal has something of a previous run to take away.
    WriteReportPart(folder(), ReportPart::Data, kData);
    RemoveReport(folder());
    EXPECT_FALSE(QFile::exists(folder() + kReportFileName));
    // The image copy of the next run must not find the data part of the last one.
    WriteReportPart(folder(), ReportPart::Images, kImages);
    // The data part went with the removal, so the new report shows the data section as not
    // checked.
    EXPECT_TRUE(report().contains("nicht geprüft: das Programm hat seine Prüfung nicht abgeschlossen"));
    // The report and the one part; the lock file goes with its lock.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).filter("Pruefbericht").size(), 2);
}

// A part file must come back equal to what was written, also with no lines, zero duration and an
// unfinished end.
TEST(ReportSectionFile, RoundTripAndDamage) {
    EXPECT_EQ(DecodeReportSection(EncodeReportSection(kData)), kData);
    ReportSection noLines{{}, 0, false, PartEnd::Running, {}};
    EXPECT_EQ(DecodeReportSection(EncodeReportSection(noLines)), noLines);
    for (const PartEnd end : {PartEnd::Running, PartEnd::Succeeded, PartEnd::Deviations, PartEnd::Failed}) {
        SCOPED_TRACE(int(end));
        // The failure text holds CR LF; it returns as two spaces, so a part file keeps its failure
        // on one line.
        const ReportSection section = with(kData, end, false, "Fehler in\r\nzwei Zeilen");
        const std::optional<ReportSection> back = DecodeReportSection(EncodeReportSection(section));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->end, end);
        EXPECT_EQ(back->failure, "Fehler in  zwei Zeilen");  // one line of the part
        EXPECT_EQ(back->lines, kData.lines);
    }
    const QByteArray whole = EncodeReportSection(kData);
    // An empty file, the first 5 bytes and all but the last byte are each refused, so a part cut
    // short by a killed writer is never read as a valid section.
    for (const qsizetype cut : {qsizetype(0), qsizetype(5), whole.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeReportSection(whole.left(cut)).has_value());
    }
}

}  // namespace

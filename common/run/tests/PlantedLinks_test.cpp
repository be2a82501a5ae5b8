// A symbolic link planted where a program writes in the installation folder (another
// local user's doing, or an accident) never carries the program's bytes to the file it
// points to: the log and the lock file refuse it with a German line, the report and its
// parts put a file of their own in its place, through a temporary file nobody can foresee.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <stdexcept>

#include "CheckReport.h"
#include "InstallationLock.h"
#include "Platform.h"
#include "qbLog.h"

namespace {

const QByteArray kForeign = "fremde Daten, die niemand überschreiben darf\n";

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const ReportSection kSection{
    {"Tabelle LAGER: alt 3 Zeilen, neu 3 Zeilen, gleich"}, 0.25, true, PartEnd::Succeeded, {}};

}  // namespace

TEST(PlantedLinks, NoWriterFollowsOne) {
    enum class Outcome { Refused, Replaced, LeftAlone };
    const auto report = [](const QString& f) { WriteReportPart(f, ReportPart::Data, kSection); };
    const struct {
        const char* name;
        const char* file;  // in the installation folder
        std::function<void(const QString& folder)> write;
        Outcome outcome;
        const char* refusal;  // the German line of a writer that refuses
    } cases[] = {
        {"log", "ovData.log", [](const QString& f) { TqbLogFile log(f + "ovData.log"); }, Outcome::Refused,
         "kann nicht erstellt werden"},
        {"lock", "ovMigStart.lock", [](const QString& f) { InstallationLock lock(f); }, Outcome::Refused,
         "Die Sperrdatei"},
        {"report", "Pruefbericht.txt", report, Outcome::Replaced, nullptr},
        {"part of the report", "Pruefbericht-Daten.teil", report, Outcome::Replaced, nullptr},
        // where the new report was once written before its rename
        {"report's temporary file", "Pruefbericht.txt.neu", report, Outcome::LeftAlone, nullptr},
        {"part's temporary file", "Pruefbericht-Daten.teil.neu", report, Outcome::LeftAlone, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("fremd");
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kForeign);
        }
        QTemporaryDir inst;
        const QString folder = Platform::withTrailingSlash(inst.path());
        const QString link = folder + c.file;
        ASSERT_TRUE(QFile::link(target, link));
        std::optional<QString> error;
        try {
            c.write(folder);
        } catch (const std::runtime_error& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(readFile(target), kForeign);
        if (c.outcome == Outcome::Refused) {
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->contains(c.refusal)) << error->toStdString();
            EXPECT_TRUE(error->contains(link)) << error->toStdString();
            EXPECT_TRUE(error->contains("symbolische Verknüpfung")) << error->toStdString();
        } else {
            EXPECT_FALSE(error.has_value()) << error->toStdString();
            EXPECT_EQ(Platform::isSymbolicLink(link), c.outcome == Outcome::LeftAlone);
        }
    }
}

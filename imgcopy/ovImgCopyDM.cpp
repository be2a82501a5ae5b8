#include "ovImgCopyDM.h"

#include <QFileInfo>
#include <memory>
#include <stdexcept>

#include "ImageCopyWeights.h"
#include "ImageCount.h"
#include "MessageBox.h"
#include "MigProgress.h"
#include "Platform.h"
#include "ScriptProblems.h"
#include "Settings.h"
#include "TextFile.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"

namespace {

constexpr int kCommitEvery = 10000;
const QString kMigrationDB = QStringLiteral("Orvanto Bilderdatenbank");

const QString kSelectImages = QStringLiteral("select * from images");
const QString kInsertImage = QStringLiteral(
    "INSERT INTO IMAGES (IMAGE_ID, IMAGE_ART, PARENT_ID, IMAGE, IMAGE_FILENAME, LFDNR) "
    "VALUES (:IMAGE_ID, :IMAGE_ART, :PARENT_ID, :IMAGE, :IMAGE_FILENAME, :LFDNR)");

}  // namespace

const QString TDataMod::kTitle = QStringLiteral("Migration der Orvanto Bilderdatenbank");

TDataMod::TDataMod(const QString& appFolder, std::optional<RehearsalFolder> rehearsal)
    : tblStoreNo(CreateStoreNoTable()),
      m_end(MIGMSG_IMG_COPY, kMigrationDB),
      m_progress(kImageCopySteps,
                 [this](const QString& count) { SendMigMessage(count, MIGMSG_IMG_PROGRESS, FStatus); }) {
    m_rehearsal = std::move(rehearsal);
    if (m_rehearsal) m_problems = std::make_unique<ProblemList>();
    FAppFolder = Platform::withTrailingSlash(appFolder);
    // What the run writes: into the installation, or a rehearsal's scratch folder.
    const QString writeFolder = m_rehearsal ? m_rehearsal->writeFolder() : FAppFolder;
    FLogFile = std::make_unique<TqbLogFile>(writeFolder + QStringLiteral("ovImage.log"));
    FLogFile->AddSysInfo();
    m_end.setLog(FLogFile.get());
    m_end.setBulkLoad(&m_bulkLoad);
    m_end.setProgress(&m_progress);
    m_end.onTerminate = [this] {
        if (onTerminate) onTerminate();
    };
    FDatabaseFolder = FAppFolder + QStringLiteral("db/");
    if (m_rehearsal) FDatabaseFolder = m_rehearsal->oldDatabaseFolder();
    FScriptFolder = FAppFolder + QStringLiteral("scripts/");
    FImgKeyScriptFile = QStringLiteral("%1ov_img_keys.sql").arg(Platform::withTrailingSlash(FScriptFolder));
    FMigrationDB = kMigrationDB;
    m_check = std::make_unique<ImageCheck>(m_end, writeFolder);
    if (m_rehearsal) {
        // Each statement on its own: one that fails leaves the others.
        fbScript.setCommitEach(true);
        m_rehearsalEnd = std::make_unique<RehearsalEnd>(
            *m_problems, m_rehearsal->problemFile(QStringLiteral("Probelauf-Bilder.teil")),
            [this] { return m_lastError; });
        m_rehearsalEnd->attach(m_end);
    }
    m_end.setReport(writeFolder, ReportPart::Images, [this] { return m_check->section(); });

    const Settings& settings = Settings::current();
    for (db::Connection* c : {&ovFB15, &ovFB30}) {
        c->setUser(settings.dbUser);
        c->setPassword(settings.dbPassword);
        c->onError = [this](const db::DbError& e) { HandleDbError(e); };
    }
    ovFB15.setDialect(1);
    ovFB15.setCharset(QStringLiteral("ISO8859_1"));
    ovFB15.setReadOnly(true);  // the old database is only ever read
    ovFB30.setDialect(3);
    ovFB30.setCharset(QStringLiteral("UTF8"));
    ovFB30.setDefaultTransaction(&fbTrans);

    SrcData.setSql(kSelectImages);
    sqlInsert.setSql(kInsertImage);
    fbScript.setTerminator(QStringLiteral(";"));
    fbScript.beforeExecute = [this](const QString& statement, bool& omit) {
        fbScriptBeforeExecute(statement, omit);
    };
    fbScript.onError = [this](const db::DbError& error, const QString& statement,
                              ScriptRunner::ErrorAction& action) { fbScriptError(error, statement, action); };
}

TDataMod::~TDataMod() {
    tblStoreNo.close();
    m_end.restoreForcedWrites();  // normally long done: only a run that never reached its outcome gets here
    m_end.setLog(nullptr);
    FLogFile.reset();
    SrcData.close();
    ovFB15.disconnect();
    ovFB30.disconnect();
}

void TDataMod::send(const QString& text) { SendMigMessage(text, MIGMSG_IMG_COPY, FStatus); }

void TDataMod::beginPhase(const QString& name) {
    m_phaseTimes.begin(name);
    // A failed run's count stays where the failure stopped it.
    if (FStatus != msError) m_progress.begin(name);
}

void TDataMod::SetStatus(quint8 Value) {
    FStatus = Value;
    switch (Value) {
        case msStarted: {
            tblStoreNo.close();
            tblStoreNo.open();
            const QString text = QStringLiteral("Migration der %1 gestartet").arg(FMigrationDB);
            send(text);
            FLogFile->AddHeader(text);
            if (m_rehearsal)
                RehearseMigration();
            else
                RunMigration();
            break;
        }
        case msFinished:
        case msError:
            tblStoreNo.close();
            beginPhase(QStringLiteral("EndOfRun"));
            FStatus = m_end.finish(Value);
            break;
        default:
            break;
    }
}

void TDataMod::StartTimerTimer() {
    // Whatever escapes a step still ends the run with a final status.
    try {
        SetStatus(msStarted);
    } catch (const std::exception& e) {
        Fail(e);
    } catch (...) {
        Fail(std::runtime_error("Unbekannter Fehler"));
    }
}

void TDataMod::Fail(const std::exception& error) {
    m_end.logLine(QString::fromUtf8(error.what()));
    try {
        SrcData.close();
        fbTrans.rollbackQuietly();
    } catch (...) {
    }
    if (FStatus == msStarted || !m_end.finished())
        SetStatus(msError);
    else if (onTerminate)
        onTerminate();  // the outcome is out already
}

void TDataMod::RunMigration() {
    beginPhase(QStringLiteral("Connect"));
    ConnectOldDatabase();
    if (FStatus == msStarted) ConnectNewDatabase();
    if (FStatus != msStarted) return;
    LoadStoreList();
    if (FStatus == msStarted) CopyImages();
    if (FStatus == msStarted) RunImageKeyScript();
    if (FStatus == msStarted) SetStatus(msFinished);
}

void TDataMod::RehearseMigration() {
    m_problems->startPhase(QStringLiteral("Verbindungsaufbau"));
    beginPhase(QStringLiteral("Connect"));
    // Never a database of the installation: the aliases first, the database opened after.
    QString outside = m_rehearsal->databasesOutside(nullptr, nullptr);
    if (outside.isEmpty()) {
        try {
            m_rehearsal->provideOldDatabase(FAppFolder, QStringLiteral("ov_img.fdb"));
        } catch (const std::exception& e) {
            m_problems->add(kSectionDatabases, QString::fromUtf8(e.what()));
            SetStatus(msError);
            return;
        }
        ConnectOldDatabase();
        if (FStatus == msStarted) ConnectNewDatabase();
        if (FStatus != msStarted) return;
        outside = m_rehearsal->databasesOutside(&ovFB30, &fbTrans);
    }
    if (!outside.isEmpty()) {
        m_problems->add(kSectionDatabases, outside);
        ovFB30.disconnect();
        SetStatus(msError);
        return;
    }
    LoadStoreList();
    if (FStatus != msStarted) return;
    m_problems->startPhase(QStringLiteral("Bilder"));
    CopyImages();
    if (FStatus != msStarted) return;
    m_problems->startPhase(QStringLiteral("Bildschlüssel"));
    RunImageKeyScript();
    if (FStatus == msStarted) SetStatus(msFinished);
}

void TDataMod::ConnectOldDatabase() {
    try {
        ovFB15.disconnect();
        ovFB15.setDatabase(QStringLiteral("%1%2").arg(FDatabaseFolder, QStringLiteral("ov_img.fdb")));
        ovFB15.connect();
    } catch (const std::exception& e) {
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        SetStatus(msError);
    }
}

void TDataMod::ConnectNewDatabase() {
    try {
        ovFB30.disconnect();
        ovFB30.setDatabase(QStringLiteral("ov_img"));  // an alias of firebird3/databases.conf
        ovFB30.connect();
    } catch (const std::exception& e) {
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        SetStatus(msError);
    }
}

// No file, or a list without numbers: every image. A file that is there but cannot be read
// as a list ends the run: copying everything instead would hide the damage.
void TDataMod::LoadStoreList() {
    // A rehearsal's selection lies in its scratch folder: a real start rewrites the installation's.
    const QString path = (m_rehearsal ? m_rehearsal->path() : FAppFolder) + QStringLiteral("store.dat");
    if (QFileInfo::exists(path)) {
        try {
            LoadStoreFile(path, tblStoreNo);
        } catch (const std::exception& e) {
            FLogFile->AddLine(QString::fromUtf8(e.what()));
            if (!m_problems) {
                SetStatus(msError);
                return;
            }
            // The rehearsal still reads every picture.
            m_problems->add(kSectionImages,
                            QStringLiteral("Die Auswahl store.dat kann nicht gelesen werden: %1")
                                .arg(QString::fromUtf8(e.what())));
            tblStoreNo.close();
            tblStoreNo.open();
        }
        if (tblStoreNo.recordCount() == 0) tblStoreNo.close();
    } else {
        tblStoreNo.close();
    }
    m_filter.assign(tblStoreNo);
}

void TDataMod::CopyImages() {
    FLogFile->AddLine(QStringLiteral("Kopieren der Bilder gestartet"));
    try {
        try {
            m_bulkLoad.begin(ovFB30);
        } catch (const db::DbError& e) {
            // Only slower with forced writes on: worth a line, not the end of the run.
            FLogFile->AddLine(
                QStringLiteral("Forced Writes konnten nicht abgeschaltet werden: %1").arg(e.message()));
        }
        beginPhase(QStringLiteral("CopyImages"));
        m_progress.countItems(CountSelectedImages(ovFB15, m_filter));
        fbTrans.ensureStarted();
        SrcData.open();
        m_source.clear();
        for (const QString& column : ImageCheck::kColumns)
            m_source.push_back(SrcData.fieldByName(column).index());
        const db::FieldKind imageKind = SrcData.field(m_source[ImageCheck::kImage]).kind();
        if (imageKind != db::FieldKind::Blob && imageKind != db::FieldKind::Memo)
            ovFB15.raise(db::DbError(QStringLiteral("Die Spalte IMAGE der Tabelle IMAGES ist kein Blob")));

        const int counter = CopyRows();
        const QString text = QStringLiteral("%1 Bilder kopiert").arg(counter);
        send(text);
        FLogFile->AddLine(text);
        if (FStatus == msStarted && fbTrans.isActive()) fbTrans.commit();
        SrcData.close();
        if (FStatus == msStarted) {
            beginPhase(QStringLiteral("ImageCheck"));
            m_check->verify(ovFB30);
        }
    } catch (const std::exception& e) {
        // Rows of every block committed so far stay in the new database.
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        SrcData.close();
        fbTrans.rollbackQuietly();
        m_check->failed();
        if (m_problems)
            m_problems->add(
                kSectionImages,
                QStringLiteral("Kopie der Bilder abgebrochen: %1").arg(QString::fromUtf8(e.what())));
        else
            SetStatus(msError);
    }
}

// One piece of the old table on its way from the reading thread to the writer: a row, or a
// part of its picture. An error of the reader travels in the piece where it arose.
struct TDataMod::ImagePiece {
    std::vector<QVariant> values;   // a row: by the check's columns, the picture left out
    bool keep = false;              // the selection wants the row
    bool hasImage = false;          // pieces of the picture follow
    std::unique_ptr<char[]> bytes;  // a part of the picture
    size_t size = 0;
    bool last = false;   // the picture's last part
    db::ByteHash image;  // with the last part: the hash of the picture as read
    std::exception_ptr error;
    QString unreadable;  // a rehearsal's: why the row's picture could not be read
};

namespace {

// Pictures travel in parts of a few full segments; the queue holds a few of them.
constexpr unsigned kPartBytes = 4 * 65535;
constexpr size_t kReadAheadBytes = 8 * 1024 * 1024;
// Positions in ImageCheck::kColumns.
constexpr int kImageArt = 1;
constexpr int kParentId = 2;

}  // namespace

// The rows of the open SrcData into IMAGES: the old database's attachment reads rows and
// pictures on a thread of its own while this one writes, so both engines work at once.
// Counts, commits, messages and errors come as if one thread read a row and then wrote it.
int TDataMod::CopyRows() {
    ImageReader reader(ovFB15, kReadAheadBytes, [this](ImageReader& queue) { ReadImages(queue); });
    int counter = 0;
    std::optional<ImagePiece> row = reader.pop();
    while (row && FStatus == msStarted) {
        if (row->error) reader.rethrow(row->error);
        CopyImage(*row, reader);
        ++counter;  // every row read, also those the selection leaves out
        if (counter % kCommitEvery == 0) {
            const QString text = QStringLiteral("%1 Bilder kopiert").arg(counter);
            send(text);
            FLogFile->AddLine(text);
            if (fbTrans.isActive()) {
                // Committed and started again rather than committed retaining: a retained
                // transaction keeps an entry for every blob it wrote (about 30 bytes each),
                // and memory would grow with the number of images.
                fbTrans.commit();
                fbTrans.start();
            }
        }
        row = reader.pop();
    }
    return counter;
}

// The reading thread. The picture is hashed here, as it comes from the old database, so the
// check compares the source's bytes with those read back from the new one.
void TDataMod::ReadImages(ImageReader& queue) {
    auto fail = [&] {
        ImagePiece failed;
        failed.error = std::current_exception();
        queue.push(std::move(failed), 0);
    };
    while (!SrcData.eof()) {
        ImagePiece row;
        try {
            for (int i = 0; i < int(m_source.size()); ++i)
                row.values.push_back(i == ImageCheck::kImage ? QVariant()
                                                             : SrcData.field(m_source[size_t(i)]).value());
            row.keep = m_filter.keeps(row.values[kImageArt], row.values[kParentId]);
            row.hasImage = row.keep && !SrcData.field(m_source[ImageCheck::kImage]).isNull();
        } catch (...) {
            return fail();
        }
        const bool hasImage = row.hasImage;
        const auto push = [&](ImagePiece&& part) {
            return queue.push(std::move(part), sizeof(ImagePiece) + kPartBytes);
        };
        if (hasImage && m_problems) {
            // A rehearsal reads the whole picture before its row goes: one it cannot read is
            // left out whole, and the copy goes on with the next row.
            std::vector<ImagePiece> parts;
            try {
                ReadPicture([&](ImagePiece&& part) {
                    parts.push_back(std::move(part));
                    return true;
                });
            } catch (const std::exception& e) {
                parts.clear();
                row.hasImage = false;
                row.unreadable = QString::fromUtf8(e.what());
            }
            if (!queue.push(std::move(row), sizeof(ImagePiece))) return;
            for (ImagePiece& part : parts)
                if (!push(std::move(part))) return;
        } else {
            if (!queue.push(std::move(row), sizeof(ImagePiece))) return;
            if (hasImage) {
                try {
                    if (!ReadPicture(push)) return;
                } catch (...) {
                    return fail();
                }
            }
        }
        try {
            SrcData.next();
        } catch (...) {
            return fail();
        }
    }
}

bool TDataMod::ReadPicture(const std::function<bool(ImagePiece&&)>& sink) {
    db::BlobReader picture(ovFB15, SrcData.transaction(),
                           SrcData.field(m_source[ImageCheck::kImage]).blobId());
    db::ByteHash hash = db::BytesValueHasher();
    for (bool last = false; !last;) {
        ImagePiece part;
        part.bytes = std::make_unique_for_overwrite<char[]>(kPartBytes);
        part.size = picture.read(part.bytes.get(), kPartBytes);
        hash.add(part.bytes.get(), part.size);
        last = part.last = part.size < kPartBytes;
        if (last) part.image = hash;
        if (!sink(std::move(part))) return false;
    }
    return true;
}

void TDataMod::CopyImage(const ImagePiece& row, ImageReader& reader) {
    if (!row.keep) return;
    if (!row.unreadable.isEmpty()) {
        m_problems->add(
            kSectionImages,
            QStringLiteral("Bild IMAGE_ID=%1 (PARENT_ID=%2, %3) kann nicht gelesen werden: %4")
                .arg(row.values[0].toString(), row.values[kParentId].toString(),
                     row.values[ImageCheck::kColumns.indexOf(QStringLiteral("IMAGE_FILENAME"))].toString(),
                     row.unreadable));
        m_progress.advance();
        return;
    }
    for (int i = 0; i < int(row.values.size()); ++i) {
        if (i == ImageCheck::kImage) continue;
        sqlInsert.param(ImageCheck::kColumns[i]) = row.values[size_t(i)];
        m_check->add(i, row.values[size_t(i)]);
    }
    QVariant& image = sqlInsert.param(ImageCheck::kColumns[ImageCheck::kImage]);
    image = QVariant();
    if (row.hasImage) {
        db::BlobWriter picture(ovFB30, fbTrans);
        for (bool last = false; !last;) {
            std::optional<ImagePiece> part = reader.pop();
            // The reader ends a picture only with its last part or an error.
            if (!part) throw std::logic_error("Bilddaten unvollständig gelesen");
            if (part->error) reader.rethrow(part->error);
            picture.write(part->bytes.get(), part->size);
            last = part->last;
            if (last) m_check->addImage(part->image);
        }
        image = QVariant::fromValue(picture.finish());
    }
    sqlInsert.execute();
    m_check->endRow();
    m_progress.advance();
}

void TDataMod::RunImageKeyScript() {
    beginPhase(QStringLiteral("ImageKeyScript"));
    fbScript.clear();
    if (!QFileInfo::exists(FImgKeyScriptFile)) {
        FLogFile->AddLine(QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(FImgKeyScriptFile));
        if (m_problems)
            m_problems->add(kSectionScripts,
                            QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(FImgKeyScriptFile));
        else
            SetStatus(msError);
        return;
    }
    try {
        fbScript.loadFromFile(FImgKeyScriptFile);
        const qint32 generator = GetGeneratorValue(&ovFB15, QStringLiteral("GEN_IMAGE_ID"));
        fbScript.add(QStringLiteral("SET GENERATOR GEN_IMAGE_ID TO %1;").arg(generator));
        fbScript.add(QStringLiteral("GRANT USAGE ON GENERATOR GEN_IMAGE_ID TO ORVANTO;"));
        fbTrans.ensureStarted();
    } catch (const std::exception& e) {
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        fbTrans.rollbackQuietly();
        if (m_problems)
            m_problems->add(kSectionScripts, QString::fromUtf8(e.what()));
        else
            SetStatus(msError);
        return;
    }
    m_scriptFailed = false;
    try {
        const ScriptProblems problems(fbScript, m_problems.get(), kSectionScripts,
                                      QFileInfo(FImgKeyScriptFile).fileName());
        fbScript.execute();
        fbTrans.commit();
    } catch (const std::exception& e) {
        fbTrans.rollbackQuietly();
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        if (m_problems)
            m_problems->add(kSectionScripts, QString::fromUtf8(e.what()));
        else
            SetStatus(msError);
        return;
    }
    // A failed statement ends the run only now: the statements before it are committed, and
    // the launcher, which stops this program at status 3, cannot cut the commit off.
    if (m_scriptFailed) SetStatus(msError);
}

// Statements keep their line breaks in the log, as whole CR LF lines.
void TDataMod::fbScriptBeforeExecute(const QString& statement, bool& omit) {
    if (FStatus == msStarted && !m_scriptFailed)
        FLogFile->AddLine(WithCrLf(statement));
    else
        omit = true;
}

void TDataMod::fbScriptError(const db::DbError& error, const QString& statement,
                             ScriptRunner::ErrorAction& action) {
    FLogFile->AddLine(error.message());
    FLogFile->AddLine(WithCrLf(statement.trimmed()));
    if (m_rehearsal) {
        action = ScriptRunner::ErrorAction::Continue;  // listed by the rehearsal
        return;
    }
    m_scriptFailed = true;
    action = ScriptRunner::ErrorAction::Abort;
}

void TDataMod::HandleDbError(const db::DbError& error) {
    // A rehearsal asks nobody: it lists what it meets and goes on.
    if (m_rehearsal) {
        m_lastError = error.message();
        return;
    }
    ShowErrorBox(kTitle, error.message());
}

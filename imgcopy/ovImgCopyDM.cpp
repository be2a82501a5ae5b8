#include "ovImgCopyDM.h"

#include <QFileInfo>
#include <memory>
#include <stdexcept>

#include "ImageCopyWeights.h"
#include "ImageCount.h"
#include "MessageBox.h"
#include "MigProgress.h"
#include "ScriptProblems.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"

namespace {

constexpr int kCommitEvery = 10000;

const QString kSelectImages = QStringLiteral("select * from images");
const QString kInsertImage = QStringLiteral(
    "INSERT INTO IMAGES (IMAGE_ID, IMAGE_ART, PARENT_ID, IMAGE, IMAGE_FILENAME, LFDNR) "
    "VALUES (:IMAGE_ID, :IMAGE_ART, :PARENT_ID, :IMAGE, :IMAGE_FILENAME, :LFDNR)");

}  // namespace

const QString TDataMod::kTitle = QStringLiteral("Migration der Orvanto Bilderdatenbank");

TDataMod::TDataMod(const QString& appFolder, std::optional<RehearsalFolder> rehearsal)
    : m_run({MIGMSG_IMG_COPY, MIGMSG_IMG_PROGRESS, QStringLiteral("Orvanto Bilderdatenbank"),
             QStringLiteral("ovImage.log"), kProblemFileImages, ReportPart::Images, kImageCopySteps},
            appFolder, std::move(rehearsal), onTerminate),
      tblStoreNo(CreateStoreNoTable()) {
    FImgKeyScriptFile = m_run.scriptFolder() + QStringLiteral("ov_img_keys.sql");
    m_check = std::make_unique<ImageCheck>(m_run.end(), m_run.writeFolder());
    m_run.setReport([this] { return m_check->section(); });

    CopyRun::configure(ovFB15, ovFB30, fbTrans, [this](const db::DbError& e) { HandleDbError(e); });
    SrcData.setSql(kSelectImages);
    sqlInsert.setSql(kInsertImage);
    fbScript.setTerminator(QStringLiteral(";"));
    m_run.attachScript(fbScript, {[this] { return m_scriptFailed; }, {}, [this] { m_scriptFailed = true; }});
}

TDataMod::~TDataMod() {
    tblStoreNo.close();
    // Normally long done: only a run that never reached its outcome gets here.
    m_run.end().restoreForcedWrites();
    m_run.closeLog();
    SrcData.close();
    ovFB15.disconnect();
    ovFB30.disconnect();
}

void TDataMod::SetStatus(quint8 Value) {
    if (Value == msFinished || Value == msError) tblStoreNo.close();
    m_run.switchTo(Value, [this] { StartRun(); });
}

void TDataMod::StartRun() {
    tblStoreNo.close();
    tblStoreNo.open();
    const QString text = QStringLiteral("Migration der %1 gestartet").arg(m_run.migrationDB());
    m_run.send(text);
    m_run.log().AddHeader(text);
    if (m_run.rehearsal())
        RehearseMigration();
    else
        RunMigration();
}

void TDataMod::StartTimerTimer() {
    // Whatever escapes a step still ends the run with a final status.
    CopyRun::guarded([this] { SetStatus(msStarted); }, [this](const std::exception& e) { Fail(e); });
}

void TDataMod::Fail(const std::exception& error) {
    m_run.end().logLine(QString::fromUtf8(error.what()));
    try {
        SrcData.close();
        fbTrans.rollbackQuietly();
    } catch (...) {
    }
    if (m_run.status() == msStarted || !m_run.end().finished())
        SetStatus(msError);
    else if (onTerminate)
        onTerminate();  // the outcome is out already
}

void TDataMod::RunMigration() {
    m_run.beginPhase(QStringLiteral("Connect"));
    ConnectOldDatabase();
    if (m_run.status() == msStarted) ConnectNewDatabase();
    if (m_run.status() != msStarted) return;
    LoadStoreList();
    if (m_run.status() == msStarted) CopyImages();
    if (m_run.status() == msStarted) RunImageKeyScript();
    if (m_run.status() == msStarted) SetStatus(msFinished);
}

void TDataMod::RehearseMigration() {
    ProblemList& problems = *m_run.problems();
    problems.startPhase(QStringLiteral("Verbindungsaufbau"));
    m_run.beginPhase(QStringLiteral("Connect"));
    // Never a database of the installation: the aliases first, the database opened after.
    QString outside = m_run.rehearsal()->databasesOutside(nullptr, nullptr);
    if (outside.isEmpty()) {
        if (!m_run.provideOldDatabase(QStringLiteral("ov_img.fdb"))) {
            SetStatus(msError);
            return;
        }
        ConnectOldDatabase();
        if (m_run.status() == msStarted) ConnectNewDatabase();
        if (m_run.status() != msStarted) return;
        outside = m_run.rehearsal()->databasesOutside(&ovFB30, &fbTrans);
    }
    if (!outside.isEmpty()) {
        problems.add(kSectionDatabases, outside);
        ovFB30.disconnect();
        SetStatus(msError);
        return;
    }
    LoadStoreList();
    if (m_run.status() != msStarted) return;
    problems.startPhase(QStringLiteral("Bilder"));
    problems.reach(kSectionImages);
    CopyImages();
    if (m_run.status() != msStarted) return;
    problems.startPhase(QStringLiteral("Bildschlüssel"));
    RunImageKeyScript();
    if (m_run.status() == msStarted) SetStatus(msFinished);
}

void TDataMod::ConnectOldDatabase() {
    try {
        ovFB15.disconnect();
        ovFB15.setDatabase(m_run.databaseFolder() + QStringLiteral("ov_img.fdb"));
        ovFB15.connect();
    } catch (const std::exception& e) {
        m_run.log().AddLine(QString::fromUtf8(e.what()));
        SetStatus(msError);
    }
}

void TDataMod::ConnectNewDatabase() {
    try {
        ovFB30.disconnect();
        ovFB30.setDatabase(QStringLiteral("ov_img"));  // an alias of firebird3/databases.conf
        ovFB30.connect();
    } catch (const std::exception& e) {
        m_run.log().AddLine(QString::fromUtf8(e.what()));
        SetStatus(msError);
    }
}

// No file, or a list without numbers: every image. A file that is there but cannot be read
// as a list ends the run: copying everything instead would hide the damage.
void TDataMod::LoadStoreList() {
    // A rehearsal's selection lies in its scratch folder: a real start rewrites the installation's.
    const QString path =
        (m_run.rehearsal() ? m_run.rehearsal()->path() : m_run.appFolder()) + QStringLiteral("store.dat");
    if (QFileInfo::exists(path)) {
        try {
            LoadStoreFile(path, tblStoreNo);
        } catch (const std::exception& e) {
            m_run.log().AddLine(QString::fromUtf8(e.what()));
            if (!m_run.problems()) {
                SetStatus(msError);
                return;
            }
            // The rehearsal still reads every picture.
            m_run.problems()->add(kSectionImages,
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
    m_run.log().AddLine(QStringLiteral("Kopieren der Bilder gestartet"));
    try {
        try {
            m_run.bulkLoad().begin(ovFB30);
        } catch (const db::DbError& e) {
            // Only slower with forced writes on: worth a line, not the end of the run.
            m_run.log().AddLine(
                QStringLiteral("Forced Writes konnten nicht abgeschaltet werden: %1").arg(e.message()));
        }
        m_run.beginPhase(QStringLiteral("CopyImages"));
        m_run.progress().countItems(CountSelectedImages(ovFB15, m_filter));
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
        m_run.send(text);
        m_run.log().AddLine(text);
        if (m_run.status() == msStarted && fbTrans.isActive()) fbTrans.commit();
        SrcData.close();
        if (m_run.status() == msStarted) {
            m_run.beginPhase(QStringLiteral("ImageCheck"));
            m_check->verify(ovFB30);
        }
    } catch (const std::exception& e) {
        // Rows of every block committed so far stay in the new database.
        m_run.log().AddLine(QString::fromUtf8(e.what()));
        SrcData.close();
        fbTrans.rollbackQuietly();
        m_check->failed();
        if (ProblemList* problems = m_run.problems())
            problems->add(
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
    while (row && m_run.status() == msStarted) {
        if (row->error) reader.rethrow(row->error);
        CopyImage(*row, reader);
        ++counter;  // every row read, also those the selection leaves out
        if (counter % kCommitEvery == 0) {
            const QString text = QStringLiteral("%1 Bilder kopiert").arg(counter);
            m_run.send(text);
            m_run.log().AddLine(text);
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
        if (hasImage && m_run.problems()) {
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
        m_run.problems()->add(
            kSectionImages,
            QStringLiteral("Bild IMAGE_ID=%1 (PARENT_ID=%2, %3) kann nicht gelesen werden: %4")
                .arg(row.values[0].toString(), row.values[kParentId].toString(),
                     row.values[ImageCheck::kColumns.indexOf(QStringLiteral("IMAGE_FILENAME"))].toString(),
                     row.unreadable));
        m_run.progress().advance();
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
    m_run.progress().advance();
}

void TDataMod::RunImageKeyScript() {
    m_run.beginPhase(QStringLiteral("ImageKeyScript"));
    fbScript.clear();
    if (!QFileInfo::exists(FImgKeyScriptFile)) {
        m_run.log().AddLine(QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(FImgKeyScriptFile));
        if (ProblemList* problems = m_run.problems())
            problems->add(kSectionScripts,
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
        m_run.log().AddLine(QString::fromUtf8(e.what()));
        fbTrans.rollbackQuietly();
        if (ProblemList* problems = m_run.problems())
            problems->add(kSectionScripts, QString::fromUtf8(e.what()));
        else
            SetStatus(msError);
        return;
    }
    m_scriptFailed = false;
    try {
        const ScriptProblems problems(fbScript, m_run.problems(), kSectionScripts,
                                      QFileInfo(FImgKeyScriptFile).fileName());
        fbScript.execute();
        fbTrans.commit();
    } catch (const std::exception& e) {
        fbTrans.rollbackQuietly();
        m_run.log().AddLine(QString::fromUtf8(e.what()));
        if (ProblemList* problems = m_run.problems())
            problems->add(kSectionScripts, QString::fromUtf8(e.what()));
        else
            SetStatus(msError);
        return;
    }
    // A failed statement ends the run only now: the statements before it are committed, and
    // the launcher, which stops this program at status 3, cannot cut the commit off.
    if (m_scriptFailed) SetStatus(msError);
}

void TDataMod::HandleDbError(const db::DbError& error) {
    // A rehearsal asks nobody: it lists what it meets and goes on.
    if (m_run.rehearsal()) {
        m_run.lastError() = error.message();
        return;
    }
    ShowErrorBox(kTitle, error.message());
}

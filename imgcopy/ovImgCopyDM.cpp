#include "ovImgCopyDM.h"

#include <QFileInfo>

#include "ImageCount.h"
#include "MessageBox.h"
#include "Platform.h"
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

TDataMod::TDataMod(const QString& appFolder)
    : tblStoreNo(CreateStoreNoTable()),
      m_end(MIGMSG_IMG_COPY, kMigrationDB),
      m_progress([this](const QString& count) { SendMigMessage(count, MIGMSG_IMG_PROGRESS, FStatus); }) {
    FAppFolder = Platform::withTrailingSlash(appFolder);
    FLogFile = std::make_unique<TqbLogFile>(FAppFolder + QStringLiteral("ovImage.log"));
    FLogFile->AddSysInfo();
    m_end.setLog(FLogFile.get());
    m_end.setBulkLoad(&m_bulkLoad);
    m_end.onTerminate = [this] {
        if (onTerminate) onTerminate();
    };
    FDatabaseFolder = FAppFolder + QStringLiteral("db/");
    FScriptFolder = FAppFolder + QStringLiteral("scripts/");
    FImgKeyScriptFile = QStringLiteral("%1ov_img_keys.sql").arg(Platform::withTrailingSlash(FScriptFolder));
    FMigrationDB = kMigrationDB;
    m_check = std::make_unique<ImageCheck>(m_end, FAppFolder);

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

void TDataMod::SetStatus(quint8 Value) {
    FStatus = Value;
    switch (Value) {
        case msStarted: {
            tblStoreNo.close();
            tblStoreNo.open();
            const QString text = QStringLiteral("Migration der %1 gestartet").arg(FMigrationDB);
            send(text);
            FLogFile->AddHeader(text);
            RunMigration();
            break;
        }
        case msFinished:
        case msError:
            tblStoreNo.close();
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
    ConnectOldDatabase();
    if (FStatus == msStarted) ConnectNewDatabase();
    if (FStatus != msStarted) return;
    LoadStoreList();
    if (FStatus == msStarted) CopyImages();
    if (FStatus == msStarted) RunImageKeyScript();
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
    const QString path = FAppFolder + QStringLiteral("store.dat");
    if (QFileInfo::exists(path)) {
        try {
            LoadStoreFile(path, tblStoreNo);
        } catch (const std::exception& e) {
            FLogFile->AddLine(QString::fromUtf8(e.what()));
            SetStatus(msError);
            return;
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
        m_progress.start(CountSelectedImages(ovFB15, m_filter));
        fbTrans.ensureStarted();
        SrcData.open();
        m_source = {
            SrcData.indexOf(QStringLiteral("IMAGE_ID")),       SrcData.indexOf(QStringLiteral("IMAGE_ART")),
            SrcData.indexOf(QStringLiteral("PARENT_ID")),      SrcData.indexOf(QStringLiteral("IMAGE")),
            SrcData.indexOf(QStringLiteral("IMAGE_FILENAME")), SrcData.indexOf(QStringLiteral("LFDNR"))};
        const db::FieldKind imageKind = SrcData.field(m_source.image).kind();
        if (imageKind != db::FieldKind::Blob && imageKind != db::FieldKind::Memo)
            ovFB15.raise(db::DbError(QStringLiteral("Die Spalte IMAGE der Tabelle IMAGES ist kein Blob")));

        int counter = 0;
        while (!SrcData.eof() && FStatus == msStarted) {
            CopyImage();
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
            SrcData.next();
        }
        const QString text = QStringLiteral("%1 Bilder kopiert").arg(counter);
        m_progress.finish();
        send(text);
        FLogFile->AddLine(text);
        if (FStatus == msStarted && fbTrans.isActive()) fbTrans.commit();
        SrcData.close();
        if (FStatus == msStarted) m_check->verify(ovFB30);
    } catch (const std::exception& e) {
        // Rows of every block committed so far stay in the new database.
        FLogFile->AddLine(QString::fromUtf8(e.what()));
        SrcData.close();
        fbTrans.rollbackQuietly();
        m_check->failed();
        SetStatus(msError);
    }
}

void TDataMod::CopyImage() {
    if (!m_filter.keeps(SrcData.field(m_source.imageArt).value(), SrcData.field(m_source.parentId).value()))
        return;
    if (!sqlInsert.isPrepared()) {
        sqlInsert.prepare();
        m_target = {sqlInsert.paramIndex(QStringLiteral("IMAGE_ID")),
                    sqlInsert.paramIndex(QStringLiteral("IMAGE_ART")),
                    sqlInsert.paramIndex(QStringLiteral("PARENT_ID")),
                    sqlInsert.paramIndex(QStringLiteral("IMAGE")),
                    sqlInsert.paramIndex(QStringLiteral("IMAGE_FILENAME")),
                    sqlInsert.paramIndex(QStringLiteral("LFDNR"))};
    }
    const std::pair<int, int> plain[] = {{m_source.imageId, m_target.imageId},
                                         {m_source.imageArt, m_target.imageArt},
                                         {m_source.parentId, m_target.parentId},
                                         {m_source.fileName, m_target.fileName},
                                         {m_source.lfdNr, m_target.lfdNr}};
    for (const auto& [source, target] : plain) {
        const QVariant value = SrcData.field(source).value();
        sqlInsert.setValue(target, value);
        m_check->add(target, value);  // the insert lists its columns in the check's order
    }
    if (SrcData.isNull(m_source.image)) {
        sqlInsert.setValue(m_target.image, QVariant());
    } else {
        BlobReadStream picture(ovFB15, SrcData.transaction(), SrcData.blobId(m_source.image));
        sqlInsert.setBlobId(m_target.image, m_blobLoader.load(picture, ovFB30, fbTrans, &m_check->image()));
    }
    sqlInsert.execute();
    m_check->endRow();
    m_progress.advance();
}

void TDataMod::RunImageKeyScript() {
    fbScript.clear();
    if (!QFileInfo::exists(FImgKeyScriptFile)) {
        FLogFile->AddLine(QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(FImgKeyScriptFile));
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
        SetStatus(msError);
        return;
    }
    m_scriptFailed = false;
    try {
        fbScript.execute();
        fbTrans.commit();
    } catch (const std::exception& e) {
        fbTrans.rollbackQuietly();
        FLogFile->AddLine(QString::fromUtf8(e.what()));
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
    m_scriptFailed = true;
    action = ScriptRunner::ErrorAction::Abort;
}

void TDataMod::HandleDbError(const db::DbError& error) { ShowErrorBox(kTitle, error.message()); }

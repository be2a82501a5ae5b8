// The image migration: copies the table IMAGES of the old image database into the new one
// (optionally only the part images of the stock numbers in store.dat), runs the key script
// and carries the image id generator over. Everything runs inside the start timer's event
// (the old table is read ahead on a thread of its own while the main thread writes), reports through progress
// messages and the log ovImage.log, and ends with a final status (2 success, 3 error).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "CopyRun.h"
#include "ImageCheck.h"
#include "MemTable.h"
#include "RehearsalFolder.h"
#include "ScriptRunner.h"
#include "StockSelection.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/ReadAhead.h"
#include "db/Transaction.h"

class TDataMod final {
public:
    // Creates the log (emptied) with its system information and works out every path;
    // touches no database. Throws when the log cannot be created. With a rehearsal folder the
    // run is a rehearsal: it writes there only, reads every picture whole and lists those it
    // cannot read, and goes on after each problem.
    explicit TDataMod(const QString& appFolder, std::optional<RehearsalFolder> rehearsal = std::nullopt);
    TDataMod(const TDataMod&) = delete;
    TDataMod& operator=(const TDataMod&) = delete;
    ~TDataMod();  // DataModuleDestroy

    quint8 Status() const { return m_run.status(); }
    void SetStatus(quint8 Value);

    // The start timer's handler: the whole run happens inside this call.
    void StartTimerTimer();

    // Asked for after the final status; the program ends its event loop.
    std::function<void()> onTerminate;
    // The end of the run (final status, closing line); later checks hook in here.
    EndOfRun& endOfRun() { return m_run.end(); }

    // The main window's title, also the title of the message boxes.
    static const QString kTitle;

private:
    // Status 1: the store list emptied, then the run or the rehearsal.
    void StartRun();
    void RunMigration();
    void RehearseMigration();
    void ConnectOldDatabase();
    void ConnectNewDatabase();
    void LoadStoreList();
    void CopyImages();
    struct ImagePiece;
    using ImageReader = db::ReadAhead<ImagePiece>;
    int CopyRows();
    void ReadImages(ImageReader& queue);
    // The row's picture part by part into sink (false: stop, the queue is closed); throws
    // what the old database says about it.
    bool ReadPicture(const std::function<bool(ImagePiece&&)>& sink);
    void CopyImage(const ImagePiece& row, ImageReader& reader);
    void RunImageKeyScript();

    void HandleDbError(const db::DbError& error);

    // Logs the error's text and ends the run with status 3 (if it is not over yet).
    void Fail(const std::exception& error);

    CopyRun m_run;  // the log, the status, the end of the run, the count, the rehearsal
    QString FImgKeyScriptFile;

    // Components: old database read only, new database without auto-commit.
    db::Connection ovFB15;
    db::Connection ovFB30;
    db::Transaction fbTrans{ovFB30, db::Isolation::Snapshot};
    db::Query SrcData{ovFB15};
    db::Command sqlInsert{ovFB30, &fbTrans};
    ScriptRunner fbScript{ovFB30, &fbTrans};
    MemTable tblStoreNo;

    ImageFilter m_filter;
    std::unique_ptr<ImageCheck> m_check;  // the copy checked against the new table
    // The positions of the check's columns (ImageCheck::kColumns) in the old table.
    std::vector<int> m_source;
    // An error of the key script, reported once the statements before it are committed.
    bool m_scriptFailed = false;
};

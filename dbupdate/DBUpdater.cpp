/*
 * Drives one update run from start-up to exit code, with DBUpdater's members as the state the
 * steps share. FStatus gates each step: RunUpdate starts only from usIdle, its loop goes on only
 * while usRunning, and SetStatus acts once per outcome by setting the exit code, starting
 * CloseTimer and saving the log. FDBVersion starts as the database's stored version and goes up by
 * one per script step until it equals FVersion from dbUpd.Ini. m_problems exists only in a
 * rehearsal. Where it is set, a failed statement, a failed script or a missing script file does
 * not set usFailed and the run goes on. Where it is null, each of these sets usFailed and ends the
 * loop.
 */
#include "DBUpdater.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <stdexcept>

#include "CodePage.h"
#include "MessageBox.h"
#include "ScriptProblems.h"
#include "Settings.h"
#include "TextFile.h"
#include "ovDBUpdStr.h"
#include "qbStrings.h"

using namespace ovDBUpdStr;

namespace {

constexpr qint32 kVersionEntry = 10100;
constexpr qint32 kVersionDefault = 10;
// FormCreate sets FCloseCount to 1, and CloseTimerTimer closes the window when the count equals
// this value. With the one-second interval, ticks one to four raise the count from 1 to 5, and the
// fifth tick closes the window.
constexpr int kCloseTicks = 5;

// A script's lines as they go to the database: text without a byte-order mark is in the
// code page, as the database's; a character the code page cannot hold is refused with the
// script and its line, never sent as "?".
QStringList scriptLines(const QString& fileName) {
    const std::shared_ptr<const CodePage> codePage = CodePage::forName();
    const QStringList lines = SplitLines(ReadTextFile(fileName, *codePage));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype bad = codePage->firstUnencodable(lines[i]);
        if (bad >= 0)
            throw std::runtime_error(SScriptCharacter()
                                         .arg(fileName)
                                         .arg(i + 1)
                                         .arg(codePage->unencodableText(lines[i], bad))
                                         .toStdString());
    }
    return lines;
}

}  // namespace

// Trims the message, then turns each run of line breaks and the spaces around it into one blank.
// So "connect failed\n   lock timeout" becomes "connect failed lock timeout", which fits in a
// single list row.
QString ErrorText(const std::exception& AError) {
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\r\n]+\\s*"));
    QString text = QString::fromUtf8(AError.what());
    return text.trimmed().replace(lineBreaks, QStringLiteral(" "));
}

DBUpdater::DBUpdater(UpdateView& AView, const QString& AProgramFolder, const QStringList& AArguments)
    : m_view(AView),
      m_defaultTrans(IBDB, db::Isolation::Snapshot),
      IBOTrans(IBDB, db::Isolation::Snapshot),
      IBScript(IBDB, &IBOTrans),
      FProgramFolder(AProgramFolder),
      m_arguments(AArguments),
      m_rehearsal(RehearsalFolder::fromEnvironment()) {
    // Only a rehearsal creates the problem list. Elsewhere in this file, a null m_problems is what
    // makes a failure end the run with usFailed.
    if (m_rehearsal) {
        m_problems = std::make_unique<ProblemList>();
        // A statement that fails leaves the others of its script in place.
        IBScript.setCommitEach(true);
    }
    const Settings& settings = Settings::current();
    IBDB.setDialect(1);
    IBDB.setCharset(QStringLiteral("ISO8859_1"));
    IBDB.setUser(settings.dbUser);
    IBDB.setPassword(settings.dbPassword);
    IBDB.setDefaultTransaction(&m_defaultTrans);

    // Every statement error the runner reports goes through IBScriptError, which writes the error
    // block to the log and, outside a rehearsal, sets usFailed.
    IBScript.onStatementError = [this](const ScriptRunner::ErrorDetails& details, bool&) {
        IBScriptError(details);  // the raise flag stays as it came
    };

    // Both timers tick every second. StartTimerTimer stops StartTimer on its first tick, so
    // RunUpdate runs once.
    StartTimer.setInterval(1000);
    CloseTimer.setInterval(1000);
    QObject::connect(&StartTimer, &QTimer::timeout, [this] { StartTimerTimer(); });
    QObject::connect(&CloseTimer, &QTimer::timeout, [this] { CloseTimerTimer(); });
}

DBUpdater::~DBUpdater() {
    StartTimer.stop();
    CloseTimer.stop();
    FConfig.reset();
    IBDB.disconnect();
}

void DBUpdater::showError(const std::exception& error) const { ShowErrorBox(SAppTitle(), ErrorText(error)); }

void DBUpdater::FormCreate() {
    try {
        // Counting starts at 1 so that CloseTimerTimer closes the window on the fifth tick, not
        // the sixth.
        FCloseCount = 1;
        FConfig = std::make_unique<TovConfig>();
        FSeparator = PadLeft(QString(), 80, u'-');
        // Every path below is built by appending to this folder, so it must end with '/'. For
        // example, "/opt/ov" becomes "/opt/ov/", and the scripts folder becomes
        // "/opt/ov/Scripts/".
        if (!FProgramFolder.endsWith(u'/')) FProgramFolder += u'/';
        FLogFileName = QStringLiteral("%1dbupd.log").arg(m_rehearsal ? m_rehearsal->path() : FProgramFolder);
        FScriptsFolder = FProgramFolder + QStringLiteral("Scripts/");
        const QString iniFileName = FProgramFolder + QStringLiteral("dbUpd.Ini");
        FIniFile = IniFile::fromFile(iniFileName);
        // Both values fall back to 0 when the file or key is absent. Without dbUpd.Ini, any stored
        // version of 0 or more therefore counts as up to date.
        FMinVersion = FIniFile.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("MIN_VERSION"), 0);
        FVersion = FIniFile.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("VERSION"), 0);
        // A missing file means version 0; one that is there but damaged must not pass as "current".
        const bool iniDamaged = QFileInfo::exists(iniFileName) &&
                                !ParseInteger(FIniFile.ReadString(QStringLiteral("COMMON"),
                                                                  QStringLiteral("VERSION"), QString()));

        // Only the first argument counts. QStringList::value gives an empty string when there is
        // none, and the check below reports that as usNoDatabase.
        const QString database = m_arguments.value(0);
        const QFileInfo file(database);
        // This check comes before the ini check, so a missing database is reported as usNoDatabase
        // even when dbUpd.Ini is damaged.
        if (database.isEmpty() || !file.isFile()) {
            SetStatus(usNoDatabase);
            return;
        }
        if (iniDamaged) {
            const QString text = SIniNoVersion().arg(iniFileName);
            AddToList(text);
            AddToLog(text);
            SetStatus(usFailed);
            return;
        }
        const QString connecting = SConnect().arg(database);
        AddToList(connecting);
        AddToLog(connecting);
        // The path goes to the engine as one value, absolute, whatever it contains.
        IBDB.setDatabase(file.absoluteFilePath());
        // Errors from connecting and from the version gate end here as usFailed, with their text
        // in the list and the log. Anything thrown elsewhere in FormCreate reaches the outer catch
        // and only shows a message box.
        try {
            IBDB.connect();
            IBDBAfterConnect();
        } catch (const std::exception& e) {
            const QString text = ErrorText(e);
            AddToList(text);
            AddToLog(text);
            SetStatus(usFailed);
            return;
        }
        // Started even when IBDBAfterConnect has already set an outcome; RunUpdate then returns at
        // once because FStatus is no longer usIdle.
        StartTimer.start();
    } catch (const std::exception& e) {
        showError(e);
    }
}

// Example with MIN_VERSION 5 and VERSION 12: a stored version of 3 gives usTooOld, and 12 or 14
// gives usUpToDate. A stored version of 7 leaves FStatus at usIdle and shows the target row, so
// RunUpdate later runs the scripts for versions 7 to 11.
void DBUpdater::IBDBAfterConnect() {
    FConfig->SetDatabase(&IBDB);
    AddToList(SConnected());
    AddToLog(SConnected());
    FDBVersion = FConfig->ReadInteger(kVersionEntry, kVersionDefault);
    const QString current = SCurrentVersion().arg(FDBVersion);
    AddToList(current);
    AddToLog(current);
    if (FDBVersion < FMinVersion) {
        SetStatus(usTooOld);
    } else if (FDBVersion >= FVersion) {
        SetStatus(usUpToDate);
    } else {
        const QString target = SNewVersion().arg(FVersion);
        AddToList(target);
        AddToLog(target);
    }
}

void DBUpdater::SetStatus(TUpdateStatus AStatus) {
    // IBScriptError and RunScript's catch both set usFailed for one failed statement. The second
    // call returns here, so the exit code, CloseTimer and the log are handled once per outcome.
    if (AStatus == FStatus) return;
    FStatus = AStatus;
    // Working states only change FStatus; everything below waits for an outcome.
    if (!IsOutcome(AStatus)) return;
    m_exitCode = OutcomeExitCode(AStatus);
    QString text;
    switch (AStatus) {
        case usUpToDate:
            text = SUpToDate();
            break;
        case usTooOld:
            text = STooOld().arg(FDBVersion).arg(FMinVersion);
            break;
        case usNoDatabase:
            text = SNoDatabase();
            break;
        // usFailed and usDone add no row here, because the reason for a failure is already in the
        // list or the log when it is set.
        default:
            break;
    }
    if (!text.isEmpty()) {
        AddToList(text);
        AddToLog(text);
        if (m_problems && AStatus != usUpToDate) m_problems->add(kSectionUpdate, text);
    }
    if (m_problems) {
        try {
            m_problems->write(m_rehearsal->problemFile(kProblemFileUpdate));
        } catch (const std::exception& e) {
            AddToLog(ErrorText(e));
            // A problem list that cannot be written turns even usDone into exit code 1, and only
            // the log records why.
            m_exitCode = OutcomeExitCode(usFailed);
        }
    }
    CloseTimer.start();
    AddToList(SCloseNotice());
    // Lets the window paint the close notice before the log is written.
    m_view.ProcessMessages();
    // The log is saved at every outcome. If saving fails, a std::runtime_error naming the file is
    // thrown out of SetStatus.
    FLogLines.save(FLogFileName);
}

void DBUpdater::StartTimerTimer() {
    // Stopped before the run because RunUpdate can take longer than a second and calls
    // ProcessMessages, which would otherwise deliver further ticks.
    StartTimer.stop();
    try {
        RunUpdate();
    } catch (const std::exception& e) {
        showError(e);
    }
}

void DBUpdater::CloseTimerTimer() {
    if (FCloseCount == kCloseTicks) {
        CloseTimer.stop();
        closeWindow();
    } else {
        ++FCloseCount;
    }
}

// usIdle counts as well: a key pressed before StartTimer fires closes the window, and the update
// never runs.
void DBUpdater::FormKeyDown() {
    if (FStatus != usRunning) closeWindow();
}

void DBUpdater::closeWindow() {
    // The program ends with its window: a run that has not begun never will.
    StartTimer.stop();
    m_view.CloseWindow();
}

// FStatus is still usIdle here only when IBDBAfterConnect found FDBVersion at least FMinVersion
// and below FVersion. Counting up one step at a time therefore reaches FVersion, which ends the !=
// loop.
void DBUpdater::RunUpdate() {
    if (FStatus != usIdle) return;
    SetStatus(usRunning);
    while (FDBVersion != FVersion && FStatus == usRunning) {
        // A version with no entry in [SCRIPT] yields the scripts folder itself, which isFile
        // rejects, so that step counts as a missing script.
        FScriptFile = QStringLiteral("%1%2").arg(FScriptsFolder, GetScriptName(FDBVersion));
        if (QFileInfo(FScriptFile).isFile()) {
            if (RunScript(FScriptFile)) {
                AddToLog(SScriptDone().arg(FScriptFile));
                m_view.ProcessMessages();
            }
        } else {
            AddToLog(SScriptMissing().arg(FScriptFile));
            if (m_problems)
                m_problems->add(kSectionUpdate, SScriptMissing().arg(FScriptFile));
            else
                SetStatus(usFailed);
        }
        // Raised after every step, including failed or skipped ones, so in a rehearsal each later
        // script still gets its turn.
        ++FDBVersion;
    }
    // Skipped when the run has already ended as usFailed, which keeps that outcome.
    if (FStatus == usRunning) SetStatus(usDone);
}

QString DBUpdater::GetScriptName(qint32 AVersion) const {
    return FIniFile.ReadString(QStringLiteral("SCRIPT"), QString::number(AVersion), QString());
}

// Database errors with a non-zero GDS code also get the full error block in the log. Every error
// is rethrown unchanged to the caller.
template <typename Action>
void DBUpdater::transactionStep(Action action) {
    try {
        action();
    } catch (const db::DbError& e) {
        if (e.gdsCode() != 0) IBScriptError(ScriptRunner::details(e, QString()));
        throw;
    }
}

bool DBUpdater::RunScript(const QString& AFileName) {
    const QString scriptName = QFileInfo(AFileName).fileName();
    if (m_problems) m_problems->startPhase(scriptName);
    const ScriptProblems listed(IBScript, m_problems.get(), kSectionUpdate, scriptName);
    transactionStep([this] { IBOTrans.start(); });
    try {
        const QString started = SScriptStarted().arg(AFileName);
        AddToList(started);
        AddToLog(started);
        m_view.ProcessMessages();
        IBScript.clear();
        // The whole script is read and checked before the first statement runs. A character the
        // code page cannot hold therefore refuses the script with none of it executed.
        for (const QString& line : scriptLines(FScriptFile)) IBScript.add(line);
        IBScript.execute();
        transactionStep([this] { IBOTrans.commit(); });
        return true;
    } catch (const std::exception& e) {
        AddToLog(ErrorText(e));
        if (IBOTrans.isActive()) transactionStep([this] { IBOTrans.rollback(); });
        // Also an error the database did not report (a script that cannot be read): a later
        // step would give the database the new version with this one missing.
        if (m_problems)
            m_problems->add(kSectionUpdate, QStringLiteral("%1: %2").arg(scriptName, ErrorText(e)));
        else
            SetStatus(usFailed);
        return false;
    }
}

// Writes an unstamped block to the log only: the script path, the error code, the code lines, the
// ISC and SQL messages (with SQLSTATE when there is one) and the failing statement. Each part is
// framed by FSeparator lines.
void DBUpdater::IBScriptError(const ScriptRunner::ErrorDetails& ADetails) {
    const auto add = [this](const QString& line) { FLogLines.addPlain(line); };
    const auto addAll = [&](const QStringList& lines) {
        for (const QString& line : lines) add(line);
    };
    add(QString());
    add(FSeparator);
    add(SErrFile().arg(FScriptFile));
    add(FSeparator);
    add(SErrCode().arg(ADetails.errorCode));
    add(FSeparator);
    add(QString());
    add(SErrCodes());
    addAll(ADetails.errorCodeLines);
    add(QString());
    add(FSeparator);
    add(SErrIsc());
    add(FSeparator);
    addAll(ADetails.messageLines);
    add(FSeparator);
    add(SErrSql());
    add(FSeparator);
    add(QString());
    add(QString::number(ADetails.sqlCode));
    addAll(ADetails.sqlMessageLines);
    if (!ADetails.sqlState.isEmpty()) add(QStringLiteral("SQLSTATE = ") + ADetails.sqlState);
    add(QString());
    add(FSeparator);
    add(SErrScript());
    add(FSeparator);
    add(QString());
    addAll(ADetails.statementLines);
    add(QString());
    add(FSeparator);
    m_view.ProcessMessages();
    // A rehearsal lists the statement and goes on.
    if (!m_problems) SetStatus(usFailed);
}

// A throw-away installation folder for running the real programs in tests: the
// firebird3 folder with its character set files and aliases, db/, scripts/, and the
// programs copied in from the build.
#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

struct MigMessageLine {
    qint32 msgId;
    quint8 status;
    QString text;
};

struct MappingEntry {
    QString source;
    QString dest;
    QString label;
    QStringList fieldMap;
    qint16 tableId = 0;
};

class Installation {
public:
    Installation();
    // A copy of the sample installation (SampleBuild.h) built with builderArgs, with the
    // empty new databases in place and databases.conf written as the launcher writes them.
    static std::unique_ptr<Installation> demo(const QStringList& builderArgs = {});

    QString root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + u'/' + relative; }
    // Copies db/empty/*.db over db/ and writes firebird3/databases.conf.
    void prepareNewDatabases() const;

    QString oldMain() const { return path("db/ov.fdb"); }
    QString oldImages() const { return path("db/ov_img.fdb"); }
    QString newMain() const { return path("db/ov.db"); }
    QString newImages() const { return path("db/ov_img.db"); }
    QString newSecurity() const { return path("db/ov_sec.db"); }

    void writeMapping(const QList<MappingEntry>& entries) const;
    void writeFile(const QString& relative, const QByteArray& content) const;
    void installProgram(const QString& name) const;  // from the build's bin folder

    struct Run {
        int exitCode = -1;
        bool crashed = false;
        QByteArray out;
        QByteArray err;
        QList<MigMessageLine> messages;  // what a listening launcher stand-in received
        QList<MigMessageLine> progress;  // the progress records among them, kept apart
        QList<MigMessageLine> received;  // both in order of arrival
    };
    // Runs an installed program with a progress-message receiver listening (unless
    // listen is false) and waits for it to end.
    Run run(const QString& program, const QStringList& args = {}, bool listen = true,
            int timeoutMs = 300000) const;

    // Runs an installed program without a listener, through the small process ovpeak_memory
    // of the tests' folder, which takes the kernel's account of it as it is reaped: its exit
    // code (-1 if a signal ended it) and the most memory it ever held (peak resident size).
    struct MeasuredRun {
        int exitCode = -1;
        qint64 peakBytes = -1;
    };
    MeasuredRun runMeasured(const QString& program, int timeoutMs = 120000) const;

    // The log's lines (Windows-1252 decoded). Fails the test if a line does not end in CR LF.
    QStringList logLines(const QString& name) const;

private:
    explicit Installation(bool createLayout);
    QTemporaryDir m_dir;
    QString m_root;
};

// The lines of a log (Windows-1252 decoded). Fails the test if a line does not end in CR LF.
QStringList logFileLines(const QString& path);
// The QCoreApplication that event loops in tests need.
void ensureTestApplication();
// Folder of the built programs (OV_BIN_DIR, set by the test runner).
QString binDir();
// The source tree (OV_SOURCE_DIR, set by the test runner).
QString sourceDir();

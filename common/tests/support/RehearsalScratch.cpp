/*
 * Builds a temporary rehearsal folder from an installation's empty databases and Firebird files,
 * points OV_REHEARSAL_DIR at it for the object's lifetime, and reads the problem lists a rehearsal
 * writes there. FolderChecksums stands apart from the class and maps each file below a folder to a
 * SHA-256 hex digest, so two snapshots can be compared.
 */
#include "RehearsalScratch.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

RehearsalScratch::RehearsalScratch(const Installation& inst) {
    // Setting OV_KEEP_TEST_DIRS to any non-empty value keeps the folder after the test for
    // inspection.
    m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("OV_KEEP_TEST_DIRS"));
    QDir root(m_dir.path());
    root.mkpath("db");
    root.mkpath("firebird3/intl");
    for (const char* name : {"ov.db", "ov_img.db", "ov_sec.db"})
        QFile::copy(inst.path(QStringLiteral("db/empty/") + name), path(QStringLiteral("db/") + name));
    for (const char* file : {"intl/libfbintl.so", "intl/fbintl.conf", "firebird.msg"})
        QFile::copy(inst.path(QStringLiteral("firebird3/") + file),
                    path(QStringLiteral("firebird3/") + file));
    // Each alias block that follows names ov_sec as its security database, e.g.
    // "ov=<scratch>/db/ov.db\n{\n  SecurityDatabase=ov_sec\n}".
    QString conf = QStringLiteral("ov_sec=%1\n\n").arg(path("db/ov_sec.db"));
    for (const char* alias : {"ov", "ov_img"})
        conf += QStringLiteral("%1=%2\n{\n  SecurityDatabase=ov_sec\n}\n\n")
                    .arg(alias, path(QStringLiteral("db/%1.db").arg(alias)));
    QFile f(path("firebird3/databases.conf"));
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write databases.conf");
    f.write(conf.toUtf8());
    qputenv("OV_REHEARSAL_DIR", m_dir.path().toLocal8Bit());
}

RehearsalScratch::~RehearsalScratch() { qunsetenv("OV_REHEARSAL_DIR"); }

QString RehearsalScratch::path(const QString& relative) const {
    return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
}

RehearsalScratch::Problems RehearsalScratch::problems(const QString& name) const {
    Problems p;
    QFile f(path(name));
    // A missing file gives the defaults, so count stays -1.
    if (!f.open(QIODevice::ReadOnly)) return p;
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\r')) ADD_FAILURE() << name.toStdString() << " holds a carriage return";
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        // "probleme=" and "sekunden=" are both nine characters long, hence mid(9); for phase= and
        // erreicht= only the second tab-separated field is kept, and any other non-empty line is
        // stored whole.
        if (line.startsWith("probleme="))
            p.count = line.mid(9).toInt();
        else if (line.startsWith("sekunden="))
            p.seconds = line.mid(9);
        else if (line.startsWith("phase="))
            p.phases << line.section(u'\t', 1);
        else if (line.startsWith("erreicht="))
            p.reached << line.section(u'\t', 1);
        else
            p.entries << line;
    }
    return p;
}

QMap<QString, QByteArray> FolderChecksums(const QString& root) {
    QMap<QString, QByteArray> sums;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(root).relativeFilePath(file);
        // Only a socket directly at root is skipped, because the relative path must match exactly.
        if (relative == QLatin1String("launcher.sock")) continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            // A file that cannot be read still gets an entry, so it shows up in a comparison.
            sums.insert(relative, "unreadable");
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        sums.insert(relative, hash.result().toHex());
    }
    return sums;
}

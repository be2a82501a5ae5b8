// A rehearsal's scratch folder as the launcher prepares it (copies of the empty new
// databases, a firebird3 folder whose aliases lead there), for the tests that run a copy
// program in rehearsal mode; and the checksums that prove a run left the installation as
// it was.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "Installation.h"

class RehearsalScratch final {
public:
    // Sets OV_REHEARSAL_DIR for the programs the test runs while it lives.
    explicit RehearsalScratch(const Installation& inst);
    RehearsalScratch(const RehearsalScratch&) = delete;
    RehearsalScratch& operator=(const RehearsalScratch&) = delete;
    ~RehearsalScratch();

    QString path(const QString& relative = QString()) const;

    // A problem list's content (Probelauf-Daten.teil, Probelauf-Bilder.teil).
    struct Problems {
        int count = -1;       // probleme=
        QString seconds;      // sekunden=
        QStringList phases;   // the names of the phase= lines
        QStringList reached;  // the sections of the erreicht= lines
        QStringList entries;  // "<section>\t<text>"
    };
    Problems problems(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// Every file below root by its relative path, with a digest of its bytes; the socket the
// tests' receiver listens on is left out (it is the test's, not the program's).
QMap<QString, QByteArray> FolderChecksums(const QString& root);

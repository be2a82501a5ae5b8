// The check of the image copy: the images the selection kept, as the copy wrote them,
// against the table IMAGES read back from the new database on a cursor and a transaction
// of its own: their number, their total size, and a digest of every image's bytes together
// with the rest of its row. Writes the image copy's section of Pruefbericht.txt; something
// that differs fails the run with a log line saying what.
#pragma once

#include <QString>
#include <QVariant>

#include "CheckReport.h"
#include "EndOfRun.h"
#include "db/ContentDigest.h"
#include "db/Transaction.h"

class ImageCheck final {
public:
    // The columns of IMAGES in the order of the insert's column list.
    static const QStringList kColumns;
    static constexpr int kImage = 3;

    ImageCheck(EndOfRun& end, QString instFolder);

    // One written row: its values by the position in kColumns; the picture as the hash of
    // its bytes (db::BytesValueHasher()); then endRow().
    void add(int column, const QVariant& value) { m_written.add(column, value); }
    void addImage(const db::ByteHash& picture);
    void endRow();

    // After the copy's last commit: reads IMAGES back, compares, writes the report's
    // section. Something that differs fails the run.
    void verify(db::Connection& connection);
    // The copy ended in an error: the section says so (written at once, before the error
    // status lets the launcher end the program).
    void failed();
    // The section as far as the check has got; the end of the run writes it with the outcome.
    const ReportSection& section() const { return m_section; }

private:
    void writeSection(const ReportSection& section);

    EndOfRun& m_end;
    QString m_instFolder;
    db::ContentDigest m_written;
    db::ByteHash m_image;
    bool m_imageGiven = false;
    qint64 m_bytes = 0;
    qint64 m_nanoseconds = 0;
    ReportSection m_section;
};

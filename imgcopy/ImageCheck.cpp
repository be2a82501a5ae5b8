/*
 * Checks the IMAGES table a run has copied against what the run wrote. endRow adds each written
 * row and its picture hash to a digest. verify reads the table back in a snapshot and compares the
 * two digests and the total picture bytes. The outcome becomes the Images report section, and a
 * difference or a failed report write is passed to EndOfRun. Time spent in both phases is added up
 * and reported with the section.
 */
#include "ImageCheck.h"

#include <QElapsedTimer>
#include <vector>

#include "db/BlobStream.h"
#include "db/Query.h"

namespace {

// Only names are set, in kColumns order, so written and found digests match column by index.
std::vector<db::Column> imageColumns() {
    std::vector<db::Column> columns;
    for (const QString& name : ImageCheck::kColumns) {
        db::Column c;
        c.name = name;
        columns.push_back(c);
    }
    return columns;
}

}  // namespace

const QStringList ImageCheck::kColumns = {QStringLiteral("IMAGE_ID"),       QStringLiteral("IMAGE_ART"),
                                          QStringLiteral("PARENT_ID"),      QStringLiteral("IMAGE"),
                                          QStringLiteral("IMAGE_FILENAME"), QStringLiteral("LFDNR")};

ImageCheck::ImageCheck(EndOfRun& end, QString instFolder)
    : m_end(end), m_instFolder(std::move(instFolder)), m_written(imageColumns()) {}

// The hash waits for endRow; a row without addImage adds no hash for the picture column.
void ImageCheck::addImage(const db::ByteHash& picture) {
    m_image = picture;
    m_imageGiven = true;
}

void ImageCheck::endRow() {
    QElapsedTimer timer;
    timer.start();
    // Clearing the flag keeps the next row from reusing this picture.
    if (m_imageGiven) {
        m_written.addHash(kImage, m_image.result());
        m_bytes += qint64(m_image.size());
        m_imageGiven = false;
    }
    m_written.endRow();
    // Only the digest bookkeeping is timed, not the copying done by the caller.
    m_nanoseconds += timer.nsecsElapsed();
}

void ImageCheck::verify(db::Connection& connection) {
    QElapsedTimer timer;
    timer.start();
    db::ContentDigest found(imageColumns());
    qint64 bytes = 0;
    {
        // The transaction only reads and is rolled back when it leaves scope.
        db::Transaction transaction(connection, db::Isolation::Snapshot);
        db::Query read(connection, &transaction);
        read.setSql(QStringLiteral("select %1 from IMAGES").arg(kColumns.join(u',')));
        read.open();
        std::vector<char> buffer(4 * db::BlobWriter::kSegment);
        for (; !read.eof(); read.next()) {
            // The picture column is skipped here and hashed from its blob instead. A NULL picture
            // then adds nothing on either side.
            for (int i = 0; i < int(kColumns.size()); ++i)
                if (i != kImage) found.add(i, read.field(i).value());
            if (!read.field(kImage).isNull()) {
                db::ByteHash picture = db::BytesValueHasher();
                db::BlobReader stream(connection, transaction, read.field(kImage).blobId());
                while (const unsigned n = stream.read(buffer.data(), unsigned(buffer.size())))
                    picture.add(buffer.data(), n);
                found.addHash(kImage, picture.result());
                bytes += qint64(picture.size());
            }
            found.endRow();
        }
        read.close();
    }  // only read: rolled back
    m_nanoseconds += timer.nsecsElapsed();

    // Each kind of difference adds its own phrase. For example, one differing column other than
    // IMAGE gives "Inhalt verschieden in Spalte" with that column's name.
    const db::DigestDifference difference = db::Compare(m_written, found);
    QStringList differs;
    if (difference.rowCount) differs << QStringLiteral("Anzahl verschieden");
    if (bytes != m_bytes)
        differs
            << QStringLiteral("Gesamtgröße verschieden (%1 Bytes geschrieben)").arg(ReportNumber(m_bytes));
    if (difference.columns.contains(kColumns[kImage])) differs << QStringLiteral("Bilddaten verschieden");
    QStringList others = difference.columns;
    others.removeAll(kColumns[kImage]);
    if (!others.isEmpty())
        differs << QStringLiteral("Inhalt verschieden in %1 %2")
                       .arg(others.size() == 1 ? QStringLiteral("Spalte") : QStringLiteral("Spalten"),
                            others.join(QStringLiteral(", ")));
    if (difference.rowsOnly) differs << QStringLiteral("Zeilen verschieden zusammengesetzt");

    ReportSection section;
    // Nanoseconds to seconds: 2500000000 becomes 2.5.
    section.seconds = double(m_nanoseconds) / 1e9;
    section.complete = differs.isEmpty();
    section.lines << QStringLiteral("Bilder: %1 ausgewählt, %2 kopiert, %3 Bytes, %4")
                         .arg(ReportNumber(m_written.rows()), ReportNumber(found.rows()), ReportNumber(bytes),
                              differs.isEmpty() ? QStringLiteral("gleich")
                                                : differs.join(QStringLiteral(", ")));
    // EndOfRun hears of a failed check only when something differs; the section is written in
    // every case.
    if (!section.complete)
        m_end.failCheck(QStringLiteral("Prüfung der Bilder: %1 (%2 Bilder ausgewählt, %3 gefunden)")
                            .arg(differs.join(QStringLiteral(", ")))
                            .arg(m_written.rows())
                            .arg(found.rows()));
    writeSection(section);
}

// After a copy error nothing is read back; the section says the images were not checked.
void ImageCheck::failed() {
    ReportSection section;
    section.seconds = double(m_nanoseconds) / 1e9;
    section.lines << QStringLiteral("Bilder: Fehler beim Kopieren, nicht geprüft");
    writeSection(section);
}

void ImageCheck::writeSection(const ReportSection& section) {
    // The section is kept even when writing it out fails.
    m_section = section;
    try {
        WriteReportPart(m_instFolder, ReportPart::Images, section);
    } catch (const std::exception& e) {
        // A run without its proof cannot end as a success.
        m_end.fail(QString::fromUtf8(e.what()));
    }
}

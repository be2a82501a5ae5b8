#include "StockSelection.h"

#include <QFile>
#include <optional>

#include "MemTableFile.h"

namespace {

const QString kStockNumber = QStringLiteral("LAGER_NR");
// A record of the list: the presence flag and the 32-bit number.
constexpr qsizetype kRecordSize = 5;

[[noreturn]] void reject(const QString& path, const QString& reason) {
    throw StoreFileError(QStringLiteral("Die Datei %1 ist keine gültige Lagernummernliste: %2")
                             .arg(path, reason)
                             .toStdString());
}

// The list as the launcher writes it: the one field LAGER_NR, a 32-bit integer, and nothing
// but whole records after it. Checked on the bytes before a row is made, so the number of
// rows follows from the file's size and a file of another layout costs no memory.
void checkLayout(const QString& path, const QByteArray& bytes) {
    std::optional<MemTableFile::Layout> layout;
    try {
        layout = MemTableFile::readLayout(bytes);
    } catch (const MemTableFormatError& e) {
        reject(path, QString::fromUtf8(e.what()));
    }
    if (!layout || layout->descriptions.isEmpty()) reject(path, QStringLiteral("keine Felder"));
    const QList<MemField>& fields = layout->descriptions;
    if (fields.size() != 1 || fields[0].name.compare(kStockNumber, Qt::CaseInsensitive) != 0)
        reject(path, QStringLiteral("nicht das eine Feld %1").arg(kStockNumber));
    if (fields[0].type != MemFieldType::Int32 || fields[0].size != 4)
        reject(path, QStringLiteral("Lagernummer ist keine 32-Bit-Zahl"));
    const qsizetype recordBytes = bytes.size() - layout->recordsAt;
    if (recordBytes % kRecordSize != 0) reject(path, QStringLiteral("Datei unvollständig oder beschädigt"));
    // The launcher marks every number present: a missing one is damage, not "no number".
    for (qsizetype at = layout->recordsAt; at < bytes.size(); at += kRecordSize)
        if (bytes[at] != '\1') reject(path, QStringLiteral("Lagernummer fehlt"));
}

}  // namespace

MemTable CreateStoreNoTable() { return MemTable({{kStockNumber, MemFieldType::Int32, 4}}); }

void LoadStoreFile(const QString& path, MemTable& table) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreFileError(QStringLiteral("Datei %1 kann nicht gelesen werden: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StoreFileError(QStringLiteral("Datei %1 kann nicht gelesen werden: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
    checkLayout(path, bytes);
    MemTableFile::load(bytes, table);
}

void ImageFilter::assign(const MemTable& table) {
    m_stockNumbers.clear();
    m_selecting = table.isOpen();
    if (!m_selecting) return;
    const qsizetype column = table.fieldIndex(kStockNumber);
    for (const MemRow& row : table.rows()) {
        const QVariant value = row.value(column);
        if (value.isValid()) m_stockNumbers.insert(value.toLongLong());
    }
}

bool ImageFilter::keeps(const QVariant& imageArt, const QVariant& parentId) const {
    if (!m_selecting) return true;
    if (!imageArt.isValid() || imageArt.toInt() != kPartImage) return true;
    return m_stockNumbers.contains(parentId.isValid() ? parentId.toLongLong() : 0);
}

#include "StockSelection.h"

#include <QFile>

#include "MemTableFile.h"

namespace {

const QString kStockNumber = QStringLiteral("LAGER_NR");

bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void reject(const QString& path, const QString& reason) {
    throw StoreFileError(QStringLiteral("Die Datei %1 ist keine gültige Lagernummernliste: %2")
                             .arg(path, reason)
                             .toStdString());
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

    MemTable asStored;
    qsizetype expectedSize = -1;
    try {
        asStored = MemTableFile::loadAsIs(bytes);
        // Written again, a complete file has its own length: a header the reader could not
        // use, or a last record cut short, shows as a difference.
        if (!asStored.fields().isEmpty())
            expectedSize = MemTableFile::save(asStored).size() - (bytes.startsWith("Ver") ? 0 : 11);
    } catch (const MemTableFormatError& e) {
        reject(path, QString::fromUtf8(e.what()));
    }
    if (asStored.fields().isEmpty()) reject(path, QStringLiteral("keine Felder"));
    const qsizetype column = asStored.fieldIndex(kStockNumber);
    if (column < 0) reject(path, QStringLiteral("kein Feld %1").arg(kStockNumber));
    if (expectedSize != bytes.size()) reject(path, QStringLiteral("Datei unvollständig oder beschädigt"));
    for (const MemRow& row : asStored.rows()) {
        const QVariant value = row.value(column);
        // The launcher marks every number present: a missing one is damage, not "no number".
        if (!value.isValid()) reject(path, QStringLiteral("Lagernummer fehlt"));
        if (!isInteger(value)) reject(path, QStringLiteral("Lagernummer ist keine Zahl"));
    }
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

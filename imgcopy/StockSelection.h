// Which images the copy keeps. The launcher writes store.dat, the stock numbers (LAGER_NR)
// whose part images (kind 3, PARENT_ID = stock number) are wanted; images of every other
// kind are always kept, and without a list (no file, or a list without numbers) every
// image is.
#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <stdexcept>

#include "MemTable.h"

// store.dat exists but is no complete stock-number list.
class StoreFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The memory table of the list: one 32-bit integer field LAGER_NR.
MemTable CreateStoreNoTable();

// Loads store.dat into table, which is open afterwards. The reader of the memory-table file
// form forgives damage (a header it cannot use reads as an empty table, a record cut off at
// the end is dropped); a broken list must not turn into "copy every image", so here any
// damage, a layout other than the launcher's (the one 32-bit integer field LAGER_NR) or a
// record without its number (the launcher writes none) throws StoreFileError, before any
// row is read.
void LoadStoreFile(const QString& path, MemTable& table);

class ImageFilter final {
public:
    // An open table selects by its LAGER_NR values; a closed one keeps everything.
    void assign(const MemTable& table);
    bool selecting() const { return m_selecting; }
    // A null PARENT_ID counts as 0, a null IMAGE_ART as no kind at all.
    bool keeps(const QVariant& imageArt, const QVariant& parentId) const;

    static constexpr int kPartImage = 3;

private:
    bool m_selecting = false;
    QSet<qint64> m_stockNumbers;
};

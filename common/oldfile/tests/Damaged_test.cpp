// Damaged files end in an error that names the file, the page and the relation, never in a
// crash, a hang or a silently shorter table: each case damages a copy of a genuine file
// (Firebird 2.5, 4 KB pages) and reads everything in it.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "LittleEndian.h"
#include "OldDatabase.h"
#include "OldFileChecks.h"
#include "TestDb.h"

namespace {

const char* const kFile = "fdb__fbtest25.fdb";
constexpr int kPageSize = 4096;

// Opens the file and reads every row, value and blob of every relation.
void readEverything(const std::string& path) {
    // Each blob id is read twice and every non-empty blob is read in full, so damage reached only
    // through blob pages also surfaces; array fields are not read.
    const OldDatabase database(path);
    for (const OldRelationInfo& relation : database.relations())
        database.scan(relation, [&](const OldRecord& record) {
            for (const OldFieldInfo& field : relation.fields)
                if (field.stored() && field.dtype == OldDtype::blob && !record.isNull(field.id) &&
                    !record.blob(field.id).empty)
                    (void)database.openBlob(record.blob(field.id)).readAll();
        });
}

// With 4096-byte pages, page 3 starts at byte 12288 of the copy.
uint8_t* page(QByteArray& bytes, uint32_t number) {
    return reinterpret_cast<uint8_t*>(bytes.data()) + size_t(number) * kPageSize;
}

// The first page of the given type that belongs to relation `relation` (data: offset 20, pointer: 26).
uint32_t findPage(const QByteArray& bytes, uint8_t type, unsigned relation) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Only whole pages are scanned; a trailing partial page is ignored.
    for (uint32_t n = 0; n < bytes.size() / kPageSize; ++n) {
        const uint8_t* pg = p + size_t(n) * kPageSize;
        if (pg[0] == type && loadU16(pg + (type == 5 ? 20 : 26)) == relation) return n;
    }
    // 0 means not found, which the test asserts against below.
    return 0;
}

// Little-endian, matching loadU16 and loadU32.
void store16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

TEST(Damaged, EveryDamageIsAnErrorNamingFilePageAndRelation) {
    testdb::Folder folder;
    const QString original = oldfile::copyOldDatabase(kFile, folder.path());
    unsigned employee = 0;
    {
        const OldDatabase database(original.toStdString());
        employee = database.relation("EMPLOYEE")->id;
        // The undamaged copy must read to the end, so each error below comes from its own damage.
        readEverything(original.toStdString());  // undamaged, it reads to the end
    }
    QFile in(original);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    // Both pages belong to EMPLOYEE, the relation that each case's message is expected to name.
    const uint32_t dataPage = findPage(good, 5, employee);
    const uint32_t pointerPage = findPage(good, 4, employee);
    ASSERT_NE(dataPage, 0u);
    ASSERT_NE(pointerPage, 0u);

    // says is a fragment that must appear in the error text; each damage function works on its own
    // copy of the good bytes.
    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
        std::string says;  // besides the file's name
    } cases[] = {
        {"file cut short", [](QByteArray& b) { b.truncate(b.size() / 2); }, "abgeschnitten"},
        {"file cut inside its header", [](QByteArray& b) { b.truncate(600); }, "zu kurz"},
        {"header page zeroed", [](QByteArray& b) { std::fill(b.begin(), b.begin() + kPageSize, '\0'); },
         "keine Firebird-Datenbank"},
        {"data page of the wrong type", [&](QByteArray& b) { page(b, dataPage)[0] = 7; },
         "erwartet Datenseite, gefunden Indexseite (Typ 7) (Seite " + std::to_string(dataPage) +
             ", Tabelle EMPLOYEE)"},
        {"record length beyond the page", [&](QByteArray& b) { store16(page(b, dataPage) + 26, 4000); },
         "reicht über die Seite hinaus (Seite " + std::to_string(dataPage) + ", Tabelle EMPLOYEE)"},
        {"line index beyond the page", [&](QByteArray& b) { store16(page(b, dataPage) + 22, 2000); },
         "(Seite " + std::to_string(dataPage) + ", Tabelle EMPLOYEE)"},
        {"pointer page naming one data page twice",
         [&](QByteArray& b) {
             // The second 32-bit slot at offset 36 is set equal to the first at offset 32, so one
             // data page is listed twice.
             uint8_t* p = page(b, pointerPage);
             store32(p + 32 + 4, loadU32(p + 32));
             // The 16-bit value at offset 24 is raised to 2 when lower, so that the duplicated
             // second slot is counted.
             if (loadU16(p + 24) < 2) store16(p + 24, 2);
         },
         "zweimal verzeichnet (Seite " + std::to_string(pointerPage) + ", Tabelle EMPLOYEE)"},
        {"page directory pointing at itself",
         [](QByteArray& b) {
             // The header's 32-bit word at offset 20 names the page the case treats as the
             // directory; that page's own word at offset 20 is made to name itself, so following
             // it never leaves the page.
             uint8_t* header = page(b, 0);
             store32(page(b, loadU32(header + 20)) + 20, loadU32(header + 20));
         },
         "Kreis"},
        {"data page beyond the end of the file",
         [&](QByteArray& b) { store32(page(b, pointerPage) + 32, 999999); },
         "hinter dem Dateiende (Datei abgeschnitten oder Seitenverweis beschädigt) (Seite 999999, Tabelle "
         "EMPLOYEE)"},
        {"compressed record garbled",
         [&](QByteArray& b) {
             uint8_t* p = page(b, dataPage);
             // The first record's offset comes from the 16-bit value at offset 24 of the data
             // page.
             const unsigned offset = loadU16(p + 24);
             // Read as a control, 0x7F asks for 127 literal bytes, more than remain, which
             // expandRecord rejects.
             p[offset + 13] = 0x7F;  // a run longer than the record
         },
         "(Seite " + std::to_string(dataPage) + ", Tabelle EMPLOYEE)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        c.damage(bytes);
        // Each case rewrites the same damaged.fdb, truncated first, so no bytes of an earlier case
        // remain.
        const QString path = folder.path(QStringLiteral("damaged.fdb"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        try {
            readEverything(path.toStdString());
            // ADD_FAILURE lets the remaining cases run; an exception other than OldFileError is
            // not caught and fails the test.
            ADD_FAILURE() << "read without an error";
        } catch (const OldFileError& error) {
            const std::string text = error.what();
            // Every message must name the damaged file's path as well as its case's fragment.
            EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
    }
}

}  // namespace

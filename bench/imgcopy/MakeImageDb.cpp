// Fills an old-format image database (dialect 1, ISO8859_1, created beforehand with the
// page size of a real installation) with generated images for the image copy benchmark.
//
//   ovImgBenchMakeDb <database file> <image count> <bytes per image>
//
// The pictures are pseudo-random bytes (nothing compresses them), every row has its own
// content; kinds 1 to 4 in turn, file names with umlauts, a few NULLs.
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineLockFolder.h"
#include "db/Command.h"
#include "db/Connection.h"
#include "db/Transaction.h"

namespace {

// xorshift64: fast enough that generating 1 GB costs less than writing it.
void fill(QByteArray& bytes, quint64 seed) {
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(p + i, &x, 8);
    }
    for (; i < n; ++i) p[i] = static_cast<unsigned char>(x >> (8 * (i % 8)));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <database file> <image count> <bytes per image>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const qsizetype size = std::atoll(argv[3]);
    try {
        const EngineLockFolder engineLock;
        db::Connection c;
        c.setDatabase(path);
        c.setDialect(1);
        c.setCharset(QStringLiteral("ISO8859_1"));
        c.connect();
        db::executeCommitted(
            c, QStringLiteral("CREATE TABLE IMAGES (IMAGE_ID INTEGER NOT NULL, IMAGE_ART SMALLINT, "
                              "PARENT_ID INTEGER, IMAGE BLOB SUB_TYPE 0 SEGMENT SIZE 4096, "
                              "IMAGE_FILENAME VARCHAR(255), LFDNR SMALLINT, ERFASST_AM TIMESTAMP, "
                              "CONSTRAINT PK_IMAGES PRIMARY KEY (IMAGE_ID))"));
        db::executeCommitted(c, QStringLiteral("CREATE GENERATOR GEN_IMAGE_ID"));

        db::Transaction t(c);
        db::Command insert(c, &t);
        insert.setSql(
            QStringLiteral("INSERT INTO IMAGES (IMAGE_ID, IMAGE_ART, PARENT_ID, IMAGE, IMAGE_FILENAME, "
                           "LFDNR) VALUES (:ID, :ART, :PARENT, :IMAGE, :NAME, :LFDNR)"));
        QByteArray image(size, Qt::Uninitialized);
        for (int i = 1; i <= count; ++i) {
            fill(image, quint64(i));
            insert.param("ID") = i;
            insert.param("ART") = 1 + i % 4;
            insert.param("PARENT") = 10000 + i / 3;
            insert.param("IMAGE") = image;
            insert.param("NAME") =
                i % 50 == 0 ? QVariant() : QVariant(QStringLiteral("Türgriff_%1.jpg").arg(i));
            insert.param("LFDNR") = 1 + i % 3;
            insert.execute();
            if (i % 1000 == 0) t.commitRetaining();
        }
        t.commit();
        db::executeCommitted(c, QStringLiteral("SET GENERATOR GEN_IMAGE_ID TO %1").arg(count + 1000));
        c.disconnect();
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

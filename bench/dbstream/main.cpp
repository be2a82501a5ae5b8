// Streams rows from an old-format database into a new one, the way the table copy does,
// and prints rows per second and the peak memory of the process.
//
//   bench_dbstream generate <folder> <rows>   old.fdb with <rows> rows of 15 columns, empty new.fdb
//   bench_dbstream layer <folder>             copy through our layer (query → CopyRecord → table)
//   bench_dbstream api <folder>               copy with a minimal loop on the Firebird API
//
// Each mode runs in its own process so the peak memory belongs to it alone.
#include <firebird/Interface.h>
#include <ibase.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <vector>

#include "EngineLockFolder.h"
#include "db/Command.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "qbDBObj.h"

namespace {

// Both schemas list the same fifteen columns in the same order, which copyApi needs because it
// inserts by position using the source's row layout. They differ only in the two date columns,
// which become timestamp, and in how the text blob's subtype is written.
const char* kOldTable =
    "create table teile (id integer not null, lager_nr integer, menge smallint, bez varchar(60), "
    "hersteller varchar(40), ort varchar(20), preis numeric(15,2), ek numeric(15,2), gewicht double "
    "precision, "
    "eingang date, geaendert date, kz char(3), status integer, notiz blob sub_type 1, code varchar(12))";
const char* kNewTable =
    "create table teile (id integer not null, lager_nr integer, menge smallint, bez varchar(60), "
    "hersteller varchar(40), ort varchar(20), preis numeric(15,2), ek numeric(15,2), gewicht double "
    "precision, "
    "eingang timestamp, geaendert timestamp, kz char(3), status integer, notiz blob sub_type text, code "
    "varchar(12))";
// These are the upper-case names of all fifteen columns. copyLayer turns each one into a
// "NAME=NAME" entry, so every column maps to the column of the same name.
const char* kColumns[] = {"ID",      "LAGER_NR", "MENGE",     "BEZ", "HERSTELLER", "ORT",   "PREIS", "EK",
                          "GEWICHT", "EINGANG",  "GEAENDERT", "KZ",  "STATUS",     "NOTIZ", "CODE"};

// The struct is zero-initialised, so a failed getrusage yields 0. ru_maxrss is the peak resident
// size so far, which is in kilobytes on Linux.
long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The old file uses dialect 1 with ISO8859_1 and the new one uses dialect 3 with UTF8. Only the
// old file is ever opened read-only, and only while readOnly stays true, so generate passes false
// to fill it.
std::unique_ptr<db::Connection> open(const QString& path, bool old, bool readOnly = true) {
    auto c = std::make_unique<db::Connection>();
    c->setDatabase(path);
    c->setDialect(old ? 1 : 3);
    c->setCharset(old ? "ISO8859_1" : "UTF8");
    c->setReadOnly(old && readOnly);
    c->connect();
    return c;
}

// Both files are deleted first so each database is created from nothing. The rows are then made by
// the server in one execute block rather than sent one by one.
int generate(const QString& folder, int rows) {
    QDir().mkpath(folder);
    const QString oldPath = folder + "/old.fdb", newPath = folder + "/new.fdb";
    QFile::remove(oldPath);
    QFile::remove(newPath);
    db::Connection::createDatabase(oldPath, 1, "ISO8859_1");
    db::Connection::createDatabase(newPath, 3, "UTF8");
    {
        auto c = open(newPath, false);
        db::executeCommitted(*c, kNewTable);
    }
    auto c = open(oldPath, true, false);
    db::executeCommitted(*c, kOldTable);
    // Nulls follow the row number. For i = 14, hersteller is null because 14 is a multiple of 7,
    // ek is 12.5 because 14 mod 5 is 4, and notiz is null because 14 is even.
    db::executeCommitted(
        *c, QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                    "insert into teile values (:i, :i / 3, mod(:i, 100), 'Stoßfänger vorn links Nr. ' || :i, "
                    "iif(mod(:i, 7) = 0, null, 'Müller Ersatzteile GmbH'), 'Regal ' || mod(:i, 50), "
                    ":i * 0.25, iif(mod(:i, 5) = 0, null, 12.5), :i / 7.0, '2024-01-01', "
                    "iif(mod(:i, 3) = 0, null, '2024-06-30'), 'ÄÖÜ', mod(:i, 4), "
                    "iif(mod(:i, 2) = 0, null, 'Kratzer über der Tür, Größe ' || :i), 'C' || :i); "
                    "i = i + 1; end end")
                .arg(rows));
    std::printf("generated %d rows in %s\n", rows, qPrintable(folder));
    return 0;
}

int copyLayer(const QString& folder) {
    auto src = open(folder + "/old.fdb", true);
    auto dst = open(folder + "/new.fdb", false);
    // The table and every commit below share this one transaction on new.fdb.
    db::Transaction t(*dst, db::Isolation::TableStability);
    db::Table table(*dst, &t);
    table.setTableName("TEILE");
    table.open();
    QStringList map;
    for (const char* c : kColumns) map << QString("%1=%1").arg(c);
    db::Query q(*src);
    q.setSql("select * from teile");
    QElapsedTimer timer;
    timer.start();
    int rows = 0;
    q.open();
    const std::vector<FieldPair> pairs = ResolveFieldMap(q, table, map);
    // When OV_BENCH_HARD_COMMIT is unset or empty, commitRetaining is used. Any other value turns
    // each batch into a full commit followed by a new transaction.
    const bool retaining = qEnvironmentVariableIsEmpty("OV_BENCH_HARD_COMMIT");
    for (; !q.eof(); q.next()) {
        CopyRecord(&q, &table, pairs);
        // A batch ends at rows 5000, 10000 and so on. The commit after the loop takes the rest,
        // for example the last 2345 rows of 12345.
        if (++rows % 5000 == 0) {
            if (retaining) {
                t.commitRetaining();
            } else {
                t.commit();
                t.start();
            }
        }
    }
    t.commit();
    const double s = timer.elapsed() / 1000.0;
    std::printf("layer: %d rows in %.2f s = %.0f rows/s, peak %ld KB\n", rows, s, rows / s, peakKb());
    return 0;
}

// This is declared here because main calls it, while its definition follows main in a second block
// of the same unnamed namespace.
int copyApi(const QString& folder);

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Mode and folder are required. The row count for generate is optional and defaults to 100000;
    // a non-numeric count reads as 0 through atoi.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s generate|layer|api <folder> [rows]\n", argv[0]);
        return 2;
    }
    const QString mode = argv[1], folder = argv[2];
    try {
        const EngineLockFolder engineLock;
        if (mode == "generate") return generate(folder, argc > 3 ? std::atoi(argv[3]) : 100000);
        if (mode == "layer") return copyLayer(folder);
        if (mode == "api") return copyApi(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}

namespace {

// The peer to compare with: one prepared INSERT fed straight from the cursor's buffer;
// only the text blob is read, converted and written by hand.
int copyApi(const QString& folder) {
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    IProvider* prov = master->getDispatcher();
    // The status wrapper turns every failing call below into an FbException, which is caught at
    // the end of copyApi.
    ThrowStatusWrapper st(master->getStatus());
    // This builds a connection parameter block with user, character set and dialect. The builder
    // is disposed only after attachDatabase has used its buffer.
    auto attach = [&](const QString& path, const char* cs, int dialect) {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_lc_ctype, cs);
        dpb->insertInt(&st, isc_dpb_sql_dialect, dialect);
        IAttachment* a = prov->attachDatabase(&st, path.toUtf8().constData(), dpb->getBufferLength(&st),
                                              dpb->getBuffer(&st));
        dpb->dispose();
        return a;
    };
    try {
        IAttachment* src = attach(folder + "/old.fdb", "ISO8859_1", 1);
        IAttachment* dst = attach(folder + "/new.fdb", "UTF8", 3);
        // The source is read in a read-only read-committed transaction. The destination's writes
        // use the default transaction parameters.
        const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                         isc_tpb_rec_version};
        ITransaction* rt = src->startTransaction(&st, sizeof readTpb, readTpb);
        ITransaction* wt = dst->startTransaction(&st, 0, nullptr);
        IStatement* sel =
            src->prepare(&st, rt, 0, "select * from teile", 1, IStatement::PREPARE_PREFETCH_METADATA);
        // The select's output layout is reused as the insert's input layout at the execute below,
        // so each fetched buffer goes in unchanged. Both tables must therefore match in column
        // count and order.
        IMessageMetadata* meta = sel->getOutputMetadata(&st);
        const unsigned n = meta->getCount(&st);
        // There is one placeholder per column: for 15 columns, "?" followed by fourteen ",?".
        std::string sql = "insert into teile values (?";
        for (unsigned i = 1; i < n; ++i) sql += ",?";
        sql += ")";
        IStatement* ins = dst->prepare(&st, wt, 0, sql.c_str(), 3, 0);
        std::vector<unsigned char> buf(meta->getMessageLength(&st));
        int blobCol = -1;
        // Clearing the low bit matches the blob type whether the column is nullable or not. The
        // last blob column found is the only one converted.
        for (unsigned i = 0; i < n; ++i)
            if ((meta->getType(&st, i) & ~1u) == SQL_BLOB) blobCol = int(i);
        const unsigned blobOff = blobCol >= 0 ? meta->getOffset(&st, unsigned(blobCol)) : 0;
        const unsigned blobNull = blobCol >= 0 ? meta->getNullOffset(&st, unsigned(blobCol)) : 0;
        const unsigned char bpb[] = {isc_bpb_version1,
                                     isc_bpb_source_type,
                                     1,
                                     1,
                                     isc_bpb_source_interp,
                                     1,
                                     4,
                                     isc_bpb_target_type,
                                     1,
                                     1,
                                     isc_bpb_target_interp,
                                     1,
                                     4};
        IResultSet* rs = sel->openCursor(&st, rt, nullptr, nullptr, meta, 0);
        QElapsedTimer timer;
        timer.start();
        int rows = 0;
        std::vector<char> seg(32768);
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
            // A zero null indicator means the row has a blob. Null blobs pass through the insert
            // as null.
            if (blobCol >= 0 && *reinterpret_cast<short*>(&buf[blobNull]) == 0) {
                ISC_QUAD* id = reinterpret_cast<ISC_QUAD*>(&buf[blobOff]);
                IBlob* in = src->openBlob(&st, rt, id, 0, nullptr);
                QByteArray latin;
                unsigned got = 0;
                for (;;) {
                    // A full read and a partial segment both deliver got bytes. Any other result,
                    // such as the end of the blob, ends the loop.
                    const int rc = in->getSegment(&st, unsigned(seg.size()), seg.data(), &got);
                    if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT) break;
                    latin.append(seg.data(), got);
                }
                in->close(&st);
                // Each Latin-1 byte becomes its own code point and is then encoded as UTF-8, so
                // the single byte for ü turns into two bytes.
                const QByteArray utf8 = QString::fromLatin1(latin).toUtf8();
                // createBlob writes the new blob's id over the source id in buf. As a result, the
                // insert stores a reference to the blob in new.fdb.
                IBlob* out = dst->createBlob(&st, wt, id, sizeof bpb, bpb);
                out->putSegment(&st, unsigned(utf8.size()), utf8.constData());
                out->close(&st);
            }
            ins->execute(&st, wt, meta, buf.data(), nullptr, nullptr);
            // Committing with commitRetaining every 5000 rows keeps wt and both prepared
            // statements usable for the following rows.
            if (++rows % 5000 == 0) wt->commitRetaining(&st);
        }
        rs->close(&st);
        // The final commit takes the rows after the last multiple of 5000. The timer is read
        // afterwards, so the rate includes this commit.
        wt->commit(&st);
        rt->commit(&st);
        const double s = timer.elapsed() / 1000.0;
        std::printf("api: %d rows in %.2f s = %.0f rows/s, peak %ld KB\n", rows, s, rows / s, peakKb());
        ins->free(&st);
        sel->free(&st);
        meta->release();
        src->detach(&st);
        dst->detach(&st);
    } catch (const FbException& e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "%s\n", text);
        return 1;
    }
    return 0;
}

}  // namespace

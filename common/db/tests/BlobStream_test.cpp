// The streamed blob copy: query → reader → writer → insert by blob id, between two real
// databases, with the segment layouts old files have.
#include "db/BlobStream.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <QCryptographicHash>

#include "TestDb.h"
#include "db/Command.h"
#include "db/Query.h"

namespace {

// Deterministic bytes that differ from position to position.
QByteArray pattern(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Each byte is the top eight bits of a 32-bit linear congruential state, so the same size and
    // seed always give the same bytes.
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// Writes a blob with exactly the given segment sizes, as an old program might have stored it.
ISC_QUAD writeSegmented(db::Connection& c, db::Transaction& t, const QByteArray& bytes,
                        const QList<int>& segments) {
    db::Status st;
    ISC_QUAD id{};
    // createBlob fills id, which the row later refers to.
    db::FbRef<Firebird::IBlob> blob(c.attachment()->createBlob(&st, t.handle(), &id, 0, nullptr));
    c.check(st);
    qsizetype pos = 0;
    for (int size : segments) {
        blob->putSegment(&st, unsigned(size), bytes.constData() + pos);
        c.check(st);
        pos += size;
    }
    // The segment sizes must add up to the data, else the stored blob would be shorter than
    // expected.
    EXPECT_EQ(pos, bytes.size());
    blob->close(&st);
    c.check(st);
    // After a successful close the blob is released, so the handle is taken rather than released
    // again.
    blob.take();
    return id;
}

struct Picture {
    const char* name;
    QByteArray bytes;
    QList<int> segments;  // how the source stores it; empty list with null bytes: NULL
    bool null = false;
};

QList<int> varyingSegments(qsizetype total) {
    QList<int> sizes;
    // Sizes run 1, 998, 1995 and on, growing by 997, then wrap past 7001: 6980 gives 7977, and
    // 7977 gives 976 + 997 = 1973. The last piece is clipped to what remains.
    for (int i = 1; total > 0; i = i % 7001 + 997) {
        const int n = int(std::min<qsizetype>(i, total));
        sizes << n;
        total -= n;
    }
    return sizes;
}

class BlobStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The old table declares the picture sub_type 0, the new one sub_type binary; both hold
        // raw bytes.
        m_old = testdb::connectOld(testdb::createOld(m_folder.path("old.fdb")));
        testdb::exec(*m_old, "create table pics (id integer, pic blob sub_type 0, name varchar(40))");
        m_new = testdb::connectNew(testdb::createNew(m_folder.path("new.fdb")));
        testdb::exec(*m_new, "create table pics (id integer, pic blob sub_type binary, name varchar(40))");
    }

    void fillOld(const QList<Picture>& pictures) {
        db::Transaction t(*m_old);
        db::Command insert(*m_old, &t);
        // Rows go in without a picture first; a NULL picture is left so.
        insert.setSql("insert into pics (id, name) values (:ID, :NAME)");
        for (int i = 0; i < pictures.size(); ++i) {
            insert.param("ID") = i;
            insert.param("NAME") = QString::fromLatin1(pictures[i].name);
            insert.execute();
            if (pictures[i].null) continue;
            const ISC_QUAD id = writeSegmented(*m_old, t, pictures[i].bytes, pictures[i].segments);
            // the blob id goes in through the same path the copy uses
            db::Command update(*m_old, &t);
            update.setSql("update pics set pic = :PIC where id = :ID");
            update.param("PIC") = QVariant::fromValue(db::BlobId{id});
            update.param("ID") = i;
            update.execute();
        }
        t.commit();
    }

    testdb::Folder m_folder;
    std::unique_ptr<db::Connection> m_old;
    std::unique_ptr<db::Connection> m_new;
};

TEST_F(BlobStream, CopiesEveryByteWhateverTheSegments) {
    // 3 MB plus 17 bytes: 768 full 4 KB segments, then a last one of 17 bytes.
    const QByteArray big = pattern(3 * 1024 * 1024 + 17, 1);
    // 65535 is the largest 16-bit segment length; 65536 bytes need a second, one-byte segment; the
    // empty case has a blob of no bytes, unlike the NULL case.
    const QList<Picture> pictures = {
        {"small segments", pattern(700001, 2), varyingSegments(700001)},
        {"one full segment", pattern(65535, 3), {65535}},
        {"just over one chunk", pattern(65536, 4), {65535, 1}},
        {"3 MB in 4 KB segments", big, QList<int>(big.size() / 4096, 4096) << int(big.size() % 4096)},
        {"empty but not null", QByteArray(), {}},
        {"null", QByteArray(), {}, true},
    };
    fillOld(pictures);

    db::Transaction target(*m_new);
    db::Query source(*m_old);
    source.setSql("select id, pic, name from pics order by id");
    source.open();
    db::Command insert(*m_new, &target);
    insert.setSql("insert into pics (id, pic, name) values (:ID, :PIC, :NAME)");
    std::vector<char> buffer(100000);  // not a multiple of a segment
    int rows = 0;
    for (; !source.eof(); source.next(), ++rows) {
        insert.param("ID") = source.fieldByName("ID").value();
        insert.param("NAME") = source.fieldByName("NAME").value();
        const db::Field pic = source.fieldByName("PIC");
        if (pic.isNull()) {
            insert.param("PIC") = QVariant();
        } else {
            db::BlobReader from(*m_old, source.transaction(), pic.blobId());
            db::BlobWriter to(*m_new, target);
            // read() returns 0 only at the end, so the blob is copied in 100000-byte pieces
            // whatever its segments; the 3 MB picture takes 32 reads, the last one short.
            while (const unsigned n = from.read(buffer.data(), unsigned(buffer.size())))
                to.write(buffer.data(), n);
            // finish() yields the new blob's id, bound as the parameter value.
            insert.param("PIC") = QVariant::fromValue(to.finish());
        }
        insert.execute();
    }
    source.close();
    target.commit();
    EXPECT_EQ(rows, pictures.size());

    db::Query q(*m_new);
    q.setSql("select id, pic, name from pics order by id");
    int i = 0;
    for (q.open(); !q.eof(); q.next(), ++i) {
        // Names the picture in any failure that follows.
        SCOPED_TRACE(pictures[i].name);
        EXPECT_EQ(q.field(0).asInteger(), i);
        EXPECT_EQ(q.field(1).isNull(), pictures[i].null);
        // The NULL case expects asBytes() to give no bytes, matching its empty expected data.
        const QByteArray copied = q.field(1).asBytes();
        EXPECT_EQ(copied.size(), pictures[i].bytes.size());
        EXPECT_EQ(QCryptographicHash::hash(copied, QCryptographicHash::Sha256),
                  QCryptographicHash::hash(pictures[i].bytes, QCryptographicHash::Sha256));
        EXPECT_EQ(q.field(2).asString(), pictures[i].name);
    }
    EXPECT_EQ(i, pictures.size());
}

TEST_F(BlobStream, ReadFillsTheBufferAcrossSegmentsUntilTheEnd) {
    const QByteArray bytes = pattern(10000, 5);
    fillOld({{"small segments", bytes, varyingSegments(bytes.size())}});
    db::Query source(*m_old);
    source.setSql("select pic from pics");
    source.open();
    ASSERT_FALSE(source.eof());
    db::BlobReader stream(*m_old, source.transaction(), source.field(0).blobId());
    QByteArray back;
    // 333 does not divide 10000: 30 full reads of 333 bytes, then one of 10.
    char buffer[333];
    for (;;) {
        const unsigned n = stream.read(buffer, sizeof buffer);
        if (n == 0) break;
        // only the last read may come back short
        if (n < sizeof buffer) {
            EXPECT_EQ(back.size() + n, bytes.size());
        }
        back.append(buffer, n);
    }
    EXPECT_EQ(back, bytes);
    // Past the end, reads keep returning 0.
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 0u);
}

// One call may ask for more than the engine hands out at once (16-bit lengths).
TEST_F(BlobStream, ReadTakesBuffersLargerThanASegment) {
    const QByteArray bytes = pattern(150000, 7);
    fillOld({{"three segments", bytes, {65535, 65535, 150000 - 2 * 65535}}});
    db::Query source(*m_old);
    source.setSql("select pic from pics");
    source.open();
    db::BlobReader stream(*m_old, source.transaction(), source.field(0).blobId());
    QByteArray buffer(200000, '\0');
    // The first read crosses from the first 65535-byte segment into the second by one byte.
    ASSERT_EQ(stream.read(buffer.data(), 65536), 65536u);
    // The rest is 150000 - 65536 = 84464 bytes, less than asked for, because the blob ends there.
    ASSERT_EQ(stream.read(buffer.data() + 65536, 200000 - 65536), 150000u - 65536u);
    EXPECT_EQ(buffer.left(150000), bytes);
    EXPECT_EQ(stream.read(buffer.data(), 200000), 0u);
}

TEST_F(BlobStream, ABlobIdGoesOnlyIntoABlobParameter) {
    int handled = 0;
    // Counts the errors that pass through the connection's handler.
    m_new->onError = [&](const db::DbError&) { ++handled; };
    db::Transaction t(*m_new);
    db::BlobWriter blob(*m_new, t);
    blob.write("abc", 3);
    const db::BlobId id = blob.finish();
    db::Command insert(*m_new, &t);
    insert.setSql("insert into pics (id, pic) values (:ID, :PIC)");
    // A blob id bound to the integer column makes the execute fail.
    insert.param("ID") = QVariant::fromValue(id);
    insert.param("PIC") = QVariant::fromValue(id);
    EXPECT_THROW(insert.execute(), db::DbError);
    EXPECT_EQ(handled, 1);  // through the connection's error handler
    // The same statement works after the error, and the id still refers to the blob written in t.
    insert.param("ID") = 1;
    insert.execute();
    db::Query q(*m_new, &t);
    q.setSql("select pic from pics");
    q.open();
    EXPECT_EQ(q.field(0).asBytes(), QByteArray("abc"));
}

// Ctrl-C makes the client library shut every connection down, maybe in the middle of a
// picture: the next read must fail with the engine's words, not come back empty forever.
TEST_F(BlobStream, AReadAfterTheConnectionsWereShutDownFails) {
    const QByteArray bytes = pattern(300000, 11);
    fillOld({{"large", bytes, {65535, 65535, 65535, 65535, 300000 - 4 * 65535}}});
    db::Query source(*m_old);
    source.setSql("select pic from pics");
    source.open();
    db::BlobReader stream(*m_old, source.transaction(), source.field(0).blobId());
    char buffer[1000];
    // The first read succeeds, so the shutdown falls in the middle of the blob.
    ASSERT_EQ(stream.read(buffer, sizeof buffer), sizeof buffer);
    // Shuts every connection of the client library down, giving a signal as the reason, as Ctrl-C
    // would.
    ASSERT_EQ(fb_shutdown(0, fb_shutrsn_signal), 0);
    try {
        stream.read(buffer, sizeof buffer);
        ADD_FAILURE() << "no error after the shutdown";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().contains("shutdown")) << e.message().toStdString();
    }
}

}  // namespace

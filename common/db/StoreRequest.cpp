/*
 * Stores rows into a relation through a compiled BLR request whose message mirrors the layout of a
 * RowBuffer, so the buffer's bytes are sent as they stand. prepare checks that each column's type
 * and offsets match the engine's layout and compiles the request, returning false when they do
 * not. fits checks multi-byte text against its character limit. send starts the request in a
 * transaction, feeds it rows, and starts it again after kRowsPerStart rows or in another
 * transaction. unwind ends a running request and releases it from the transaction it was enlisted
 * in.
 */
#include "db/StoreRequest.h"

#include <ibase.h>

#include <cstdint>
#include <cstring>

#include "db/Connection.h"
#include "db/RowBuffer.h"
#include "db/Transaction.h"

namespace db {

namespace {

// The request is started anew after this many rows: a running request gathers what it would
// need to undo until it ends.
constexpr int kRowsPerStart = 1000;

// How the engine lays out one value of a message: its description in the request, its size
// and alignment. The engine places each value at the next multiple of its alignment and its
// null flag (a SMALLINT) right after it; the prepared statement's buffer follows the same rule.
struct Slot {
    std::vector<unsigned char> description;
    unsigned size = 0;
    unsigned alignment = 1;
};

// Writes a 16-bit value low byte first.
void putWord(std::vector<unsigned char>& blr, unsigned value) {
    blr.push_back(static_cast<unsigned char>(value & 0xFF));
    blr.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// Only names of 1 to 63 printable ASCII bytes pass, so the one-byte length written by putName
// always holds the name's size.
bool plainName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 63) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

void putName(std::vector<unsigned char>& blr, const QByteArray& name) {
    blr.push_back(static_cast<unsigned char>(name.size()));
    blr.insert(blr.end(), name.begin(), name.end());
}

std::optional<Slot> slotOf(const Column& c) {
    // The scale goes into the description as one signed byte: -2 becomes 0xFE.
    const auto scale = static_cast<unsigned char>(static_cast<signed char>(c.scale));
    switch (c.type) {
        case SQL_TEXT: {
            Slot s{{blr_text2}, c.length, 1};
            putWord(s.description, c.charSet);
            putWord(s.description, c.length);
            return s;
        }
        case SQL_VARYING: {
            // The two extra bytes hold the length word that leads the text, which is why this slot
            // aligns to 2.
            Slot s{{blr_varying2}, c.length + 2, 2};
            putWord(s.description, c.charSet);
            putWord(s.description, c.length);
            return s;
        }
        case SQL_SHORT:
            return Slot{{blr_short, scale}, 2, 2};
        case SQL_LONG:
            return Slot{{blr_long, scale}, 4, 4};
        case SQL_INT64:
            return Slot{{blr_int64, scale}, 8, 8};
        case SQL_FLOAT:
            return Slot{{blr_float}, 4, 4};
        case SQL_DOUBLE:
            return Slot{{blr_double}, 8, 8};
        case SQL_TYPE_DATE:
            return Slot{{blr_sql_date}, 4, 4};
        case SQL_TYPE_TIME:
            return Slot{{blr_sql_time}, 4, 4};
        case SQL_TIMESTAMP:
            return Slot{{blr_timestamp}, 8, 4};
        case SQL_BLOB: {
            // With its sub-type and character set, so that the engine converts a text blob
            // as it does for the INSERT.
            Slot s{{blr_blob2}, 8, 4};
            putWord(s.description, unsigned(c.subType));
            putWord(s.description, c.charSet);
            return s;
        }
        case SQL_BOOLEAN:
            return Slot{{blr_bool}, 1, 1};
        // Any other type makes prepare refuse the message.
        default:
            return std::nullopt;
    }
}

// Bytes per character of the character sets whose texts need a count of their characters;
// 1 for the single-byte ones, 0 for multi-byte ones the request leaves to the INSERT.
unsigned bytesPerCharacter(unsigned charSet) {
    enum : unsigned {
        None = 0,
        Octets = 1,
        Ascii = 2,
        UnicodeFss = 3,
        Utf8 = 4,
        Dos437 = 10,
        Dos850 = 11,
        Latin1 = 21,
        Win1252 = 53
    };
    // Only the low byte selects the character set; the bits above it are ignored.
    switch (charSet & 0xFF) {
        case Utf8:
            return 4;
        case UnicodeFss:
            return 3;
        case None:
        case Octets:
        case Ascii:
        case Dos437:
        case Dos850:
        case Latin1:
        case Win1252:
            return 1;
        default:
            return 0;
    }
}

unsigned utf8Characters(const unsigned char* text, unsigned bytes) {
    unsigned count = 0;
    // Counts the bytes that lack the 10xxxxxx pattern of a continuation byte: "é" stored as C3 A9
    // counts as 1.
    for (unsigned i = 0; i < bytes; ++i) count += (text[i] & 0xC0) != 0x80;
    return count;
}

unsigned alignUp(unsigned offset, unsigned alignment) {
    // Rounds up to a multiple of the alignment: offset 6 with alignment 4 gives 8.
    return (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

StoreRequest::~StoreRequest() { unwind(); }

bool StoreRequest::prepare(const QString& relation, const QStringList& columns, const RowBuffer& message) {
    // Any running request is ended and all earlier state is dropped, so a false return leaves no
    // request compiled.
    unwind();
    m_request.reset();
    m_blr.clear();
    m_textLimits.clear();
    const int count = message.columnCount();
    const QByteArray relationName = relation.toUtf8();
    if (count == 0 || columns.size() != count || !plainName(relationName) || !m_connection.isConnected())
        return false;

    std::vector<unsigned char> blr{blr_version5, blr_begin, blr_message, 0};
    // Each column contributes two parameters: its value and its null flag.
    putWord(blr, unsigned(count) * 2);
    unsigned offset = 0;
    for (int i = 0; i < count; ++i) {
        const Column& c = message.column(i);
        const std::optional<Slot> slot = slotOf(c);
        if (!slot) return false;
        if (c.type == SQL_TEXT || c.type == SQL_VARYING) {
            const unsigned width = bytesPerCharacter(c.charSet);
            if (width == 0) return false;
            // Multi-byte text gets a character limit equal to its byte length divided by the
            // width: a UTF8 column of length 40 allows 10 characters.
            if (width > 1) m_textLimits.push_back({i, c.length / width});
        }
        offset = alignUp(offset, slot->alignment);
        // The walk must land on the buffer's own offsets. For example, a VARYING of length 10 at
        // offset 0 spans 12 bytes and its null flag sits at 12; an INTEGER after it then aligns
        // from 14 to 16.
        if (offset != c.offset) return false;
        offset += slot->size;
        offset = alignUp(offset, 2);
        if (offset != c.nullOffset) return false;
        offset += 2;
        blr.insert(blr.end(), slot->description.begin(), slot->description.end());
        blr.push_back(blr_short);
        blr.push_back(0);
    }
    // Loops receiving message 0 and storing one record of the relation, under context 0, for each
    // row.
    blr.insert(blr.end(), {blr_loop, blr_receive, 0, blr_store, blr_relation});
    putName(blr, relationName);
    blr.push_back(0);  // context
    blr.push_back(blr_begin);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = columns[i].toUtf8();
        if (!plainName(name)) return false;
        // Assigns parameter 2i, with its flag 2i+1, to the named field.
        blr.insert(blr.end(), {blr_assignment, blr_parameter2, 0});
        putWord(blr, unsigned(i) * 2);
        putWord(blr, unsigned(i) * 2 + 1);
        blr.insert(blr.end(), {blr_field, 0});
        putName(blr, name);
    }
    blr.insert(blr.end(), {blr_end, blr_end, blr_eoc});

    Status st;
    Firebird::IRequest* request =
        m_connection.attachment()->compileRequest(&st, unsigned(blr.size()), blr.data());
    m_connection.check(st);
    m_request.reset(request);
    m_blr = std::move(blr);
    // After the last null flag, offset is the whole message length sent with each row.
    m_length = offset;
    return true;
}

bool StoreRequest::fits(const RowBuffer& message) const {
    for (const TextLimit& limit : m_textLimits) {
        // A NULL column holds no text to count.
        if (message.isNull(limit.column)) continue;
        const Column& c = message.column(limit.column);
        const unsigned char* slot = message.bytes() + c.offset;
        unsigned bytes = c.length;
        // CHAR is padded with spaces to its length, so trailing spaces are dropped before
        // counting.
        if (c.type == SQL_TEXT) {
            while (bytes > 0 && slot[bytes - 1] == ' ') --bytes;  // the padding
        } else {
            std::uint16_t length = 0;
            std::memcpy(&length, slot, sizeof length);
            bytes = length;
            slot += sizeof length;
        }
        // If the byte count does not exceed the limit, the character count cannot either, so
        // counting is skipped; otherwise the UTF-8 character count decides.
        if (bytes > limit.characters && utf8Characters(slot, bytes) > limit.characters) return false;
    }
    return true;
}

void StoreRequest::send(Transaction& transaction, const RowBuffer& message) {
    // The request is started again in another transaction or after kRowsPerStart rows, which keeps
    // each run in one transaction and limits what it gathers.
    if (m_runningIn != &transaction || m_rowsSinceStart >= kRowsPerStart) unwind();
    Status st;
    const unsigned char* data = message.bytes();
    if (m_runningIn) {
        m_request->send(&st, 0, 0, m_length, data);
    } else {
        // A fresh run starts together with the row; its row count is then reset and it is enlisted
        // with the transaction.
        m_request->startAndSend(&st, transaction.handle(), 0, 0, m_length, data);
        m_rowsSinceStart = 0;
        transaction.enlist(this);
        m_runningIn = &transaction;
    }
    if (st.failed()) {
        // The engine has ended the run at the failed row; the next row starts it anew.
        unwind();
        // The status reaches the connection's check only after unwind, so the object has already
        // left the transaction.
        m_connection.check(st);
    }
    ++m_rowsSinceStart;
}

void StoreRequest::unwind() noexcept {
    if (!m_runningIn) return;
    // The transaction releases the request before it is unwound; the unwind's status goes
    // unchecked because this method must not throw.
    m_runningIn->release(this);
    m_runningIn = nullptr;
    Status st;
    m_request->unwind(&st, 0);
}

}  // namespace db

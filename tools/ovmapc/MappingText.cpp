/*
 * Converts between a text form of mapping tables and a MemTable holding the mapping table's
 * columns. parse drops a leading BOM and hands each line to Parser, which works as a small state
 * machine: a "[name]" header closes the pending table and opens a new PendingTable, key=value
 * lines fill it, and after "map:" every non-blank line goes into its map until the next header.
 * finish checks a pending table and appends it as one row. format writes rows back in the same
 * layout, so its output can be parsed again.
 */
#include "MappingText.h"

#include <optional>

#include "MappingTable.h"

namespace {

// Parse errors stop at the first fault, reported with its 1-based line number.
[[noreturn]] void fail(qsizetype lineNo, const QString& message) {
    throw MappingTextError(QStringLiteral("Zeile %1: %2").arg(lineNo).arg(message).toStdString());
}

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

// One table while it is being read.
struct PendingTable {
    qsizetype lineNo = 0;
    QString source;
    std::optional<QString> dst;
    std::optional<QString> label;
    // The defaults hold when a key is absent; hasId and hasSpecial record that the key was given,
    // because a given but empty value stores an invalid QVariant, which becomes null in the row.
    QVariant id = 0;
    QVariant special = false;
    bool hasId = false;
    bool hasSpecial = false;
    QStringList map;
};

class Parser {
public:
    explicit Parser(const AnsiCodec& codec) : m_codec(codec), m_table(MappingTable::create()) {
        m_table.open();
    }

    MemTable run(const QString& text) {
        const QStringList lines = MappingTable::splitLines(text);
        for (qsizetype i = 0; i < lines.size(); ++i) line(i + 1, lines[i]);
        // The last table has no following header, so it is closed here.
        finish();
        return m_table;
    }

private:
    void line(qsizetype lineNo, const QString& text) {
        // Headers are checked before the map state, so a line starting with '[' always ends a map
        // block; inside a map, '#' lines and indented text are kept as map content.
        if (text.startsWith(u'[')) return header(lineNo, text);
        if (m_inMap) {
            if (!isBlank(text)) m_pending->map.append(text);
            return;
        }
        if (isBlank(text) || text.trimmed().startsWith(u'#')) return;
        if (!m_pending) fail(lineNo, QStringLiteral("Angabe außerhalb einer Tabelle (erst [TABELLE])"));
        if (text.trimmed() == u"map:") {
            m_inMap = true;
            return;
        }
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0) fail(lineNo, QStringLiteral("erwartet SCHLÜSSEL=WERT oder map:"));
        const QString key = text.left(eq).trimmed();
        // The value is not trimmed: "dst= KUNDE" keeps the leading space.
        const QString value = text.mid(eq + 1);
        if (key == u"dst") {
            once(lineNo, key, m_pending->dst.has_value());
            m_pending->dst = value;
        } else if (key == u"label") {
            once(lineNo, key, m_pending->label.has_value());
            m_pending->label = value;
        } else if (key == u"id") {
            once(lineNo, key, m_pending->hasId);
            m_pending->hasId = true;
            m_pending->id = number(lineNo, value, -32768, 32767);
        } else if (key == u"special") {
            once(lineNo, key, m_pending->hasSpecial);
            m_pending->hasSpecial = true;
            const QVariant flag = number(lineNo, value, 0, 1);
            // special=1 gives true, special=0 gives false, and an empty value gives null.
            m_pending->special = flag.isValid() ? QVariant(flag.toInt() == 1) : QVariant();
        } else {
            fail(lineNo, QStringLiteral("unbekannter Schlüssel '%1'").arg(key));
        }
    }

    void header(qsizetype lineNo, const QString& text) {
        // "[KUNDE]" yields the source name KUNDE; "[]" passes and yields an empty name.
        if (text.size() < 2 || !text.endsWith(u']'))
            fail(lineNo, QStringLiteral("Tabellenkopf muss mit ']' enden"));
        finish();
        m_pending = PendingTable{};
        m_pending->lineNo = lineNo;
        m_pending->source = text.mid(1, text.size() - 2);
        m_inMap = false;
    }

    static void once(qsizetype lineNo, const QString& key, bool seen) {
        if (seen) fail(lineNo, QStringLiteral("'%1' doppelt angegeben").arg(key));
    }

    static QVariant number(qsizetype lineNo, const QString& text, int low, int high) {
        // A blank value means null. Otherwise it must be an integer within low..high, so id=40000
        // fails against -32768..32767.
        if (text.trimmed().isEmpty()) return QVariant();
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < low || value > high)
            fail(lineNo, QStringLiteral("Zahl von %1 bis %2 erwartet: '%3'").arg(low).arg(high).arg(text));
        return value;
    }

    void checkText(qsizetype lineNo, const QString& what, const QString& text, qsizetype maxLength) const {
        // maxLength 0 disables the length check. Encoding and decoding again reveals characters
        // that the code page cannot hold, because they come back changed.
        if (maxLength > 0 && text.size() > maxLength)
            fail(lineNo, QStringLiteral("%1 länger als %2 Zeichen: '%3'").arg(what).arg(maxLength).arg(text));
        if (m_codec.decode(m_codec.encode(text)) != text)
            fail(lineNo, QStringLiteral("%1 enthält Zeichen außerhalb der Codepage %2")
                             .arg(what, QString::fromLatin1(m_codec.codePage())));
    }

    void finish() {
        if (!m_pending) return;
        const PendingTable& t = *m_pending;
        // Missing dst or label is reported at the table's header line, not at the line being read
        // when finish runs.
        if (!t.dst) fail(t.lineNo, QStringLiteral("Tabelle [%1] ohne dst=").arg(t.source));
        if (!t.label) fail(t.lineNo, QStringLiteral("Tabelle [%1] ohne label=").arg(t.source));
        // An empty or missing map block stores null rather than an empty string.
        const QString memo = t.map.join(QStringLiteral("\r\n"));
        checkText(t.lineNo, QStringLiteral("Quelltabelle"), t.source, 35);
        checkText(t.lineNo, QStringLiteral("dst"), *t.dst, 35);
        checkText(t.lineNo, QStringLiteral("label"), *t.label, 100);
        checkText(t.lineNo, QStringLiteral("map"), memo, 0);
        m_table.append(
            {t.source, *t.dst, memo.isEmpty() ? QVariant() : QVariant(memo), t.special, t.id, *t.label});
        m_pending.reset();
        m_inMap = false;
    }

    const AnsiCodec& m_codec;
    MemTable m_table;
    std::optional<PendingTable> m_pending;
    bool m_inMap = false;
};

QString optionalNumber(const QVariant& value, bool isBool) {
    // A null value prints as nothing, so format writes "id=", which parse reads back as null.
    if (!value.isValid()) return {};
    return QString::number(isBool ? (value.toBool() ? 1 : 0) : value.toInt());
}

}  // namespace

namespace MappingText {

MemTable parse(const QString& text, const AnsiCodec& codec) {
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);
    return Parser(codec).run(body);
}

QString format(const MemTable& table) {
    using namespace MappingTable;
    const qsizetype src = table.fieldIndex(SrcTableName), dst = table.fieldIndex(DstTableName),
                    map = table.fieldIndex(FieldMappings), special = table.fieldIndex(SpecialTable),
                    id = table.fieldIndex(TableId), label = table.fieldIndex(ProgressLabel);
    if (src < 0 || dst < 0 || map < 0 || special < 0 || id < 0 || label < 0)
        throw MappingTextError("Keine Mappingtabelle");
    QString out;
    for (const MemRow& row : table.rows()) {
        // A blank line separates tables; parse skips it outside a map, and inside a map it drops
        // blank lines too.
        if (!out.isEmpty()) out += u'\n';
        out += QStringLiteral("[%1]\n").arg(row[src].toString());
        out += QStringLiteral("dst=%1\n").arg(row[dst].toString());
        out += QStringLiteral("label=%1\n").arg(row[label].toString());
        out += QStringLiteral("id=%1\n").arg(optionalNumber(row[id], false));
        out += QStringLiteral("special=%1\n").arg(optionalNumber(row[special], true));
        out += QStringLiteral("map:\n");
        // Each line of the stored mapping text is written on its own line under "map:", matching
        // the CR LF join in finish.
        for (const QString& line : splitLines(row[map].toString())) out += line + u'\n';
    }
    return out;
}

}  // namespace MappingText

/*
 * Walks the script text one item at a time. next() skips blanks and comments and first tries to
 * read a SET TERM command; otherwise scanStatement runs to the current terminator, stepping over
 * quotes and comments and, under ";", over routine bodies. The item is then cut from its first to
 * its last token and classified from its leading upper-cased words. The read position, the
 * terminator and the forward-only line counter carry over between calls, so items must be taken in
 * order. transactionCommand separately recognises COMMIT and ROLLBACK forms by their complete word
 * sequence.
 */
#include "SqlSplitter.h"

#include <QStringView>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Enough leading tokens to classify "CREATE OR ALTER PACKAGE BODY" and
// "SET SQL DIALECT n" and to see that nothing follows them.
constexpr size_t kKeptTokens = 6;

// The characters of an identifier or keyword; the same set decides whether a terminator must stand
// as a whole word.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The bounds check comes first, so a single character at the end of the text never reads past it.
bool startsAt(QStringView text, qsizetype pos, char16_t a, char16_t b) {
    return pos + 1 < text.size() && text[pos] == a && text[pos + 1] == b;
}

bool isCommentStart(QStringView text, qsizetype pos) {
    return startsAt(text, pos, u'-', u'-') || startsAt(text, pos, u'/', u'*');
}

// End of a string, quoted identifier or comment starting at pos; pos itself when none
// starts there. Anything left open runs to the end of the text.
qsizetype skipQuotedOrComment(QStringView text, qsizetype pos) {
    const qsizetype n = text.size();
    const QChar c = text[pos];
    // A doubled quote is an escape: in 'it''s' the inner quote is followed by another, both are
    // skipped, and the closing quote returns the index just after it.
    if (c == u'\'' || c == u'"') {
        qsizetype p = pos + 1;
        while (p < n) {
            if (text[p] == c) {
                if (p + 1 < n && text[p + 1] == c) {
                    p += 2;
                    continue;
                }
                return p + 1;
            }
            ++p;
        }
        // An unclosed string or identifier swallows the rest of the text.
        return n;
    }
    if (startsAt(text, pos, u'-', u'-')) {
        qsizetype p = pos + 2;
        while (p < n && text[p] != u'\n' && text[p] != u'\r') ++p;
        return p;
    }
    if (startsAt(text, pos, u'/', u'*')) {
        const qsizetype close = text.indexOf(u"*/", pos + 2);
        return close < 0 ? n : close + 2;
    }
    return pos;
}

qsizetype skipBlanksAndComments(QStringView text, qsizetype pos) {
    while (pos < text.size()) {
        if (text[pos].isSpace())
            ++pos;
        else if (isCommentStart(text, pos))
            pos = skipQuotedOrComment(text, pos);
        else
            break;
    }
    return pos;
}

qsizetype wordEnd(QStringView text, qsizetype pos) {
    while (pos < text.size() && isWordChar(text[pos])) ++pos;
    return pos;
}

bool sameWord(QStringView word, const char* keyword) {
    return word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// At most nine ASCII digits keeps toInt within int range (999999999 fits), and a sign or blank
// makes the word no number.
bool isSmallNumber(const QString& word) {
    if (word.isEmpty() || word.size() > 9) return false;
    for (const QChar c : word)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The words are already upper case from Scan::token. For "CREATE OR ALTER PACKAGE BODY" the object
// word sits at index 3; at() yields an empty view past the end, so short word lists simply fail
// the comparisons.
bool isRoutineHeader(const std::vector<QString>& words) {
    const auto at = [&](size_t i) { return i < words.size() ? QStringView(words[i]) : QStringView(); };
    if (at(0) == u"EXECUTE" && at(1) == u"BLOCK") return true;
    size_t kind = 1;
    if (at(0) == u"CREATE" && at(1) == u"OR" && at(2) == u"ALTER")
        kind = 3;
    else if (at(0) != u"CREATE" && at(0) != u"ALTER" && at(0) != u"RECREATE")
        return false;
    const QStringView k = at(kind);
    return k == u"PROCEDURE" || k == u"TRIGGER" || k == u"FUNCTION" || k == u"PACKAGE";
}

// CR LF is replaced first so it becomes one "\n"; the other order would turn each CR LF into two
// line ends.
QString normalizedLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Uses the first kept words and the full token count, so extra tokens disqualify a command: "SET
// SQL DIALECT 1" has four tokens, while "SET SQL DIALECT 1 2" stays a Statement. "SET AUTODDL YES"
// still becomes SetAutoDdl, with on left false.
void classify(ScriptItem& item, const std::vector<QString>& words, qsizetype count) {
    using Kind = ScriptItem::Kind;
    if (count < 2 || words[0] != u"SET") return;
    const QString& what = words[1];
    if (what == u"AUTODDL" && count <= 3) {
        item.kind = Kind::SetAutoDdl;
        item.on = count == 3 && words[2] == u"ON";
    } else if (what == u"SQL" && count == 4 && words[2] == u"DIALECT" && isSmallNumber(words[3])) {
        item.kind = Kind::SetDialect;
        item.number = words[3].toInt();
    } else if (what == u"SQLDIALECT" && count == 3 && isSmallNumber(words[2])) {
        item.kind = Kind::SetDialect;
        item.number = words[2].toInt();
    } else if (what == u"IGNOREEXCEPTCNT" && count == 3 && isSmallNumber(words[2])) {
        item.kind = Kind::SetIgnoreExceptCount;
        item.number = words[2].toInt();
    } else {
        // These names become Ignored whatever follows them, so "SET NAMES WIN1252" needs no
        // argument check; any other SET stays a Statement.
        static const char16_t* const ignored[] = {u"BLOBDISPLAY", u"COUNT", u"ECHO",  u"LIST",
                                                  u"NAMES",       u"PLAN",  u"STATS", u"TIME"};
        for (const char16_t* word : ignored)
            if (what == QStringView(word)) item.kind = Kind::Ignored;
    }
}

}  // namespace

// Tokens seen by scanStatement; first and last bound the item text, which is how leading and
// trailing comments drop out while inner ones stay.
struct SqlSplitter::Scan {
    qsizetype first = -1;        // start of the first token, -1 while there is none
    qsizetype last = -1;         // end of the last token
    qsizetype count = 0;         // number of tokens
    std::vector<QString> words;  // the first kKeptTokens tokens, upper case

    // Keeps counting past kKeptTokens so classify can tell when words follow a command.
    void token(QStringView text, qsizetype from, qsizetype to) {
        if (first < 0) first = from;
        last = to;
        ++count;
        if (words.size() < kKeptTokens) words.push_back(text.mid(from, to - from).toString().toUpper());
    }
};

SqlSplitter::SqlSplitter(QString script, QString terminator)
    : m_text(std::move(script)), m_terminator(std::move(terminator)) {
    if (m_terminator.isEmpty()) throw std::invalid_argument("empty statement terminator");
}

// The loop repeats only when a stretch holds nothing but a terminator, as in ";;".
std::optional<ScriptItem> SqlSplitter::next() {
    const qsizetype n = m_text.size();
    for (;;) {
        const qsizetype start = skipBlanksAndComments(m_text, m_pos);
        if (start >= n) {
            m_pos = n;
            return std::nullopt;
        }
        // Tried before scanning because the SET TERM argument is usually not ended by the current
        // terminator.
        if (auto item = trySetTerm(start)) return item;

        Scan scan;
        m_pos = scanStatement(start, scan);
        if (scan.first < 0) continue;  // nothing but the terminator

        ScriptItem item;
        item.text = normalizedLineEnds(m_text.mid(scan.first, scan.last - scan.first));
        // Positions passed here increase from item to item, which the incremental line count
        // needs.
        item.line = lineAt(scan.first);
        classify(item, scan.words, scan.count);
        return item;
    }
}

// Example with terminator "GO": in "GOTO" the following 'T' is a word character, so the match is
// rejected; the same happens for "ALGO" because of the preceding 'L'.
bool SqlSplitter::atTerminator(qsizetype pos) const {
    const qsizetype len = m_terminator.size();
    const qsizetype n = m_text.size();
    if (pos + len > n) return false;
    if (QStringView(m_text).mid(pos, len).compare(m_terminator, Qt::CaseInsensitive) != 0) return false;
    // A terminator made of word characters must not cut a word in two.
    if (isWordChar(m_terminator.front()) && pos > 0 && isWordChar(m_text[pos - 1])) return false;
    if (isWordChar(m_terminator.back()) && pos + len < n && isWordChar(m_text[pos + len])) return false;
    return true;
}

// On a miss m_pos stays untouched, so next() scans the same text as an ordinary statement.
std::optional<ScriptItem> SqlSplitter::trySetTerm(qsizetype start) {
    const QStringView text(m_text);
    const qsizetype n = text.size();
    const qsizetype setEnd = wordEnd(text, start);
    if (!sameWord(text.mid(start, setEnd - start), "SET")) return std::nullopt;
    const qsizetype termStart = skipBlanksAndComments(text, setEnd);
    const qsizetype termEnd = wordEnd(text, termStart);
    if (!sameWord(text.mid(termStart, termEnd - termStart), "TERM")) return std::nullopt;

    // The argument is the next run of non-blank characters, up to a comment.
    qsizetype argStart = termEnd;
    while (argStart < n && text[argStart].isSpace()) ++argStart;
    qsizetype argEnd = argStart;
    // A comment opener is accepted as the first character, so it can begin the new terminator;
    // only later ones end the argument.
    while (argEnd < n && !text[argEnd].isSpace() && !(argEnd > argStart && isCommentStart(text, argEnd)))
        ++argEnd;
    if (argEnd == argStart) return std::nullopt;

    // "SET TERM ^;": the old terminator may follow the new one without a blank.
    const QStringView arg = text.mid(argStart, argEnd - argStart);
    QString newTerminator;
    qsizetype commandEnd = argEnd;
    qsizetype end = argEnd;
    // The search starts at index 1 so the new terminator has at least one character. Under ";",
    // "SET TERM ^;" gives oldInside 1, new terminator "^", and the item ends after the ";". Under
    // "^", "SET TERM ;^" gives ";".
    const qsizetype oldInside = arg.indexOf(m_terminator, 1, Qt::CaseInsensitive);
    if (oldInside > 0) {
        newTerminator = arg.left(oldInside).toString();
        commandEnd = argStart + oldInside;
        end = commandEnd + m_terminator.size();
    } else {
        newTerminator = arg.toString();
        // No old terminator inside the argument: look past blanks and comments for it, as in "SET
        // TERM ^ ;", or accept the end of the text.
        const qsizetype after = skipBlanksAndComments(text, argEnd);
        if (after >= n)
            end = n;
        else if (atTerminator(after))
            end = after + m_terminator.size();
        else if (newTerminator.compare(m_terminator, Qt::CaseInsensitive) != 0)
            return std::nullopt;  // words after the argument: not ours
        // else "SET TERM ;" under ";": a no-op however it is read
    }

    ScriptItem item;
    item.kind = ScriptItem::Kind::SetTerm;
    item.text = normalizedLineEnds(m_text.mid(start, commandEnd - start));
    item.line = lineAt(start);
    item.terminator = newTerminator;
    // Takes effect at once, so the next call to next() scans with the new terminator.
    m_terminator = newTerminator;
    m_pos = end;
    return item;
}

// Only fills scan and returns the position just after the ending terminator, or the text's end
// when none is found.
qsizetype SqlSplitter::scanStatement(qsizetype start, Scan& scan) const {
    const QStringView text(m_text);
    const qsizetype n = text.size();
    // Routine bodies only need tracking when their inner ";" is also the terminator.
    const bool trackBodies = m_terminator == u";";
    bool inBody = false;
    bool bodyClosed = false;  // the last token was the END of the outermost BEGIN
    int parens = 0;
    std::vector<char> blocks;  // 'B' for BEGIN, 'C' for CASE

    qsizetype p = start;
    while (p < n) {
        const QChar c = text[p];
        const qsizetype skipped = skipQuotedOrComment(text, p);
        if (skipped != p) {
            // Strings and quoted identifiers count as tokens, comments do not; a statement that is
            // only a string is therefore still returned.
            if (c == u'\'' || c == u'"') {
                scan.token(text, p, skipped);
                bodyClosed = false;
            }
            p = skipped;
            continue;
        }
        if (atTerminator(p)) {
            // Outside a body any terminator ends the statement. Inside one it does so only right
            // after the END that closed the outermost BEGIN: "R = 0;" inside BEGIN or "DECLARE
            // VARIABLE I INTEGER;" before it stay in the text.
            if (!inBody || (blocks.empty() && bodyClosed)) return p + m_terminator.size();
            scan.token(text, p, p + m_terminator.size());
            bodyClosed = false;
            p += m_terminator.size();
            continue;
        }
        if (c.isSpace()) {
            ++p;
            continue;
        }
        if (isWordChar(c)) {
            const qsizetype end = wordEnd(text, p);
            scan.token(text, p, end);
            bodyClosed = false;
            const QStringView word = text.mid(p, end - p);
            if (!inBody) {
                // Only the first AS at parenthesis depth zero after a routine header opens the
                // body, so an AS inside parentheses is passed over; once set, inBody holds for the
                // rest of the statement.
                inBody = trackBodies && parens == 0 && sameWord(word, "AS") && isRoutineHeader(scan.words);
            } else if (sameWord(word, "BEGIN")) {
                blocks.push_back('B');
            } else if (sameWord(word, "CASE")) {
                blocks.push_back('C');
            } else if (sameWord(word, "END") && !blocks.empty()) {
                // True only when this END removes the last open block and that block was a BEGIN;
                // a CASE closing at depth one leaves it false.
                bodyClosed = blocks.back() == 'B' && blocks.size() == 1;
                blocks.pop_back();
            }
            p = end;
            continue;
        }
        // Parentheses matter only for spotting AS; a stray ")" never drives the count below zero.
        if (c == u'(')
            ++parens;
        else if (c == u')' && parens > 0)
            --parens;
        scan.token(text, p, p + 1);
        bodyClosed = false;
        ++p;
    }
    return n;
}

int SqlSplitter::lineAt(qsizetype pos) {
    const qsizetype n = m_text.size();
    for (; m_linePos < pos && m_linePos < n; ++m_linePos) {
        const QChar c = m_text[m_linePos];
        if (c == u'\n' || (c == u'\r' && !(m_linePos + 1 < n && m_text[m_linePos + 1] == u'\n'))) ++m_line;
    }
    return m_line;
}

QList<ScriptItem> SplitScript(const QString& script, const QString& terminator) {
    QList<ScriptItem> items;
    SqlSplitter splitter(script, terminator);
    while (auto item = splitter.next()) items.append(std::move(*item));
    return items;
}

// Reads at most four words; any non-word character, such as a ";" or a quote, or a fifth word
// means None. "commit work retain snapshot" gives CommitRetaining, "ROLLBACK TO SAVEPOINT x" stops
// matching after ROLLBACK and gives None.
TransactionCommand transactionCommand(const QString& statement) {
    const QStringView text(statement);
    std::vector<QStringView> words;
    qsizetype p = 0;
    for (;;) {
        p = skipBlanksAndComments(text, p);
        if (p >= text.size()) break;
        const qsizetype end = wordEnd(text, p);
        if (end == p || words.size() == 4) return TransactionCommand::None;
        words.push_back(text.mid(p, end - p));
        p = end;
    }
    if (words.empty()) return TransactionCommand::None;

    const bool commit = sameWord(words[0], "COMMIT");
    if (!commit && !sameWord(words[0], "ROLLBACK")) return TransactionCommand::None;
    size_t i = 1;
    if (i < words.size() && sameWord(words[i], "WORK")) ++i;
    bool retain = false;
    if (i < words.size() && sameWord(words[i], "RETAIN")) {
        retain = true;
        ++i;
        // SNAPSHOT is accepted only after COMMIT RETAIN, never after ROLLBACK RETAIN.
        if (commit && i < words.size() && sameWord(words[i], "SNAPSHOT")) ++i;
    }
    // Every collected word must have been consumed, so unknown trailing words reject the
    // statement.
    if (i != words.size()) return TransactionCommand::None;
    if (commit) return retain ? TransactionCommand::CommitRetaining : TransactionCommand::Commit;
    return retain ? TransactionCommand::RollbackRetaining : TransactionCommand::Rollback;
}

bool isCommit(const QString& statement) {
    const TransactionCommand command = transactionCommand(statement);
    return command == TransactionCommand::Commit || command == TransactionCommand::CommitRetaining;
}

bool isRollback(const QString& statement) {
    const TransactionCommand command = transactionCommand(statement);
    return command == TransactionCommand::Rollback || command == TransactionCommand::RollbackRetaining;
}

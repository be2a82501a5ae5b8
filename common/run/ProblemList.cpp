/*
 * Collects a rehearsal's phases, reached sections and problems in memory and writes them in the
 * header's line format; ReadProblemList parses that back. Problems of a series share one Series,
 * keyed by section and group, that caps how many are listed and counts the rest into one line
 * after the last listed entry.
 */
#include "ProblemList.h"

#include <QFile>

#include "Platform.h"
#include "PrivateFiles.h"

namespace {

QString seconds(qint64 nanoseconds) { return QString::number(double(nanoseconds) / 1e9, 'f', 3); }

// One problem, one line: a line break in an engine's message would start a false entry.
QString oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    text.replace(u'\t', u' ');
    return text.trimmed();
}

}  // namespace

ProblemList::ProblemList() { m_clock.start(); }

void ProblemList::endPhase() {
    // Only an open phase (ended -1) gets an end, so a second call keeps the first end time.
    if (!m_phases.empty() && m_phases.back().ended < 0) m_phases.back().ended = m_clock.nsecsElapsed();
}

void ProblemList::startPhase(const QString& name) {
    endPhase();
    m_phases.push_back({name, m_clock.nsecsElapsed(), -1});
}

void ProblemList::reach(const QString& section) {
    // Each section is kept once, in the order it was first reached.
    if (!m_reached.contains(section)) m_reached << section;
}

void ProblemList::add(const QString& section, const QString& text) {
    m_entries.push_back({section, oneLine(text), -1});
}

void ProblemList::addOfSeries(const QString& section, const QString& group, const QString& text,
                              const QString& tail, const QString& tailOne, int shown) {
    // The same group name under two sections makes two separate series.
    const QString key = section + u'\t' + group;
    auto found = m_seriesIndex.find(key);
    if (found == m_seriesIndex.end()) {
        found = m_seriesIndex.emplace(key, int(m_series.size())).first;
        m_series.push_back({section, tail, tailOne, 0, 0, 0});
    }
    Series& series = m_series[size_t(found->second)];
    // With shown 20, calls 1 to 20 are listed and later ones only raise skipped, so 25 calls give
    // 20 lines and a tail counting 5.
    if (series.listed >= shown) {
        ++series.skipped;
        return;
    }
    ++series.listed;
    // The index the entry is about to get; lines places the tail after it.
    series.last = m_entries.size();
    m_entries.push_back({section, oneLine(text), found->second});
}

int ProblemList::count() const {
    int n = int(m_entries.size());
    // A series with skipped problems adds one, for the single tail line standing for them all.
    for (const Series& series : m_series) n += series.skipped > 0 ? 1 : 0;
    return n;
}

QStringList ProblemList::lines() {
    endPhase();
    QStringList out;
    out << QStringLiteral("probleme=%1").arg(count());
    out << QStringLiteral("sekunden=%1").arg(seconds(m_clock.nsecsElapsed()));
    for (const Phase& phase : m_phases)
        out << QStringLiteral("phase=%1\t%2").arg(seconds(phase.ended - phase.started), phase.name);
    for (const QString& section : m_reached) out << QStringLiteral("erreicht=\t") + oneLine(section);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        out << entry.section + u'\t' + entry.text;
        if (entry.group < 0) continue;
        const Series& series = m_series[size_t(entry.group)];
        // With exactly one skipped and a tailOne given, that text is used; otherwise tail with %1
        // replaced by the count.
        if (series.last == i && series.skipped > 0)
            out << series.section + u'\t' +
                       oneLine(series.skipped == 1 && !series.tailOne.isEmpty()
                                   ? series.tailOne
                                   : series.tail.arg(series.skipped));
    }
    return out;
}

void ProblemList::write(const QString& path) {
    QByteArray bytes;
    for (const QString& line : lines()) bytes += line.toUtf8() + '\n';
    Platform::replaceFile(path, bytes, LogFileAccess());
}

std::optional<ProblemListContent> ReadProblemList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() < 2 || !lines[0].startsWith(QStringLiteral("probleme=")) ||
        !lines[1].startsWith(QStringLiteral("sekunden=")))
        return std::nullopt;
    bool ok = false;
    // mid(9) skips "probleme=" and "sekunden=", each nine characters long.
    const int count = lines[0].mid(9).toInt(&ok);
    if (!ok) return std::nullopt;
    ProblemListContent content;
    content.seconds = lines[1].mid(9).toDouble(&ok);
    if (!ok) return std::nullopt;
    for (const QString& line : lines.mid(2)) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0) return std::nullopt;
        // The seconds lie between "phase=" (six characters) and the tab; a number that does not
        // parse becomes 0 rather than rejecting the file.
        if (line.startsWith(QStringLiteral("phase=")))
            content.phases.emplace_back(line.mid(tab + 1), line.mid(6, tab - 6).toDouble());
        else if (line.startsWith(QStringLiteral("erreicht=")))
            content.reached << line.mid(tab + 1);
        else
            content.entries.emplace_back(line.left(tab), line.mid(tab + 1));
    }
    // The count in the first line is what the program wrote; fewer lines mean a damaged file.
    if (int(content.entries.size()) != count) return std::nullopt;
    return content;
}

// What a rehearsal found: the problems of each section, in the order they arose, and the
// time each phase took, written at the end into the scratch folder for the launcher, which
// builds Probelauf.txt from it. The file is UTF-8 with LF:
//   probleme=<count>
//   sekunden=<wall seconds of the whole program, 3 decimals>
//   phase=<seconds>\t<phase>          one per phase, in the order they ran
//   erreicht=\t<section>              one per section the program got to look at
//   <section>\t<problem>              one per problem
// A problem that can repeat for many rows (a value of a column) is listed a limited number
// of times; the rest become one line that counts them, which counts as one problem.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

inline const QString kSectionTableCopy = QStringLiteral("Tabellenkopie");
inline const QString kSectionConversions = QStringLiteral("Konvertierungen");
inline const QString kSectionScripts = QStringLiteral("Schema-Skripte");
inline const QString kSectionForeignKeys = QStringLiteral("Fremdschlüssel");
inline const QString kSectionImages = QStringLiteral("Bilder");
inline const QString kSectionCheck = QStringLiteral("Prüfung");
inline const QString kSectionDatabases = QStringLiteral("Datenbanken");
// The lists of a rehearsal's programs, in its scratch folder.
inline const QString kProblemFileData = QStringLiteral("Probelauf-Daten.teil");
inline const QString kProblemFileImages = QStringLiteral("Probelauf-Bilder.teil");
inline const QString kProblemFileUpdate = QStringLiteral("Probelauf-Update.teil");

inline const QString kSectionUpdate = QStringLiteral("Strukturaktualisierung");

class ProblemList final {
public:
    ProblemList();  // the program's clock starts here

    // A phase begins; the one before it ends.
    void startPhase(const QString& name);
    // The program has got as far as section: no problem listed there then means none found,
    // where a section never reached says nothing about the installation.
    void reach(const QString& section);
    void add(const QString& section, const QString& text);
    // One of a series (group): the first `shown` are listed, the rest counted in one line,
    // tail with %1 for their number (tailOne, when given, for exactly one), placed after the
    // last one listed.
    void addOfSeries(const QString& section, const QString& group, const QString& text, const QString& tail,
                     const QString& tailOne = {}, int shown = 20);

    int count() const;
    // The file's lines (without line ends), the phase under way ended now.
    QStringList lines();
    // Writes the file in one piece (replaced, never half written). Throws std::runtime_error.
    void write(const QString& path);

private:
    struct Entry {
        QString section;
        QString text;
        int group = -1;
    };
    struct Series {
        QString section;
        QString tail;
        QString tailOne;
        int listed = 0;
        int skipped = 0;
        size_t last = 0;  // index of its last listed entry
    };
    struct Phase {
        QString name;
        qint64 started = 0;
        qint64 ended = -1;
    };
    void endPhase();

    QElapsedTimer m_clock;
    std::vector<Entry> m_entries;
    std::vector<Series> m_series;
    std::map<QString, int> m_seriesIndex;
    std::vector<Phase> m_phases;
    QStringList m_reached;
};

// A problem list as the launcher reads it back.
struct ProblemListContent {
    double seconds = 0;
    std::vector<std::pair<QString, double>> phases;    // name, seconds
    std::vector<std::pair<QString, QString>> entries;  // section, problem
    QStringList reached;                               // the sections the program got to
};

// Nothing when the file is missing or not a whole list (a program killed while writing
// it cannot leave one: the file is replaced in one piece).
std::optional<ProblemListContent> ReadProblemList(const QString& path);

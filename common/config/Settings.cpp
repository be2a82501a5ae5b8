/*
 * Holds the process-wide settings: the first call of current() reads ovmig.ini from the program
 * folder into a cached value, which setCurrent() replaces at any time, also before that first
 * read, so that no file is read at all. fromFile() maps each known key, case-insensitively, onto a
 * field and leaves the defaults for the rest.
 */
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <optional>

namespace {

// Empty until current() or setCurrent() fills it; the static lives for the whole process.
std::optional<Settings>& processSettings() {
    static std::optional<Settings> settings;
    return settings;
}

QString programFolder() {
    // applicationDirPath needs an application object; without one the executable's link in /proc
    // gives the folder.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

}  // namespace

Settings Settings::fromFile(const QString& path) {
    Settings s;
    QFile file(path);
    // A missing or unreadable file returns the defaults unchanged.
    if (!file.open(QIODevice::ReadOnly)) return s;
    // Each lower-case key points at the field it sets, so a line needs one hash lookup.
    const QHash<QString, QString*> keys = {
        {QStringLiteral("ansicodepage"), &s.ansiCodePage},
        {QStringLiteral("shortdateformat"), &s.shortDateFormat},
        {QStringLiteral("longtimeformat"), &s.longTimeFormat},
        {QStringLiteral("dbuser"), &s.dbUser},
        {QStringLiteral("dbpassword"), &s.dbPassword},
        {QStringLiteral("mailcommand"), &s.mailCommand},
        {QStringLiteral("supportaddress"), &s.supportAddress},
        {QStringLiteral("groupmayread"), &s.groupMayRead},
        {QStringLiteral("initialpasswords"), &s.initialPasswords},
    };
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#') || line.startsWith(u'['))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' (-1) or with nothing before it (0) is skipped. The value is
        // everything after the first '=', so DbPassword = a=b sets a=b; a key given twice keeps
        // its later value.
        if (eq <= 0) continue;
        const auto it = keys.find(line.left(eq).trimmed().toLower());
        if (it != keys.end()) **it = line.mid(eq + 1).trimmed();
    }
    return s;
}

bool Settings::logsReadableByGroup() const {
    const QString value = groupMayRead.trimmed().toLower();
    // " Yes " counts as true after trimming and lower-casing; any other text, an empty one
    // included, is false.
    return value == u"1" || value == u"ja" || value == u"yes" || value == u"true";
}

const Settings& Settings::current() {
    auto& s = processSettings();
    if (!s) s = fromFile(QDir(programFolder()).filePath(QStringLiteral("ovmig.ini")));
    return *s;
}

void Settings::setCurrent(const Settings& settings) { processSettings() = settings; }

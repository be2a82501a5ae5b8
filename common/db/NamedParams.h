// Named parameters (":NAME") in SQL text: the engine only knows positional "?".
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {

struct ParsedSql {
    QString sql;        // with every parameter replaced by "?"
    QStringList names;  // upper-cased, in order of appearance (a name may repeat)
};

// Strings, quoted identifiers and comments are left alone.
ParsedSql parseNamedParams(const QString& sql);

// Values of named parameters, case-insensitive names.
class ParamValues {
public:
    QVariant& operator[](const QString& name) { return m_values[name.toUpper()]; }
    QVariant value(const QString& name) const { return m_values.value(name.toUpper()); }
    bool contains(const QString& name) const { return m_values.contains(name.toUpper()); }
    void clear() { m_values.clear(); }

private:
    QHash<QString, QVariant> m_values;
};

}  // namespace db

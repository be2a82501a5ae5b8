#include "qbFBMetaInfo.h"

#include "db/Query.h"
#include "qbDBObj.h"

namespace {

struct KindTables {
    const char* objectTable;  // existence test
    const char* nameColumn;
    const char* memberTable;  // member list
    const char* memberColumn;
};

KindTables tablesOf(TFBObjectKind kind) {
    if (kind == TFBObjectKind::okProcedure)
        return {"RDB$PROCEDURES", "RDB$PROCEDURE_NAME", "RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_NAME"};
    return {"RDB$RELATIONS", "RDB$RELATION_NAME", "RDB$RELATION_FIELDS", "RDB$FIELD_NAME"};
}

// The name compared the way a quoted literal would be: a wide text parameter, so that a
// name longer than the system column gives "not found" instead of a truncation error.
QString nameCondition(const char* column) {
    return QStringLiteral("where (%1 = cast(:NAME as varchar(1024)))").arg(QLatin1String(column));
}

qint64 countOf(db::Query& q) {
    q.open();
    const qint64 count = q.eof() ? 0 : q.field(0).asInt64();
    q.close();
    return count;
}

}  // namespace

bool TFBMetaInfo::ObjectExists(const QString& AName, TFBObjectKind AKind) const {
    const KindTables t = tablesOf(AKind);
    db::Query q(FDatabase);
    q.setSql(QStringLiteral("select count(*) from %1").arg(QLatin1String(t.objectTable)));
    q.addSql(nameCondition(t.nameColumn));
    q.param(QStringLiteral("NAME")) = AName;
    return countOf(q) > 0;
}

QStringList TFBMetaInfo::GetMemberNames(const QString& AName, TFBObjectKind AKind) const {
    const KindTables t = tablesOf(AKind);
    db::Query q(FDatabase);
    q.setSql(
        QStringLiteral("select %1 from %2").arg(QLatin1String(t.memberColumn), QLatin1String(t.memberTable)));
    q.addSql(nameCondition(t.nameColumn));
    q.param(QStringLiteral("NAME")) = AName;
    QStringList names;
    for (q.open(); !q.eof(); q.next()) names << q.field(0).asString();
    q.close();
    return names;
}

bool TFBMetaInfo::MemberExists(const QString& AName, const QString& AMember, TFBObjectKind AKind) const {
    return GetMemberNames(AName, AKind).contains(AMember, Qt::CaseInsensitive);
}

bool TFBMetaInfo::RecordExists(const QString& ATable, const QString& AField, qint32 AValue) const {
    if (!TableExists(ATable) || !FieldExists(ATable, AField)) return false;
    // Identifiers cannot be parameters. Both names were found in the system tables; a
    // plain identifier written unquoted cannot carry anything else into the statement.
    for (const QString& name : {ATable, AField})
        if (!IsPlainIdentifier(name))
            FDatabase.raise(db::DbError(QStringLiteral("Ungültiger Objektname: %1").arg(name)));
    db::Query q(FDatabase);
    q.setSql(
        QStringLiteral("Select count(*) from %1 where (%2 = cast(:VALUE as integer))").arg(ATable, AField));
    q.param(QStringLiteral("VALUE")) = AValue;
    return countOf(q) > 0;
}

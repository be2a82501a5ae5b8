/*
 * Produces a table's rows in two ways, with one text form per value, so that tests can compare the
 * old-file reader with the Firebird engine. readerRows scans the file through OldDatabase.
 * engineRows selects the same columns, taken from the reader's relation info, through a
 * db::Connection. Both write kNull for null values, keep the order of relation->columns() and give
 * one Row per record, in whatever row order each side returns. The file also copies genuine old
 * files out of the source tree and runs isql-fb on a script.
 */
#include "OldFileChecks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

#include "OldValueText.h"
#include "TestDb.h"
#include "db/Query.h"

namespace oldfile {

namespace {

// Integer storage with a nonzero scale, such as a value kept as an integer with scale -2, is an
// exact decimal rather than a plain integer.
bool scaled(const OldFieldInfo& field) {
    const bool integer = field.dtype == OldDtype::shortInt || field.dtype == OldDtype::longInt ||
                         field.dtype == OldDtype::int64;
    return integer && field.scale != 0;
}

bool dateLike(const OldFieldInfo& field) {
    return field.dtype == OldDtype::sqlDate || field.dtype == OldDtype::sqlTime ||
           field.dtype == OldDtype::timestamp;
}

// the query runs in dialect 3 so that names like VALUE can be quoted
std::string quoted(const std::string& name, int) { return "\"" + name + "\""; }

}  // namespace

// Throws std::runtime_error when the file has no table of that name.
std::vector<Row> readerRows(const OldDatabase& database, const std::string& table) {
    const OldRelationInfo* relation = database.relation(table);
    if (!relation) throw std::runtime_error("no table " + table);
    const auto columns = relation->columns();
    std::vector<Row> rows;
    database.scan(*relation, [&](const OldRecord& record) {
        Row row;
        for (const OldFieldInfo* field : columns) {
            if (record.isNull(field->id)) {
                row.push_back(kNull);
                continue;
            }
            switch (field->dtype) {
                case OldDtype::text: {
                    // the database layer hands CHAR values without their padding
                    std::string value(record.text(field->id));
                    // "AB  " keeps "AB". For an all-blank value, find_last_not_of gives npos, npos
                    // + 1 wraps to 0, and the whole string is erased, so "   " becomes "".
                    value.erase(value.find_last_not_of(' ') + 1);
                    row.push_back(value);
                    break;
                }
                case OldDtype::varying:
                case OldDtype::cstring:
                    row.emplace_back(record.text(field->id));
                    break;
                case OldDtype::blob:
                case OldDtype::array: {
                    const OldBlobId id = record.blob(field->id);
                    // An empty blob id gives an empty string, which stays distinct from kNull.
                    row.push_back(id.empty ? std::string() : database.openBlob(id).readAll());
                    break;
                }
                case OldDtype::real:
                case OldDtype::doublePrecision:
                    // Both sides pass floating values through oldDoubleText, so equal doubles give
                    // equal text.
                    row.push_back(oldDoubleText(record.floating(field->id)));
                    break;
                default:
                    row.push_back(oldFieldText(record, field->id, 0));
            }
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

// The columns come from the reader's view of the reference file, so both functions produce rows of
// the same width and order.
std::vector<Row> engineRows(const QString& path, int dialect, const QString& charset,
                            const OldDatabase& reference, const std::string& table) {
    const OldRelationInfo* relation = reference.relation(table);
    if (!relation) throw std::runtime_error("no table " + table);
    const auto columns = relation->columns();
    std::string select;
    // For a scaled column A and a plain column B, the list reads: cast("A" as varchar(40)), "B".
    for (const OldFieldInfo* field : columns) {
        if (!select.empty()) select += ", ";
        // exact numbers and dates as the engine's own text, which the reader's text forms follow
        if (scaled(*field) || dateLike(*field))
            select += "cast(" + quoted(field->name, dialect) + " as varchar(40))";
        else
            select += quoted(field->name, dialect);
    }
    db::Connection connection;
    connection.setDatabase(path);
    connection.setDialect(3);
    connection.setCharset(charset);
    connection.connect();
    db::Query query(connection);
    query.setSql(QString::fromStdString("select " + select + " from " + quoted(table, dialect)));
    query.open();
    // The utf8 flag chooses how decoded text is turned back into bytes.
    const bool utf8 = charset == QStringLiteral("UTF8");
    std::vector<Row> rows;
    for (; !query.eof(); query.next()) {
        Row row;
        for (int i = 0; i < int(columns.size()); ++i) {
            const db::Field value = query.field(i);
            const OldFieldInfo& field = *columns[size_t(i)];
            if (value.isNull()) {
                row.push_back(kNull);
                continue;
            }
            switch (field.dtype) {
                case OldDtype::text:
                case OldDtype::varying:
                case OldDtype::cstring: {
                    // Columns with characterSet 1 keep the value's raw bytes. Other text is
                    // re-encoded from the decoded string, as UTF-8 on a UTF8 connection and
                    // otherwise as Latin-1, so it can match the stored bytes the reader returns.
                    const QByteArray bytes = field.characterSet == 1 ? value.value().toByteArray()
                                             : utf8                  ? value.asString().toUtf8()
                                                                     : value.asString().toLatin1();
                    row.push_back(bytes.toStdString());
                    break;
                }
                case OldDtype::blob:
                case OldDtype::array:
                    row.push_back(value.asBytes().toStdString());
                    break;
                case OldDtype::real:
                case OldDtype::doublePrecision:
                    row.push_back(oldDoubleText(value.asDouble()));
                    break;
                case OldDtype::boolean:
                    row.push_back(value.value().toBool() ? "TRUE" : "FALSE");
                    break;
                default:
                    // Scaled and date columns already arrive as text from the cast. Other integers
                    // are written in decimal from asInt64, as the reader's text forms give them.
                    row.push_back(scaled(field) || dateLike(field) ? value.asString().toStdString()
                                                                   : std::to_string(value.asInt64()));
            }
        }
        rows.push_back(std::move(row));
    }
    query.close();
    return rows;
}

// Unlike sourceDir, there is no fallback here: with OV_SOURCE_DIR unset the path begins at
// /tests/old-databases.
QString oldDatabasesFolder() {
    return qEnvironmentVariable("OV_SOURCE_DIR") + QStringLiteral("/tests/old-databases");
}

// An earlier copy is removed because QFile::copy does not overwrite. The copy is then made owner
// read-write whatever the source's mode was, so a test can change it.
QString copyOldDatabase(const QString& name, const QString& folder) {
    const QString target = folder + QLatin1Char('/') + name;
    QFile::remove(target);
    if (!QFile::copy(oldDatabasesFolder() + QLatin1Char('/') + name, target))
        throw std::runtime_error("cannot copy " + name.toStdString());
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Merged channels put errors into the returned or thrown text, and -bail stops isql at the first
// failing statement. The write channel is closed so isql sees the end of the script and exits; it
// gets ten minutes.
QString runIsql(const QString& script, const QStringList& arguments) {
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), QStringList{QStringLiteral("-q"), QStringLiteral("-user"),
                                                      QStringLiteral("SYSDBA"), QStringLiteral("-bail")} +
                                              arguments);
    if (!isql.waitForStarted()) throw std::runtime_error("isql-fb does not start");
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(600000)) throw std::runtime_error("isql-fb does not end");
    const QString output = QString::fromUtf8(isql.readAll());
    if (isql.exitCode() != 0) throw std::runtime_error("isql-fb failed: " + output.toStdString());
    return output;
}

}  // namespace oldfile

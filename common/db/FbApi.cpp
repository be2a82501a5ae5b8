#include "db/FbApi.h"

#include <ibase.h>

#include <vector>

#include "TextFile.h"

namespace db {

Firebird::IMaster* master() {
    static Firebird::IMaster* const m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util() { return master()->getUtilInterface(); }

Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status() { m_status->dispose(); }

bool Status::failed() const {
    return (const_cast<Firebird::CheckStatusWrapper&>(m_wrapper).getState() &
            Firebird::IStatus::STATE_ERRORS) != 0;
}

DbError Status::error() const {
    auto& w = const_cast<Firebird::CheckStatusWrapper&>(m_wrapper);
    std::vector<char> buffer(4096);
    util()->formatStatus(buffer.data(), unsigned(buffer.size()), &w);
    const ISC_STATUS* vector = w.getErrors();
    const long code = (vector && vector[0] == isc_arg_gds) ? long(vector[1]) : 0;
    const int sqlCode = vector ? int(isc_sqlcode(vector)) : 0;
    QList<long> codes;
    for (const ISC_STATUS* p = vector; p && *p != isc_arg_end;) {
        switch (*p) {
            case isc_arg_gds:
                codes << long(p[1]);
                p += 2;
                break;
            case isc_arg_cstring:  // length and pointer
                p += 3;
                break;
            default:  // one argument: a string, a number, an SQLSTATE ...
                p += 2;
                break;
        }
    }
    // The SQLSTATE the engine put into the vector; the client derives one from the codes for
    // the few errors that come without.
    FB_SQLSTATE_STRING sqlState = {};
    if (vector) fb_sqlstate(sqlState, vector);
    // The engine's message lines end in CR LF, as the Windows client gives them.
    const QString text = WithCrLf(QString::fromUtf8(buffer.data()).trimmed());
    return DbError(text, code, sqlCode, codes, QString::fromLatin1(sqlState));
}

}  // namespace db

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

namespace {

// Every call into the engine takes a status object, and the master makes each one anew on
// the heap: a thread keeps the few it has finished with for its next calls.
class StatusCache final {
public:
    StatusCache() = default;
    StatusCache(const StatusCache&) = delete;
    StatusCache& operator=(const StatusCache&) = delete;
    ~StatusCache() {
        for (Firebird::IStatus* status : m_free) status->dispose();
    }
    Firebird::IStatus* take() {
        if (m_free.empty()) return master()->getStatus();
        Firebird::IStatus* status = m_free.back();
        m_free.pop_back();
        return status;
    }
    void giveBack(Firebird::IStatus* status) noexcept {
        if (m_free.size() >= kKept) {
            status->dispose();
            return;
        }
        status->init();
        m_free.push_back(status);  // capacity reserved: cannot throw
    }

private:
    static constexpr size_t kKept = 8;
    std::vector<Firebird::IStatus*> m_free = [] {
        std::vector<Firebird::IStatus*> v;
        v.reserve(kKept);
        return v;
    }();
};

thread_local StatusCache statusCache;

}  // namespace

Status::Status() : m_status(statusCache.take()), m_wrapper(m_status) {}

Status::~Status() { statusCache.giveBack(m_status); }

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

/*
 * Wraps the engine's service manager through the Firebird OO API. ServiceAction collects an
 * action's tag and arguments in an SPB builder, and each call raises the status error on failure.
 * Service attaches in its constructor and detaches in its destructor, and start sends an action's
 * buffer. query is then called repeatedly: it asks for output lines and pending standard-input
 * requests, can answer an earlier request with data, and folds the reply items into a Reply whose
 * finished flag stays false while any item signals more to come.
 */
#include "db/Service.h"

#include <ibase.h>

#include <vector>

namespace db {

namespace {
const char kProviders[] = "Providers=Engine12";

// Reads a little-endian unsigned value of the given width: bytes {0x10, 0x02} give 0x0210, which
// is 528.
unsigned readLe(const unsigned char* p, int bytes) {
    unsigned v = 0;
    for (int i = 0; i < bytes; ++i) v |= unsigned(p[i]) << (8 * i);
    return v;
}
}  // namespace

ServiceAction::ServiceAction(unsigned char action) {
    Status st;
    m_builder.reset(util()->getXpbBuilder(&st, Firebird::IXpbBuilder::SPB_START, nullptr, 0));
    if (st.failed()) throw st.error();
    addTag(action);
}

void ServiceAction::addString(unsigned char tag, const QByteArray& value) {
    Status st;
    m_builder->insertString(&st, tag, value.constData());
    if (st.failed()) throw st.error();
}

void ServiceAction::addInt(unsigned char tag, int value) {
    Status st;
    m_builder->insertInt(&st, tag, value);
    if (st.failed()) throw st.error();
}

void ServiceAction::addTag(unsigned char tag) {
    Status st;
    m_builder->insertTag(&st, tag);
    if (st.failed()) throw st.error();
}

const unsigned char* ServiceAction::data() const {
    Status st;
    const unsigned char* p = m_builder->getBuffer(&st);
    if (st.failed()) throw st.error();
    return p;
}

unsigned ServiceAction::length() const {
    Status st;
    const unsigned n = m_builder->getBufferLength(&st);
    if (st.failed()) throw st.error();
    return n;
}

Service::Service(const QString& user) {
    Status st;
    FbRef<Firebird::IXpbBuilder> spb(
        util()->getXpbBuilder(&st, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0));
    if (st.failed()) throw st.error();
    spb->insertString(&st, isc_spb_user_name, user.toUtf8().constData());
    // The configuration entry limits the attachment to the providers named in kProviders.
    spb->insertString(&st, isc_spb_config, kProviders);
    if (st.failed()) throw st.error();
    const unsigned char* buffer = spb->getBuffer(&st);
    const unsigned length = spb->getBufferLength(&st);
    if (st.failed()) throw st.error();
    FbRef<Firebird::IProvider> provider(master()->getDispatcher());
    m_service.reset(provider->attachServiceManager(&st, "service_mgr", length, buffer));
    if (st.failed()) throw st.error();
}

Service::~Service() noexcept {
    if (!m_service) return;
    Status st;
    m_service->detach(&st);
    if (!st.failed()) m_service.take();
}

void Service::start(const ServiceAction& action) {
    Status st;
    m_service->start(&st, action.length(), action.data());
    if (st.failed()) throw st.error();
}

Service::Reply Service::query(const std::optional<QByteArray>& stdinBytes) {
    // The timeout item carries a two-byte length of 4 and then a four-byte little-endian value of
    // 1, the one-second wait of each poll.
    std::vector<unsigned char> send = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
    if (stdinBytes) {
        const auto n = unsigned(stdinBytes->size());
        send.push_back(isc_info_svc_line);
        // The length goes in two bytes, low byte first, ahead of the data; an empty QByteArray
        // sends a zero length, which the header treats as the end of input.
        send.push_back(static_cast<unsigned char>(n & 0xff));
        send.push_back(static_cast<unsigned char>(n >> 8));
        send.insert(send.end(), stdinBytes->begin(), stdinBytes->end());
    }
    send.push_back(isc_info_end);
    // Asks for the next output line and for how many bytes of standard input the service wants.
    const unsigned char receive[] = {isc_info_svc_line, isc_info_svc_stdin};
    // The length travels in 16 bits: 65536 would read as nothing.
    std::vector<unsigned char> buffer(32 * 1024);

    Status st;
    m_service->query(&st, unsigned(send.size()), send.data(), sizeof receive, receive,
                     unsigned(buffer.size()), buffer.data());
    if (st.failed()) throw st.error();

    Reply reply;
    // Set by any item that says the service is still at work, and reply.finished is its inverse.
    // For example, a reply holding only an empty line item and a zero stdin count leaves it false,
    // so finished is true.
    bool waiting = false;
    const unsigned char* p = buffer.data();
    const unsigned char* const end = p + buffer.size();
    while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        switch (item) {
            case isc_info_svc_line: {
                // Each line arrives as a two-byte length followed by its text; an empty line does
                // not count as output.
                const unsigned n = readLe(p, 2);
                p += 2;
                if (n) {
                    reply.lines << QString::fromUtf8(reinterpret_cast<const char*>(p), int(n));
                    waiting = true;
                }
                p += n;
                break;
            }
            case isc_info_svc_stdin:
                // A non-zero count means the service is waiting for the next query to send that
                // much input.
                reply.stdinWanted = readLe(p, 4);
                p += 4;
                if (reply.stdinWanted) waiting = true;
                break;
            case isc_info_svc_timeout:
            case isc_info_data_not_ready:
                waiting = true;
                break;
            case isc_info_truncated:
                // The reply did not fit in the buffer, so more is pending and the rest of the
                // buffer is not parsed.
                waiting = true;
                p = end;
                break;
            default:
                // The length of an unknown item is not known, so parsing stops there.
                p = end;
                break;
        }
    }
    reply.finished = !waiting;
    return reply;
}

}  // namespace db

#include "AnsiCodec.h"

#include <iconv.h>

#include <QList>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "Settings.h"

namespace {

// RAII holder for one iconv conversion descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("Unbekannte Codepage: ") + from + " -> " + to);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() { iconv_close(m_cd); }

    // Converts in, calling onBad(in, inLeft) for every sequence iconv rejects; onBad must
    // advance the input and may append a replacement.
    template <typename OnBad>
    QByteArray run(const char* in, size_t inLeft, OnBad onBad) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every text
        QByteArray out;
        out.resize(qsizetype(inLeft * 4 + 16));
        char* outPtr = out.data();
        size_t outLeft = size_t(out.size());
        auto* src = const_cast<char*>(in);
        while (inLeft > 0) {
            if (iconv(m_cd, &src, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
            if (errno == E2BIG) {
                const qsizetype used = outPtr - out.data();
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL: an unconvertible or incomplete sequence.
            const QByteArray replacement = onBad(src, inLeft);
            if (size_t(replacement.size()) > outLeft) {
                const qsizetype used = outPtr - out.data();
                out.resize(out.size() * 2 + replacement.size());
                outPtr = out.data() + used;
                outLeft = size_t(out.size() - used);
            }
            memcpy(outPtr, replacement.constData(), size_t(replacement.size()));
            outPtr += replacement.size();
            outLeft -= size_t(replacement.size());
        }
        out.resize(outPtr - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

// Opening a converter costs far more than most conversions: keep one per direction and thread.
Iconv& converter(const QByteArray& to, const QByteArray& from) {
    thread_local std::map<std::pair<QByteArray, QByteArray>, std::unique_ptr<Iconv>> cache;
    auto& slot = cache[{to, from}];
    if (!slot) slot = std::make_unique<Iconv>(to.constData(), from.constData());
    return *slot;
}

}  // namespace

AnsiCodec::AnsiCodec(const QString& codePage)
    : m_codePage((codePage.isEmpty() ? Settings::current().ansiCodePage : codePage).toLatin1()) {}

QByteArray AnsiCodec::encode(const QString& text) const {
    if (text.isEmpty()) return {};
    // UTF-32 input lets us skip exactly one character on a failure.
    const QList<uint> ucs4 = text.toUcs4();
    Iconv& cv = converter(m_codePage, QByteArrayLiteral("UTF-32LE"));
    return cv.run(reinterpret_cast<const char*>(ucs4.constData()), size_t(ucs4.size()) * 4,
                  [](char*& in, size_t& left) {
                      const size_t step = left < 4 ? left : 4;
                      in += step;
                      left -= step;
                      return QByteArray("?");
                  });
}

QString AnsiCodec::decode(const QByteArray& bytes) const {
    if (bytes.isEmpty()) return {};
    Iconv& cv = converter(QByteArrayLiteral("UTF-8"), m_codePage);
    const QByteArray utf8 = cv.run(bytes.constData(), size_t(bytes.size()), [](char*& in, size_t& left) {
        ++in;
        --left;
        return QByteArray("\xEF\xBF\xBD");
    });
    return QString::fromUtf8(utf8);
}

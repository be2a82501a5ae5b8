// The embedded engine's service manager: attach, start an action, poll its output and feed it
// the data it asks for as standard input. The attachment goes with the object.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "db/FbApi.h"

namespace db {

// The parameters of an action (SPB for start).
class ServiceAction {
public:
    explicit ServiceAction(unsigned char action);
    void addString(unsigned char tag, const QByteArray& value);
    void addInt(unsigned char tag, int value);
    void addTag(unsigned char tag);
    const unsigned char* data() const;
    unsigned length() const;

private:
    FbRef<Firebird::IXpbBuilder> m_builder;
};

class Service final {
public:
    explicit Service(const QString& user = QStringLiteral("SYSDBA"));
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service() noexcept;

    void start(const ServiceAction& action);

    struct Reply {
        QStringList lines;         // output lines of the service, in order
        unsigned stdinWanted = 0;  // bytes the service waits for as standard input
        bool finished = false;     // the service has ended and said everything
    };
    // One poll, waiting at most a second for output; stdinBytes answers an earlier request
    // (empty: the input has ended). An error of the running action raises here.
    Reply query(const std::optional<QByteArray>& stdinBytes = std::nullopt);

private:
    FbRef<Firebird::IService> m_service;
};

}  // namespace db

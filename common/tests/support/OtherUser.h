// A second user of the machine for the tests of what other users may do: created with
// useradd for the life of the object and removed with userdel. Needs root; without it (or
// without useradd) available() is false and skipReason() says why.
#pragma once

#include <sys/types.h>

#include <QString>

class OtherUser final {
public:
    OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
    ~OtherUser();

    bool available() const { return m_uid >= 0; }
    const QString& skipReason() const { return m_skipReason; }
    // For a case of a table that needs the second user: true (and a line saying that the
    // case is skipped and why) when there is none.
    bool missingFor(const char* caseName) const;
    uid_t uid() const { return uid_t(m_uid); }
    gid_t gid() const { return gid_t(m_gid); }
    // Gives path (not a link's target) to this user.
    void own(const QString& path) const;

private:
    QString m_name;
    long m_uid = -1;
    long m_gid = -1;
    QString m_skipReason;
};

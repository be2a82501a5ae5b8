// The engine's lock folder of a program: a folder handed down in FIREBIRD_LOCK is used only
// when it is the user's own and private; without one the program makes its own and removes
// it again.
#include "EngineLockFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <stdexcept>

#include "OtherUser.h"
#include "Platform.h"

namespace {

// Sets an environment variable for the life of the object, then restores the old value.
class ScopedEnv {
public:
    // The old state is read before anything changes. A null value unsets the variable; an empty
    // but non-null value would set it to the empty string.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_before(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // m_had tells an unset variable from one set to an empty value, so each is restored as it was.
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_before);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_before;
};

// setPermissions runs after mkpath so the folder ends up with exactly these bits, whatever the
// umask allowed.
void makeFolder(const QString& path, QFile::Permissions permissions) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
}

// kPrivate is 0700 and kOpen is 0755, the modes named in the expected refusal text.
constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOpen =
    kPrivate | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

}  // namespace

TEST(EngineLockFolder, AHandedFolderIsUsedOnlyWhenItIsPrivateAndOurs) {
    OtherUser other;
    // Each case plants something at the path. refusal is a fragment the error text must contain;
    // when it is empty the folder must be accepted.
    const struct {
        const char* name;
        std::function<void(const QString&)> plant;  // puts something at the path
        QString refusal;                            // empty: used
        bool needsOtherUser = false;
    } cases[] = {
        {"own, 0700", [](const QString& p) { makeFolder(p, kPrivate); }, QString()},
        {"own, 0755", [](const QString& p) { makeFolder(p, kOpen); },
         "hat die Zugriffsrechte 0755 statt 0700"},
        {"another user's",
         [&](const QString& p) {
             makeFolder(p, kPrivate);
             // This case needs a second user; when there is none, the loop skips it through
             // missingFor.
             other.own(p);
         },
         "gehört einem anderen Benutzer", true},
        {"a link to a private folder",
         [](const QString& p) {
             // The link leads to a private folder of this user, so only the link itself can cause
             // the refusal: what stands at the path is judged without following it.
             makeFolder(p + "-ziel", kPrivate);
             ASSERT_TRUE(QFile::link(p + "-ziel", p));
         },
         "ist eine symbolische Verknüpfung"},
        {"a file",
         [](const QString& p) {
             QFile file(p);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         "ist kein Ordner"},
        {"nothing there", [](const QString&) {}, "ist nicht vorhanden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsOtherUser && other.missingFor(c.name)) continue;
        QTemporaryDir dir;
        // A fresh temporary folder for each case, so nothing is left at "sperre" from the case
        // before.
        const QString path = dir.filePath("sperre");
        c.plant(path);
        // Set after planting and restored when the iteration ends, so no case sees another's
        // value.
        const ScopedEnv env("FIREBIRD_LOCK", QFile::encodeName(path));
        if (c.refusal.isEmpty()) {
            {
                // An inner scope destroys the object before the folder is checked: a folder that
                // was handed in was not created, so it must outlive the object.
                const EngineLockFolder folder;
                EXPECT_EQ(folder.path(), path);
                EXPECT_FALSE(folder.created());
            }
            EXPECT_TRUE(QFileInfo(path).isDir()) << "a handed folder stays";
            continue;
        }
        // Construction itself must throw, and the text must name both the path and the reason.
        try {
            const EngineLockFolder folder;
            ADD_FAILURE() << "used";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(path)) << e.what();
            EXPECT_TRUE(text.contains(c.refusal)) << e.what();
        }
    }
}

TEST(EngineLockFolder, WithoutOneAPrivateFolderIsMadeHandedOnAndRemoved) {
    QTemporaryDir temp;
    // TMPDIR points into a temporary folder, so the created folder can be found, checked for its
    // parent and cleaned up.
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    // A null value unsets FIREBIRD_LOCK, which forces the program to make its own folder.
    const ScopedEnv lock("FIREBIRD_LOCK", QByteArray());
    QString path;
    {
        const EngineLockFolder folder;
        path = folder.path();
        EXPECT_TRUE(folder.created());
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("ovFirebird-"));
        EXPECT_EQ(Platform::privateFolderProblem(path), QString());
        // The programs it starts inherit it.
        EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), path);
        // The engine's files inside go with it.
        QFile lockFile(path + "/fb_lock_1");
        // A file left inside shows that the removal below takes the folder's contents with it.
        ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

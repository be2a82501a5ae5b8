// --help, --version, unknown options and a missing display, for each of the four built
// programs, run as processes from a folder of their own: a program that only answers its
// command line leaves that folder as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "LauncherTestSupport.h"

namespace {

const char* const kPrograms[] = {"ovMigStart", "ovDataCopy", "ovImgCopy", "ovDBUpdate"};

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class ProgramFolder {
public:
    explicit ProgramFolder(const QString& program) : m_program(program) {
        if (!QFile::copy(QDir(binDir()).filePath(program), path()))
            throw std::runtime_error("cannot copy " + program.toStdString());
    }
    QString path() const { return m_dir.filePath(m_program); }
    QStringList entries() const {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Without any display, as on a server reached by ssh.
    ProgramRun run(const QStringList& args, const QString& display = QString()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        QTemporaryDir socketDir;
        env.insert("OV_MIGMSG_SOCKET", socketDir.filePath("launcher.sock"));
        env.insert("OV_IMGCOPY_DELAY_MS", "0");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(path(), args);
        p.waitForFinished(-1);
        ProgramRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private:
    QString m_program;
    QTemporaryDir m_dir;
};

}  // namespace

TEST(ProgramCommandLines, HelpVersionAndUnknownOption) {
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        ProgramFolder folder(QString::fromLatin1(program));
        const QString name = QString::fromLatin1(program);

        const ProgramRun help = folder.run({"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Aufruf: " + name)) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("Rückgabewerte:")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--version"));
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

        const ProgramRun version = folder.run({"--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        EXPECT_TRUE(version.out.startsWith(name + " (Orvanto Migration) ")) << version.out.toStdString();
        EXPECT_TRUE(version.out.contains("\nQt 6.")) << version.out.toStdString();
        EXPECT_TRUE(version.out.contains("\nFirebird-Client 3.")) << version.out.toStdString();

        const ProgramRun unknown = folder.run({"--schnell"});
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();
        EXPECT_EQ(unknown.err, name + ": unbekannte Option \"--schnell\"\nHilfe: " + name + " --help\n");

        // No log, no databases.conf, no store.dat: nothing was started.
        EXPECT_EQ(folder.entries(), QStringList{name});
    }
}

TEST(ProgramCommandLines, CopyProgramsRefuseArguments) {
    for (const char* program : {"ovDataCopy", "ovImgCopy"}) {
        SCOPED_TRACE(program);
        ProgramFolder folder(QString::fromLatin1(program));
        const ProgramRun r = folder.run({"/tmp"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("erwartet keine Argumente, erhalten: \"/tmp\"")) << r.err.toStdString();
        EXPECT_EQ(folder.entries(), QStringList{QString::fromLatin1(program)});
    }
}

TEST(ProgramCommandLines, WindowProgramsWithoutDisplay) {
    const struct {
        const char* program;
        QStringList args;
        const char* display;
        const char* hint;
    } cases[] = {
        {"ovMigStart", {}, "", "Ohne Fenster: ovMigStart --unattended"},
        {"ovMigStart", {"--images", "3"}, "", "Ohne Fenster: ovMigStart --unattended"},
        // A local display number without its server's socket.
        {"ovMigStart", {}, ":93", "Ohne Fenster: ovMigStart --unattended"},
        {"ovDBUpdate", {"/tmp/ov.fdb"}, "", "Ohne Fenster: QT_QPA_PLATFORM=offscreen ovDBUpdate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " DISPLAY=" + c.display);
        ProgramFolder folder(QString::fromLatin1(c.program));
        const ProgramRun r = folder.run(c.args, QString::fromLatin1(c.display));
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromLatin1(c.program) +
                                     ": Für das Fenster ist eine grafische Sitzung nötig"))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.hint))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("platform plugin")) << r.err.toStdString();
    }
}

TEST(ProgramCommandLines, CopyProgramsNeedNoDisplay) {
    // Started without arguments they run as always: an empty folder ends in a logged error, exit 0.
    for (const auto& [program, log] :
         {std::pair{"ovDataCopy", "ovData.log"}, std::pair{"ovImgCopy", "ovImage.log"}}) {
        SCOPED_TRACE(program);
        ProgramFolder folder(QString::fromLatin1(program));
        const ProgramRun r = folder.run({});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(folder.entries().contains(QString::fromLatin1(log)))
            << folder.entries().join(' ').toStdString();
    }
}

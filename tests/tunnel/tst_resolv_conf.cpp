// The service's resolver-file handling on files of the test's own: what was
// there comes back, whatever its kind, unless someone else changed the file
// while the tunnel was up.
#include "resolv_conf.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {
// A file that cannot be opened reads as "", the same as an empty one, so absence has to be checked
// with lstat or access instead.
std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next call looks at it.
void writeText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::trunc) << text; }

// Gives the link's own text without following it, so a dangling link works too; "" when the path
// is missing or is not a link.
std::string linkTarget(const std::string &path)
{
    char target[256] = {};
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    // readlink adds no terminator, so the length comes from its result.
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}
}  // namespace

class TstResolvConf : public QObject {
    Q_OBJECT

private slots:
    void putBackWhatWasThere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file") << "file";
        QTest::newRow("a link to a resolver that is not running") << "link";
        QTest::newRow("nothing") << "missing";
    }
    // Runs once per row, each time in a fresh temporary folder, so no saved copy carries over from
    // one kind to the next.
    void putBackWhatWasThere()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("resolv.conf")).toStdString();
        const std::string saved = dir.filePath(QStringLiteral("resolv.conf.saved")).toStdString();
        const std::string original = "nameserver 192.0.2.1\nsearch lan\n";
        if (kind == QLatin1String("file"))
            writeText(path, original);
        else if (kind == QLatin1String("link"))
            QCOMPARE(symlink("../run/stub-resolv.conf", path.c_str()), 0);
        // With this mask a file created as 0666 ends up 0600, so the 0644 expected below cannot
        // come from the creation mode alone.
        const mode_t mask = umask(077);  // the service's

        // An empty result means success: the entry that is no address is left out of the file and
        // does not fail the call.
        QCOMPARE(tund::resolvConfSet(path, {"22.0.0.1", "2001:db8::53", "not an address"}, saved), std::string());
        struct stat st {};
        // lstat does not follow links, so in the link row this shows that the link itself gave way
        // to a regular file.
        QCOMPARE(lstat(path.c_str(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0644));  // readable by every program
        const std::string written = readText(path);
        QVERIFY2(written.find("nameserver 22.0.0.1\nnameserver 2001:db8::53\n") != std::string::npos, written.c_str());
        QVERIFY(written.find("not an address") == std::string::npos);
        // A tunnel replaced before the first was put back keeps the first original.
        QCOMPARE(tund::resolvConfSet(path, {"22.0.0.2"}, saved), std::string());

        QCOMPARE(tund::resolvConfRestore(path, saved), "put back " + path);
        umask(mask);
        if (kind == QLatin1String("file"))
            QCOMPARE(readText(path), original);
        else if (kind == QLatin1String("link"))
            QCOMPARE(linkTarget(path), std::string("../run/stub-resolv.conf"));
        else
            QVERIFY(lstat(path.c_str(), &st) != 0);
        // The saved copy goes once it is used, and the second restore then answers "" and not "put
        // back".
        QVERIFY(access(saved.c_str(), F_OK) != 0);
        QCOMPARE(tund::resolvConfRestore(path, saved), std::string());  // nothing left to do
    }

    // Someone else (a DHCP client, the user) wrote the file meanwhile: theirs stays.
    void leaveAnotherWriterAlone()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("resolv.conf")).toStdString();
        const std::string saved = dir.filePath(QStringLiteral("resolv.conf.saved")).toStdString();
        writeText(path, "nameserver 192.0.2.1\n");
        QCOMPARE(tund::resolvConfSet(path, {"22.0.0.1"}, saved), std::string());
        writeText(path, "nameserver 198.51.100.53\n");
        // The refusal is reported in the returned text, and the saved copy is dropped all the
        // same, so a later restore has no old content to put over the newer file.
        QVERIFY(tund::resolvConfRestore(path, saved).find("changed by someone else") != std::string::npos);
        QCOMPARE(readText(path), std::string("nameserver 198.51.100.53\n"));
        QVERIFY(access(saved.c_str(), F_OK) != 0);
    }
};

// Needs no display: the guiless main creates a QCoreApplication.
QTEST_GUILESS_MAIN(TstResolvConf)
#include "tst_resolv_conf.moc"

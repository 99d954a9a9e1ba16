/*
 * Drives the admin command entry point `admin::runAdmin` end to end over catalogue files in a
 * per-test temporary folder. A catalogue is published into packages, which are then decoded and
 * imported into another catalogue, and the two are compared as table dumps. The `AdminTest`
 * fixture runs each command with text streams that capture stdout and stderr, and offers helpers
 * to read a file and dump a catalogue. Other cases check the published check files and nginx
 * config, installer signing with a generated key, and exit codes. Exit codes are checked for usage
 * errors, failures, and output that cannot be written, whether through the in-process `Sink`
 * device or a child process whose stdout is `/dev/full` or closed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProcess>
#include <QTextStream>
#include <new>

#include "CatalogueFixture.h"
#include "Commands.h"
#include "ImportTestSupport.h"
#include "Publisher.h"
#include "TestSupport.h"
#include "db/Conn.h"
#include "settings/Distribution.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"

using namespace vexo;

namespace {

// Texts that stress the package format: markup, CDATA ends, line ends, blanks, Unicode.
const char* kCatalogueSql =
    "insert into confs values (1, 0, 'Лада'), (2, 1, '<b>2107</b> & ]]> co'), (3, 2, '   ');"
    "insert into conf_details values (1, 3, 'ВАЗ-2106', '', 80, 58.8, '2004-2010', 1072915200, 0),"
    " (2, 3, ' x ', 'a\r\nb', -1, 0.1, '', -5, 2147483647);"
    "insert into products values (1, 'VX-101', '10x20', 'набор', '<i>Фильтр</i>', 1, NULL, 3, "
    "NULL),"
    " (2, 'VX-102', '', '', '', NULL, NULL, NULL, NULL), (3, 'VX ]]> 3', '\t', ' ', '\r', 1, 2, 3, "
    "4);"
    "insert into prod_groups values (1, 'Фильтры', 'Масляные фильтры', '<p>d</p>',"
    " '<html><body>x]]>y</body></html>', '', 2), (2, 'G2', ' ', 'a\rb', 'l', 'p', NULL);"
    "insert into prod_conf_group values (1, 1, 1, 1, 'перед'), (2, 3, 2, 2, '');"
    "insert into cross_brands values (1, 'Bosch'), (2, 'MANN & HUMMEL');"
    "insert into cross_codes values (1, 1, 1, '0 451-103.316'), (2, 2, 3, 'W 712/75');"
    "insert into images values (1, x'FFD8FFE000104A464946'), (2, x'89504E47'), (3, x'01'),"
    " (4, x'0102');";

// Where a stream of the command writes: a text kept, or a device that fails each write.
class Sink : public QIODevice {
public:
    // `None` keeps what is written. `Refuses` reports every write as failed. The two throwing
    // modes raise from inside the write: one throws a `std::exception` subclass, the other a
    // `QString`, which is not one.
    enum Fault { None, Refuses, ThrowsBadAlloc, ThrowsOther };
    // The device is opened write-only at once, so a `QTextStream` can use it straight away. Reads
    // are refused, since `readData` returns -1.
    explicit Sink(Fault fault) : fault_(fault) { open(QIODevice::WriteOnly); }
    // Only a `None` sink ever holds bytes, so the text of any other mode is empty.
    QString text() const { return QString::fromUtf8(bytes_); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // `QIODevice` calls this when the stream flushes. Returning `size` reports that every byte was
    // taken; returning -1 reports a failed write to the stream.
    qint64 writeData(const char* data, qint64 size) override {
        switch (fault_) {
            case None:
                bytes_.append(data, size);
                return size;
            case Refuses:
                return -1;
            case ThrowsBadAlloc:
                throw std::bad_alloc();
            case ThrowsOther:
                throw QStringLiteral("not a std::exception");
        }
        // Reached only if `fault_` holds a value outside the enum, which is then treated as a
        // failed write.
        return -1;
    }

private:
    Fault fault_;
    QByteArray bytes_;
};

class AdminTest : public ::testing::Test {
protected:
    // Both captured texts are cleared first, so each assertion sees only this call's output. The
    // streams are flushed before returning because `QTextStream` buffers, and an unflushed stream
    // would leave `outText` or `errText` short.
    int run(const QStringList& args) {
        outText.clear();
        errText.clear();
        QTextStream out(&outText), err(&errText);
        const int rc = admin::runAdmin(args, out, err);
        out.flush();
        err.flush();
        return rc;
    }
    QString f(const QString& name) const { return dir.file(name); }
    // A file that will not open is recorded as a non-fatal failure naming the path. `readAll`
    // still runs and its result is returned.
    QByteArray read(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }
    // The catalogue is opened with the given password, left empty for unencrypted files. Every
    // imported table except `_m_products` is then dumped, so two catalogues can be compared as
    // plain strings.
    QString dumpOf(const QString& path, const QByteArray& password = {}) {
        db::Conn conn;
        admin::openCatalogueFile(conn, path, password, true);
        QStringList tables = test::importedTables();
        tables.removeAll(QStringLiteral("_m_products"));
        return test::dumpTables(conn, tables);
    }

    test::TempDir dir;
    QString outText, errText;
};

// Encrypted files are tried only together with encrypted packages, which gives the three
// combinations looped over below.
struct RoundTrip {
    bool encryptPackages;
    bool encryptedFiles;
};

TEST_F(AdminTest, PublishDecodeImportGivesIdenticalTables) {
    const QByteArray password = settings::Distribution::defaults().databasePassword;
    for (const RoundTrip rt :
         {RoundTrip{false, false}, RoundTrip{true, false}, RoundTrip{true, true}}) {
        // A tag such as "10", for encrypted packages with plain files, keeps each pass's source,
        // target and output apart within one folder.
        const QString tag = QStringLiteral("%1%2").arg(rt.encryptPackages).arg(rt.encryptedFiles);
        // Unencrypted catalogue files are made and opened with an empty password.
        const QByteArray pw = rt.encryptedFiles ? password : QByteArray();
        const QString source = f(QStringLiteral("source%1.db").arg(tag));
        const QString target = f(QStringLiteral("target%1.db").arg(tag));
        const QString out = f(QStringLiteral("out%1").arg(tag));
        test::makeCatalogue(source, pw, QString::fromUtf8(kCatalogueSql));
        // The target starts with one row, id 99, that the source lacks. If the import kept it, the
        // final dump comparison would fail.
        test::makeCatalogue(target, pw,
                            QStringLiteral("insert into confs values (99, 0, 'gone');"));

        QStringList publish = {QStringLiteral("publish"), source, out};
        if (rt.encryptPackages)
            publish << QStringLiteral("--encrypt");
        ASSERT_EQ(run(publish), 0) << errText.toStdString();

        // Each later command gets `--encrypted` exactly when the packages were published with
        // `--encrypt`. The lambda takes the list by value and appends to that copy.
        const QString flag = rt.encryptPackages ? QStringLiteral("--encrypted") : QString();
        auto withFlag = [&flag](QStringList l) {
            if (!flag.isEmpty())
                l << flag;
            return l;
        };
        ASSERT_EQ(run(withFlag({QStringLiteral("decode"), out + QStringLiteral("/vexodb_v2.gzc"),
                                QStringLiteral("-o"), f(QStringLiteral("doc%1.xml").arg(tag))})),
                  0)
            << errText.toStdString();
        // The group description `<p>d</p>` must appear inside a CDATA section of the decoded XML.
        EXPECT_TRUE(read(f(QStringLiteral("doc%1.xml").arg(tag))).contains("<![CDATA[<p>d</p>]]>"));
        ASSERT_EQ(run(withFlag({QStringLiteral("import-media"), target,
                                out + QStringLiteral("/vexodb_media_v2.gzc")})),
                  0)
            << errText.toStdString();
        ASSERT_EQ(run(withFlag({QStringLiteral("import-catalogue"), target,
                                out + QStringLiteral("/vexodb_v2.gzc")})),
                  0)
            << errText.toStdString();
        // 16 is the number of non-image rows in `kCatalogueSql`: 3 confs, 2 details, 3 products, 2
        // groups, 2 links, 2 brands and 2 codes. The 4 image rows arrive through `import-media`
        // instead.
        EXPECT_EQ(outText, QStringLiteral("16 rows imported\n"));
        const QString expected = dumpOf(source, pw);
        EXPECT_TRUE(expected.contains(QStringLiteral("t%0D|")));  // the lone CR survived
        // The target dump must equal the source dump, with row 99 gone and the media imported
        // earlier included.
        EXPECT_EQ(dumpOf(target, pw), expected) << tag.toStdString();

        // Decoding with the wrong flag fails cleanly.
        const QStringList wrong = {QStringLiteral("decode"), out + QStringLiteral("/vexodb_v2.gzc"),
                                   QStringLiteral("-o"), f(QStringLiteral("wrong.xml"))};
        // The decode is run with the opposite flag: `--encrypted` is added for plain packages and
        // left off for encrypted ones. Either way it must exit with 1 and say the package does not
        // decode.
        EXPECT_EQ(
            run(rt.encryptPackages ? wrong : wrong + QStringList{QStringLiteral("--encrypted")}),
            1);
        EXPECT_TRUE(errText.contains(QStringLiteral("does not decode")));
    }
}

TEST_F(AdminTest, CheckResponsesDescribeThePackagesAndNginxMarksEncryptedOnes) {
    test::makeCatalogue(f(QStringLiteral("c.db")), {}, QString::fromUtf8(kCatalogueSql));
    // The fixed `--time` makes the timestamp written into every check file predictable.
    ASSERT_EQ(
        run({QStringLiteral("publish"), f(QStringLiteral("c.db")), f(QStringLiteral("srv")),
             QStringLiteral("--encrypt"), QStringLiteral("--time"), QStringLiteral("1700000000")}),
        0)
        << errText.toStdString();
    for (const char* name : {"vexodb", "vexodb_media"}) {
        const QByteArray package =
            read(f(QStringLiteral("srv/%1_v2.gzc").arg(QLatin1String(name))));
        const QByteArray check =
            read(f(QStringLiteral("srv/%1_check_v2.php").arg(QLatin1String(name))));
        // Each package check holds the package's lowercase hex SHA-256, the publish time and the
        // package size in bytes, separated by single spaces.
        EXPECT_EQ(check, QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() +
                             " 1700000000 " + QByteArray::number(package.size()));
    }
    // Without an installer the program check announces this tool's version with no download.
    EXPECT_EQ(read(f(QStringLiteral("srv/vexoapp_check.php"))),
              "- 1700000000 0 " + QByteArray(VEXO_VERSION));
    const QString conf = QString::fromUtf8(read(f(QStringLiteral("srv/nginx-vexo.conf"))));
    EXPECT_TRUE(conf.contains(QStringLiteral("location /ctlg/ {")));
    // The published config is expected to mark exactly two locations as encrypted, and to contain
    // three `default_type text/plain` lines.
    EXPECT_EQ(conf.count(QStringLiteral("add_header Data-state encrypted always;")), 2);
    EXPECT_EQ(conf.count(QStringLiteral("default_type text/plain;")), 3);

    // Here the config is built directly rather than by `publish`, with the flag arguments as
    // given.
    const QString plain =
        admin::nginxConfig(QStringLiteral("/srv/x"), QStringLiteral("/ctlg/"), false, true);
    EXPECT_EQ(plain.count(QStringLiteral("Data-state")), 2);  // one comment, one media check
    EXPECT_TRUE(plain.contains(QStringLiteral("location = /ctlg/vexoapp_check.php {")));
}

TEST_F(AdminTest, InstallerIsSignedWithTheGeneratedKey) {
    const QString priv = f(QStringLiteral("signing.pem")), pub = f(QStringLiteral("signing.pub"));
    ASSERT_EQ(run({QStringLiteral("keygen"), priv, pub}), 0) << errText.toStdString();
    // The private key file must be readable and writable by its owner alone. On Unix, `ReadUser`
    // and `WriteUser` equal the owner bits.
    EXPECT_EQ(QFileInfo(priv).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QString pubHex = QString::fromLatin1(read(pub).trimmed());
    // The public key file holds 64 hex characters once trimmed, which is 32 bytes.
    EXPECT_EQ(pubHex.size(), 64);
    // A second keygen onto the existing private key path is expected to fail with exit code 1.
    EXPECT_EQ(run({QStringLiteral("keygen"), priv, f(QStringLiteral("other.pub"))}), 1);

    // The installer is arbitrary bytes. The published copy must match it byte for byte.
    const QByteArray installer = QByteArray(300000, 'Z') + "MZ end";
    test::writeFile(f(QStringLiteral("setup.exe")), installer);
    test::makeCatalogue(f(QStringLiteral("c.db")));
    ASSERT_EQ(run({QStringLiteral("publish"), f(QStringLiteral("c.db")), f(QStringLiteral("srv")),
                   QStringLiteral("--installer"), f(QStringLiteral("setup.exe")),
                   QStringLiteral("--version"), QStringLiteral("1.0.0.45"),
                   QStringLiteral("--signing-key"), priv, QStringLiteral("--time"),
                   QStringLiteral("1700000001")}),
              0)
        << errText.toStdString();
    EXPECT_EQ(read(f(QStringLiteral("srv/vexosetup_nodb.exe"))), installer);
    // The program check is four space-separated tokens: signature, publish time, installer size
    // and version.
    const QList<QByteArray> tokens = read(f(QStringLiteral("srv/vexoapp_check.php"))).split(' ');
    ASSERT_EQ(tokens.size(), 4);
    const QString signature = QString::fromLatin1(tokens[0]);
    // The signature covers the announced version with the bytes: the same installer offered as
    // another version, or its bytes alone, do not verify.
    EXPECT_TRUE(
        update::verifyInstallerRelease(installer, QStringLiteral("1.0.0.45"), signature, pubHex));
    EXPECT_FALSE(
        update::verifyInstallerRelease(installer, QStringLiteral("1.0.0.46"), signature, pubHex));
    EXPECT_FALSE(update::verifyInstallerSignature(installer, signature, pubHex));
    EXPECT_EQ(tokens[1], "1700000001");
    EXPECT_EQ(tokens[2], QByteArray::number(installer.size()));
    EXPECT_EQ(tokens[3], "1.0.0.45");
}

// Help exits 0 and prints text starting with "Usage:". Bad usage exits 2 and failures while
// running exit 1. Every non-zero case must write something to stderr.
TEST_F(AdminTest, UsageAndFailuresHaveTheirExitCodes) {
    test::makeCatalogue(f(QStringLiteral("c.db")));
    test::writeFile(f(QStringLiteral("junk.gzc")), "not a package");
    const struct {
        QStringList args;
        int rc;
    } cases[] = {
        {{}, 2},
        {{QStringLiteral("--help")}, 0},
        {{QStringLiteral("frobnicate")}, 2},
        {{QStringLiteral("decode"), QStringLiteral("--help")}, 0},
        {{QStringLiteral("decode"), f(QStringLiteral("junk.gzc"))}, 2},  // no -o
        {{QStringLiteral("decode"), f(QStringLiteral("junk.gzc")), QStringLiteral("-o")}, 2},
        {{QStringLiteral("decode"), f(QStringLiteral("junk.gzc")), QStringLiteral("--bogus")}, 2},
        {{QStringLiteral("decode"), f(QStringLiteral("junk.gzc")), QStringLiteral("-o"),
          f(QStringLiteral("x.xml"))},
         1},
        {{QStringLiteral("import-media"), f(QStringLiteral("c.db"))}, 2},
        {{QStringLiteral("import-media"), f(QStringLiteral("none.db")),
          f(QStringLiteral("junk.gzc"))},
         1},
        {{QStringLiteral("publish"), f(QStringLiteral("c.db")), f(QStringLiteral("o")),
          QStringLiteral("--installer"), f(QStringLiteral("c.db"))},
         2},
        {{QStringLiteral("publish"), f(QStringLiteral("c.db")), f(QStringLiteral("o")),
          QStringLiteral("--location"), QStringLiteral("/x;y/")},
         1},
        {{QStringLiteral("publish"), f(QStringLiteral("none.db")), f(QStringLiteral("o"))}, 1},
    };
    // The fixture's captured texts are reused case by case, so the emptiness checks below depend
    // on `run` clearing them first.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), c.rc) << c.args.join(u' ').toStdString();
        if (c.rc != 0) {
            EXPECT_FALSE(errText.isEmpty()) << c.args.join(u' ').toStdString();
        } else {
            EXPECT_TRUE(outText.startsWith(QStringLiteral("Usage:")));
        }
    }
}

// The key refuses the duplicate id 5, so the import must fail with an SQL error. A dump taken
// before and after must then be equal, meaning none of the package's rows stay.
TEST_F(AdminTest, AFailedImportLeavesTheFileAsItWas) {
    test::makeCatalogue(f(QStringLiteral("c.db")), {}, QString::fromUtf8(kCatalogueSql));
    const QString before = dumpOf(f(QStringLiteral("c.db")));
    // A valid package whose second row repeats an id: the key refuses it.
    const QByteArray xml =
        "<catalogue><confs><r id='5' parent_id='0'>a</r><r id='5' parent_id='0'>b</r></confs>"
        "</catalogue>";
    // `makePackage` is called with its second argument false, the same value `run` passes for a
    // package without `--encrypt`.
    test::writeFile(f(QStringLiteral("dup.gzc")), admin::makePackage(xml, false, {}, {}));
    EXPECT_EQ(run({QStringLiteral("import-catalogue"), f(QStringLiteral("c.db")),
                   f(QStringLiteral("dup.gzc"))}),
              1);
    EXPECT_TRUE(errText.contains(QStringLiteral("SQL error")));
    EXPECT_EQ(dumpOf(f(QStringLiteral("c.db"))), before);
}

// Each case runs the command in-process with `Sink` devices as stdout and stderr, and checks the
// exit code. When stderr works, its text must start with the case's message; an empty message
// means stderr must stay empty. For a lookup, output that fails to write or throws gives 2, while
// a lookup that finds nothing and writes nothing gives 1.
TEST_F(AdminTest, AnOutputThatCannotBeWrittenOrAnUnexpectedErrorIsAnError) {
    test::makeFixtureCatalogue(f(QStringLiteral("c.db")));
    const QStringList found = {QStringLiteral("lookup"), f(QStringLiteral("c.db")),
                               QStringLiteral("--code"), QStringLiteral("VX-100")};
    const QStringList none = {QStringLiteral("lookup"), f(QStringLiteral("c.db")),
                              QStringLiteral("--code"), QStringLiteral("ZZZZZZZZ")};
    const struct {
        const char* name;
        QStringList args;
        Sink::Fault out, err;
        int rc;
        // This is checked only when the `err` fault is `None`, since no other sink keeps text.
        const char* message;  // how stderr begins, when it works
    } cases[] = {
        {"found, output refused", found, Sink::Refuses, Sink::None, 2, "vexo-admin lookup: "},
        {"nothing found, JSON refused", none + QStringList{QStringLiteral("--json")}, Sink::Refuses,
         Sink::None, 2, "vexo-admin lookup: "},
        {"nothing found, no text to write", none, Sink::Refuses, Sink::None, 1, ""},
        {"out of memory", found, Sink::ThrowsBadAlloc, Sink::None, 2, "vexo-admin lookup: "},
        {"an exception of no standard type", found, Sink::ThrowsOther, Sink::None, 2,
         "vexo-admin lookup: "},
        {"stderr refused too", found, Sink::Refuses, Sink::Refuses, 2, ""},
        {"stderr throws too", found, Sink::ThrowsOther, Sink::ThrowsBadAlloc, 2, ""},
        // The other commands keep 2 for usage errors: a failure of theirs is 1.
        {"help refused", {QStringLiteral("--help")}, Sink::Refuses, Sink::None, 1, "vexo-admin: "},
        {"command help refused",
         {QStringLiteral("decode"), QStringLiteral("--help")},
         Sink::ThrowsBadAlloc,
         Sink::None,
         1,
         "vexo-admin decode: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sink outDevice(c.out), errDevice(c.err);
        QTextStream out(&outDevice), err(&errDevice);
        EXPECT_EQ(admin::runAdmin(c.args, out, err), c.rc);
        // Flushed so the `Sink` holds every byte the stream buffered before its text is read.
        err.flush();
        if (c.err == Sink::None) {
            const QString message = QString::fromUtf8(c.message);
            EXPECT_EQ(errDevice.text().isEmpty(), message.isEmpty())
                << errDevice.text().toStdString();
            if (!message.isEmpty()) {
                EXPECT_TRUE(errDevice.text().startsWith(message)) << errDevice.text().toStdString();
            }
        }
    }
}

// These cases run the built admin program as a child process. `/dev/full` accepts the open but
// makes every write fail. Writes to a closed stdout fail too, because the descriptor is closed in
// the child before the program starts.
TEST_F(AdminTest, TheProgramExitsTwoWhenItsOutputCannotBeWritten) {
    test::makeFixtureCatalogue(f(QStringLiteral("c.db")));
    const QStringList found = {QStringLiteral("lookup"), f(QStringLiteral("c.db")),
                               QStringLiteral("--code"), QStringLiteral("VX-100")};
    const struct {
        const char* name;
        QStringList args;
        bool closedStdout;
        bool fullStderr;
        int rc;
    } cases[] = {
        {"stdout full", found, false, false, 2},
        {"stdout full, JSON", found + QStringList{QStringLiteral("--json")}, false, false, 2},
        {"stdout closed", found, true, false, 2},
        {"stderr full too", found, false, true, 2},
        {"help, stdout full", {QStringLiteral("--help")}, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.setProgram(QStringLiteral(VEXO_ADMIN));
        p.setArguments(c.args);
        if (c.closedStdout)
            p.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        else
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        if (c.fullStderr)
            p.setStandardErrorFile(QStringLiteral("/dev/full"));
        p.start();
        // The wait is bounded at 120 seconds so that a hang shows as a failure rather than a
        // stalled test.
        ASSERT_TRUE(p.waitForFinished(120000)) << p.errorString().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.rc);
        // Stderr can be read back only when it is still a pipe to this process, not `/dev/full`.
        if (!c.fullStderr) {
            EXPECT_FALSE(p.readAllStandardError().isEmpty());
        }
    }
}

}  // namespace

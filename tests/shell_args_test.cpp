// The command line: vemo [OPTIONS] [URL [QUALITY]] with Qt's own options
// anywhere. What the window is given, which arguments are refused, the help,
// and that a password never stays visible.
#include "shell_process.h"

#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelltest;

namespace {

// The password in the test's vncpasswd file.
const char filePassword[] = "Pfile123";

QProcessEnvironment quietEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vemo.performance.info=true"));
    return env;
}

// Where no window system can start: what answers before the application
// object exists must not need one.
QProcessEnvironment noDisplayEnvironment()
{
    QProcessEnvironment env = quietEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// "key=value" lines of the address report.
QMap<QString, QString> reportOf(const QStringList &out)
{
    QMap<QString, QString> report;
    for (const QString &line : out) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            report.insert(line.left(eq), line.mid(eq + 1));
    }
    return report;
}

// A loopback port on which nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    return server.serverPort();
}

} // namespace

class ShellArgsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void acceptedArgumentsReachTheWindow_data();
    void acceptedArgumentsReachTheWindow();
    void refusedArgumentsExitWithTwo_data();
    void refusedArgumentsExitWithTwo();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void passwordIsWipedFromTheRunningProcess();

private:
    // The arguments with %DIR% (the test's files) put in.
    QStringList expanded(const QStringList &args) const;
    ProcessRun run(const QString &program, const QString &argv0, const QStringList &args,
                   const QProcessEnvironment &env = quietEnvironment()) const;

    QTemporaryDir files;
};

void ShellArgsTest::initTestCase()
{
    QVERIFY(files.isValid());
    QVERIFY2(makeVncPasswordFile(files.filePath(QStringLiteral("passwd")), QByteArray(filePassword) + '\n'),
             "vncpasswd failed; is it missing? Run scripts/install-deps.sh");

    const auto write = [&](const char *name, const QByteArray &content) {
        QFile file(files.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    // Too short for a password file; its content is no secret to show.
    QVERIFY(write("short", "pw1234"));
    QVERIFY(write("ca.pem", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"));
}

QStringList ShellArgsTest::expanded(const QStringList &args) const
{
    QStringList result;
    for (const QString &arg : args)
        result << QString(arg).replace(QLatin1String("%DIR%"), files.path());
    return result;
}

// Runs in the directory of the test's files, so that relative names find them.
ProcessRun ShellArgsTest::run(const QString &program, const QString &argv0, const QStringList &args,
                              const QProcessEnvironment &env) const
{
    return runAs(program, argv0, expanded(args), env, files.path());
}

void ShellArgsTest::acceptedArgumentsReachTheWindow_data()
{
    QTest::addColumn<QStringList>("args");
    // "key=value" where the report differs from that of no argument at all.
    QTest::addColumn<QStringList>("differences");

    const QString passwd = QStringLiteral("%DIR%/passwd");
    QTest::newRow("no argument: local display 0, automatic quality") << QStringList{} << QStringList{};
    QTest::newRow("--quality auto") << QStringList{"--quality", "auto", "vnc://h"} << QStringList{"host=h", "port=-1"};
    QTest::newRow("--quality=3 after the URL") << QStringList{"vnc://h", "--quality=3"}
                                               << QStringList{"host=h", "port=-1", "quality=3"};
    QTest::newRow("--quality 1 before --listen") << QStringList{"--quality", "1", "--listen"}
                                                 << QStringList{"listen=5500", "quality=1"};
    QTest::newRow("positional AUTO") << QStringList{"vnc://h", "AUTO"} << QStringList{"host=h", "port=-1"};
    QTest::newRow("host only") << QStringList{"vnc://example.org"} << QStringList{"host=example.org", "port=-1"};
    QTest::newRow("display number") << QStringList{"vnc://10.1.2.3:2"} << QStringList{"host=10.1.2.3", "port=2"};
    QTest::newRow("port and quality") << QStringList{"vnc://127.0.0.1:5901", "3"}
                                      << QStringList{"host=127.0.0.1", "port=5901", "quality=3"};
    QTest::newRow("typed IPv6 address and port") << QStringList{"--view-only", "[::1]::5901", "1"}
                                                 << QStringList{"host=::1", "port=5901", "window=view-only", "quality=1"};
    QTest::newRow("password") << QStringList{"vnc://:s3cret@host:1"}
                              << QStringList{"host=host", "port=1", "password=s3cret",
                                             "cmdline=urlreport vnc://:xxxxxx@host:1"};
    QTest::newRow("encoded password") << QStringList{"vnc://:p%40ss@host"}
                                      << QStringList{"host=host", "port=-1", "password=p@ss",
                                                     "cmdline=urlreport vnc://:xxxxxx@host"};
    QTest::newRow("user name and password") << QStringList{"vnc://bob:s3cret@host"}
                                            << QStringList{"host=host", "port=-1", "user=bob", "password=s3cret",
                                                           "cmdline=urlreport vnc://bob:xxxxxx@host"};
    QTest::newRow("user name only") << QStringList{"vnc://alice@host:2"}
                                    << QStringList{"host=host", "port=2", "user=alice"};
    QTest::newRow("encoded user name") << QStringList{"vnc://ann%40corp:pw@host"}
                                       << QStringList{"host=host", "port=-1", "user=ann@corp", "password=pw",
                                                      "cmdline=urlreport vnc://ann%40corp:xx@host"};
    QTest::newRow("IPv6 address") << QStringList{"vnc://[::1]:3"} << QStringList{"host=::1", "port=3"};
    QTest::newRow("upper-case scheme, trailing slash") << QStringList{"VNC://Server.Example/"}
                                                       << QStringList{"host=server.example", "port=-1"};
    QTest::newRow("options before the URL")
        << QStringList{"--passwd", passwd, "--security", "VncAuth,x509vnc", "--x509ca", "%DIR%/ca.pem", "vnc://h", "1"}
        << QStringList{"host=h", "port=-1", "quality=1", "password=Pfile123", "security=VncAuth, X509Vnc",
                       "cafile=%DIR%/ca.pem"};
    QTest::newRow("options after the URL, Qt's after them")
        << QStringList{"vnc://h", "3", "--security=TLSVnc", "-platform", "minimal"}
        << QStringList{"host=h", "port=-1", "quality=3", "security=TLSVnc", "platform=minimal"};
    QTest::newRow("Qt's options between URL and quality")
        << QStringList{"-platform", "minimal", "vnc://h", "-reverse", "3", "-qwindowtitle", "a title"}
        << QStringList{"host=h", "port=-1", "quality=3", "platform=minimal"};
    QTest::newRow("the URL's password wins over --passwd")
        << QStringList{"vnc://:urlpw99@h", "--passwd", passwd}
        << QStringList{"host=h", "port=-1", "password=urlpw99", "cmdline=urlreport vnc://:xxxxxxx@h --passwd " + passwd};
    QTest::newRow("an empty password in the URL is none")
        << QStringList{"vnc://bob:@h", "--passwd", passwd}
        << QStringList{"host=h", "port=-1", "user=bob", "password=Pfile123"};
    QTest::newRow("CA file named relative to the working directory") << QStringList{"-x509ca=ca.pem"}
                                                                     << QStringList{"cafile=%DIR%/ca.pem"};
    QTest::newRow("window options")
        << QStringList{"--view-only", "vnc://h", "--fullscreen", "--remote-resize", "--reconnect", "--keysyms-only",
                       "--no-bell-flash"}
        << QStringList{"host=h", "port=-1", "window=view-only fullscreen remote-resize reconnect keysyms-only no-bell-flash"};
    QTest::newRow("touch and screen options") << QStringList{"--classic-taps", "vnc://h", "--touchpad", "--logical-pixels"}
                                              << QStringList{"host=h", "port=-1", "window=touchpad classic-taps logical-pixels"};
    QTest::newRow("listen on the default port") << QStringList{"--listen"} << QStringList{"listen=5500"};
    QTest::newRow("listen on a port, with a quality") << QStringList{"--listen", "5600", "3"}
                                                      << QStringList{"listen=5600", "quality=3"};
    QTest::newRow("listen with the port after =") << QStringList{"-listen=5601", "--view-only"}
                                                  << QStringList{"listen=5601", "window=view-only"};
    QTest::newRow("every URL argument is wiped, even a Qt option's value")
        << QStringList{"vnc://bob:s3cret@h", "1", "-qwindowtitle", "vnc://:other@x"}
        << QStringList{"host=h", "port=-1", "quality=1", "user=bob", "password=s3cret",
                       "cmdline=urlreport vnc://bob:xxxxxx@h 1 -qwindowtitle vnc://:xxxxx@x"};
}

void ShellArgsTest::acceptedArgumentsReachTheWindow()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, differences);

    QMap<QString, QString> expected{{"host", "localhost"}, {"port", "0"},    {"user", ""},
                                    {"password", "<none>"}, {"quality", "4"}, {"security", ""},
                                    {"cafile", ""},         {"platform", "offscreen"},
                                    {"window", ""},         {"listen", "0"},
                                    {"cmdline", QStringList(QStringList{"urlreport"} + expanded(args)).join(' ')}};
    for (const QString &difference : expanded(differences))
        expected.insert(difference.section(QLatin1Char('='), 0, 0), difference.section(QLatin1Char('='), 1));

    const ProcessRun r = run(QStringLiteral(SHELL_PROBE), QStringLiteral("urlreport"), args);
    QVERIFY2(r.exitCode == 7, qPrintable(r.err.join(QLatin1Char('\n'))));
    const QMap<QString, QString> report = reportOf(r.out);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(report.value(it.key(), QStringLiteral("<missing>")), it.value());
}

void ShellArgsTest::refusedArgumentsExitWithTwo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    QTest::newRow("other scheme") << QStringList{"http://host"} << "scheme";
    QTest::newRow("spaces") << QStringList{"vnc://two words"} << "not a URL";
    QTest::newRow("no host") << QStringList{"vnc://"} << "no host";
    QTest::newRow("password, no host") << QStringList{"vnc://:pw1234@"} << "no host";
    QTest::newRow("scheme without slashes") << QStringList{"vnc:host"} << "give a display number";
    QTest::newRow("typed port below 100") << QStringList{"h::50"} << "ports below 100 cannot be used";
    QTest::newRow("typed display not a number") << QStringList{"h:one"} << "give a display number after \":\"";
    QTest::newRow("typed IPv6 without brackets") << QStringList{"fe80::1:2:3"} << "write an IPv6 address in brackets";
    QTest::newRow("typed IPv6 not closed") << QStringList{"[::1:1"} << "the IPv6 address has no closing ]";
    QTest::newRow("typed space") << QStringList{"two words:1"} << "\"two words\" is no host name";
    QTest::newRow("port too large") << QStringList{"vnc://host:65536"} << "not a URL";
    QTest::newRow("port not a number") << QStringList{"vnc://host:abc"} << "not a URL";
    QTest::newRow("negative port") << QStringList{"vnc://host:-1"} << "not a URL";
    QTest::newRow("path, user name shown") << QStringList{"vnc://bob:pw1234@host/desktop"}
                                           << "\"vnc://bob:xxxxxx@host/desktop\": a server address has no path";
    QTest::newRow("query") << QStringList{"vnc://host?view=1"} << "query";
    QTest::newRow("empty") << QStringList{""} << "empty";
    QTest::newRow("quality not a number") << QStringList{"vnc://h", "high"} << "invalid quality \"high\"";
    QTest::newRow("quality too high") << QStringList{"vnc://h", "5"} << "invalid quality \"5\": give auto, 1, 2 or 3";
    QTest::newRow("--quality 0") << QStringList{"--quality", "0"} << "invalid quality \"0\": give auto, 1, 2 or 3";
    QTest::newRow("--quality a word") << QStringList{"--quality=automatic"} << "invalid quality \"automatic\"";
    QTest::newRow("--quality without its level") << QStringList{"vnc://h", "--quality"}
                                                 << "option \"--quality\" needs a value";
    QTest::newRow("quality twice") << QStringList{"--quality", "1", "vnc://h", "3"}
                                   << "the quality is given twice (\"1\" and \"3\"): give --quality or QUALITY";
    QTest::newRow("quality after --listen") << QStringList{"--listen", "5600", "4"} << "invalid quality \"4\"";
    QTest::newRow("one argument too many") << QStringList{"vnc://h", "1", "vnc://:pw1234@other"}
                                           << "unexpected argument \"vnc://:xxxxxx@other\"";
    QTest::newRow("unknown option") << QStringList{"--zoom"} << "unknown option \"--zoom\"";
    QTest::newRow("unknown option after the URL") << QStringList{"vnc://:pw1234@h", "1", "-zoom=yes"}
                                                  << "unknown option \"-zoom\"";
    QTest::newRow("value for a window flag") << QStringList{"--fullscreen=yes"}
                                             << "option \"--fullscreen\" takes no value";
    QTest::newRow("listen and a URL") << QStringList{"--listen", "vnc://:pw1234@h"}
                                      << "--listen waits for a server to connect: give no server address "
                                         "(\"vnc://:xxxxxx@h\")";
    QTest::newRow("listen on port 0") << QStringList{"--listen", "0"} << "invalid port \"0\" for --listen";
    QTest::newRow("listen on a word") << QStringList{"--listen=high"} << "invalid port \"high\" for --listen";
    QTest::newRow("value for a flag") << QStringList{"--help=yes"} << "option \"--help\" takes no value";
    QTest::newRow("--passwd without its file") << QStringList{"vnc://h", "--passwd"}
                                               << "option \"--passwd\" needs a value";
    QTest::newRow("unknown security type") << QStringList{"--security", "VncAuth,Kerberos", "vnc://h"}
                                           << "unknown security type \"Kerberos\"; known types: X509Plain";
    QTest::newRow("gateway with a space") << QStringList{"--via", "a b", "vnc://h"}
                                          << "invalid gateway \"a b\" for --via";
    QTest::newRow("gateway port too large") << QStringList{"--via", "me@gw:70000", "vnc://h"}
                                            << "invalid gateway \"me@gw:70000\" for --via";
    QTest::newRow("empty repeater ID") << QStringList{"--repeater-id=", "vnc://h"} << "invalid ID for --repeater-id";
    QTest::newRow("listen through a gateway") << QStringList{"--listen", "--via", "gw"}
                                              << "--via and --repeater-id reach out to one";
    QTest::newRow("empty security list") << QStringList{"vnc://h", "--security="} << "no security type given";
    QTest::newRow("missing password file") << QStringList{"--passwd", "%DIR%/none", "vnc://h"}
                                           << "cannot use the password file \"%DIR%/none\": no such file";
    QTest::newRow("password file is a directory") << QStringList{"--passwd", "%DIR%"}
                                                  << "cannot use the password file \"%DIR%\": it is a directory";
    QTest::newRow("password file too short") << QStringList{"--passwd", "short"}
                                             << "cannot use the password file \"short\": it is shorter than 8 bytes";
    QTest::newRow("missing CA file") << QStringList{"vnc://h", "--x509ca", "none.pem"}
                                     << "cannot use the CA file \"none.pem\": no such file";
}

void ShellArgsTest::refusedArgumentsExitWithTwo()
{
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    const ProcessRun r = run(QStringLiteral(VEMO_BINARY), QStringLiteral("vemo"), args, noDisplayEnvironment());
    const QString err = r.err.join(QLatin1Char('\n'));
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.size(), 2);
    QVERIFY2(r.err.at(0).startsWith(QLatin1String("vemo: ")), qPrintable(err));
    QVERIFY2(err.contains(expanded({why}).constFirst()), qPrintable(err));
    QCOMPARE(r.err.at(1), QStringLiteral("Try 'vemo --help'."));
    QVERIFY2(!err.contains(QLatin1String("pw1234")), qPrintable(err));
}

void ShellArgsTest::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("lines");
    const QStringList english{
        "Usage: /usr/bin/vemo [OPTIONS] [ADDRESS [QUALITY]]",
        "  ADDRESS           host, host:DISPLAY, host::PORT, [IPv6 address]:DISPLAY,",
        "                    vnc://[user][:password@]host[:port]; a number below 100",
        "  NAME              a saved server, or a .tigervnc connection file;",
        "  QUALITY           as --quality: auto (default), 1, 2 or 3",
        "  --quality LEVEL   auto (the default) follows the link; 1 high,",
        "                    2 medium, 3 low (256 colours)",
        "  -h, --help        show this help and exit",
        "  --version         show the version and exit",
        "  --passwd FILE     read the password from FILE (vncpasswd -f); the URL's wins",
        "  --security LIST   allow only these security types, e.g. X509Vnc,VncAuth",
        "  --x509ca FILE     trust the CA certificates in FILE, not the system's",
        "  --via GATEWAY     reach the server through SSH: GATEWAY is [user@]host[:port],",
        "  --repeater-id ID  ADDRESS is a VNC repeater's: ask it for the server with ID",
        "  --view-only       show the desktop; send no keys, clicks or clipboard",
        "  --fullscreen      start in full screen",
        "  --remote-resize   ask the server to fit its desktop to the window",
        "                    (always in full screen)",
        "  --reconnect       after a lost connection, reconnect by itself",
        "  --keysyms-only    send keys as symbols only, never by their place on",
        "  --no-bell-flash   when the server rings its bell, beep without",
        "                    flashing the window's frame",
        "  --listen          wait for a server to connect (default port 5500)",
        "  --touchpad        touchpad mode: a finger moves the pointer, a tap",
        "                    clicks where the pointer is",
        "  --classic-taps    a two-finger tap middle-clicks and three fingers",
        "                    open the menu (not right and middle click)",
        "  --verbose         print what vemo does on standard error",
        "   or: /usr/bin/vemo [OPTIONS] --listen [PORT [QUALITY]]",
        "Qt's own options (such as -platform NAME) may be given too."};
    QTest::newRow("long") << QStringList{"--help"} << "" << english;
    QTest::newRow("short, after a URL") << QStringList{"vnc://h", "-h"} << "" << english;
    QTest::newRow("before a bad argument") << QStringList{"--help", "--passwd", "/none"} << "" << english;
    QTest::newRow("version, before a bad argument") << QStringList{"--version", "vnc://h", "9"} << ""
                                                    << QStringList{"vemo " VEMO_VERSION};
    QTest::newRow("German") << QStringList{"--help"} << "de"
                            << QStringList{"Aufruf: /usr/bin/vemo [OPTIONEN] [ADRESSE [QUALITÄT]]",
                                           "  --passwd DATEI    liest das Passwort aus DATEI (vncpasswd -f); URL geht vor",
                                           "  --via GATEWAY     erreicht den Server über SSH: GATEWAY ist [Benutzer@]Rechner[:Port],"};
}

void ShellArgsTest::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, language);
    QFETCH(QStringList, lines);
    QProcessEnvironment env = noDisplayEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QLatin1String(name));
    if (!language.isEmpty()) {
        env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), language);
    } else {
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    }
    const ProcessRun r = run(QStringLiteral(VEMO_BINARY), QStringLiteral("/usr/bin/vemo"), args, env);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.value(0), lines.first());
    for (const QString &line : lines)
        QVERIFY2(r.out.contains(line), qPrintable(r.out.join(QLatin1Char('\n'))));
    QVERIFY2(!r.err.join(QLatin1Char('\n')).contains(QLatin1String("Starting main()")),
             qPrintable(r.err.join(QLatin1Char('\n'))));
}

void ShellArgsTest::passwordIsWipedFromTheRunningProcess()
{
    const quint16 port = closedPort();
    QVERIFY(port);
    const QString secret = QStringLiteral("Sw0rdfish42");
    const QString url = QStringLiteral("vnc://bob:%1@127.0.0.1:%2").arg(secret).arg(port);

    QProcess p;
    QProcessEnvironment env = quietEnvironment();
    // Every trace there is, so that none of them can show the password:
    // vemo's debug lines by --verbose, Qt's by the rules.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.*.debug=true\n*.info=true"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEMO_BINARY), {url, QStringLiteral("--verbose")});
    QVERIFY(p.waitForStarted());
    const EndProcess end{p};
    QByteArray output;
    const auto collect = [&] { output += p.readAllStandardError() + p.readAllStandardOutput(); return output; };
    QTRY_VERIFY_WITH_TIMEOUT(collect().contains("Entering event loop"), 20000);

    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    QVERIFY(argv.size() >= 2);
    QCOMPARE(argv.at(1), QStringLiteral("vnc://bob:%1@127.0.0.1:%2")
                             .arg(QString(secret.size(), QLatin1Char('x'))).arg(port).toLatin1());

    // The connection fails (nothing listens); let the failure be traced too.
    QTRY_VERIFY_WITH_TIMEOUT(collect().contains("about to quit"), 20000);
    p.kill();
    p.waitForFinished();
    collect();
    QVERIFY2(!output.contains(secret.toLatin1()), output.constData());
    QVERIFY2(output.contains("vemo.session: "), output.constData());
}

QTEST_GUILESS_MAIN(ShellArgsTest)

#include "shell_args_test.moc"

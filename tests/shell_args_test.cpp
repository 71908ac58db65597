// The command line: vemo [URL [QUALITY]]. Which server the window is given,
// which arguments are refused, and that a password never stays visible.
#include "shell_process.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

using namespace shelltest;

namespace {

QProcessEnvironment quietEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vemo.performance.info=true"));
    return env;
}

struct Run {
    int exitCode = -999;
    QString out;
    QString err;
};

Run run(const QString &program, const QString &argv0, const QStringList &args)
{
    const ProcessRun r = runAs(program, argv0, args, quietEnvironment());
    return {r.exitCode, r.out.join(QLatin1Char('\n')), r.err.join(QLatin1Char('\n'))};
}

// "key=value" lines of the address report.
QString reported(const QString &out, const QString &key)
{
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("<missing>");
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
    void acceptedAddressReachesTheWindow_data();
    void acceptedAddressReachesTheWindow();
    void refusedArgumentsExitWithTwo_data();
    void refusedArgumentsExitWithTwo();
    void helpPrintsUsage_data();
    void helpPrintsUsage();
    void passwordIsWipedFromTheRunningProcess();
};

void ShellArgsTest::acceptedAddressReachesTheWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("cmdline");
    QTest::addColumn<QString>("quality");

    QTest::newRow("no argument: local display 0")
        << QStringList{} << "localhost" << 0 << "" << "urlreport" << "";
    QTest::newRow("host only") << QStringList{"vnc://example.org"} << "example.org" << -1 << ""
                               << "urlreport vnc://example.org" << "";
    QTest::newRow("display number") << QStringList{"vnc://10.1.2.3:2"} << "10.1.2.3" << 2 << ""
                                    << "urlreport vnc://10.1.2.3:2" << "";
    QTest::newRow("port and quality") << QStringList{"vnc://127.0.0.1:5901", "3"} << "127.0.0.1" << 5901
                                      << "" << "urlreport vnc://127.0.0.1:5901 3" << "3";
    QTest::newRow("password") << QStringList{"vnc://:s3cret@host:1"} << "host" << 1 << "s3cret"
                              << "urlreport vnc://:xxxxxx@host:1" << "";
    QTest::newRow("encoded password") << QStringList{"vnc://:p%40ss@host"} << "host" << -1 << "p@ss"
                                      << "urlreport vnc://:xxxxxx@host" << "";
    QTest::newRow("IPv6 address") << QStringList{"vnc://[::1]:3"} << "::1" << 3 << ""
                                   << "urlreport vnc://[::1]:3" << "";
    QTest::newRow("upper-case scheme, trailing slash") << QStringList{"VNC://Server.Example/"}
                                                       << "server.example" << -1 << ""
                                                       << "urlreport VNC://Server.Example/" << "";
}

void ShellArgsTest::acceptedAddressReachesTheWindow()
{
    QFETCH(QStringList, args);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(QString, cmdline);
    QFETCH(QString, quality);

    const Run r = run(QStringLiteral(SHELL_PROBE), QStringLiteral("urlreport"), args);
    QCOMPARE(r.exitCode, 7);
    QCOMPARE(reported(r.out, QStringLiteral("host")), host);
    QCOMPARE(reported(r.out, QStringLiteral("port")), QString::number(port));
    QCOMPARE(reported(r.out, QStringLiteral("password")), password);
    QCOMPARE(reported(r.out, QStringLiteral("cmdline")), cmdline);
    QCOMPARE(reported(r.out, QStringLiteral("quality")), quality);
}

void ShellArgsTest::refusedArgumentsExitWithTwo_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("why");
    QTest::newRow("other scheme") << "http://host" << "scheme";
    QTest::newRow("no scheme") << "localhost:5900" << "scheme";
    QTest::newRow("plain word") << "garbage" << "scheme";
    QTest::newRow("spaces") << "vnc://two words" << "not a URL";
    QTest::newRow("no host") << "vnc://" << "no host";
    QTest::newRow("password, no host") << "vnc://:pw1234@" << "no host";
    QTest::newRow("scheme without slashes") << "vnc:host" << "no host";
    QTest::newRow("port too large") << "vnc://host:65536" << "not a URL";
    QTest::newRow("port not a number") << "vnc://host:abc" << "not a URL";
    QTest::newRow("negative port") << "vnc://host:-1" << "not a URL";
    QTest::newRow("user name") << "vnc://bob:pw1234@host" << "user name";
    QTest::newRow("path") << "vnc://host/desktop" << "path";
    QTest::newRow("query") << "vnc://host?view=1" << "query";
    QTest::newRow("empty") << "" << "empty";
    QTest::newRow("unknown option") << "--fullscreen" << "unknown option";
}

void ShellArgsTest::refusedArgumentsExitWithTwo()
{
    QFETCH(QString, argument);
    QFETCH(QString, why);
    const Run r = run(QStringLiteral(VEMO_BINARY), QStringLiteral("vemo"), {argument});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith(QLatin1String("vemo: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(why), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("--help")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QLatin1String("pw1234")), qPrintable(r.err));
    // Refused before the platform starts: not even the first milestone.
    QVERIFY2(!r.err.contains(QLatin1String("Starting main()")), qPrintable(r.err));
}

void ShellArgsTest::helpPrintsUsage_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("long") << "--help";
    QTest::newRow("short") << "-h";
}

void ShellArgsTest::helpPrintsUsage()
{
    QFETCH(QString, option);
    const Run r = run(QStringLiteral(VEMO_BINARY), QStringLiteral("/usr/bin/vemo"), {option});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QLatin1String("Usage: /usr/bin/vemo [URL [QUALITY]]\n")), qPrintable(r.out));
    QVERIFY(r.out.contains(QLatin1String("vnc://[:password@]host[:port]")));
    QVERIFY(!r.err.contains(QLatin1String("Starting main()")));
}

void ShellArgsTest::passwordIsWipedFromTheRunningProcess()
{
    const quint16 port = closedPort();
    QVERIFY(port);
    const QString secret = QStringLiteral("Sw0rdfish42");
    const QString url = QStringLiteral("vnc://:%1@127.0.0.1:%2").arg(secret).arg(port);

    QProcess p;
    QProcessEnvironment env = quietEnvironment();
    // Every trace there is, so that none of them can show the password.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("*.debug=true\n*.info=true"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEMO_BINARY), {url});
    QVERIFY(p.waitForStarted());
    const EndProcess end{p};
    QByteArray output;
    const auto collect = [&] { output += p.readAllStandardError() + p.readAllStandardOutput(); return output; };
    QTRY_VERIFY_WITH_TIMEOUT(collect().contains("Entering event loop"), 20000);

    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    QVERIFY(argv.size() >= 2);
    QCOMPARE(argv.at(1), QStringLiteral("vnc://:%1@127.0.0.1:%2")
                             .arg(QString(secret.size(), QLatin1Char('x'))).arg(port).toLatin1());

    // The connection fails (nothing listens); let the failure be traced too.
    QTRY_VERIFY_WITH_TIMEOUT(collect().contains("about to quit"), 20000);
    p.kill();
    p.waitForFinished();
    collect();
    QVERIFY2(!output.contains(secret.toLatin1()), output.constData());
}

QTEST_GUILESS_MAIN(ShellArgsTest)

#include "shell_args_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The program's modes without a window, run as the real binary in a session
// with no display: --help and --version answer and exit, and --class-script
// writes the handout and the learners' config.ini files for their owner only.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    bool crashed = true;
    QString out;
    QString err;
};

/// Runs the program with no display to reach: no X server, no Wayland
/// socket, no platform named, as on a terminal over ssh.
Run runProgram(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QORVEX_BINARY_DIR "/qorvex"), arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool othersMayRead(const QString &path)
{
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return (QFile(path).permissions() & others) != QFileDevice::Permissions();
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void classScriptWritesForTheOwnerOnly();
};

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("said");
    const QStringList usage{QStringLiteral("qorvex"), QStringLiteral("--class-script"), QStringLiteral("--version")};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                               << QStringList{QStringLiteral("Qorvex " QORVEX_VERSION)};
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << QStringList{QStringLiteral("Qorvex " QORVEX_VERSION)};
}

void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, said);
    const Run run = runProgram(arguments);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
    for (const QString &text : said)
        QVERIFY2(run.out.contains(text), qPrintable(run.out + run.err));
}

void TestCommandLine::classScriptWritesForTheOwnerOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString roster = dir.filePath(QStringLiteral("名单.txt"));
    {
        QFile file(roster);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("stu01\t张三\nstu13\t王 五\n").toUtf8());
    }
    // An earlier handout, readable by everyone as files used to be written.
    const QString handout = dir.filePath(QStringLiteral("名单-账号.txt"));
    {
        QFile file(handout);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("stu01\t张三\tkept-pass\n").toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther));
    }

    const Run run = runProgram(
        {QStringLiteral("--class-script"), roster, QStringLiteral("--server"), QStringLiteral("192.168.1.10")});
    QVERIFY2(!run.crashed && run.exitCode == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("CREATE LOGIN [stu13]")));

    QFile written(handout);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    QVERIFY2(text.contains(QStringLiteral("stu01\t张三\tkept-pass\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("stu13\t王 五\t")), qPrintable(text));
    QVERIFY(!othersMayRead(handout));
    for (const QString &login : {QStringLiteral("stu01"), QStringLiteral("stu13")}) {
        const QString config = dir.filePath(QStringLiteral("名单-config/%1/config.ini").arg(login));
        QVERIFY2(QFile::exists(config), qPrintable(config));
        QVERIFY2(!othersMayRead(config), qPrintable(config));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"

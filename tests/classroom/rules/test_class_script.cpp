// SPDX-License-Identifier: GPL-3.0-or-later
// The class's set-up: the roster read in either encoding, passwords kept or
// made up, the script's batches (each part runs again without harm), the
// handout and the learners' config.ini files.
#include "classroom/rules/ClassScript.h"
#include "components/text/Cp936.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using ClassScript::Learner;

Q_DECLARE_METATYPE(QList<Learner>)

namespace {

QString fixedPassword()
{
    return QStringLiteral("made-up");
}

} // namespace

class TestClassScript : public QObject
{
    Q_OBJECT

private slots:
    void readsRoster_data();
    void readsRoster();
    void rosterProblems_data();
    void rosterProblems();
    void madePasswordsReadWell();
    void scriptQuotesAndGuards();
    void scriptSplitsAtGoLines();
    void handoutGivesPasswordsBack();
    void handoutPagesOnePerLearner();
    void configIniIsCodePage936();
    void secretsAreForTheOwnerOnly_data();
    void secretsAreForTheOwnerOnly();
};

void TestClassScript::readsRoster_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<Learner>>("expected");
    const Learner stu01{QStringLiteral("stu01"), QStringLiteral("张三"), QStringLiteral("made-up"), false};
    const Learner stu02{QStringLiteral("stu02"), QStringLiteral("李四"), QStringLiteral("pw'2"), true};
    QTest::newRow("tabs, comment and blank lines")
        << QStringLiteral("# 登录名 姓名 密码\n\nstu01\t张三\n  stu02\t\t李四 \tpw'2  \r\n").toUtf8()
        << QList<Learner>{stu01, stu02};
    QTest::newRow("utf-8 with byte order mark")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("stu01\t张三\r\n").toUtf8() << QList<Learner>{stu01};
    QTest::newRow("code page 936") << Cp936::encode(QStringLiteral("stu01\t张三\r\nstu02\t李四\tpw'2\r\n"))
                                   << QList<Learner>{stu01, stu02};
    QTest::newRow("earlier handout's password")
        << QStringLiteral("stu03\t王五\n").toUtf8()
        << QList<Learner>{{QStringLiteral("stu03"), QStringLiteral("王五"), QStringLiteral("given-before"), true}};
    QTest::newRow("roster's password before the earlier one")
        << QStringLiteral("stu03\t王五\tnew-one\n").toUtf8()
        << QList<Learner>{{QStringLiteral("stu03"), QStringLiteral("王五"), QStringLiteral("new-one"), true}};
    // Only tabs part the fields: a name may hold spaces, and so may a password.
    QTest::newRow("name with a space") << QStringLiteral("stu13\t王 五\n").toUtf8()
                                       << QList<Learner>{{QStringLiteral("stu13"), QStringLiteral("王 五"),
                                                          QStringLiteral("made-up"), false}};
    QTest::newRow("name and password with spaces")
        << QStringLiteral("stu14\tAnna Li\tmy pass\n").toUtf8()
        << QList<Learner>{{QStringLiteral("stu14"), QStringLiteral("Anna Li"), QStringLiteral("my pass"), true}};
}

void TestClassScript::readsRoster()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<Learner>, expected);
    const QHash<QString, QString> earlier{{QStringLiteral("stu03"), QStringLiteral("given-before")}};
    const ClassScript::Roster roster = ClassScript::readRoster(bytes, earlier, fixedPassword);
    QCOMPARE(roster.problems, QStringList());
    QCOMPARE(roster.learners, expected);
}

void TestClassScript::rosterProblems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("learners");
    QTest::newRow("login alone") << "stu01\nstu02\t李四"
                                 << "第 1 行：应写登录名" << 1;
    QTest::newRow("four fields") << "stu01\t张\t三\tpw"
                                 << "第 1 行：应写登录名" << 0;
    QTest::newRow("bracket in login") << "stu]01\t张三"
                                      << "登录名“stu]01”只能由字母、数字和下划线组成" << 0;
    QTest::newRow("chinese login") << "# 名单\n张三\t张三"
                                   << "第 2 行：登录名“张三”只能" << 0;
    QTest::newRow("reserved") << "DBO\t管理员"
                              << "登录名“DBO”是 SQL Server 保留的名字。" << 0;
    QTest::newRow("twice, any case") << "stu01\t张三\nSTU01\t李四"
                                     << "第 2 行：登录名“STU01”重复了。" << 1;
    // Spaces part nothing: a line without tabs, or a login with a space,
    // is refused rather than split where the teacher may not have meant.
    QTest::newRow("space in login") << "stu01\t张三\nstu 05\t空格"
                                    << "第 2 行：登录名“stu 05”里有空格" << 1;
    QTest::newRow("spaces only") << "stu01 张三"
                                 << "第 1 行：登录名“stu01 张三”里有空格" << 0;
    QTest::newRow("name without a login") << "\t张三"
                                          << "第 1 行：应写登录名" << 0;
}

void TestClassScript::rosterProblems()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QFETCH(int, learners);
    const ClassScript::Roster roster = ClassScript::readRoster(text.toUtf8(), {}, fixedPassword);
    QCOMPARE(roster.problems.size(), 1);
    QVERIFY2(roster.problems.first().contains(problem), qPrintable(roster.problems.first()));
    QCOMPARE(roster.learners.size(), learners);
}

void TestClassScript::madePasswordsReadWell()
{
    static const QRegularExpression readable(
        QStringLiteral("^[a-hjkmnp-z2-9]{4}-[a-hjkmnp-z2-9]{4}-[a-hjkmnp-z2-9]{4}$"));
    const QString first = ClassScript::makePassword();
    QVERIFY2(readable.match(first).hasMatch(), qPrintable(first));
    QVERIFY(first.size() >= 10);
    QVERIFY(first != ClassScript::makePassword());
}

void TestClassScript::scriptQuotesAndGuards()
{
    const QList<Learner> learners{{QStringLiteral("stu01"), QStringLiteral("张三"), QStringLiteral("it's"), true}};
    const QString script = ClassScript::script(learners);
    // A quote in a password is doubled; the login is bracketed.
    QVERIFY(script.contains(QStringLiteral("CREATE LOGIN [stu01] WITH PASSWORD = N'it''s', DEFAULT_DATABASE = "
                                           "[mstest], CHECK_POLICY = OFF;")));
    QVERIFY(script.contains(QStringLiteral("CREATE USER [stu01] FOR LOGIN [stu01] WITH DEFAULT_SCHEMA = [stu01];")));
    // CREATE SCHEMA runs as a batch of its own, only where the schema is missing.
    QVERIFY(script.contains(QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.schemas WHERE name = N'stu01')\n"
                                           "    EXEC(N'CREATE SCHEMA [stu01] AUTHORIZATION [stu01]');")));
    QVERIFY(script.contains(QStringLiteral("GRANT SELECT, REFERENCES ON SCHEMA::dbo TO [stu01];")));
    // Logins are made in master, the rest in mstest; every creation is guarded.
    QVERIFY(script.indexOf(QStringLiteral("USE [master];")) < script.indexOf(QStringLiteral("CREATE LOGIN")));
    QVERIFY(script.indexOf(QStringLiteral("USE [mstest];")) < script.indexOf(QStringLiteral("CREATE USER")));
    QCOMPARE(script.count(QStringLiteral("IF NOT EXISTS")), 8);
    // The trigger: made anew on every run, alone in its batch, telling the class's text.
    const QStringList batches = ClassScript::batches(script);
    const QString trigger = batches.at(batches.size() - 4);
    QVERIFY(trigger.startsWith(QStringLiteral("CREATE TRIGGER [班级共用表保护] ON DATABASE")));
    QVERIFY(
        trigger.contains(QStringLiteral("RAISERROR(N'这是全班共用的表，不能修改。请在自己的练习表上练习。', 16, 1);")));
    QVERIFY(trigger.contains(QStringLiteral("IS_MEMBER('db_owner') = 0")));
    QVERIFY(batches.at(batches.size() - 5).contains(QStringLiteral("DROP TRIGGER [班级共用表保护] ON DATABASE;")));
    // Every learner joins the role that may record attempts.
    QVERIFY(batches.at(batches.size() - 3).contains(QStringLiteral("ALTER ROLE [练习学员] ADD MEMBER [stu01];")));
    // Last, the roster: its table where missing, each learner's name set or added, the learners kept out.
    QVERIFY(batches.at(batches.size() - 2).contains(QStringLiteral("CREATE TABLE [dbo].[学员名单]")));
    QVERIFY(
        batches.last().contains(QStringLiteral("UPDATE [dbo].[学员名单] SET 姓名 = N'张三' WHERE 登录名 = N'stu01';")));
    QVERIFY(batches.last().contains(
        QStringLiteral("IF NOT EXISTS (SELECT * FROM [dbo].[学员名单] WHERE 登录名 = N'stu01')\n"
                       "    INSERT INTO [dbo].[学员名单] (登录名, 姓名) VALUES (N'stu01', N'张三');")));
    QVERIFY(batches.last().contains(QStringLiteral("DENY SELECT ON [学员名单] TO [练习学员];")));
}

void TestClassScript::scriptSplitsAtGoLines()
{
    QCOMPARE(ClassScript::batches(QStringLiteral("SELECT 1\r\ngo\r\n\r\nGO\n  GO  \nSELECT 'GO'\nSELECT 2 -- GO\n")),
             QStringList({QStringLiteral("SELECT 1"), QStringLiteral("SELECT 'GO'\nSELECT 2 -- GO\n")}));
    const QList<Learner> learners{{QStringLiteral("a"), QStringLiteral("甲"), QStringLiteral("p"), true}};
    // Heading and parts: logins, users, schemas, rights, the assignments' tables, the trigger's drop and creation,
    // the record's role, the roster's table and its rows.
    QCOMPARE(ClassScript::batches(ClassScript::script(learners)).size(), 11);
}

void TestClassScript::handoutGivesPasswordsBack()
{
    const QList<Learner> learners{
        {QStringLiteral("stu01"), QStringLiteral("张三"), QStringLiteral("abcd-efgh-jkmn"), false},
        {QStringLiteral("stu02"), QStringLiteral("李四"), QStringLiteral("pw'2"), true}};
    const QByteArray handout = ClassScript::handout(learners, QStringLiteral("192.168.1.10"));
    QVERIFY(handout.startsWith("\xEF\xBB\xBF"));
    QVERIFY(QString::fromUtf8(handout).contains(QStringLiteral("stu01\t张三\tabcd-efgh-jkmn\n")));
    QVERIFY(QString::fromUtf8(handout).contains(QStringLiteral("192.168.1.10")));
    const QHash<QString, QString> passwords = ClassScript::handoutPasswords(handout);
    QCOMPARE(passwords.size(), 2);
    QCOMPARE(passwords.value(QStringLiteral("stu01")), QStringLiteral("abcd-efgh-jkmn"));
    QCOMPARE(passwords.value(QStringLiteral("stu02")), QStringLiteral("pw'2"));
}

void TestClassScript::handoutPagesOnePerLearner()
{
    const QList<Learner> learners{
        {QStringLiteral("stu01"), QStringLiteral("张<三>"), QStringLiteral("abcd-efgh-jkmn"), false},
        {QStringLiteral("stu02"), QStringLiteral("李四"), QStringLiteral("pw&'2"), true}};
    const QString html = QString::fromUtf8(ClassScript::handoutPages(learners, QStringLiteral("192.168.1.10,1433")));
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    // A page each, a break after every page but the last.
    QCOMPARE(html.count(QStringLiteral("<section class=\"learner\">")), 2);
    QVERIFY(html.contains(QStringLiteral("page-break-after: always")));
    const qsizetype second = html.indexOf(QStringLiteral("<section"), html.indexOf(QStringLiteral("<section")) + 1);
    const QString first = html.left(second);
    // Each page holds its own learner's name (escaped), login and password, the server and how to start.
    QVERIFY(first.contains(QStringLiteral("<h1>张&lt;三&gt; 的 SQL 练习账号</h1>")));
    QVERIFY(first.contains(QStringLiteral(">stu01<")));
    QVERIFY(first.contains(QStringLiteral(">abcd-efgh-jkmn<")));
    QVERIFY(!first.contains(QStringLiteral("stu02")));
    QVERIFY(first.contains(QStringLiteral("<td>192.168.1.10,1433</td>")));
    QVERIFY(first.contains(QStringLiteral("<td>mstest</td>")));
    QVERIFY(first.contains(QStringLiteral("连接远程SQL数据库")));
    QVERIFY(first.contains(QStringLiteral("config.ini")));
    QVERIFY(html.mid(second).contains(QStringLiteral(">pw&amp;&#39;2<"))
            || html.mid(second).contains(QStringLiteral(">pw&amp;'2<")));
    // Without a server the placeholder stands in its place.
    QVERIFY(QString::fromUtf8(ClassScript::handoutPages(learners, QString()))
                .contains(QStringLiteral("<td>%1</td>").arg(ClassScript::serverPlaceholder)));
}

void TestClassScript::configIniIsCodePage936()
{
    const Learner learner{QStringLiteral("stu01"), QStringLiteral("张三"), QStringLiteral("abcd-efgh-jkmn"), false};
    const QByteArray named = ClassScript::configIni(learner, QStringLiteral("192.168.1.10,1433"));
    QVERIFY(!Cp936::isValidUtf8(named));
    const QString text = Cp936::decode(named);
    QVERIFY(
        text.contains(QStringLiteral("[config]\r\nip=192.168.1.10,1433\r\n用户名=stu01\r\n密码=abcd-efgh-jkmn\r\n")));
    const QString open = Cp936::decode(ClassScript::configIni(learner, QString()));
    QVERIFY(open.contains(QStringLiteral("ip=") + ClassScript::serverPlaceholder + QStringLiteral("\r\n")));
}

void TestClassScript::secretsAreForTheOwnerOnly_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::addColumn<int>("beforePermissions");
    const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QTest::newRow("new file") << QByteArray() << 0;
    QTest::newRow("earlier file readable by all")
        << QByteArray("an earlier, longer handout")
        << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QTest::newRow("earlier file writable by all") << QByteArray("old") << int(everyone);
}

void TestClassScript::secretsAreForTheOwnerOnly()
{
    QFETCH(QByteArray, before);
    QFETCH(int, beforePermissions);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("名单-账号.txt"));
    if (!before.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::Permissions::fromInt(beforePermissions)));
    }
    QString error;
    QVERIFY2(ClassScript::writeOwnerOnly(path, "stu01\t张三\tabcd-efgh-jkmn\n", &error), qPrintable(error));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("stu01\t张三\tabcd-efgh-jkmn\n"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(written.permissions() & others, QFileDevice::Permissions());
    QVERIFY(written.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // A folder that is not there: false, and the error says why.
    QVERIFY(!ClassScript::writeOwnerOnly(dir.filePath(QStringLiteral("无/config.ini")), "x", &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestClassScript)
#include "test_class_script.moc"

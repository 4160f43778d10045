// SPDX-License-Identifier: GPL-3.0-or-later
// A class on one SQL Server: every learner logs in with a login of their own
// whose default schema is a schema of the same name. Unqualified names find
// the learner's own table first, then dbo's; dbo's shared tables can be read
// but neither changed nor dropped, and a refusal comes with SQL Server's
// numbers and texts, and the failure box explains it. The class's set-up
// script runs on the server, twice.
#include "support/ProgramFixture.h"

#include "classroom/rules/ClassScript.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/files/IniFile.h"
#include "components/text/Cp936.h"
#include "execution/ErrorExplainer.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString learner = QStringLiteral("stu01");
const QString learnerPassword = QStringLiteral("pw-stu01'x");

bool connectAs(DatabaseConnection &db, const QString &login, const QString &pass)
{
    return db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), login, pass);
}

/// The rows of a query: a row's columns joined by ".", the rows by "|".
QString column(DatabaseConnection &db, const QString &sql)
{
    RecordSet rs;
    rs.bindConnection(&db);
    if (!rs.open(sql))
        return QStringLiteral("error: ") + db.lastError();
    QStringList values;
    for (int i = 0; i < rs.recordCount(); ++i) {
        QStringList row;
        for (int field = 0; field < rs.fieldCount(); ++field)
            row.append(rs.textAt(i, field));
        values.append(row.join(QLatin1Char('.')));
    }
    return values.join(QLatin1Char('|'));
}

/// Runs the script batch by batch, as sqlcmd does, as sa: the failures' texts.
QStringList runScript(const QString &script)
{
    DatabaseConnection db;
    if (!db.connectSqlServer(RemoteServer::address(), QStringLiteral("master"), RemoteServer::user(),
                             RemoteServer::password()))
        return {QStringLiteral("connect: ") + db.lastError()};
    QStringList failures;
    for (const QString &batch : ClassScript::batches(script)) {
        if (!db.executeSql(batch))
            failures.append(db.lastError());
    }
    return failures;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// qorvex --class-script on the roster, naming the test server: the script
/// it prints, or the empty text after a failed run (its error output in error).
QString generateScript(const QString &roster, QString &error)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QORVEX_BINARY_DIR "/qorvex"),
                  {QStringLiteral("--class-script"), roster, QStringLiteral("--server"), RemoteServer::address()});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        error = QString::fromUtf8(process.readAllStandardError()) + process.errorString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The server's logins, users and schemas of a class, and their rights on dbo.
QString classOnServer()
{
    return RemoteServer::rows(
               QStringLiteral("SELECT string_agg(r.rolname || ':' || coalesce(n.nspname, '-') || ':' "
                              "|| has_table_privilege(r.oid, 'dbo.人员信息表', 'SELECT') || "
                              "has_table_privilege(r.oid, 'dbo.人员信息表', 'DELETE'), ' ' ORDER BY r.rolname) "
                              "FROM pg_roles r LEFT JOIN pg_namespace n ON n.nspname = r.rolname "
                              "WHERE r.rolname LIKE 'stu%'"))
        .value(0)
        .value(0);
}

} // namespace

class TestRemoteClass : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void learnerWorksInOwnSchema();
    void teacherWorksInDbo();
    void learnerCannotChangeShared_data();
    void learnerCannotChangeShared();
    void classScriptRunsTwice();
    void teacherSetsUpClassWithProgram();
    void refusalsExplainedInWindow_data();
    void refusalsExplainedInWindow();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestRemoteClass::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestRemoteClass::init()
{
    QVERIFY(RemoteServer::resetFixture());
}

void TestRemoteClass::learnerWorksInOwnSchema()
{
    QVERIFY(RemoteServer::createLearner(learner, learnerPassword));
    DatabaseConnection db;
    QVERIFY2(connectAs(db, learner, learnerPassword), qPrintable(db.lastError()));
    QCOMPARE(column(db, QStringLiteral("SELECT SCHEMA_NAME()")), learner);
    QCOMPARE(column(db, QStringLiteral("SELECT SUSER_SNAME()")), learner);

    // dbo's table is read by its plain name until the learner has one of
    // that name; then the plain name is the learner's and dbo. names dbo's.
    const QString shared = RemoteServer::value(QStringLiteral("SELECT count(*) FROM dbo.人员信息表"));
    QVERIFY(shared.toInt() > 1);
    QCOMPARE(column(db, QStringLiteral("SELECT count(*) FROM 人员信息表")), shared);
    QVERIFY2(db.executeSql(QStringLiteral("SELECT TOP 1 * INTO 人员信息表 FROM dbo.人员信息表")),
             qPrintable(db.lastError()));
    QCOMPARE(column(db, QStringLiteral("SELECT count(*) FROM 人员信息表")), QStringLiteral("1"));
    QCOMPARE(column(db, QStringLiteral("SELECT count(*) FROM dbo.人员信息表")), shared);
    QVERIFY2(db.executeSql(QStringLiteral("DELETE FROM 人员信息表")), qPrintable(db.lastError()));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM stu01.人员信息表")), QStringLiteral("0"));

    // A new table and view land in the learner's schema, as the catalogue says.
    QVERIFY2(db.executeSql(QStringLiteral("CREATE TABLE 学员表 (学号 int PRIMARY KEY, 姓名 varchar(10))")),
             qPrintable(db.lastError()));
    QVERIFY2(db.executeSql(QStringLiteral("CREATE VIEW 学员视图 AS SELECT 姓名 FROM 学员表")),
             qPrintable(db.lastError()));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT table_schema FROM information_schema.tables "
                                                "WHERE table_name = '学员表'")),
             learner);
    QCOMPARE(column(db,
                    QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES "
                                   "WHERE TABLE_NAME IN ('学员表', '学员视图', '人员信息表') "
                                   "ORDER BY TABLE_SCHEMA, TABLE_NAME")),
             QStringLiteral("dbo.人员信息表|stu01.人员信息表|stu01.学员表|stu01.学员视图"));
    QCOMPARE(column(db,
                    QStringLiteral("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS "
                                   "WHERE TABLE_SCHEMA = 'stu01' AND TABLE_NAME = '学员表'")),
             QStringLiteral("学号|姓名"));

    // dbo's keys and foreign keys are in the catalogue views for a learner as for sa.
    for (const QString &view : {QStringLiteral("TABLE_CONSTRAINTS"), QStringLiteral("REFERENTIAL_CONSTRAINTS")}) {
        const QString keys =
            QStringLiteral("SELECT count(*) FROM INFORMATION_SCHEMA.%1 WHERE CONSTRAINT_SCHEMA = 'dbo'").arg(view);
        QVERIFY(RemoteServer::value(keys).toInt() > 0);
        QCOMPARE(column(db, keys), RemoteServer::value(keys));
    }

    // Another learner sees neither the first one's tables nor their rows.
    QVERIFY(RemoteServer::createLearner(QStringLiteral("stu02"), QStringLiteral("pw2")));
    DatabaseConnection other;
    QVERIFY2(connectAs(other, QStringLiteral("stu02"), QStringLiteral("pw2")), qPrintable(other.lastError()));
    QCOMPARE(column(other, QStringLiteral("SELECT count(*) FROM 人员信息表")), shared);
    QVERIFY(!other.executeSql(QStringLiteral("SELECT * FROM 学员表")));
    QCOMPARE(column(other, QStringLiteral("SELECT count(*) FROM sysobjects WHERE name = '学员表'")),
             QStringLiteral("0"));
}

void TestRemoteClass::teacherWorksInDbo()
{
    QVERIFY(RemoteServer::createLearner(learner, learnerPassword));
    DatabaseConnection db;
    QVERIFY2(connectAs(db, RemoteServer::user(), RemoteServer::password()), qPrintable(db.lastError()));
    QCOMPARE(column(db, QStringLiteral("SELECT SCHEMA_NAME()")), QStringLiteral("dbo"));
    QCOMPARE(column(db, QStringLiteral("SELECT SUSER_SNAME()")), RemoteServer::user());
    QVERIFY2(db.executeSql(QStringLiteral("CREATE TABLE 公告表 (编号 int)")), qPrintable(db.lastError()));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT table_schema FROM information_schema.tables "
                                                "WHERE table_name = '公告表'")),
             QStringLiteral("dbo"));
    // A table the teacher adds later is readable by the learners too.
    QVERIFY(db.executeSql(QStringLiteral("INSERT INTO 公告表 VALUES (7)")));
    DatabaseConnection learnerDb;
    QVERIFY2(connectAs(learnerDb, learner, learnerPassword), qPrintable(learnerDb.lastError()));
    QCOMPARE(column(learnerDb, QStringLiteral("SELECT 编号 FROM 公告表")), QStringLiteral("7"));
}

void TestRemoteClass::learnerCannotChangeShared_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    const QString denied =
        QStringLiteral("The %1 permission was denied on the object '人员信息表', database 'mstest', schema 'dbo'.");
    const QString guard = QStringLiteral("这是全班共用的表，不能修改。请在自己的练习表上练习。");
    QTest::newRow("delete") << "DELETE FROM dbo.人员信息表" << 229 << denied.arg(QStringLiteral("DELETE"));
    QTest::newRow("update by plain name")
        << "UPDATE 人员信息表 SET 工资 = 0" << 229 << denied.arg(QStringLiteral("UPDATE"));
    QTest::newRow("insert") << "INSERT INTO dbo.人员信息表 (编号) VALUES (999)" << 229
                            << denied.arg(QStringLiteral("INSERT"));
    QTest::newRow("drop") << "DROP TABLE 人员信息表" << 50000 << guard;
    QTest::newRow("alter") << "ALTER TABLE dbo.人员信息表 ADD 附注 varchar(20)" << 50000 << guard;
    QTest::newRow("create in dbo") << "CREATE TABLE dbo.学员表 (学号 int)" << 2760
                                   << "The specified schema name \"dbo\" either does not exist";
}

void TestRemoteClass::learnerCannotChangeShared()
{
    QFETCH(QString, sql);
    QFETCH(int, number);
    QFETCH(QString, message);
    QVERIFY(RemoteServer::createLearner(learner, learnerPassword));
    const QString before =
        RemoteServer::value(QStringLiteral("SELECT count(*) || '/' || sum(工资) FROM dbo.人员信息表"));
    DatabaseConnection db;
    QVERIFY2(connectAs(db, learner, learnerPassword), qPrintable(db.lastError()));
    QVERIFY(!db.executeSql(sql));
    QCOMPARE(db.lastErrorDetail().code, number);
    QVERIFY2(db.lastError().contains(message), qPrintable(db.lastError()));
    if (number == 50000)
        QVERIFY2(db.lastError().contains(QStringLiteral("The transaction ended in the trigger. The batch has been "
                                                        "aborted.")),
                 qPrintable(db.lastError()));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) || '/' || sum(工资) FROM dbo.人员信息表")), before);
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM information_schema.columns "
                                                "WHERE table_name = '人员信息表' AND column_name = '附注'")),
             QStringLiteral("0"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                                "WHERE table_name = '学员表'")),
             QStringLiteral("0"));
    // The session goes on: the learner's own work is not refused.
    QVERIFY2(db.executeSql(QStringLiteral("SELECT TOP 1 * INTO 人员信息表 FROM dbo.人员信息表")),
             qPrintable(db.lastError()));
    QVERIFY2(db.executeSql(sql.startsWith(QStringLiteral("CREATE")) ? QStringLiteral("CREATE TABLE 学员表 (学号 int)")
                                                                    : QString(sql).remove(QStringLiteral("dbo."))),
             qPrintable(db.lastError()));
}

void TestRemoteClass::classScriptRunsTwice()
{
    QList<ClassScript::Learner> learners{
        {QStringLiteral("stu01"), QStringLiteral("张三"), QStringLiteral("it's-1"), true},
        {QStringLiteral("stu02"), QStringLiteral("李四"), QStringLiteral("pw-2"), true}};
    const QStringList failures = runScript(ClassScript::script(learners));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    const QString once = classOnServer();
    QCOMPARE(once, QStringLiteral("stu01:stu01:truefalse stu02:stu02:truefalse"));

    // Again, with a name added and other passwords for those that exist:
    // nothing fails, the new learner is added, the others stay as they were.
    learners[0].password = QStringLiteral("changed");
    learners.append({QStringLiteral("stu03"), QStringLiteral("王五"), QStringLiteral("pw-3"), true});
    const QStringList again = runScript(ClassScript::script(learners));
    QVERIFY2(again.isEmpty(), qPrintable(again.join(QLatin1Char('\n'))));
    QCOMPARE(classOnServer(), once + QStringLiteral(" stu03:stu03:truefalse"));
    // The roster on the server: every learner once, with the roster's name as it is now.
    QCOMPARE(RemoteServer::rows(QStringLiteral("SELECT 登录名, 姓名 FROM dbo.学员名单 ORDER BY 登录名")),
             (QList<QStringList>{{QStringLiteral("stu01"), QStringLiteral("张三")},
                                 {QStringLiteral("stu02"), QStringLiteral("李四")},
                                 {QStringLiteral("stu03"), QStringLiteral("王五")}}));
    learners[1].name = QStringLiteral("李 四");
    QCOMPARE(runScript(ClassScript::script(learners)), QStringList());
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 姓名 FROM dbo.学员名单 WHERE 登录名 = 'stu02'")),
             QStringLiteral("李 四"));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) FROM dbo.学员名单")), QStringLiteral("3"));

    const QStringList passwords{QStringLiteral("it's-1"), QStringLiteral("pw-2"), QStringLiteral("pw-3")};
    for (qsizetype i = 0; i < learners.size(); ++i) {
        const QString login = learners.at(i).login;
        DatabaseConnection db;
        QVERIFY2(connectAs(db, login, passwords.at(i)), qPrintable(login + db.lastError()));
        QCOMPARE(column(db, QStringLiteral("SELECT SCHEMA_NAME()")), login);
        QVERIFY2(db.executeSql(QStringLiteral("CREATE TABLE 留言表 (编号 int, 内容 varchar(200))")),
                 qPrintable(db.lastError()));
        QVERIFY2(db.executeSql(QStringLiteral("INSERT INTO 留言表 VALUES (1, '%1')").arg(login)),
                 qPrintable(db.lastError()));
        QCOMPARE(RemoteServer::value(QStringLiteral("SELECT 内容 FROM %1.留言表").arg(login)), login);
    }
}

// The teacher's steps with the program itself, and again after adding a
// name: the roster, qorvex --class-script (without a display), the printed
// script run on the server, and every learner in with the handout's password
// and their own config.ini.
void TestRemoteClass::teacherSetsUpClassWithProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString roster = dir.filePath(QStringLiteral("名单.txt"));
    const auto writeRoster = [&](const QString &text) {
        QFile file(roster);
        return file.open(QIODevice::WriteOnly) && file.write(Cp936::encode(text)) > 0;
    };
    QVERIFY(writeRoster(QStringLiteral("# 登录名 姓名 密码\r\nstu01\t张三\r\nstu02\t李四\tLi4-secret\r\n")));
    QString error;
    const QString first = generateScript(roster, error);
    QVERIFY2(!first.isEmpty(), qPrintable(error));
    QCOMPARE(runScript(first), QStringList());
    const QHash<QString, QString> handedOut =
        ClassScript::handoutPasswords(readFile(dir.filePath(QStringLiteral("名单-账号.txt"))));
    QCOMPARE(handedOut.value(QStringLiteral("stu02")), QStringLiteral("Li4-secret"));

    QVERIFY(writeRoster(QStringLiteral("stu01\t张三\r\nstu02\t李四\tLi4-secret\r\nstu03\t王 五\r\n")));
    const QString second = generateScript(roster, error);
    QVERIFY2(!second.isEmpty(), qPrintable(error));
    QCOMPARE(runScript(second), QStringList());
    const QHash<QString, QString> now =
        ClassScript::handoutPasswords(readFile(dir.filePath(QStringLiteral("名单-账号.txt"))));
    QCOMPARE(now.value(QStringLiteral("stu01")), handedOut.value(QStringLiteral("stu01")));
    QCOMPARE(now.size(), 3);
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT string_agg(登录名 || ':' || 姓名, ' ' ORDER BY 登录名) "
                                                "FROM dbo.学员名单")),
             QStringLiteral("stu01:张三 stu02:李四 stu03:王 五"));
    // The printed pages beside the handout, one per learner, for the teacher's eyes only.
    QFile pages(dir.filePath(QStringLiteral("名单-账号.html")));
    QVERIFY(pages.exists());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(pages.permissions() & others, QFileDevice::Permissions());
    const QString html = QString::fromUtf8(readFile(pages.fileName()));
    QCOMPARE(html.count(QStringLiteral("<section class=\"learner\">")), 3);
    QVERIFY(html.contains(QStringLiteral(">Li4-secret<")));
    QVERIFY(html.contains(RemoteServer::address()));

    for (const QString &login : {QStringLiteral("stu01"), QStringLiteral("stu02"), QStringLiteral("stu03")}) {
        const QByteArray config = readFile(dir.filePath(QStringLiteral("名单-config/%1/config.ini").arg(login)));
        const QString section = QStringLiteral("config");
        const QString ip = IniFile::readValueFromBytes(config, section, QStringLiteral("ip"));
        const QString user = IniFile::readValueFromBytes(config, section, QStringLiteral("用户名"));
        const QString pass = IniFile::readValueFromBytes(config, section, QStringLiteral("密码"));
        QCOMPARE(ip, RemoteServer::address());
        QCOMPARE(user, login);
        QCOMPARE(pass, now.value(login));
        DatabaseConnection db;
        QVERIFY2(db.connectSqlServer(ip, QStringLiteral("mstest"), user, pass), qPrintable(login + db.lastError()));
        QCOMPARE(column(db, QStringLiteral("SELECT SCHEMA_NAME()")), login);
    }
}

void TestRemoteClass::refusalsExplainedInWindow_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete from dbo's table") << "DELETE FROM dbo.人员信息表";
    QTest::newRow("drop dbo's table by its plain name") << "DROP TABLE 人员信息表";
}

// Through the program, logged in as a learner by config.ini.
void TestRemoteClass::refusalsExplainedInWindow()
{
    QFETCH(QString, sql);
    QVERIFY(RemoteServer::createLearner(learner, learnerPassword));
    const QString before =
        RemoteServer::value(QStringLiteral("SELECT count(*) || '/' || sum(工资) FROM dbo.人员信息表"));
    ProgramFixture program(ProgramFixture::remote(false));
    program.workspace.writeConfig(RemoteServer::configText(RemoteServer::address(), learner, learnerPassword));
    program.open();
    QCOMPARE(program.state.sqlServerMode, 1);
    program.pickStatement(QStringLiteral("数据库连接"), sql);
    program.c().执行按钮->click();
    // The box of the mode that changes data ("例子_执行失败！" and its question).
    QCOMPARE(program.messages.shown.size(), 1);
    QVERIFY2(program.messages.texts().first().startsWith(QStringLiteral("例子_执行失败！")),
             qPrintable(program.messages.texts().first()));
    const QString details = program.messages.shown[0].details;
    QVERIFY2(details.endsWith(ErrorExplainer::explanation(ErrorExplainer::Mistake::SharedTableGuarded)),
             qPrintable(details));
    QVERIFY2(details.startsWith(QStringLiteral("数据库的信息：")), qPrintable(details));
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT count(*) || '/' || sum(工资) FROM dbo.人员信息表")), before);
}

QTEST_MAIN(TestRemoteClass)
#include "test_class.moc"

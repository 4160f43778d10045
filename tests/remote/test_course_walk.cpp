// SPDX-License-Identifier: GPL-3.0-or-later
// Every statement of the SQL Server catalogue runs on the test server in
// catalogue order, through the program's data layer, as a teacher and as a
// learner of a class (a login whose own schema takes the course's tables)
// work through the course: each item's statement the way its mode runs it
// (记录集 as a record set, 数据库连接 as a command), each exercise's reference
// answer right after its item. The course must also run a second time on the
// same database, as it does on the practice file. Items that go to the
// server's master database (创建, 数据库改名) run as the fixed administrator
// whoever is logged in, and are left out.
//
// Two learners of one class, set up by the class's own script, work through
// the chapters that change data and tables at the same time in two program
// windows, statement by statement in turn (each run with 执行语句 as a learner
// runs it): each in their own schema, neither seeing the other's tables or
// rows.
//
// A failure names the item and the server's word, so a T-SQL form the test
// server does not speak shows up here first.
#include "Catalogue.h"
#include "CourseSource.h"

#include "classroom/rules/ClassScript.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "support/ProgramFixture.h"
#include "support/RemoteServer.h"

#include <QPushButton>

#include <QTest>

namespace {

const QString kLearner = QStringLiteral("stu01");
const QString kLearnerPassword = QStringLiteral("pw-stu01");

struct Walk
{
    QStringList failures;
    int recordSets = 0;
    int recordSetsRan = 0;
};

QString firstLine(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0);
}

void walkOnce(DatabaseConnection &db, const QList<Catalogue::Row> &rows, int pass, Walk &walk)
{
    for (const Catalogue::Row &r : rows) {
        if (!r.example)
            continue;
        const QString where = QStringLiteral("pass %1: %2 / %3").arg(pass).arg(r.directory->name, r.name);
        if (r.mode == QStringLiteral("记录集")) {
            ++walk.recordSets;
            RecordSet records;
            records.bindConnection(&db);
            if (records.open(r.sql, 1))
                ++walk.recordSetsRan;
            else
                walk.failures << where + QStringLiteral(": ") + firstLine(db.lastError());
        } else if (r.mode == QStringLiteral("数据库连接")) {
            if (!db.executeSql(r.sql))
                walk.failures << where + QStringLiteral(": ") + firstLine(db.lastError());
        } else {
            continue;
        }
        if (r.answer.isEmpty())
            continue;
        RecordSet answer;
        answer.bindConnection(&db);
        if (!answer.open(r.answer, 1))
            walk.failures << where + QStringLiteral(" (answer): ") + firstLine(db.lastError());
    }
}

/// The course file a directory comes from begins with its chapter's number.
int chapterOf(const Catalogue::Row &r)
{
    return r.directory ? r.directory->origin.section(QLatin1Char('_'), 0, 0).toInt() : 0;
}

/// Runs the class's set-up script batch by batch as sa, as sqlcmd does: the
/// failures' texts.
QStringList runClassScript(const QList<ClassScript::Learner> &learners)
{
    DatabaseConnection db;
    if (!db.connectSqlServer(RemoteServer::address(), QStringLiteral("master"), RemoteServer::user(),
                             RemoteServer::password()))
        return {QStringLiteral("connect: ") + db.lastError()};
    QStringList failures;
    for (const QString &batch : ClassScript::batches(ClassScript::script(learners)))
        if (!db.executeSql(batch))
            failures.append(firstLine(db.lastError()));
    return failures;
}

/// Runs a statement in the learner's own program window as the learner
/// does: the mode and the text the item put there, then 执行语句. The
/// failure's message box (its text and the database's word), or nothing.
QString runInWindow(MainWindow &window, ProgramState &state, RecordingMessageService &messages, const QString &mode,
                    const QString &sql)
{
    messages.reset();
    state.currentItemName = QStringLiteral("例子");
    state.currentMode = mode;
    state.currentSql = sql;
    MainControls &c = window.controls();
    c.setStatementText(sql);
    c.执行按钮->setEnabled(true);
    c.执行按钮->click();
    QStringList failures;
    for (const RecordingMessageService::Shown &shown : std::as_const(messages.shown))
        if (shown.icon == MessageService::Icon::Error || shown.text.contains(QStringLiteral("失败")))
            failures.append(firstLine(shown.text) + QLatin1Char(' ') + firstLine(shown.details));
    return failures.join(QStringLiteral("; "));
}

/// Each table and view of a schema with its row count, as the stand-in
/// holds them ("名字:行数", sorted).
QStringList tablesOf(const QString &schema)
{
    QStringList out;
    for (const QStringList &row : RemoteServer::rows(
             QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = %1 ORDER BY 1")
                 .arg(RemoteServer::quotedText(schema)))) {
        const QString name = row.value(0);
        out.append(name + QLatin1Char(':')
                   + RemoteServer::value(QStringLiteral("SELECT count(*) FROM %1.%2")
                                             .arg(RemoteServer::quotedName(schema), RemoteServer::quotedName(name))));
    }
    return out;
}

/// The same through the learner's own connection, each by its plain name.
QStringList tablesSeenBy(DatabaseConnection &db, const QStringList &tables)
{
    QStringList out;
    for (const QString &table : tables) {
        const QString name = table.section(QLatin1Char(':'), 0, -2);
        RecordSet count;
        count.bindConnection(&db);
        out.append(name + QLatin1Char(':')
                   + (count.open(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(name)) && count.recordCount() == 1
                          ? count.textAt(0, 0)
                          : QStringLiteral("error: ") + firstLine(db.lastError())));
    }
    return out;
}

/// The tables and views the program reads for the learner (DatabaseSchema,
/// as page 数据表 and completion do) that are found in the learner's own
/// schema, sorted, and the foreign keys between them.
QStringList ownAsTheProgramReads(DatabaseConnection &db, const QString &login)
{
    SchemaReadOptions options;
    options.views = true;
    QString error;
    const DatabaseSchema schema = DatabaseSchema::read(db, options, &error);
    if (!error.isEmpty())
        return {QStringLiteral("error: ") + error};
    QStringList out;
    for (const SchemaTable &table : schema.tables)
        if (table.schema == login)
            out.append(table.name);
    out.sort();
    for (const SchemaRelation &relation : schema.relations)
        if (out.contains(relation.fromTable) && out.contains(relation.toTable))
            out.append(relation.text());
    return out;
}

} // namespace

class TestCourseWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QORVEX_REQUIRE_TEST_SERVER(m_lock);
        QStringList errors;
        m_course = Course::readFolder(QStringLiteral(QORVEX_SOURCE_DIR "/data/course"), errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void init() { QVERIFY(RemoteServer::resetFixture()); }

    void cleanupTestCase()
    {
        if (m_lock)
            RemoteServer::resetFixture();
    }

    void everyStatementRunsInOrder_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::newRow("teacher") << RemoteServer::user() << RemoteServer::password();
        QTest::newRow("learner") << kLearner << kLearnerPassword;
    }

    void everyStatementRunsInOrder()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        if (login == kLearner)
            QVERIFY(RemoteServer::createLearner(kLearner, kLearnerPassword));
        DatabaseConnection db;
        QVERIFY2(db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), login, password),
                 qPrintable(db.lastError()));
        const QList<Catalogue::Row> rows = Catalogue::build(m_course, true);
        Walk walk;
        for (int pass = 1; pass <= 2; ++pass)
            walkOnce(db, rows, pass, walk);
        qInfo("%s: %d of %d record-set items ran", qPrintable(login), walk.recordSetsRan, walk.recordSets);
        QVERIFY2(walk.recordSets > 0, "the catalogue has no record-set item");
        // Each failure on a line of its own: a long message would be cut short.
        for (const QString &f : std::as_const(walk.failures))
            qInfo("failed: %s", qPrintable(f));
        QVERIFY2(walk.failures.isEmpty(), "statements of the course failed on the test server (listed above)");
    }

    void twoLearnersTakeTurns()
    {
        // Chapters 15 to 22 change data and tables: the class's script sets
        // up both learners, whose programs (two windows, each connected with
        // its learner's config.ini) then run each item in turn, A's then B's,
        // and its exercise's answer after it.
        const QList<ClassScript::Learner> learners{
            {QStringLiteral("stu01"), QStringLiteral("张三"), QStringLiteral("pw-a1"), true},
            {QStringLiteral("stu02"), QStringLiteral("李四"), QStringLiteral("pw-b2"), true}};
        const QStringList setUp = runClassScript(learners);
        QVERIFY2(setUp.isEmpty(), qPrintable(setUp.join(QLatin1Char('\n'))));
        const QStringList dboBefore = tablesOf(QStringLiteral("dbo"));
        ProgramFixture program(ProgramFixture::remote(false));
        program.workspace.writeConfig(
            RemoteServer::configText(RemoteServer::address(), learners[0].login, learners[0].password));
        program.open();
        program.workspace.writeConfig(
            RemoteServer::configText(RemoteServer::address(), learners[1].login, learners[1].password));
        ProgramState otherState;
        const std::unique_ptr<MainWindow> other = openMainWindow(otherState, ConnectChoice::Remote);
        other->show();
        DatabaseConnection &a = *program.c().数据库连接;
        DatabaseConnection &b = *other->controls().数据库连接;
        for (auto [db, learner] : {std::pair{&a, learners[0]}, std::pair{&b, learners[1]}}) {
            QVERIFY2(db->isOpen(), qPrintable(learner.login));
            RecordSet who;
            who.bindConnection(db);
            QVERIFY(who.open(QStringLiteral("SELECT SCHEMA_NAME()")) && who.recordCount() == 1);
            QCOMPARE(who.textAt(0, 0), learner.login);
        }
        // A failure is told in the window, and found here.
        QVERIFY(!runInWindow(*other, otherState, program.messages, QStringLiteral("数据库连接"),
                             QStringLiteral("DROP TABLE 没有这张表"))
                     .isEmpty());
        QStringList failures;
        int items = 0;
        for (const Catalogue::Row &r : Catalogue::build(m_course, true)) {
            if (!r.example || chapterOf(r) < 15 || chapterOf(r) > 22
                || (r.mode != QStringLiteral("记录集") && r.mode != QStringLiteral("数据库连接")))
                continue;
            ++items;
            const QString where = QStringLiteral("%1 / %2").arg(r.directory->name, r.name);
            for (int learner = 0; learner < 2; ++learner) {
                MainWindow &window = learner == 0 ? *program.window : *other;
                ProgramState &state = learner == 0 ? program.state : otherState;
                const QString name = learners[learner].login + QStringLiteral(": ") + where;
                const QString failed = runInWindow(window, state, program.messages, r.mode, r.sql);
                if (!failed.isEmpty())
                    failures << name + QStringLiteral(": ") + failed;
                if (r.answer.isEmpty())
                    continue;
                const QString answer = runInWindow(window, state, program.messages, QStringLiteral("记录集"), r.answer);
                if (!answer.isEmpty())
                    failures << name + QStringLiteral(" (answer): ") + answer;
            }
        }
        qInfo("%d items of chapters 15 to 22, each run by both learners", items);
        QVERIFY2(items > 20, "chapters 15 to 22 not found in the course");
        for (const QString &f : std::as_const(failures))
            qInfo("failed: %s", qPrintable(f));
        QVERIFY2(failures.isEmpty(), "statements of chapters 15 to 22 failed (listed above)");

        // Both made the same tables, each in their own schema, and dbo's did
        // not change; each reads its own by the plain name.
        const QStringList mine = tablesOf(QStringLiteral("stu01"));
        const QStringList theirs = tablesOf(QStringLiteral("stu02"));
        qInfo("each learner's tables: %s", qPrintable(mine.join(QLatin1Char(' '))));
        QVERIFY(!mine.isEmpty());
        QCOMPARE(theirs, mine);
        QCOMPARE(tablesOf(QStringLiteral("dbo")), dboBefore);
        QCOMPARE(tablesSeenBy(a, mine), mine);
        QCOMPARE(tablesSeenBy(b, theirs), theirs);
        // The program reads each learner's tables as that learner's, with
        // the keys between them.
        const QStringList read = ownAsTheProgramReads(a, learners[0].login);
        QCOMPARE(ownAsTheProgramReads(b, learners[1].login), read);
        QStringList names;
        for (const QString &table : mine)
            names.append(table.section(QLatin1Char(':'), 0, -2));
        names.sort();
        QCOMPARE(read.mid(0, names.size()), names);
        QVERIFY2(read.size() > names.size(), "no foreign key between the learner's tables");
        // Rows one learner deletes are still the other's: every table of the
        // first that holds rows and is no other table's parent is emptied.
        QStringList emptied;
        for (const QStringList &row : RemoteServer::rows(
                 QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = 'stu01' "
                                "AND table_type = 'BASE TABLE' AND table_name NOT IN (SELECT ccu.table_name FROM "
                                "information_schema.constraint_column_usage ccu JOIN "
                                "information_schema.referential_constraints rc USING (constraint_schema, "
                                "constraint_name) WHERE ccu.table_schema = 'stu01') ORDER BY 1"))) {
            QVERIFY2(a.executeSql(QStringLiteral("DELETE FROM [%1]").arg(row.value(0))), qPrintable(a.lastError()));
            emptied.append(row.value(0) + QStringLiteral(":0"));
        }
        qInfo("emptied by the first learner: %s", qPrintable(emptied.join(QLatin1Char(' '))));
        QVERIFY(!emptied.isEmpty());
        QCOMPARE(tablesSeenBy(a, emptied), emptied);
        QCOMPARE(tablesSeenBy(b, theirs), theirs);
    }

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
    QList<Course::Directory> m_course;
};

QTEST_MAIN(TestCourseWalk)
#include "test_course_walk.moc"

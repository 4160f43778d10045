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
// A failure names the item and the server's word, so a T-SQL form the test
// server does not speak shows up here first.
#include "Catalogue.h"
#include "CourseSource.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "support/RemoteServer.h"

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

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
    QList<Course::Directory> m_course;
};

QTEST_GUILESS_MAIN(TestCourseWalk)
#include "test_course_walk.moc"

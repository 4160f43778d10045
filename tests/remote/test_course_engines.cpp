// SPDX-License-Identifier: GPL-3.0-or-later
// The test server holds the catalogue and answers a teacher's SQL Server holds
// after running data/mstest.sql: the T-SQL texts, not the local file's.
//
// The course teaches the same results on both engines: each catalogue runs in
// its own order, on a fresh copy of the practice file and on the test server,
// every exercise's reference answer right after its example (on the data the
// course has made so far, as a learner runs it), and the two answers' results
// are judged by the exercise verdict's rules. A difference fails unless the
// course says why the engines differ there (its 差异 field).
//
// The server's statement meaning is the stand-in's (PostgreSQL's), taught
// the T-SQL the course uses: every answer must run there and is judged;
// docs/test-server.md says which engine differences this catches.
#include "Catalogue.h"
#include "CourseSource.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/text/AdoType.h"
#include "components/text/CellText.h"
#include "exercises/rules/ExerciseRules.h"
#include "support/RemoteServer.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers whose results differ on the two engines through a fault of the
// course or of the local grid, not of an engine, and why. Each is reported;
// one that agrees again fails the test until it leaves this table.
const QHash<QString, QString> &courseFaults()
{
    static const QHash<QString, QString> known = {
        // SQLite: '合计' in the column of the integer 部门编号 shows as 0.
        {QStringLiteral("合计行"), QStringLiteral("the local grid shows the text 合计 in an integer column as 0")},
        // Ties of 工资 (12000, 8500) may come in any order on either engine.
        {QStringLiteral("CASE 排序"), QStringLiteral("the answer's ORDER BY leaves ties of 工资 in no set order")},
    };
    return known;
}

struct Outcome
{
    bool ran = false;
    bool afterFailure = false; ///< a command of its directory failed before it: the data differ
    QString error;
    ExerciseRules::Result result;
    QStringList names;
};

// The result as the grid shows it, as the verdict compares it. The grid
// shows a local date as a date, an aggregate's local date as its text and a
// server's datetime with its time; all are compared as the date the local
// grid shows.
ExerciseRules::Result shown(const RecordSet &records)
{
    ExerciseRules::Result r;
    r.columns = records.fieldCount();
    for (int row = 0; row < records.recordCount(); ++row) {
        QStringList cells;
        for (int field = 0; field < r.columns; ++field) {
            int type = records.fieldType(field);
            if (type == AdoType::DBDate || type == AdoType::DBTimeStamp)
                type = AdoType::Date;
            if (records.isNull(row, field)) {
                cells.append(QString());
                continue;
            }
            QString text = CellText::displayText(type, records.textAt(row, field));
            // An aggregate's date comes as text on the local file.
            static const QRegularExpression dateLike(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( 00:00:00(\\.0+)?)?$"));
            if (dateLike.match(text).hasMatch())
                text = CellText::displayText(AdoType::Date, text.left(10));
            cells.append(text);
        }
        r.rows.append(cells);
    }
    return r;
}

// Runs a catalogue in order the way each item's mode runs it; returns the
// outcome of every answer by the example's name. Items that go to the
// server's master database (创建, 数据库改名) are left out.
QHash<QString, Outcome> runCatalogue(DatabaseConnection &db, const QList<Catalogue::Row> &rows,
                                     QStringList &failedItems)
{
    QHash<QString, Outcome> outcomes;
    QSet<QString> failedDirectories;
    for (const Catalogue::Row &r : rows) {
        if (!r.example)
            continue;
        bool ok = true;
        if (r.mode == QStringLiteral("记录集")) {
            RecordSet records;
            records.bindConnection(&db);
            ok = records.open(r.sql, 1);
        } else if (r.mode == QStringLiteral("数据库连接")) {
            ok = db.executeSql(r.sql);
        } else {
            continue;
        }
        if (!ok) {
            failedItems << QStringLiteral("%1 / %2: %3").arg(r.directory->name, r.name, db.lastError());
            if (r.mode != QStringLiteral("记录集"))
                failedDirectories.insert(r.directory->name);
        }
        if (r.answer.isEmpty())
            continue;
        Outcome o;
        o.afterFailure = failedDirectories.contains(r.directory->name);
        RecordSet answer;
        answer.bindConnection(&db);
        o.ran = answer.open(r.answer, 1);
        if (o.ran) {
            o.result = shown(answer);
            for (int f = 0; f < answer.fieldCount(); ++f)
                o.names.append(answer.fieldName(f));
        } else {
            o.error = db.lastError();
        }
        outcomes.insert(r.name, o);
    }
    return outcomes;
}

// The first row that differs, both sides, for the failure message.
QString firstDifference(const ExerciseRules::Result &local, const ExerciseRules::Result &server)
{
    auto sorted = [](QList<QStringList> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const QList<QStringList> a = sorted(local.rows);
    const QList<QStringList> b = sorted(server.rows);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i))
            return QStringLiteral("\n    local:  %1\n    server: %2")
                .arg(a.at(i).join(QStringLiteral(" | ")), b.at(i).join(QStringLiteral(" | ")));
    }
    return {};
}

} // namespace

class TestCourseEngines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QORVEX_REQUIRE_TEST_SERVER(m_lock);
        QVERIFY(RemoteServer::resetFixture());
        QStringList errors;
        m_course = Course::readFolder(QStringLiteral(QORVEX_SOURCE_DIR "/data/course"), errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        if (m_lock)
            RemoteServer::resetFixture();
    }

    void standInHoldsTheSqlServerCatalogue()
    {
        // The rows TsqlScript writes into mstest.sql, field by field (NULL
        // reads as the empty text, as an empty statement or mode is NULL).
        const QChar separator(0x1f);
        QStringList catalogue;
        QStringList answers;
        for (const Catalogue::Row &r : Catalogue::build(m_course, true)) {
            catalogue << QStringList{QString::number(r.id),
                                     r.name,
                                     QString::number(r.parent),
                                     QString::number(r.level),
                                     r.sql,
                                     r.mode,
                                     QString::fromLatin1(r.sheet.toHex())}
                             .join(separator);
            if (!r.answer.isEmpty())
                answers << QStringList{QString::number(r.id), r.answer, r.hint}.join(separator);
        }
        QStringList server;
        for (const QStringList &row :
             RemoteServer::rows(QStringLiteral("SELECT 编号, 事件, 父编号, 级别, SQL语句, 执行方式, encode(数据集, "
                                               "'hex') FROM sql信息表 ORDER BY 编号")))
            server << row.join(separator);
        QStringList serverAnswers;
        for (const QStringList &row :
             RemoteServer::rows(QStringLiteral("SELECT 编号, 答案, 提示 FROM sql练习表 ORDER BY 编号")))
            serverAnswers << row.join(separator);
        QCOMPARE(server.size(), catalogue.size());
        for (qsizetype i = 0; i < server.size(); ++i)
            QCOMPARE(server.at(i), catalogue.at(i));
        QCOMPARE(serverAnswers.size(), answers.size());
        for (qsizetype i = 0; i < serverAnswers.size(); ++i)
            QCOMPARE(serverAnswers.at(i), answers.at(i));
    }

    void answersAgree()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("人员信息库.mdb"));
        QVERIFY(QFile::copy(QString::fromUtf8(QORVEX_GENERATED_DB), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        DatabaseConnection local;
        QVERIFY2(local.connectAccess(path, QString()), qPrintable(local.lastError()));
        DatabaseConnection server;
        QVERIFY2(server.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"), RemoteServer::user(),
                                         RemoteServer::password()),
                 qPrintable(server.lastError()));

        const QList<Catalogue::Row> localRows = Catalogue::build(m_course, false);
        QStringList localFailures;
        const QHash<QString, Outcome> mine = runCatalogue(local, localRows, localFailures);
        QStringList standInRefused;
        const QHash<QString, Outcome> theirs = runCatalogue(server, Catalogue::build(m_course, true), standInRefused);

        QStringList failures = localFailures;
        QStringList declared;
        int agreed = 0;
        for (const Catalogue::Row &r : localRows) {
            if (!r.example || r.answer.isEmpty() || !r.example->inServer())
                continue;
            const QString where = QStringLiteral("%1 / %2").arg(r.directory->name, r.name);
            const Outcome &l = mine.value(r.name);
            const Outcome &s = theirs.value(r.name);
            if (!l.ran) {
                failures << where + QStringLiteral(": the answer failed on the local file: ") + l.error;
                continue;
            }
            if (!s.ran) {
                failures << where + QStringLiteral(": the answer failed on the test server: ")
                        + s.error.section(QLatin1Char('\n'), 0, 0);
                continue;
            }
            if (s.afterFailure && !l.afterFailure) {
                failures << where + QStringLiteral(": a command before it failed on the test server");
                continue;
            }
            QList<int> sortColumns;
            if (!ExerciseRules::sortColumns(r.answer, SqlDialect::Sqlite, l.names, sortColumns))
                sortColumns.clear();
            const ExerciseRules::Verdict verdict = ExerciseRules::compare(
                s.result, l.result, ExerciseRules::hasOrderBy(r.answer, SqlDialect::Sqlite), sortColumns);
            if (verdict.solved && courseFaults().contains(r.name))
                failures << where + QStringLiteral(": agrees now: remove it from courseFaults()");
            else if (verdict.solved)
                ++agreed;
            else if (courseFaults().contains(r.name))
                declared << where + QStringLiteral(": course fault: ") + courseFaults().value(r.name);
            else if (!r.example->difference.isEmpty())
                declared << where + QStringLiteral(": ") + verdict.text;
            else
                failures << where + QStringLiteral(": ") + verdict.text + QStringLiteral(" (no 差异 in the course)")
                        + firstDifference(l.result, s.result);
        }
        qInfo("%d answers agree; differences the course declares or that are its faults: %lld", agreed,
              static_cast<long long>(declared.size()));
        for (const QString &d : std::as_const(declared))
            qInfo("declared: %s", qPrintable(d));
        for (const QString &n : std::as_const(standInRefused))
            failures << QStringLiteral("example the test server refused: ") + n;
        QVERIFY2(agreed > 0, "no answer ran on both engines");
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
    QList<Course::Directory> m_course;
};

QTEST_GUILESS_MAIN(TestCourseEngines)
#include "test_course_engines.moc"

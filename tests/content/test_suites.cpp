// SPDX-License-Identifier: GPL-3.0-or-later
// The exercises' test suites in data/suites/: they are what the course
// makes now, every database keeps the practice tables' constraints and size
// limits, equivalent rewrites of answers still agree on them, and the wrong
// queries the practice file alone accepts are told apart.
#include "Catalogue.h"
#include "CourseRun.h"
#include "CourseSource.h"
#include "Suites.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

namespace {

const QString sourceDir = QStringLiteral(QORVEX_SOURCE_DIR);

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList practiceSql()
{
    QStringList files;
    const QDir dir(sourceDir + QStringLiteral("/data/sqlite"));
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

} // namespace

class TestSuites : public QObject
{
    Q_OBJECT

private:
    QList<Course::Directory> m_course;
    Suites::Schema m_schema;
    Suites::Database m_practice;
    sqlite3 *m_practiceDb = nullptr;
    QHash<int, QString> m_answers;
    /// The committed suites: each exercise's databases as written.
    QHash<int, QList<QString>> m_suites;
    std::unique_ptr<Suites::Engine> m_engine;

    // Whether the query gives the answer's result on the practice file and
    // on each database of the exercise's committed suite: the first place
    // that differs (0 the practice file, n the suite's nth), or -1.
    int firstDifference(int id, const QString &query)
    {
        m_engine->load(m_practice);
        if (!Suites::agrees(*m_engine, query, m_answers.value(id)))
            return 0;
        const QList<QString> databases = m_suites.value(id);
        for (int i = 0; i < databases.size(); ++i) {
            if (!m_engine->loadText(databases.at(i)))
                return i + 1;
            if (!Suites::agrees(*m_engine, query, m_answers.value(id)))
                return i + 1;
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        QStringList errors;
        m_course = Course::readFolder(sourceDir + QStringLiteral("/data/course"), errors);
        m_practiceDb = Suites::practiceDatabase(practiceSql(), errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(Suites::readSchema(m_practiceDb, m_schema, errors));
        m_practice = Suites::readRows(m_practiceDb, m_schema);
        for (const Catalogue::Row &r : Catalogue::build(m_course, false)) {
            if (r.example && r.example->checkable())
                m_answers.insert(r.id, r.example->answer);
        }
        const QDir dir(sourceDir + QStringLiteral("/data/suites"));
        for (const QString &name : dir.entryList({QStringLiteral("[0-9][0-9][0-9].sql")}, QDir::Files))
            m_suites.insert(name.left(3).toInt(),
                            Suites::databaseTexts(QString::fromUtf8(fileBytes(dir.filePath(name)))));
        QVERIFY(!m_suites.isEmpty());
        m_engine = std::make_unique<Suites::Engine>(m_schema);
        QVERIFY2(m_engine->ok(), qPrintable(m_engine->error()));
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        sqlite3_close(m_practiceDb);
    }

    // The generator run again on the course gives the committed files, byte
    // for byte, and no suite file is left over from an older course.
    void committedSuitesAreCurrent()
    {
        QStringList errors;
        const Suites::Limits limits;
        const QList<Suites::Exercise> exercises = Suites::build(m_course, m_practiceDb, m_schema, limits, errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        const QString folder = sourceDir + QStringLiteral("/data/suites/");
        QSet<QString> generated;
        for (const auto &file : Suites::files(m_schema, exercises, limits)) {
            generated.insert(file.first);
            QVERIFY2(fileBytes(folder + file.first) == file.second,
                     qPrintable(QStringLiteral("data/suites/%1 is stale: build the target qorvex_update_suites and "
                                               "commit the result")
                                    .arg(file.first)));
        }
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files))
            QVERIFY2(generated.contains(name), qPrintable(QStringLiteral("data/suites/%1 is left over").arg(name)));
    }

    // Each database loads on schema.sql with foreign keys on, every
    // constraint holds, and the limits of databases and rows are kept.
    void suiteDatabasesKeepTheSchema()
    {
        const QString schema = QString::fromUtf8(fileBytes(sourceDir + QStringLiteral("/data/suites/schema.sql")));
        const Suites::Limits limits;
        for (auto it = m_suites.cbegin(); it != m_suites.cend(); ++it) {
            const QString file = Suites::suiteFileName(it.key());
            QVERIFY2(m_answers.contains(it.key()), qPrintable(file + QStringLiteral(" has no exercise")));
            const QByteArray bytes = fileBytes(sourceDir + QStringLiteral("/data/suites/") + file);
            QVERIFY(bytes.startsWith(
                QStringLiteral("-- 第 %1 题的检验数据：由 qorvex_makesuites 生成，请勿手改。\n-- 数据库 1\n")
                    .arg(it.key())
                    .toUtf8()));
            QVERIFY2(!bytes.contains('\r'), qPrintable(file));
            QVERIFY(!it.value().isEmpty() && it.value().size() <= limits.maxDatabases);
            for (const QString &database : it.value()) {
                sqlite3 *db = nullptr;
                sqlite3_open(":memory:", &db);
                QString error;
                QVERIFY2(CourseRun::exec(db, schema + QStringLiteral("PRAGMA foreign_keys = ON;"), error),
                         qPrintable(error));
                QVERIFY2(CourseRun::exec(db, database, error), qPrintable(file + QStringLiteral(": ") + error));
                CourseRun::Result broken =
                    CourseRun::run(db, QStringLiteral("PRAGMA foreign_key_check"), QStringLiteral("记录集"), 1);
                QVERIFY2(!broken.ok || broken.total == 0, qPrintable(file));
                for (const Suites::Table &table : m_schema.tables) {
                    const CourseRun::Result count = CourseRun::run(
                        db, QStringLiteral("SELECT COUNT(*) FROM ") + table.name, QStringLiteral("记录集"), 1);
                    QVERIFY(count.ok);
                    QVERIFY2(count.rows.first().first().toInt() <= limits.maxRows, qPrintable(file));
                }
                sqlite3_close(db);
            }
        }
    }

    // Rewrites equivalent under the practice tables' constraints are never
    // told wrong.
    void equivalentRewritesAgree()
    {
        QStringList errors;
        const QList<Suites::Rewrite> rewrites = Suites::readRewrites(
            QString::fromUtf8(fileBytes(sourceDir + QStringLiteral("/tests/fixtures/suite_equivalents.tsv"))), errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(!rewrites.isEmpty());
        for (const Suites::Rewrite &r : rewrites) {
            QVERIFY2(m_answers.contains(r.id), qPrintable(QString::number(r.id)));
            QCOMPARE(r.dialect, QStringLiteral("sqlite"));
            QVERIFY2(firstDifference(r.id, r.text) == -1,
                     qPrintable(
                         QStringLiteral("第 %1 题 (%2): %3").arg(r.id).arg(firstDifference(r.id, r.text)).arg(r.text)));
        }
    }

    void wrongQueriesAreToldApart_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("query");
        QTest::newRow(">= read as >") << 14
                                      << QStringLiteral(
                                             "SELECT 项目名称, 开始日期 FROM 项目表 WHERE 开始日期 > '2023-01-01'");
        QTest::newRow("< read as <=") << 17
                                      << QStringLiteral(
                                             "SELECT 姓名, 工资 FROM 人员信息表 WHERE 工资 <= 5000 OR 工资 > 15000");
        QTest::newRow("a pattern that matches anywhere")
            << 26 << QStringLiteral("SELECT 编号, 姓名 FROM 人员信息表 WHERE 姓名 LIKE '%张%'");
        QTest::newRow("COUNT of a column that may be NULL")
            << 59 << QStringLiteral("SELECT 性别, COUNT(性别) AS 人数 FROM 人员信息表 GROUP BY 性别");
        QTest::newRow("HAVING with >=")
            << 62 << QStringLiteral("SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING AVG(成绩) >= 85");
        QTest::newRow("a filter of NULLs left out")
            << 63
            << QStringLiteral(
                   "SELECT 部门编号, AVG(绩效) AS 平均绩效 FROM 人员信息表 WHERE 出生日期 >= '1990-01-01' GROUP BY "
                   "部门编号 HAVING AVG(绩效) > 85");
        QTest::newRow("JOIN for LEFT JOIN")
            << 75
            << QStringLiteral("SELECT e.姓名 AS 经理, m.姓名 AS 上级 FROM 部门表 AS d JOIN 人员信息表 AS e ON e.编号 = "
                              "d.经理编号 JOIN 人员信息表 AS m ON m.编号 = e.上级编号");
        QTest::newRow("a subquery that lost its condition")
            << 80
            << QStringLiteral(
                   "SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM 培训成绩表 WHERE 课程编号 "
                   "= (SELECT 课程编号 FROM 课程表))");
        QTest::newRow("UNION ALL for UNION")
            << 91
            << QStringLiteral("SELECT 部门名称 AS 名称 FROM 部门表 WHERE 地点 = '北京' UNION ALL SELECT 课程名称 FROM "
                              "课程表 WHERE 类别 = '技术'");
    }

    void variantsOfAnAnswer_data()
    {
        QTest::addColumn<bool>("tsql");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("made");
        const QString between =
            QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 工资 BETWEEN 5000 AND 8000 AND 性别 = '女'");
        QTest::newRow("AND to OR") << false << between
                                   << QStringLiteral(
                                          "SELECT 姓名 FROM 人员信息表 WHERE 工资 BETWEEN 5000 AND 8000 OR 性别 = '女'")
                                   << true;
        QTest::newRow("BETWEEN's AND stays")
            << false << between
            << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 工资 BETWEEN 5000 OR 8000 AND 性别 = '女'") << false;
        QTest::newRow("first conjunct dropped")
            << false << between << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 性别 = '女'") << true;
        QTest::newRow("last conjunct dropped")
            << false << between << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 工资 BETWEEN 5000 AND 8000")
            << true;
        QTest::newRow("a bound one less")
            << false << between
            << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 工资 BETWEEN 4999 AND 8000 AND 性别 = '女'") << true;
        QTest::newRow("negated")
            << false << between
            << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE NOT (工资 BETWEEN 5000 AND 8000 AND 性别 = '女')")
            << true;
        const QString grouped = QStringLiteral("SELECT 性别, COUNT(*) FROM 人员信息表 GROUP BY 性别 ORDER BY 性别");
        QTest::newRow("COUNT of a column that may be NULL")
            << false << grouped
            << QStringLiteral("SELECT 性别, COUNT(性别) FROM 人员信息表 GROUP BY 性别 ORDER BY 性别") << true;
        QTest::newRow("no COUNT of a NOT NULL column")
            << false << grouped
            << QStringLiteral("SELECT 性别, COUNT(姓名) FROM 人员信息表 GROUP BY 性别 ORDER BY 性别") << false;
        QTest::newRow("GROUP BY dropped")
            << false << grouped << QStringLiteral("SELECT 性别, COUNT(*) FROM 人员信息表 ORDER BY 性别") << true;
        QTest::newRow("descending") << false << grouped
                                    << QStringLiteral(
                                           "SELECT 性别, COUNT(*) FROM 人员信息表 GROUP BY 性别 ORDER BY 性别 DESC")
                                    << true;
        QTest::newRow("DISTINCT added")
            << false << grouped
            << QStringLiteral("SELECT DISTINCT 性别, COUNT(*) FROM 人员信息表 GROUP BY 性别 ORDER BY 性别") << true;
        const QString joined =
            QStringLiteral("SELECT a.姓名 FROM 人员信息表 AS a LEFT JOIN 部门表 AS d ON a.部门编号 = "
                           "d.部门编号 WHERE a.姓名 LIKE '张%' UNION SELECT 部门名称 FROM 部门表");
        QTest::newRow("LEFT JOIN to JOIN")
            << false << joined
            << QStringLiteral("SELECT a.姓名 FROM 人员信息表 AS a JOIN 部门表 AS d ON a.部门编号 = d.部门编号 WHERE "
                              "a.姓名 LIKE '张%' UNION SELECT 部门名称 FROM 部门表")
            << true;
        QTest::newRow("pattern anywhere")
            << false << joined
            << QStringLiteral(
                   "SELECT a.姓名 FROM 人员信息表 AS a LEFT JOIN 部门表 AS d ON a.部门编号 = d.部门编号 WHERE "
                   "a.姓名 LIKE '%张%' UNION SELECT 部门名称 FROM 部门表")
            << true;
        QTest::newRow("UNION ALL")
            << false << joined
            << QStringLiteral(
                   "SELECT a.姓名 FROM 人员信息表 AS a LEFT JOIN 部门表 AS d ON a.部门编号 = d.部门编号 WHERE "
                   "a.姓名 LIKE '张%' UNION ALL SELECT 部门名称 FROM 部门表")
            << true;
        QTest::newRow("a column of the same type")
            << false << joined
            << QStringLiteral(
                   "SELECT a.备注 FROM 人员信息表 AS a LEFT JOIN 部门表 AS d ON a.部门编号 = d.部门编号 WHERE "
                   "a.姓名 LIKE '张%' UNION SELECT 部门名称 FROM 部门表")
            << true;
        QTest::newRow("no column of another type")
            << false << joined
            << QStringLiteral(
                   "SELECT a.工资 FROM 人员信息表 AS a LEFT JOIN 部门表 AS d ON a.部门编号 = d.部门编号 WHERE "
                   "a.姓名 LIKE '张%' UNION SELECT 部门名称 FROM 部门表")
            << false;
        const QString top = QStringLiteral("SELECT TOP 3 姓名 FROM 人员信息表 WHERE 出生日期 >= '19900101'");
        QTest::newRow("T-SQL date the day before")
            << true << top << QStringLiteral("SELECT TOP 3 姓名 FROM 人员信息表 WHERE 出生日期 >= '19891231'") << true;
        QTest::newRow("T-SQL DISTINCT before TOP")
            << true << top << QStringLiteral("SELECT DISTINCT TOP 3 姓名 FROM 人员信息表 WHERE 出生日期 >= '19900101'")
            << true;
    }

    // The variants are made on the answer's tokens: each change where it
    // means one, and none that could not be a learner's one-change mistake.
    void variantsOfAnAnswer()
    {
        QFETCH(bool, tsql);
        QFETCH(QString, query);
        QFETCH(QString, variant);
        QFETCH(bool, made);
        QStringList texts;
        for (const Suites::Mutant &m : Suites::mutants(query, tsql ? SqlDialect::Tsql : SqlDialect::Sqlite, m_schema))
            texts.append(m.text.simplified());
        QVERIFY2(texts.contains(variant) == made, qPrintable(texts.join('\n')));
    }

    // Each of these gives the answer's result on the practice file; its
    // exercise's suite tells it apart.
    void wrongQueriesAreToldApart()
    {
        QFETCH(int, id);
        QFETCH(QString, query);
        QVERIFY(m_answers.contains(id));
        QVERIFY2(m_suites.contains(id), qPrintable(QStringLiteral("第 %1 题没有检验数据").arg(id)));
        QVERIFY(firstDifference(id, query) > 0);
    }
};

QTEST_APPLESS_MAIN(TestSuites)
#include "test_suites.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The smallest counterexample on the bundled practice file: for each wrong
// answer of the shared table a set of real rows is found on which the two
// queries differ, checked again on a file that holds only those rows, and
// no single row of it can go; a right answer written another way has none.
// Then the refusals and limits: a function whose result changes from run to
// run, a cancel, a runaway cross product, an aggregate that differs on empty
// tables.
#include "support/TestSupport.h"
#include "support/WrongAnswers.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/counterexample/Counterexample.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Counterexample::Found;

Q_DECLARE_METATYPE(Counterexample::Found::Outcome)
Q_DECLARE_METATYPE(ExerciseRules::ResultDifference)

class TestCounterexample : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongAndRightAnswers_data();
    void wrongAndRightAnswers();
    void nonRepeatableFunctions_data();
    void nonRepeatableFunctions();
    void answersOverTheClock_data();
    void answersOverTheClock();
    void clockReadAtOneMoment_data();
    void clockReadAtOneMoment();
    void catalogueAnswersSayNoRowsCanShowIt_data();
    void catalogueAnswersSayNoRowsCanShowIt();
    void minimalityWordsReferringRows();
    void cancel();
    void runawayCrossProductStops();
    void aggregateDiffersOnEmptyTables();
    void columnCountsDifferOnAnyData();
    void learnersViews_data();
    void learnersViews();
    void sentenceWordsTheDifference_data();
    void sentenceWordsTheDifference();
    void fewestRowsTheQueryFailsOn_data();
    void fewestRowsTheQueryFailsOn();

private:
    static Counterexample::Input input(const QString &mine, const QString &answer, int budgetMs = 2000)
    {
        Counterexample::Input in;
        in.mine = mine;
        in.answer = answer;
        in.budgetMs = budgetMs;
        return in;
    }
    QString answerOf(int exercise) const
    {
        return TestDb::value(m_db, QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = %1").arg(exercise));
    }
    QByteArray hashOfFile() const
    {
        QFile file(m_db);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    /// A copy of the practice file that holds only the given rows of the
    /// tables found (each table by its rowids), without the keys in skip.
    QString fileWithOnly(const Found &found, const QString &skipTable = {}, qint64 skip = -1,
                         const QString &source = {});
    /// Whether the two queries give different results on the file, by the
    /// verdict's own rule.
    static bool differOn(const QString &path, const QString &mine, const QString &answer);
    /// The database's message when sql fails on the file; empty when it runs.
    static QString failureOn(const QString &path, const QString &sql);

    std::unique_ptr<TestWorkspace> m_workspace;
    QTemporaryDir m_dir;
    QString m_db;
    int m_copies = 0;
};

void TestCounterexample::initTestCase()
{
    m_workspace = std::make_unique<TestWorkspace>();
    m_db = m_workspace->databasePath();
    QVERIFY(QFile::exists(m_db));
}

QString TestCounterexample::fileWithOnly(const Found &found, const QString &skipTable, qint64 skip,
                                         const QString &source)
{
    const QString path = m_dir.filePath(QStringLiteral("copy%1.db").arg(++m_copies));
    if (!QFile::copy(source.isEmpty() ? m_db : source, path))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    for (const Counterexample::Table &table : found.tables) {
        QStringList keys;
        for (qint64 key : table.keys)
            if (!(table.name == skipTable && key == skip))
                keys.append(QString::number(key));
        // Not "NOT IN (NULL)", which keeps every row.
        TestDb::exec(
            path,
            keys.isEmpty()
                ? QStringLiteral("DELETE FROM \"%1\"").arg(table.name)
                : QStringLiteral("DELETE FROM \"%1\" WHERE rowid NOT IN (%2)").arg(table.name, keys.join(',')));
    }
    // A row whose parent is gone goes too, as the search removes it.
    for (int pass = 0; pass < 4; ++pass) {
        for (const Counterexample::Table &table : found.tables) {
            const QList<QStringList> keys =
                TestDb::rows(path,
                             QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('%1')")
                                 .arg(table.name));
            for (const QStringList &key : keys)
                TestDb::exec(path,
                             QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" IS NOT NULL AND \"%2\" NOT IN "
                                            "(SELECT \"%4\" FROM \"%3\")")
                                 .arg(table.name, key[1], key[0], key[2]));
        }
    }
    return path;
}

bool TestCounterexample::differOn(const QString &path, const QString &mine, const QString &answer)
{
    DatabaseConnection connection;
    if (!connection.connectSqliteReadOnly(path))
        return false;
    RecordSet a;
    RecordSet b;
    a.bindConnection(&connection);
    b.bindConnection(&connection);
    if (!a.open(mine) || !b.open(answer))
        return false;
    QStringList names;
    for (int f = 0; f < b.fieldCount(); ++f)
        names.append(b.fieldName(f));
    const ExerciseRules::AnswerReading reading = ExerciseRules::readAnswer(answer, connection.dialect());
    QList<int> sortColumns;
    if (!ExerciseRules::sortColumns(reading, names, sortColumns))
        sortColumns.clear();
    return !ExerciseRules::compare(ExerciseChecker::shown(a), ExerciseChecker::shown(b), reading.ordered, sortColumns)
                .solved;
}

QString TestCounterexample::failureOn(const QString &path, const QString &sql)
{
    DatabaseConnection connection;
    if (!connection.connectSqliteReadOnly(path))
        return QStringLiteral("cannot open");
    RecordSet records;
    records.bindConnection(&connection);
    return records.open(sql) ? QString() : connection.lastErrorDetail().message;
}

void TestCounterexample::wrongAndRightAnswers_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<bool>("wrong");
    for (const WrongAnswers::Case &c : WrongAnswers::cases)
        QTest::newRow(c.name) << c.exercise << c.text(false) << c.wrong();
}

void TestCounterexample::wrongAndRightAnswers()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    QFETCH(bool, wrong);
    const QString answer = answerOf(exercise);
    QVERIFY(!answer.isEmpty());
    const QByteArray before = hashOfFile();
    // Time enough for the search to end on its own on any machine.
    const Found found = Counterexample::searchFile(m_db, input(mine, answer, 120000));
    QCOMPARE(hashOfFile(), before);
    if (!wrong) {
        QCOMPARE(found.outcome, Found::Outcome::Same);
        QVERIFY(found.tables.isEmpty());
        return;
    }
    QCOMPARE(found.outcome, Found::Outcome::Found);
    QVERIFY2(found.minimal, qPrintable(found.sentence));
    QVERIFY(!found.cutShort);
    QVERIFY(found.rowCount() < found.startRows);
    QVERIFY(found.sentence.startsWith(QStringLiteral("在这 %1 行数据上，你的结果与答案不同：").arg(found.rowCount())));
    QVERIFY(found.sentence.contains(QStringLiteral("最小")));
    QVERIFY(!found.sentence.contains(answer));
    // Real rows of the practice data, as the file holds them.
    for (const Counterexample::Table &table : found.tables) {
        QCOMPARE(table.rows.size(), table.keys.size());
        for (int r = 0; r < table.keys.size(); ++r) {
            const QString count = TestDb::value(
                m_db,
                QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE rowid = %2").arg(table.name).arg(table.keys[r]));
            QCOMPARE(count, QStringLiteral("1"));
            QCOMPARE(table.rows[r].size(), table.columns.size());
        }
    }
    // The results shown are those on these rows, and they differ.
    QVERIFY(!found.difference.missing.isEmpty() || !found.difference.extra.isEmpty()
            || !found.difference.misplaced.isEmpty());
    // The sentence words that difference as the verdict judges it.
    const ExerciseRules::ResultDifference &what = found.resultDifference;
    QVERIFY(!what.same());
    QVERIFY(what == ExerciseRules::resultDifference(found.mine, found.answer, found.ordered, found.sortColumns));
    QVERIFY2(found.sentence.contains(what.sentence() + QStringLiteral("。")), qPrintable(found.sentence));
    // A file with just those rows: the two queries differ there ...
    QVERIFY(differOn(fileWithOnly(found), mine, answer));
    // ... and agree once any one of them is gone.
    for (const Counterexample::Table &table : found.tables)
        for (qint64 key : table.keys)
            QVERIFY2(!differOn(fileWithOnly(found, table.name, key), mine, answer),
                     qPrintable(QStringLiteral("%1 行 %2 可以去掉").arg(table.name).arg(key)));
}

void TestCounterexample::nonRepeatableFunctions_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<bool>("tsql");
    QTest::addColumn<QString>("function"); // empty: none
    QTest::addColumn<bool>("refused");     // the local search refuses it
    QTest::newRow("random()") << "SELECT 姓名 FROM 人员信息表 ORDER BY random() LIMIT 3" << false << "random" << true;
    // The clock is read at one moment for both queries: no refusal.
    QTest::newRow("'now'") << "SELECT 姓名 FROM 人员信息表 WHERE 出生日期 < date('now', '-30 years')" << false
                           << "'now'" << false;
    QTest::newRow("CURRENT_TIMESTAMP") << "SELECT 姓名, CURRENT_TIMESTAMP FROM 人员信息表" << false
                                       << "CURRENT_TIMESTAMP" << false;
    QTest::newRow("NEWID()") << "SELECT TOP 3 姓名 FROM 人员信息表 ORDER BY NEWID()" << true << "NEWID" << true;
    QTest::newRow("getdate()") << "SELECT 姓名 FROM 人员信息表 WHERE 出生日期 < getdate()" << true << "getdate"
                               << false;
    QTest::newRow("a name that only contains now")
        << "SELECT 'snow' AS nowhere FROM 人员信息表" << false << "" << false;
}

void TestCounterexample::nonRepeatableFunctions()
{
    QFETCH(QString, mine);
    QFETCH(bool, tsql);
    QFETCH(QString, function);
    QFETCH(bool, refused);
    QCOMPARE(Counterexample::nonRepeatable(mine, tsql ? SqlDialect::Tsql : SqlDialect::Sqlite), function);
    if (tsql || function.isEmpty())
        return;
    const Found found = Counterexample::searchFile(m_db, input(mine, answerOf(16)));
    if (!refused) {
        QVERIFY2(found.outcome != Found::Outcome::NonRepeatable, qPrintable(found.sentence));
        return;
    }
    QCOMPARE(found.outcome, Found::Outcome::NonRepeatable);
    QVERIFY(found.tables.isEmpty());
    QVERIFY(found.sentence.startsWith(QStringLiteral("含有每次结果不同的函数（%1）").arg(function)));
}

void TestCounterexample::answersOverTheClock_data()
{
    // The answers read the clock; each wrong answer is one a learner writes.
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::newRow("age: 30 for under 30")
        << 117
        << "SELECT 姓名, 出生日期 FROM 人员信息表 WHERE CAST(strftime('%Y.%m%d', 'now', 'localtime') - "
           "strftime('%Y.%m%d', 出生日期) AS INTEGER) <= 30";
    QTest::newRow("days: the ended projects too")
        << 119
        << "SELECT 项目名称, 开始日期, CAST(julianday('now', 'localtime') - julianday(开始日期) AS INTEGER) AS 天数 "
           "FROM 项目表";
    QTest::newRow("birthdays: this month for next")
        << 121
        << "SELECT 姓名, 出生日期 FROM 人员信息表 WHERE CAST(strftime('%m', 出生日期) AS INTEGER) = "
           "CAST(strftime('%m', 'now', 'localtime') AS INTEGER)";
}

void TestCounterexample::answersOverTheClock()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    const Found found = Counterexample::searchFile(m_db, input(mine, answerOf(exercise), 120000));
    QVERIFY2(found.outcome == Found::Outcome::Found, qPrintable(found.sentence));
    QVERIFY(found.minimal);
}

void TestCounterexample::clockReadAtOneMoment_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("tsql");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("'now'") << "SELECT date('now', 'localtime'), 'now ' FROM t" << false
                           << "SELECT date('2026-03-04 05:06:07', 'localtime'), '2026-03-04 05:06:07' FROM t";
    QTest::newRow("CURRENT_…") << "SELECT CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP" << false
                               << "SELECT '2026-03-04', '05:06:07', '2026-03-04 05:06:07'";
    QTest::newRow("a string that is not 'now'")
        << "SELECT 'nowhere', now FROM t" << false << "SELECT 'nowhere', now FROM t";
    QTest::newRow("GETUTCDATE(), SYSUTCDATETIME()")
        << "SELECT GETUTCDATE(), SYSUTCDATETIME ( ) FROM t" << true
        << "SELECT CAST('2026-03-04T05:06:07.000' AS datetime), CAST('2026-03-04T05:06:07.000' AS datetime2) FROM t";
    QTest::newRow("NEWID() stays") << "SELECT NEWID()" << true << "SELECT NEWID()";
}

void TestCounterexample::clockReadAtOneMoment()
{
    QFETCH(QString, sql);
    QFETCH(bool, tsql);
    QFETCH(QString, fixed);
    const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    QCOMPARE(Counterexample::atMoment(sql, tsql ? SqlDialect::Tsql : SqlDialect::Sqlite, moment), fixed);
}

void TestCounterexample::catalogueAnswersSayNoRowsCanShowIt_data()
{
    QTest::addColumn<int>("exercise");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("name");
    QTest::newRow("tables: views too") << 182 << "SELECT name AS 表名 FROM sqlite_master ORDER BY name"
                                       << "sqlite_master";
    QTest::newRow("indexes: another table's") << 189
                                              << "SELECT name AS 索引名, tbl_name AS 表名 FROM sqlite_master "
                                                 "WHERE type = 'index' ORDER BY name"
                                              << "sqlite_master";
}

void TestCounterexample::catalogueAnswersSayNoRowsCanShowIt()
{
    QFETCH(int, exercise);
    QFETCH(QString, mine);
    QFETCH(QString, name);
    // The verdict says they differ on the file ...
    QVERIFY(TestDb::rows(m_db, mine) != TestDb::rows(m_db, answerOf(exercise)));
    // ... and the search never says they agree: it says why it cannot show it.
    const Found found = Counterexample::searchFile(m_db, input(mine, answerOf(exercise)));
    QCOMPARE(found.outcome, Found::Outcome::ReadsCatalogue);
    QVERIFY(!found.sentence.contains(QStringLiteral("相同")));
    QCOMPARE(found.sentence,
             QStringLiteral("无法找出反例：查询读的是数据库的目录（%1），不是练习表里的行，"
                            "所以没有哪几行数据能显示两个结果的不同。")
                 .arg(name));
}

void TestCounterexample::minimalityWordsReferringRows()
{
    // Everyone trained for the people trained in SQL入门: a person, a score
    // of another course and that course; the person and the course stay
    // because the score refers to them, so a row goes only with the rows
    // that refer to it, and the sentence says so.
    const QString wrong = QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 编号 IN (SELECT 人员编号 FROM 培训成绩表 "
                                         "WHERE 课程编号 IN (SELECT 课程编号 FROM 课程表))");
    const Found joined = Counterexample::searchFile(m_db, input(wrong, answerOf(80), 120000));
    QCOMPARE(joined.outcome, Found::Outcome::Found);
    QVERIFY(joined.referenced);
    QVERIFY2(joined.sentence.contains(QStringLiteral("去掉其中任何一行（连同引用它的行），两个结果就相同了")),
             qPrintable(joined.sentence));
    // One table, nothing refers to anything: the plain words are true.
    const WrongAnswers::Case &plain = WrongAnswers::cases[0];
    const Found alone = Counterexample::searchFile(m_db, input(plain.text(false), answerOf(plain.exercise), 120000));
    QCOMPARE(alone.outcome, Found::Outcome::Found);
    QVERIFY(!alone.referenced);
    QVERIFY2(alone.sentence.contains(QStringLiteral("去掉其中任何一行，两个结果就相同了")), qPrintable(alone.sentence));
}

void TestCounterexample::cancel()
{
    const WrongAnswers::Case &wrong = WrongAnswers::cases[0];
    const QString answer = answerOf(wrong.exercise);
    // Cancelled before it began: no counterexample, and it says so.
    std::atomic<bool> cancelled{true};
    Counterexample::Input in = input(wrong.text(false), answer);
    in.cancel = &cancelled;
    Found found = Counterexample::searchFile(m_db, in);
    QCOMPARE(found.outcome, Found::Outcome::Cancelled);
    QVERIFY(found.tables.isEmpty());
    QVERIFY(found.sentence.contains(QStringLiteral("取消")));

    // Cancelled after a few tries: the rows got to so far, still differing,
    // and not called the smallest.
    cancelled = false;
    int first = -1;
    in.progress = [&](int rows, int) {
        if (first < 0)
            first = rows;
        else if (rows < first)
            cancelled = true;
    };
    found = Counterexample::searchFile(m_db, in);
    QCOMPARE(found.outcome, Found::Outcome::Found);
    QVERIFY(found.cutShort);
    QVERIFY(!found.minimal);
    QVERIFY(!found.sentence.contains(QStringLiteral("最小")));
    QVERIFY(found.sentence.contains(QStringLiteral("查找没有做完")));
    QVERIFY(differOn(fileWithOnly(found), wrong.text(false), answer));
}

void TestCounterexample::runawayCrossProductStops()
{
    // Billions of rows in the cross product: the time limit stops it.
    const QString mine = QStringLiteral("SELECT COUNT(*) FROM 人员信息表 a, 人员信息表 b, 人员信息表 c, 人员信息表 d, "
                                        "人员信息表 e, 人员信息表 f");
    const Found found = Counterexample::searchFile(m_db, input(mine, QStringLiteral("SELECT 1"), 300));
    QVERIFY(found.outcome == Found::Outcome::Cancelled || found.cutShort);
}

void TestCounterexample::aggregateDiffersOnEmptyTables()
{
    // COUNT gives 0 on no rows, SUM gives NULL: they differ on the
    // practice data, where no row passes, and on empty tables as well.
    const Found found =
        Counterexample::searchFile(m_db,
                                   input(QStringLiteral("SELECT COUNT(绩效) FROM 人员信息表 WHERE 绩效 > 1000"),
                                         QStringLiteral("SELECT SUM(绩效) FROM 人员信息表 WHERE 绩效 > 1000")));
    QCOMPARE(found.outcome, Found::Outcome::Found);
    QVERIFY(found.onEmpty);
    QCOMPARE(found.rowCount(), 0);
    QVERIFY(found.sentence.startsWith(QStringLiteral("在空表上")));
    QCOMPARE(found.mine.rows, (QList<QStringList>{{QStringLiteral("0")}}));
    QCOMPARE(found.answer.rows, (QList<QStringList>{{QString()}}));
}

void TestCounterexample::columnCountsDifferOnAnyData()
{
    // No rows prove anything here: the sentence says so instead.
    const Found found = Counterexample::searchFile(
        m_db,
        input(QStringLiteral("SELECT 姓名 FROM 人员信息表"), QStringLiteral("SELECT 姓名, 绩效 FROM 人员信息表")));
    QCOMPARE(found.outcome, Found::Outcome::ColumnsDiffer);
    QVERIFY(found.tables.isEmpty());
    QCOMPARE(found.sentence, QStringLiteral("你的结果有 1 列，答案的结果有 2 列：在任何数据上都不同，与数据无关。"));
}

void TestCounterexample::learnersViews_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("mine");
    // A view the query reads is made again over the copied rows.
    QTest::newRow("through a view") << QStringList{QStringLiteral(
        "CREATE VIEW 外地部门 AS SELECT * FROM 部门表 WHERE 地点 <> '上海'")}
                                    << QStringLiteral("SELECT 部门名称 FROM 外地部门");
    // A view whose table is gone does not keep the tables from being read.
    QTest::newRow("a broken view elsewhere")
        << QStringList{QStringLiteral("CREATE TABLE 旧表 (x)"),
                       QStringLiteral("CREATE VIEW 旧视图 AS SELECT x FROM 旧表"), QStringLiteral("DROP TABLE 旧表")}
        << QStringLiteral("SELECT 部门名称 FROM 部门表 WHERE 地点 <> '上海'");
}

void TestCounterexample::learnersViews()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, mine);
    const QString path = m_dir.filePath(QStringLiteral("views%1.db").arg(++m_copies));
    QVERIFY(QFile::copy(m_db, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    for (const QString &sql : setup)
        QVERIFY2(TestDb::exec(path, sql), qPrintable(sql));
    const Found found =
        Counterexample::searchFile(path, input(mine, QStringLiteral("SELECT 部门名称 FROM 部门表"), 120000));
    QVERIFY2(found.outcome == Found::Outcome::Found, qPrintable(found.sentence));
    QVERIFY(found.minimal);
    // One department of Shanghai, which the learner's query leaves out.
    QCOMPARE(found.tables.size(), 1);
    QCOMPARE(found.tables[0].name, QStringLiteral("部门表"));
    QCOMPARE(found.tables[0].rows.size(), 1);
    QCOMPARE(found.tables[0].rows[0].value(found.tables[0].columns.indexOf(QStringLiteral("地点"))),
             QStringLiteral("上海"));
}

void TestCounterexample::sentenceWordsTheDifference_data()
{
    using Kind = ExerciseRules::ResultDifference::Kind;
    QTest::addColumn<ExerciseRules::ResultDifference>("difference");
    QTest::addColumn<QString>("what");
    // A count of rows is the learner's; the other kinds name no side.
    ExerciseRules::ResultDifference d;
    d.myColumns = d.answerColumns = 2;
    d.kind = Kind::Rows;
    d.myRows = 3;
    d.answerRows = 1;
    QTest::newRow("more rows") << d << QStringLiteral("你的结果多了 2 行");
    d.myRows = 0;
    QTest::newRow("fewer rows") << d << QStringLiteral("你的结果少了 1 行");
    d.myRows = d.answerRows = 2;
    d.kind = Kind::Values;
    d.firstColumn = 1;
    QTest::newRow("values") << d << QStringLiteral("第 2 列的值不同");
    d.kind = Kind::Pairing;
    QTest::newRow("pairing") << d << QStringLiteral("每列的值都对，但行里的值搭配不同");
    d.kind = Kind::Order;
    d.firstRow = 0;
    QTest::newRow("order") << d << QStringLiteral("行的顺序不同（从第 1 行起）");
}

void TestCounterexample::sentenceWordsTheDifference()
{
    QFETCH(ExerciseRules::ResultDifference, difference);
    QFETCH(QString, what);
    Found found;
    found.outcome = Found::Outcome::Found;
    found.resultDifference = difference;
    found.tables.append({QStringLiteral("部门表"), {QStringLiteral("部门编号")}, {{QStringLiteral("1")}}, {1}});
    QCOMPARE(Counterexample::sentence(found), QStringLiteral("在这 1 行数据上，你的结果与答案不同：%1。").arg(what));
}

void TestCounterexample::fewestRowsTheQueryFailsOn_data()
{
    // Each learner's query fails as it reads some rows (a name is no JSON)
    // where the answer runs: the search keeps that failure, not a
    // difference of results, down to the fewest rows.
    QTest::addColumn<QString>("script"); // a file of its own; empty: the practice file
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("referenced");
    QTest::addColumn<bool>("answerFailsToo");
    QTest::newRow("one person of the table")
        << QString() << "SELECT 姓名 FROM 人员信息表 WHERE 编号 <> 3 OR json(姓名) IS NOT NULL"
        << "SELECT 姓名 FROM 人员信息表" << 1 << false << false;
    // A score below 60 fails it: the score and the person it refers to.
    QTest::newRow("a score and the person it refers to")
        << QString()
        << "SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号 "
           "WHERE CASE WHEN s.成绩 >= 60 THEN 1 ELSE json(p.姓名) IS NOT NULL END"
        << "SELECT p.姓名 FROM 人员信息表 AS p JOIN 培训成绩表 AS s ON s.人员编号 = p.编号" << 2 << true << false;
    // Row 2 fails the learner's query; the answer fails on row 2 without
    // row 3: both stay, and without row 3 it is the answer that fails too.
    QTest::newRow("a row the answer needs")
        << "CREATE TABLE t (x INTEGER PRIMARY KEY, y TEXT); "
           "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd');"
        << "SELECT x FROM t WHERE CASE WHEN x = 2 THEN json(y) IS NOT NULL ELSE 1 END"
        << "SELECT x FROM t WHERE CASE WHEN x = 2 AND NOT EXISTS (SELECT 1 FROM t WHERE x = 3) "
           "THEN json(y) IS NOT NULL ELSE 1 END"
        << 2 << false << true;
    // No rows at all: it fails on empty tables.
    QTest::newRow("on empty tables") << QString()
                                     << "SELECT COUNT(*), json(CAST(COUNT(*) AS TEXT) || 'x') FROM 人员信息表"
                                     << "SELECT COUNT(*), 1 FROM 人员信息表" << 0 << false << false;
}

void TestCounterexample::fewestRowsTheQueryFailsOn()
{
    QFETCH(QString, script);
    QFETCH(QString, mine);
    QFETCH(QString, answer);
    QFETCH(int, rows);
    QFETCH(bool, referenced);
    QFETCH(bool, answerFailsToo);
    QString source = m_db;
    if (!script.isEmpty()) {
        source = m_dir.filePath(QStringLiteral("made%1.db").arg(++m_copies));
        QVERIFY(TestDb::exec(source, script));
    }
    const Found found = Counterexample::searchFile(source, input(mine, answer, 120000));
    QVERIFY2(found.outcome == Found::Outcome::Found, qPrintable(found.sentence));
    QCOMPARE(found.mineError, QStringLiteral("malformed JSON"));
    QVERIFY(found.minimal);
    QVERIFY(!found.cutShort);
    QCOMPARE(found.rowCount(), rows);
    QCOMPARE(found.referenced, referenced);
    QCOMPARE(found.answerFailedToo, answerFailsToo);
    // Nothing of the learner's to show; the answer's result on these rows.
    QVERIFY(found.mine.rows.isEmpty() && found.mineNames.isEmpty());
    QVERIFY(found.resultDifference.same());
    const QString gone =
        referenced ? QStringLiteral("去掉其中任何一行（连同引用它的行）") : QStringLiteral("去掉其中任何一行");
    QCOMPARE(found.sentence,
             rows == 0
                 ? QStringLiteral("在空表上（每个表都没有行），你的语句出错：malformed JSON；答案在空表上能执行。")
                 : QStringLiteral("你的语句在这 %1 行数据上出错：malformed JSON；答案在这些数据上能执行。"
                                  "这是最小的一组：%2，%3")
                       .arg(QString::number(rows), gone,
                            answerFailsToo ? QStringLiteral("你的语句就不再出错，或者答案也出错了。")
                                           : QStringLiteral("你的语句就不再出错了。")));
    // A file with just those rows: the learner's query fails there and the
    // answer gives the result shown ...
    const QString only = fileWithOnly(found, {}, -1, source);
    QCOMPARE(failureOn(only, mine), QStringLiteral("malformed JSON"));
    QCOMPARE(TestDb::rows(only, answer), found.answer.rows);
    // ... and once any one of them is gone (with the rows referring to it),
    // the learner's query runs, or the answer fails as well.
    for (const Counterexample::Table &table : found.tables)
        for (qint64 key : table.keys) {
            const QString without = fileWithOnly(found, table.name, key, source);
            QVERIFY2(failureOn(without, mine).isEmpty() || (answerFailsToo && !failureOn(without, answer).isEmpty()),
                     qPrintable(QStringLiteral("%1 行 %2 可以去掉").arg(table.name).arg(key)));
        }
}

QTEST_MAIN(TestCounterexample)
#include "test_counterexample.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The bundled practice database and its course: every catalogue item has a
// page and a sheet, and the whole course runs, in catalogue order and the
// way each item's execution mode runs it, on a fresh copy and a second time.
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/files/AppPaths.h"
#include "components/sql/StatementKind.h"
#include "components/text/AdoType.h"
#include "components/text/Cp936.h"
#include "components/text/SheetFormat.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each Item is one row of the catalogue table; parent 0 marks a directory, and any other value is
// the id of the directory a statement belongs to.
struct Item
{
    int id = 0;
    QString name;
    int parent = 0;
    int level = 0;
    QString sql;
    QString mode;
    // The raw bytes of the 数据集 column; they are checked later as a code page 936 sheet.
    QByteArray sheet;

    bool isDirectory() const { return parent == 0; }
};

// These texts must equal the stored 执行方式 exactly; runItem treats any other mode as a failure.
const QString recordSetMode = QStringLiteral("记录集");
const QString commandMode = QStringLiteral("数据库连接");

/// The catalogue as the tree shows it: directories by 级别, each followed by
/// its statements by 级别.
QList<Item> catalogueInOrder(const QString &path)
{
    // Because the query sorts by parent and then by level, the directories (parent 0) come first
    // in level order, and the statements of each parent are already in level order for the nested
    // loop below.
    QList<Item> all;
    const QList<QStringList> rows = TestDb::rows(
        path,
        QStringLiteral("SELECT 编号, 事件, 父编号, 级别, SQL语句, 执行方式 FROM sql信息表 ORDER BY 父编号, 级别"));
    for (const QStringList &r : rows) {
        Item item;
        item.id = r.at(0).toInt();
        item.name = r.at(1);
        item.parent = r.at(2).toInt();
        item.level = r.at(3).toInt();
        item.sql = r.at(4);
        item.mode = r.at(5);
        // The sheet is read with a separate query per item, as a blob.
        item.sheet = TestDb::blob(path, QStringLiteral("SELECT 数据集 FROM sql信息表 WHERE 编号 = %1").arg(item.id));
        all.append(item);
    }
    QList<Item> ordered;
    // Each directory is followed by its statements. An item whose parent is not a directory never
    // enters the ordered list.
    for (const Item &dir : all) {
        if (!dir.isDirectory())
            continue;
        ordered.append(dir);
        for (const Item &statement : all) {
            if (statement.parent == dir.id)
                ordered.append(statement);
        }
    }
    return ordered;
}

/// Runs one catalogue item the way its execution mode does. Returns the
/// empty text on success, else what went wrong.
QString runItem(DatabaseConnection &db, const Item &item)
{
    // A record-set item passes when the open succeeds and yields at least one column; it does not
    // need to return rows.
    if (item.mode == recordSetMode) {
        RecordSet records;
        records.bindConnection(&db);
        if (!records.open(item.sql, 1))
            return QStringLiteral("open failed: ") + db.lastError();
        if (records.fieldCount() <= 0)
            return QStringLiteral("the query returned no columns");
        return {};
    }
    // A command item passes only if executeSql reports success.
    if (item.mode == commandMode) {
        if (!db.executeSql(item.sql))
            return QStringLiteral("executeSql failed: ") + db.lastError();
        return {};
    }
    // Any other mode, empty included, counts as a failure.
    return QStringLiteral("mode \"%1\" does not belong in the local catalogue").arg(item.mode);
}

QString generatedDb()
{
    return QString::fromUtf8(QORVEX_GENERATED_DB);
}

QString freshCopy(const QTemporaryDir &dir)
{
    // The course is run on a copy so that statements which write never change the built database.
    // The old copy is removed first because QFile::copy does not overwrite an existing file, and
    // owner read and write are set because the copy keeps the source's permissions.
    const QString path = dir.filePath(QStringLiteral("人员信息库.mdb"));
    QFile::remove(path);
    QFile::copy(generatedDb(), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which the callers treat as missing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The course tests check the catalogue in the built database, the pages and sheets of its items,
// the column types of the practice tables, two runs of the whole course, and the generated SQL
// Server script.
class TestCourse : public QObject
{
    Q_OBJECT

private slots:
    // The catalogue is loaded once here, and every later test uses m_items.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(generatedDb()), "the build did not generate the practice database");
        m_items = catalogueInOrder(generatedDb());
        QVERIFY(!m_items.isEmpty());
    }

    void catalogueHasTheCourse()
    {
        int directories = 0;
        int statements = 0;
        QSet<QString> names;
        QHash<int, QList<int>> levels;
        QSet<int> directoryIds;
        for (const Item &item : m_items) {
            QVERIFY2(!names.contains(item.name), qPrintable(QStringLiteral("duplicate name ") + item.name));
            names.insert(item.name);
            QVERIFY2(!item.name.isEmpty() && item.name.size() <= 12, qPrintable(item.name));
            QVERIFY2(AppPaths::isSafePageName(item.name),
                     qPrintable(item.name + QStringLiteral(" cannot name a page")));
            levels[item.parent].append(item.level);
            if (item.isDirectory()) {
                ++directories;
                // The directory ids are collected during the walk; this works because the ordered
                // list puts each directory before its statements.
                directoryIds.insert(item.id);
                QVERIFY2(item.sql.isEmpty() && item.mode.isEmpty(), qPrintable(item.name));
            } else {
                ++statements;
                QVERIFY2(directoryIds.contains(item.parent),
                         qPrintable(item.name + QStringLiteral(" hangs below no directory")));
                QVERIFY2(item.mode == recordSetMode || item.mode == commandMode,
                         qPrintable(item.name + QLatin1Char(' ') + item.mode));
                QVERIFY2(!item.sql.trimmed().isEmpty(), qPrintable(item.name));
                // Stored texts use CR LF line ends, like the editor writes them.
                QVERIFY2(!item.sql.contains(QRegularExpression(QStringLiteral("(?<!\\r)\\n"))), qPrintable(item.name));
            }
        }
        QVERIFY2(directories >= 15, qPrintable(QString::number(directories)));
        QVERIFY2(statements >= 120, qPrintable(QString::number(statements)));
        // 级别 is dense from 1 among the items of one parent.
        for (auto it = levels.begin(); it != levels.end(); ++it) {
            QList<int> l = it.value();
            std::sort(l.begin(), l.end());
            for (int i = 0; i < l.size(); ++i)
                QCOMPARE(l.at(i), i + 1);
        }
    }

    // Every problem is collected before the test fails, so a single run reports all broken items
    // at once.
    void everyItemHasPageAndSheet()
    {
        const QDir pages(QString::fromUtf8(QORVEX_GENERATED_PAGES));
        const QStringList labels = {QStringLiteral("语句类型"), QStringLiteral("语句格式"), QStringLiteral("SQL语句"),
                                    QStringLiteral("语句说明"), QStringLiteral("执行语句"), QStringLiteral("练习语句")};
        QStringList problems;
        for (const Item &item : m_items) {
            // The page file is named after the item, which is why the names are checked with
            // isSafePageName.
            const QByteArray page = fileBytes(pages.filePath(item.name + QStringLiteral(".htm")));
            if (page.isEmpty())
                problems << item.name + QStringLiteral(": no page");
            else if (!Cp936::isValidUtf8(page) || !page.contains("<meta charset=\"utf-8\">")
                     || !QString::fromUtf8(page).contains(item.name.toHtmlEscaped()))
                problems << item.name + QStringLiteral(": page is not a UTF-8 page about this item");

            if (item.sheet.isEmpty()) {
                problems << item.name + QStringLiteral(": no sheet");
                continue;
            }
            // Every character of the sheet made it into code page 936.
            if (Cp936::encode(Cp936::decode(item.sheet)) != item.sheet || item.sheet.contains('?'))
                problems << item.name + QStringLiteral(": sheet bytes are not clean code page 936");
            const QList<QStringList> rows = SheetFormat::decode(SheetFormat::textOfBytes(item.sheet));
            // A sheet must have six rows, in the order of labels.
            if (rows.size() != labels.size()) {
                problems << item.name + QStringLiteral(": sheet has %1 rows").arg(rows.size());
                continue;
            }
            for (int r = 0; r < rows.size(); ++r) {
                // A directory needs text only in row 3 (语句说明); a statement needs text in every
                // row.
                const bool needsText = !item.isDirectory() || r == 3;
                // value() returns an empty string for a missing cell, so a short row fails the
                // label check instead of reading past the row's end.
                if (rows.at(r).value(0) != labels.at(r) || rows.at(r).size() > 2
                    || (needsText && rows.at(r).value(1).trimmed().isEmpty()))
                    problems << item.name + QStringLiteral(": sheet row %1 is wrong").arg(r);
            }
            // Rows 2 and 4 (SQL语句 and 执行语句) must both equal the item's SQL exactly.
            if (!item.isDirectory() && (rows.at(2).value(1) != item.sql || rows.at(4).value(1) != item.sql))
                problems << item.name + QStringLiteral(": sheet does not hold the item's SQL");
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The columns are read through the program's own connection on a fresh copy, so the types
    // checked are the codes that the cell text rules receive.
    void practiceTablesKeepTheirTypes()
    {
        DatabaseConnection db;
        QTemporaryDir dir;
        QVERIFY(db.connectAccess(freshCopy(dir), QString()));
        RecordSet people;
        people.bindConnection(&db);
        QVERIFY(people.open(QStringLiteral("SELECT * FROM 人员信息表")));
        QVERIFY(people.recordCount() >= 30);
        const QList<QPair<QString, int>> expected = {
            {QStringLiteral("编号"), AdoType::Integer},     {QStringLiteral("姓名"), AdoType::VarWChar},
            {QStringLiteral("出生日期"), AdoType::Date},    {QStringLiteral("工资"), AdoType::Currency},
            {QStringLiteral("身高"), AdoType::Double},      {QStringLiteral("绩效"), AdoType::Numeric},
            {QStringLiteral("在职"), AdoType::Boolean},     {QStringLiteral("备注"), AdoType::VarWChar},
            {QStringLiteral("部门编号"), AdoType::Integer},
        };
        for (const auto &[name, type] : expected) {
            const int field = people.fieldIndex(name);
            QVERIFY2(field >= 0, qPrintable(name));
            QCOMPARE(people.fieldType(field), type);
        }
        // The outer-join and IS NULL lessons need people without a
        // department, a department without people and missing remarks.
        QVERIFY(TestDb::value(generatedDb(), QStringLiteral("SELECT COUNT(*) FROM 人员信息表 WHERE 部门编号 IS NULL"))
                    .toInt()
                > 0);
        // These counts read the built database directly rather than the copy.
        QVERIFY(
            TestDb::value(generatedDb(), QStringLiteral("SELECT COUNT(*) FROM 人员信息表 WHERE 备注 IS NULL")).toInt()
            > 0);
        QVERIFY(TestDb::value(generatedDb(),
                              QStringLiteral("SELECT COUNT(*) FROM 部门表 d WHERE NOT EXISTS "
                                             "(SELECT * FROM 人员信息表 p WHERE p.部门编号 = d.部门编号)"))
                    .toInt()
                > 0);
    }

    // Both passes use the same copy, so the second pass shows that every statement still runs on
    // the state the first pass left behind.
    void courseRunsInOrderTwice()
    {
        QTemporaryDir dir;
        DatabaseConnection db;
        QVERIFY(db.connectAccess(freshCopy(dir), QString()));
        QStringList failures;
        for (int pass = 1; pass <= 2; ++pass) {
            // The name of the last directory seen, used only in failure messages.
            QString directory;
            for (const Item &item : m_items) {
                if (item.isDirectory()) {
                    directory = item.name;
                    continue;
                }
                // A failure is recorded and the loop goes on, so later items still run.
                const QString error = runItem(db, item);
                if (!error.isEmpty())
                    failures << QStringLiteral("pass %1, %2 / %3: %4").arg(pass).arg(directory, item.name, error);
                // The exercise's reference answer, where a learner would run
                // theirs: right after the example, through the program's own reads.
                const QString answer = TestDb::value(
                    generatedDb(), QStringLiteral("SELECT 答案 FROM sql练习表 WHERE 编号 = %1").arg(item.id));
                // Items without an exercise answer are skipped.
                if (answer.isEmpty())
                    continue;
                RecordSet records;
                records.bindConnection(&db);
                // An answer must be a single read-only SELECT on a record-set item; otherwise it
                // is recorded as a failure and never run.
                if (!StatementKind::isSingleReadOnlySelect(answer, db.dialect()) || item.mode != recordSetMode)
                    failures << QStringLiteral("%1 / %2: the answer is no read-only query of a record-set item")
                                    .arg(directory, item.name);
                else if (!records.open(answer, 1) || records.recordCount() <= 0)
                    failures << QStringLiteral("pass %1, %2 / %3: the answer returned no rows: %4")
                                    .arg(pass)
                                    .arg(directory, item.name, db.lastError());
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The committed script must match the generated one byte for byte.
    void committedServerScriptIsCurrent()
    {
        const QByteArray committed = fileBytes(QStringLiteral(QORVEX_SOURCE_DIR "/data/mstest.sql"));
        const QByteArray generated = fileBytes(QStringLiteral(QORVEX_BINARY_DIR "/generated/mstest.sql"));
        QVERIFY(!generated.isEmpty());
        QVERIFY2(committed == generated,
                 "data/mstest.sql is stale: build the target qorvex_update_mstest and commit the result");
    }

    void serverCatalogueIsTransactSql()
    {
        const QString script = QString::fromUtf8(fileBytes(QStringLiteral(QORVEX_BINARY_DIR "/generated/mstest.sql")));
        QVERIFY(script.contains(QStringLiteral("CREATE DATABASE mstest")));
        QVERIFY(script.contains(QStringLiteral("N'创建'")));
        QVERIFY(script.contains(QStringLiteral("N'数据库改名'")));
        // SQLite forms that SQL Server does not understand; an example that
        // uses one needs its own T-SQL form in the course file.
        const QStringList sqliteOnly = {
            QStringLiteral(" LIMIT "),       QStringLiteral("||"),      QStringLiteral("strftime("),
            QStringLiteral("julianday("),    QStringLiteral("substr("), QStringLiteral("instr("),
            QStringLiteral("printf("),       QStringLiteral("length("), QStringLiteral("'now'"),
            QStringLiteral("sqlite_master"), QStringLiteral("pragma_"), QStringLiteral("ADD COLUMN"),
            QStringLiteral("SAVEPOINT"),     QStringLiteral("EXPLAIN"), QStringLiteral("IFNULL(")};
        QStringList problems;
        // The script is split on CR LF, and only the catalogue's INSERT lines are scanned for
        // SQLite-only forms.
        for (const QString &line : script.split(QStringLiteral("\r\n"))) {
            if (!line.startsWith(QStringLiteral("INSERT INTO sql信息表")))
                continue;
            for (const QString &s : sqliteOnly) {
                if (line.contains(s))
                    problems << s + QStringLiteral(" in ") + line.left(120);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void serverScriptKeepsWhatExists()
    {
        // Run again on a mstest that has the tables, the script must neither
        // drop one nor add rows to one it did not make: every CREATE TABLE
        // and every INSERT sits in the block that runs only when its table
        // is missing.
        const QString script = QString::fromUtf8(fileBytes(QStringLiteral(QORVEX_BINARY_DIR "/generated/mstest.sql")));
        // The guard must fill the whole line; its captured name is the table whose block starts
        // there.
        static const QRegularExpression guard(QStringLiteral("^IF OBJECT_ID\\(N'(.+)', N'U'\\) IS NULL$"));
        static const QRegularExpression writes(QStringLiteral("^\\s*(CREATE TABLE|INSERT INTO) (\\S+)"));
        QString guarded;
        QSet<QString> created;
        QStringList problems;
        for (const QString &line : script.split(QStringLiteral("\r\n"))) {
            const QRegularExpressionMatch g = guard.match(line);
            if (g.hasMatch()) {
                guarded = g.captured(1);
                continue;
            }
            // END closes the current block, so writes after it count as unguarded.
            if (line == QStringLiteral("END"))
                guarded.clear();
            // A DROP anywhere in the script is a problem, inside a block or not.
            if (line.trimmed().startsWith(QStringLiteral("DROP ")))
                problems << line.left(80);
            const QRegularExpressionMatch w = writes.match(line);
            if (!w.hasMatch())
                continue;
            // A write must name the table of the block it sits in. Each CREATE TABLE is recorded
            // for the check below.
            if (w.captured(2) != guarded)
                problems << QStringLiteral("outside the block of its table: ") + line.left(80);
            else if (w.captured(1) == QStringLiteral("CREATE TABLE"))
                created.insert(guarded);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Each of the five tables must have a guarded CREATE TABLE.
        for (const char *table : {"sql信息表", "sql练习表", "部门表", "人员信息表", "培训成绩表"})
            QVERIFY2(created.contains(QString::fromUtf8(table)), table);
    }

    // The test writes a one-item course into a temporary folder and runs the makedb tool with
    // --tsql on that course and on the SQLite scripts.
    void serverLiteralsStartWithN()
    {
        // The N of a Unicode literal goes before the quote that opens it; a
        // literal right after a word gets a space, so the word stays a word.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("course")));
        QFile file(dir.filePath(QStringLiteral("course/01_测试.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The T-SQL line has literals right after THEN and ELSE with no space, a literal that
        // already has N, a doubled quote, a quote inside a bracketed name and quotes inside a
        // comment.
        file.write(QStringLiteral("目录：测试\n类型：查询语句\n方式：记录集\n说明：\n目录说明\n\n"
                                  "例程：例一\n格式：SELECT\nSQL：\nSELECT 1 AS x\nT-SQL：\n"
                                  "SELECT CASE WHEN 1 = 1 THEN'高' ELSE'低' END AS a, N'已有' AS b, 'x''y' AS c, "
                                  "[列'名] AS d -- 注释'里'\n说明：\n说明\n练习：\n想一想。\n不检查：想一想\n")
                       .toUtf8());
        file.close();
        QStringList args{QStringLiteral("--tsql"), dir.filePath(QStringLiteral("out.sql")), QStringLiteral("--course"),
                         dir.filePath(QStringLiteral("course"))};
        const QDir sqlDir(QStringLiteral(QORVEX_SOURCE_DIR "/data/sqlite"));
        // The SQL files are passed sorted by name, so the tool always receives them in the same
        // order.
        for (const QString &name : sqlDir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
            args.append(sqlDir.filePath(name));
        QProcess makedb;
        makedb.start(QStringLiteral(QORVEX_BINARY_DIR "/tools/qorvex_makedb"), args);
        QVERIFY(makedb.waitForFinished(60000));
        QVERIFY2(makedb.exitCode() == 0, makedb.readAllStandardError().constData());
        const QString script = QString::fromUtf8(fileBytes(dir.filePath(QStringLiteral("out.sql"))));
        // Inside the catalogue row's own literal, every quote is doubled.
        const QString expected = QStringLiteral(
            "THEN N''高'' ELSE N''低'' END AS a, N''已有'' AS b, N''x''''y'' AS c, [列''名] AS d -- 注释''里''");
        // In the expected text, N and a space are added only before string literals; the bracketed
        // name and the comment just have their quotes doubled. On failure, the message shows the
        // output that follows "SELECT CASE".
        QVERIFY2(script.contains(expected), qPrintable(script.section(QStringLiteral("SELECT CASE"), 1, 1).left(200)));
    }

private:
    // Filled once by initTestCase, in catalogue order.
    QList<Item> m_items;
};

QTEST_GUILESS_MAIN(TestCourse)
#include "test_course.moc"

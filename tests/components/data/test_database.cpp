// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/data/RecordTable.h"
#include "components/sql/SqlTokens.h"
#include "components/text/AdoType.h"
#include "support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Qt Test cases for DatabaseConnection and RecordSet, run against SQLite database files that
// makeDatabase builds in a temporary directory through TestDb. initTestCase runs first: it opens
// the shared connection m_db on main.mdb, and later cases either rebuild their own tables on m_db
// (each with DROP TABLE IF EXISTS, so they can run in any order) or open a fresh
// DatabaseConnection on a file of their own. The cases cover connecting and failing to connect,
// running statement scripts, transactions, and a RecordSet's open/move/close cycle. They also
// check how declared column types map to type codes and display text, the typed reads, criteria
// search, rows handed over while a query is still being read, and writing bytes back to a row
// through its key. Results are checked through TestDb's separate reads of the file, not only
// through the record set.
QByteArray withZeros()
{
    return QByteArray("\x00\x01\x02\x00\xFF\xFE sheet\x00", 13);
}

// Builds `size` bytes where byte i is (i * 7) mod 256; for example i = 37 gives 259 mod 256 = 3.
// Because 7 and 256 share no factor, each run of 256 consecutive bytes holds every byte value
// exactly once, so a truncated or reordered copy shows up in a comparison.
QByteArray largeBytes(int size)
{
    // Sized and zero-filled up front so the loop only overwrites; QByteArray::operator[] would not
    // grow the array.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7) % 256);
    return bytes;
}

} // namespace

// QTest runs each private slot in declaration order. Slots ending in _data supply the rows for the
// slot of the same name, which then runs once per row.
class TestDatabase : public QObject
{
    Q_OBJECT

private:
    // Every database file lives here, and QTemporaryDir removes the directory when the object is
    // destroyed. initTestCase checks isValid before anything is written.
    QTemporaryDir m_dir;
    // Path of main.mdb, set once in initTestCase; connectFailures and the read-only case reopen
    // this file, so their checks rely on its five rows being unchanged.
    QString m_path;
    // Connection opened once and shared by most read cases; cases that change data or reconnect
    // use their own connection, so m_db stays on main.mdb throughout.
    DatabaseConnection m_db;

    /// A fresh database file with the catalogue table and a few rows.
    QString makeDatabase(const QString &name, const QString &extraSql = {})
    {
        // Every file goes into the temporary directory, so a name is unique only within one run.
        const QString path = m_dir.filePath(name);
        // Removed first because updateStoresBinaryThroughKey calls this with the same name for
        // each data row; without it, CREATE TABLE would fail on the tables left from the previous
        // row.
        QFile::remove(path);
        // The whole script runs inside one BEGIN/COMMIT, with extraSql placed after the fifth
        // INSERT. The rows are chosen for later cases: ids 1 to 5, two rows (2 and 5) share the
        // event 简单查询, row 3's event has an embedded quote and a one-byte blob, and row 4's event
        // is NULL.
        const bool ok = TestDb::exec(
            path,
            QStringLiteral(
                "BEGIN; CREATE TABLE sql信息表(编号 INTEGER PRIMARY KEY, 事件 VARCHAR(50), 父编号 INTEGER, 级别 "
                "INTEGER,"
                " SQL语句 TEXT, 执行方式 VARCHAR(20), 源码段 TEXT, 数据集 LONGBINARY);"
                "INSERT INTO sql信息表 VALUES(1, '查询', 0, 1, NULL, NULL, NULL, NULL);"
                "INSERT INTO sql信息表 VALUES(2, '简单查询', 1, 1, 'SELECT * FROM 人员信息表', '记录集', NULL, NULL);"
                "INSERT INTO sql信息表 VALUES(3, 'O''Brien', 1, 2, 'SELECT 1', '记录集', NULL, x'00');"
                "INSERT INTO sql信息表 VALUES(4, NULL, 1, 3, NULL, NULL, NULL, NULL);"
                "INSERT INTO sql信息表 VALUES(5, '简单查询', 1, 4, 'SELECT 2', '记录集', NULL, NULL);")
                + extraSql + QStringLiteral("; COMMIT"));
        // An empty path is the failure signal; each caller checks for it or fails on the next
        // connect.
        return ok ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // main.mdb gets only the catalogue table; later cases add their own tables to it through
        // m_db.
        m_path = makeDatabase(QStringLiteral("main.mdb"));
        QVERIFY(!m_path.isEmpty());
        // An empty password is the normal way to open an unprotected file.
        QVERIFY(m_db.connectAccess(m_path, QString()));
        // Although the method is connectAccess, the file built here is SQLite, and the connection
        // reports it as such.
        QCOMPARE(m_db.kind(), DatabaseConnection::Kind::Sqlite);
        // The type tables rebuild a table per case; waiting for the disk each time is not under test.
        QVERIFY(m_db.executeSql(QStringLiteral("PRAGMA synchronous = OFF")));
    }

    void connectFailures_data()
    {
        QTest::addColumn<QString>("name");
        // "=" is a second sentinel: the row reuses main.mdb as it is, so only the password makes
        // the connect fail.
        QTest::addColumn<QByteArray>("content"); // "-" for no file at all
        QTest::addColumn<QString>("password");

        QTest::newRow("missing file") << QStringLiteral("missing.mdb") << QByteArray("-") << QString();
        QTest::newRow("text file") << QStringLiteral("notes.mdb") << QByteArray("not a database at all\n") << QString();
        QTest::newRow("empty file") << QStringLiteral("empty.mdb") << QByteArray() << QString();
        QTest::newRow("password") << QStringLiteral("main.mdb") << QByteArray("=") << QStringLiteral("secret");
        // An empty name means an empty path, not a path inside the temporary directory.
        QTest::newRow("empty path") << QString() << QByteArray("-") << QString();
    }

    // Each row first opens main.mdb successfully, so the failed connect must also drop that
    // earlier connection: afterwards isOpen is false, kind is None and lastError is set.
    void connectFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        // Keeps the path empty for the empty-name row; filePath would otherwise turn it into the
        // directory path itself.
        const QString path = name.isEmpty() ? QString() : m_dir.filePath(name);
        // Writes a file only for real content; an empty QByteArray still creates a zero-length
        // file, which is the empty-file row.
        if (content != "-" && content != "=") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        DatabaseConnection db;
        QVERIFY(db.connectAccess(m_path, QString()));
        QVERIFY(!db.connectAccess(path, password));
        QVERIFY(!db.isOpen());
        QCOMPARE(db.kind(), DatabaseConnection::Kind::None);
        QVERIFY(!db.lastError().isEmpty());
        if (content == "-") {
            // A failed connect on a missing file must not leave a new file behind.
            QVERIFY(path.isEmpty() || !QFile::exists(path)); // nothing was created
        } else if (content != "=") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // A failed connect must not truncate or rewrite a file that is not a database.
            QCOMPARE(f.readAll(), content); // left exactly as it was
        }
        // connectSqliteReadOnly takes no password, so for the password row and the empty-path row
        // it is pointed at a missing file instead, because main.mdb would open there without
        // error.
        QVERIFY(!db.connectSqliteReadOnly(path.isEmpty() || content == "=" ? m_dir.filePath("missing.mdb") : path));
    }

    // Rows handed over while they are read come in order, the record set
    // open on them; a cancel part-way keeps the rows read, whole.
    void rowsReadWhileReading_data()
    {
        // The handler is asked to stop once at least this many rows have been handed over.
        QTest::addColumn<int>("cancelAfter"); // rows read, 0 for none
        QTest::addColumn<int>("expected");    // records held at the end
        QTest::newRow("read to the end") << 0 << 5000;
        // -1 means no exact count is expected, since rows already read when the stop takes effect
        // are kept; the test only checks the count lies between cancelAfter and 5000.
        QTest::newRow("cancelled part-way") << 1000 << -1;
    }

    void rowsReadWhileReading()
    {
        QFETCH(int, cancelAfter);
        QFETCH(int, expected);
        // Counts 1 to 5000 with a recursive common table; the second column divides by 2.0 so it
        // is real-valued, which lets the typed check expect AdoType::Double from the first batch
        // on.
        const QString sql =
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                           "SELECT i, i / 2.0 AS half FROM n");
        RecordSet records;
        records.bindConnection(&m_db);
        int last = 0;
        bool inOrder = true;
        bool typed = true;
        bool stop = false;
        // The handler captures stop by reference, so setting stop inside the row callback is what
        // interrupts the read.
        m_db.setProgressHandler([&stop] { return stop; });
        // The callback runs each time more rows arrive. It checks that the count only grows and
        // that the last row's first field equals the count, because i starts at 1; for example
        // after 1000 rows, row 999 holds "1000".
        const bool ok = records.openStreaming(sql, [&](const RecordSet &read) {
            inOrder = inOrder && read.isOpen() && read.recordCount() > last
                && read.textAt(read.recordCount() - 1, 0) == QString::number(read.recordCount());
            typed = typed && read.fieldType(1) == AdoType::Double;
            last = read.recordCount();
            if (cancelAfter > 0 && last >= cancelAfter)
                stop = true;
        });
        // Cleared straight after the read so later cases that use m_db are never interrupted by
        // this handler.
        m_db.setProgressHandler({});
        QVERIFY(inOrder);
        QVERIFY(typed);
        QVERIFY(last > 0);
        // openStreaming reports success only when the read ran to the end.
        QCOMPARE(ok, cancelAfter == 0);
        QCOMPARE(records.wasCut(), cancelAfter > 0);
        // A cut read stays open on the rows already held rather than closing.
        QVERIFY(records.isOpen());
        const int held = records.recordCount();
        if (expected >= 0)
            QCOMPARE(held, expected);
        else
            QVERIFY(held >= cancelAfter && held < 5000);
        // Row held - 1 still holding the text of its own number shows the last kept row is whole,
        // not half-filled.
        QCOMPARE(records.textAt(held - 1, 0), QString::number(held));
        QVERIFY(records.table()->rowsComplete());
        // A plain open afterwards is whole and not cut.
        QVERIFY(records.open(sql));
        QCOMPARE(records.recordCount(), 5000);
        QVERIFY(!records.wasCut());
    }

    // A server's query is shown while read only when its text cannot make
    // the server read the whole input first.
    void streamsByText_data()
    {
        // Each row is T-SQL text for a server connection; no connection is needed, because the
        // decision is made from tokens alone.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("streams");
        QTest::newRow("plain") << "SELECT * FROM 人员信息表" << true;
        QTest::newRow("condition and join")
            << "select a.姓名, b.编号 from 甲 a join 乙 b on a.编号 = b.编号 where a.年龄 > 3" << true;
        QTest::newRow("TOP n") << "SELECT TOP 10 * FROM 甲" << true;
        // A bracketed name and an identifier that merely starts with an aggregate's name must not
        // block streaming.
        QTest::newRow("a column named like an aggregate") << "SELECT [count], max_age FROM 甲" << true;
        // A keyword inside a string literal is one token and does not count as ORDER BY.
        QTest::newRow("a word in a string") << "SELECT * FROM 甲 WHERE 备注 = N'ORDER BY'" << true;
        QTest::newRow("ORDER BY") << "SELECT * FROM 甲 ORDER BY 编号" << false;
        QTest::newRow("GROUP BY") << "SELECT 性别 FROM 甲 GROUP BY 性别" << false;
        QTest::newRow("DISTINCT") << "SELECT DISTINCT 性别 FROM 甲" << false;
        QTest::newRow("aggregate") << "SELECT COUNT(*) FROM 甲" << false;
        // An aggregate anywhere, including a subquery with a space before its parenthesis, blocks
        // streaming.
        QTest::newRow("aggregate in a subquery")
            << "SELECT * FROM 甲 WHERE 年龄 > (SELECT AVG (年龄) FROM 甲)" << false;
        QTest::newRow("UNION") << "SELECT 编号 FROM 甲 UNION ALL SELECT 编号 FROM 乙" << false;
        QTest::newRow("EXCEPT") << "SELECT 编号 FROM 甲 EXCEPT SELECT 编号 FROM 乙" << false;
        QTest::newRow("window") << "SELECT ROW_NUMBER() OVER (PARTITION BY 性别) FROM 甲" << false;
        // Plain TOP n still streams, but TOP n PERCENT does not, as the server needs the total row
        // count before it can return any row.
        QTest::newRow("TOP PERCENT") << "SELECT TOP 10 PERCENT * FROM 甲" << false;
        QTest::newRow("common table") << "WITH t AS (SELECT * FROM 甲) SELECT * FROM t" << false;
        QTest::newRow("INTO") << "SELECT * INTO 丙 FROM 甲" << false;
        QTest::newRow("FOR XML") << "SELECT * FROM 甲 FOR XML AUTO" << false;
    }

    void streamsByText()
    {
        QFETCH(QString, sql);
        QFETCH(bool, streams);
        // streamsByText is static and works on SqlTokens built in the Tsql dialect.
        QCOMPARE(RecordSet::streamsByText(SqlTokens(sql, SqlDialect::Tsql)), streams);
    }

    void readOnlyConnectionReadsButDoesNotWrite()
    {
        DatabaseConnection db;
        // Opened read-only on the same main.mdb that m_db holds open for writing.
        QVERIFY(db.connectSqliteReadOnly(m_path));
        RecordSet rs;
        rs.bindConnection(&db);
        QVERIFY(rs.open(QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 2")));
        QString text;
        QVERIFY(rs.readText(0, text));
        QCOMPARE(text, QStringLiteral("简单查询"));
        // The write must be refused by the connection itself.
        QVERIFY(!db.executeSql(QStringLiteral("DELETE FROM sql信息表")));
        // The count is read through TestDb's own access to the file, so it shows the file and not
        // just the connection's view.
        QCOMPARE(TestDb::value(m_path, QStringLiteral("SELECT count(*) FROM sql信息表")), QStringLiteral("5"));
    }

    void executeSqlRunsEveryStatement()
    {
        const QString path = makeDatabase(QStringLiteral("exec.mdb"));
        DatabaseConnection db;
        QVERIFY(db.connectAccess(path, QString()));
        // One call runs several statements separated by semicolons, with a line comment between
        // them and trailing spaces after the last.
        QVERIFY(db.executeSql(QStringLiteral("CREATE TABLE 数字(值 INTEGER); INSERT INTO 数字 VALUES(1);\n"
                                             "-- a comment\nINSERT INTO 数字 VALUES(2);  ")));
        // "1,2" shows both inserts ran, in order.
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT group_concat(值) FROM 数字")), QStringLiteral("1,2"));

        // The first failing statement ends the run: what ran before it stays.
        QVERIFY(!db.executeSql(QStringLiteral("INSERT INTO 数字 VALUES(3); INSERT INTO 没有 VALUES(0);"
                                              " INSERT INTO 数字 VALUES(4)")));
        QVERIFY(!db.lastError().isEmpty());
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT group_concat(值) FROM 数字")), QStringLiteral("1,2,3"));

        QVERIFY(db.executeSql(QStringLiteral("UPDATE 数字 SET 值 = 0 WHERE 值 = 99"))); // no row: still success
        QVERIFY(db.executeSql(QStringLiteral("SELECT * FROM 数字")));                   // rows discarded
        // A syntax error fails like a runtime error.
        QVERIFY(!db.executeSql(QStringLiteral("SELEKT nonsense")));
        // Empty and whitespace-only text count as failure rather than as nothing to do.
        QVERIFY(!db.executeSql(QString()));
        QVERIFY(!db.executeSql(QStringLiteral("   ")));

        DatabaseConnection closed;
        // A connection that never connected refuses to run anything.
        QVERIFY(!closed.executeSql(QStringLiteral("SELECT 1")));
    }

    void transactions()
    {
        const QString path = makeDatabase(QStringLiteral("tx.mdb"));
        DatabaseConnection db;
        QVERIFY(db.connectAccess(path, QString()));
        // Committing with no transaction begun fails.
        QVERIFY(!db.commitTransaction());

        QVERIFY(db.beginTransaction());
        QVERIFY(db.executeSql(QStringLiteral("DELETE FROM sql信息表 WHERE 编号 > 1")));
        QVERIFY(db.executeSql(QStringLiteral("UPDATE sql信息表 SET 事件 = '改' WHERE 编号 = 1")));
        // The rollback must undo both the delete and the update, checked below as a count of 5 and
        // the original event text.
        QVERIFY(db.rollbackTransaction());
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT count(*) FROM sql信息表")), QStringLiteral("5"));
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT 事件 FROM sql信息表 WHERE 编号 = 1")),
                 QStringLiteral("查询"));

        QVERIFY(db.beginTransaction());
        QVERIFY(db.executeSql(QStringLiteral("DELETE FROM sql信息表 WHERE 编号 = 5")));
        // After a commit, the delete of row 5 stays, leaving 4 rows for the rest of this case.
        QVERIFY(db.commitTransaction());
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT count(*) FROM sql信息表")), QStringLiteral("4"));

        // A learner's text that begins a transaction and fails part-way is
        // undone whole and leaves no transaction open behind it.
        QVERIFY(!db.executeSql(
            QStringLiteral("BEGIN; DELETE FROM sql信息表 WHERE 编号 = 4; INSERT INTO 没有 VALUES(1); COMMIT;")));
        // Count 4 means the delete of row 4 inside the failed text was undone.
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT count(*) FROM sql信息表")), QStringLiteral("4"));
        // beginTransaction succeeds only because no transaction was left open by the failed text.
        QVERIFY(db.beginTransaction());
        QVERIFY(db.rollbackTransaction());

        // Inside a transaction the program began, a failed statement leaves
        // the rollback to the program.
        QVERIFY(db.beginTransaction());
        QVERIFY(db.executeSql(QStringLiteral("DELETE FROM sql信息表 WHERE 编号 = 4")));
        QVERIFY(!db.executeSql(QStringLiteral("INSERT INTO 没有 VALUES(1)")));
        // The program's own transaction is still open after the failed statement, so this rollback
        // succeeds and undoes the delete of row 4.
        QVERIFY(db.rollbackTransaction());
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT count(*) FROM sql信息表")), QStringLiteral("4"));
    }

    void quoteIdentifier_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << QStringLiteral("编号") << QStringLiteral("\"编号\"");
        QTest::newRow("space") << QStringLiteral("SQL 语句") << QStringLiteral("\"SQL 语句\"");
        // An inner double quote is doubled, so a"b becomes "a""b"; names with spaces or other
        // characters are wrapped the same way.
        QTest::newRow("quote inside") << QStringLiteral("a\"b") << QStringLiteral("\"a\"\"b\"");
    }

    void quoteIdentifier()
    {
        QFETCH(QString, name);
        QFETCH(QString, quoted);
        QCOMPARE(m_db.quoteIdentifier(name), quoted);
    }

    void recordSetLifecycle()
    {
        // A record set that was never opened reports -1 for both counts and is at EOF.
        RecordSet rs;
        QCOMPARE(rs.recordCount(), -1);
        QCOMPARE(rs.fieldCount(), -1);
        QVERIFY(rs.isEof());
        QVERIFY(!rs.moveFirst());
        QVERIFY(!rs.moveNext());
        rs.close();                                    // harmless when closed
        // No connection bound yet.
        QVERIFY(!rs.open(QStringLiteral("SELECT 1"))); // unbound

        DatabaseConnection unconnected;
        rs.bindConnection(&unconnected);
        // Bound, but the connection behind it never connected.
        QVERIFY(!rs.open(QStringLiteral("SELECT 1")));

        rs.bindConnection(&m_db);
        // connection() returns the bound pointer; the record set stores it and does not open its
        // own connection.
        QCOMPARE(rs.connection(), &m_db);
        QVERIFY(!rs.open(QString()));
        QVERIFY(!rs.open(QStringLiteral("SELECT * FROM 没有这个表")));
        // Only RecordSet::CommandText is accepted as the kind of text.
        QVERIFY(!rs.open(QStringLiteral("SELECT 1"), RecordSet::CommandText + 1)); // no other kind of text
        // Each failed open above leaves the counts at -1.
        QCOMPARE(rs.recordCount(), -1);
        QCOMPARE(rs.fieldCount(), -1);

        QVERIFY(rs.open(QStringLiteral("SELECT 编号, 事件 FROM sql信息表 ORDER BY 编号")));
        QVERIFY(rs.isOpen());
        QCOMPARE(rs.sql(), QStringLiteral("SELECT 编号, 事件 FROM sql信息表 ORDER BY 编号"));
        QCOMPARE(rs.recordCount(), 5);
        QCOMPARE(rs.fieldCount(), 2);
        // Positions start at 0 for the first record.
        QCOMPARE(rs.position(), 0);
        int seen = 0;
        while (!rs.isEof()) {
            int id = 0;
            QVERIFY(rs.readInt(0, id));
            QCOMPARE(id, ++seen);
            QVERIFY(rs.moveNext());
        }
        QCOMPARE(seen, 5);
        // After the last record, position equals recordCount, the same state find uses when it
        // finds nothing.
        QCOMPARE(rs.position(), 5);
        QVERIFY(!rs.moveNext()); // no move past the end
        QString text = QStringLiteral("stale");
        // A read at EOF fails and also empties the target, so a caller never keeps a stale value.
        QVERIFY(!rs.readText(1, text));
        QVERIFY(text.isEmpty());
        QVERIFY(rs.moveFirst());
        QCOMPARE(rs.position(), 0);

        // A failed open leaves the record set closed, not on its old rows.
        QVERIFY(!rs.open(QStringLiteral("SELECT nonsense FROM")));
        QVERIFY(!rs.isOpen());
        QVERIFY(rs.isEof());
        QCOMPARE(rs.recordCount(), -1);
        QVERIFY(rs.sql().isEmpty());

        QVERIFY(rs.open(QStringLiteral("SELECT * FROM sql信息表 WHERE 编号 < 0")));
        QCOMPARE(rs.recordCount(), 0);
        // An empty result still knows its columns: sql信息表 has 8.
        QCOMPARE(rs.fieldCount(), 8);
        QVERIFY(rs.isEof());
        QVERIFY(!rs.readText(0, text));
        int id = 7;
        QVERIFY(rs.readInt(0, id)); // no current record reads as 0
        QCOMPARE(id, 0);

        // A statement without result columns opens with no fields and no records.
        QVERIFY(rs.open(QStringLiteral("UPDATE sql信息表 SET 级别 = 级别 WHERE 编号 = 1")));
        QCOMPARE(rs.fieldCount(), 0);
        QCOMPARE(rs.recordCount(), 0);
        QVERIFY(rs.isEof());

        rs.close();
        QVERIFY(!rs.isOpen());
        QCOMPARE(rs.recordCount(), -1);
    }

    void fieldsByNameIgnoreCase()
    {
        RecordSet rs;
        rs.bindConnection(&m_db);
        QVERIFY(rs.open(QStringLiteral("SELECT 编号, SQL语句, 'x' AS Ärger FROM sql信息表 WHERE 编号 = 2")));
        QCOMPARE(rs.fieldName(1), QStringLiteral("SQL语句"));
        // Field names are matched without regard to case, so sql语句 and SQL语句 find the same field.
        QCOMPARE(rs.fieldIndex(u"sql语句"), 1);
        QCOMPARE(rs.fieldIndex(u"SQL语句"), 1);
        // Case folding applies beyond ASCII too: ärger matches Ärger.
        QCOMPARE(rs.fieldIndex(u"ärger"), 2);
        QCOMPARE(rs.fieldIndex(u"编号"), 0);
        QCOMPARE(rs.fieldIndex(u"没有"), -1);
        QString text;
        QVERIFY(rs.readText(u"Sql语句", text));
        QCOMPARE(text, QStringLiteral("SELECT * FROM 人员信息表"));
        // A failed read by name empties the target, as a failed read by index does.
        QVERIFY(!rs.readText(u"没有", text));
        QVERIFY(text.isEmpty());
        // An index past the last field gives a failed read, an empty name, type 0 and size 0.
        QVERIFY(!rs.readText(9, text));
        QVERIFY(rs.fieldName(9).isEmpty());
        QCOMPARE(rs.fieldType(9), 0);
        // A negative index also gives size 0.
        QCOMPARE(rs.fieldSize(-1), 0);
    }

    // Declared type → type code, defined size and the text of a stored value.
    void typesAndText_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // The expected display text of the stored value, as readText and textAt give it.
        QTest::addColumn<QString>("text");

        const QString memo = QStringLiteral("memo text");
        QTest::newRow("INTEGER") << "INTEGER"
                                 << "42" << 3 << 4 << "42";
        QTest::newRow("INT negative") << "INT"
                                      << "-7" << 3 << 4 << "-7";
        QTest::newRow("COUNTER") << "COUNTER"
                                 << "1" << 3 << 4 << "1";
        QTest::newRow("LONG") << "LONG"
                              << "123456" << 3 << 4 << "123456";
        // Integer families: INTEGER, INT, COUNTER and LONG share one code with size 4; SMALLINT
        // and SHORT share another with size 2.
        QTest::newRow("SMALLINT") << "SMALLINT"
                                  << "12" << 2 << 2 << "12";
        QTest::newRow("SHORT") << "SHORT"
                               << "-3" << 2 << 2 << "-3";
        QTest::newRow("TINYINT") << "TINYINT"
                                 << "255" << 17 << 1 << "255";
        QTest::newRow("BYTE") << "BYTE"
                              << "7" << 17 << 1 << "7";
        QTest::newRow("BIGINT") << "BIGINT"
                                << "9000000000" << 20 << 8 << "9000000000";
        // Double-width reals show eight decimal places, so 12.5 reads as "12.50000000".
        QTest::newRow("REAL") << "REAL"
                              << "12.5" << 5 << 8 << "12.50000000";
        QTest::newRow("FLOAT") << "FLOAT"
                               << "-0.25" << 5 << 8 << "-0.25000000";
        QTest::newRow("DOUBLE") << "DOUBLE"
                                << "1.005" << 5 << 8 << "1.00500000";
        QTest::newRow("DOUBLE PRECISION") << "DOUBLE PRECISION"
                                          << "3" << 5 << 8 << "3.00000000";
        // SINGLE shows four decimal places.
        QTest::newRow("SINGLE") << "SINGLE"
                                << "1.1" << 4 << 4 << "1.1000";
        // The value is held at single precision, where the nearest value to 123456.789 is
        // 123456.7890625 (steps there are 1/128), so four places show 123456.7891.
        QTest::newRow("SINGLE rounds as single") << "SINGLE"
                                                 << "123456.789" << 4 << 4 << "123456.7891";
        // Money shows up to four decimal places, drops trailing zeros and uses no digit grouping,
        // so 8500 stays "8500" and -3.250 reads "-3.25".
        QTest::newRow("MONEY whole") << "MONEY"
                                     << "8500" << 6 << 8 << "8500";
        QTest::newRow("CURRENCY half") << "CURRENCY"
                                       << "7200.5" << 6 << 8 << "7200.5";
        // Rounded to four places: 0.12345 reads "0.1235".
        QTest::newRow("MONEY four places") << "MONEY"
                                           << "0.12345" << 6 << 8 << "0.1235";
        QTest::newRow("MONEY negative") << "MONEY"
                                        << "-3.250" << 6 << 8 << "-3.25";
        QTest::newRow("MONEY large, no grouping") << "MONEY"
                                                  << "1234567.8" << 6 << 8 << "1234567.8";
        // DECIMAL and NUMERIC show eight decimal places whatever scale was declared.
        QTest::newRow("DECIMAL(10,2)") << "DECIMAL(10,2)"
                                       << "3.14" << 131 << 19 << "3.14000000";
        QTest::newRow("NUMERIC integer") << "NUMERIC"
                                         << "2" << 131 << 19 << "2.00000000";
        // Dates are shown as yyyy-MM-dd HH:mm:ss; a date alone gets midnight.
        QTest::newRow("DATE") << "DATE"
                              << "'2016-09-01'" << 7 << 8 << "2016-09-01 00:00:00";
        QTest::newRow("DATETIME") << "DATETIME"
                                  << "'2015-12-25 13:45:10'" << 7 << 8 << "2015-12-25 13:45:10";
        QTest::newRow("DATETIME T and minutes") << "DATETIME"
                                                << "'2015-12-25T08:05'" << 7 << 8 << "2015-12-25 08:05:00";
        // Fractions of a second are dropped, not rounded.
        QTest::newRow("DATETIME fraction") << "DATETIME"
                                           << "'2015-12-25 08:05:09.750'" << 7 << 8 << "2015-12-25 08:05:09";
        QTest::newRow("DATE slashes unpadded") << "DATE"
                                               << "'2016/9/1'" << 7 << 8 << "2016-09-01 00:00:00";
        // A time alone is shown on the day 1899-12-30.
        QTest::newRow("TIME") << "TIME"
                              << "'08:30:00'" << 7 << 8 << "1899-12-30 08:30:00";
        // A number in a date column is read as a Julian day when it fits that range: 2457632.5 is
        // midnight starting 2016-09-01.
        QTest::newRow("TIMESTAMP julian day") << "TIMESTAMP"
                                              << "2457632.5" << 7 << 8 << "2016-09-01 00:00:00";
        // A larger number is read as Unix seconds: 1472733045 is 17045 days (reaching 2016-09-01)
        // plus 45045 seconds, which is 12:30:45.
        QTest::newRow("DATETIME unix seconds") << "DATETIME"
                                               << "1472733045" << 7 << 8 << "2016-09-01 12:30:45";
        // Text that is not a date, or names an impossible day, is shown unchanged.
        QTest::newRow("DATE not a date") << "DATE"
                                         << "'soon'" << 7 << 8 << "soon";
        QTest::newRow("DATE impossible day") << "DATE"
                                             << "'2016-02-30'" << 7 << 8 << "2016-02-30";
        // Booleans read TRUE for any non-zero value (including -1) and for the text 'true', and
        // FALSE for 0.
        QTest::newRow("BIT on") << "BIT"
                                << "1" << 11 << 2 << "TRUE";
        QTest::newRow("BOOLEAN off") << "BOOLEAN"
                                     << "0" << 11 << 2 << "FALSE";
        QTest::newRow("YESNO -1") << "YESNO"
                                  << "-1" << 11 << 2 << "TRUE";
        QTest::newRow("LOGICAL text") << "LOGICAL"
                                      << "'true'" << 11 << 2 << "TRUE";
        // Text fields take their size from the declared length; trailing spaces are kept.
        QTest::newRow("VARCHAR(50)") << "VARCHAR(50)"
                                     << "'张三'" << 202 << 50 << "张三";
        QTest::newRow("NVARCHAR(20)") << "NVARCHAR(20)"
                                      << "'李四 '" << 202 << 20 << "李四 ";
        QTest::newRow("CHAR(10)") << "CHAR(10)"
                                  << "'男'" << 202 << 10 << "男";
        QTest::newRow("TEXT(30)") << "TEXT(30)"
                                  << "'x'" << 202 << 30 << "x";
        // Without a length the size is 255.
        QTest::newRow("VARCHAR no length") << "VARCHAR"
                                           << "'y'" << 202 << 255 << "y";
        // A number stored in a text column reads as its plain text.
        QTest::newRow("text holding a number") << "VARCHAR(10)"
                                               << "12" << 202 << 10 << "12";
        // TEXT without a length is a memo field, as are MEMO, LONGTEXT and NTEXT.
        QTest::newRow("TEXT is memo") << "TEXT"
                                      << "'memo text'" << 203 << 1073741823 << memo;
        QTest::newRow("MEMO") << "MEMO"
                              << "'memo text'" << 203 << 1073741823 << memo;
        QTest::newRow("LONGTEXT") << "LONGTEXT"
                                  << "'memo text'" << 203 << 1073741823 << memo;
        QTest::newRow("NTEXT") << "NTEXT"
                               << "'memo text'" << 203 << 1073741823 << memo;
        // A blob stored in a memo field is shown as text; these two rows store the same two
        // characters in UTF-8 and in GBK, and both must read back the same.
        QTest::newRow("text stored as UTF-8 blob") << "MEMO"
                                                   << "x'E4B8ADE69687'" << 203 << 1073741823 << "中文";
        QTest::newRow("text stored as GBK blob") << "MEMO"
                                                 << "x'D6D0CEC4'" << 203 << 1073741823 << "中文";
        // Every binary type shares one code and shows the placeholder [BLOB] instead of its bytes.
        QTest::newRow("BLOB") << "BLOB"
                              << "x'00FF'" << 205 << 2147483647 << "[BLOB]";
        QTest::newRow("IMAGE") << "IMAGE"
                               << "x'01'" << 205 << 2147483647 << "[BLOB]";
        QTest::newRow("LONGBINARY") << "LONGBINARY"
                                    << "x'02'" << 205 << 2147483647 << "[BLOB]";
        QTest::newRow("OLEOBJECT") << "OLEOBJECT"
                                   << "x'03'" << 205 << 2147483647 << "[BLOB]";
        QTest::newRow("VARBINARY(8)") << "VARBINARY(8)"
                                      << "x'04'" << 205 << 2147483647 << "[BLOB]";
        QTest::newRow("GUID") << "GUID"
                              << "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'" << 72 << 16
                              << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
        // Type names not in the lists are classed by the words they contain, following SQLite's
        // affinity rules: INT gives an integer, CHAR gives text with the declared length, and
        // anything else gives the numeric code.
        QTest::newRow("affinity INT") << "UNSIGNED BIG INT"
                                      << "5" << 3 << 4 << "5";
        QTest::newRow("affinity CHAR with length") << "VARYING CHARACTER(20)"
                                                   << "'v'" << 202 << 20 << "v";
        QTest::newRow("affinity NUMERIC") << "WHATEVER"
                                          << "1.5" << 131 << 19 << "1.50000000";
        // Leading spaces, lower case and spaces inside the parentheses do not change the result.
        QTest::newRow("case and spaces") << "  varchar ( 12 )"
                                         << "'z'" << 202 << 12 << "z";
    }

    void typesAndText()
    {
        QFETCH(QString, declared);
        QFETCH(QString, value);
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QString, text);

        // The one-column table is rebuilt on m_db for each row: the value is inserted as an SQL
        // literal, then a NULL row after it.
        QVERIFY(m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS 类型; CREATE TABLE 类型(值 %1);"
                                               "INSERT INTO 类型 VALUES(%2); INSERT INTO 类型 VALUES(NULL)")
                                    .arg(declared, value)));
        RecordSet rs;
        rs.bindConnection(&m_db);
        // Ordering by rowid keeps the value's row first and the NULL row second.
        QVERIFY(rs.open(QStringLiteral("SELECT 值 FROM 类型 ORDER BY rowid")));
        QCOMPARE(rs.fieldType(0), type);
        QCOMPARE(rs.fieldSize(0), size);
        QString got = QStringLiteral("stale");
        QVERIFY(rs.readText(0, got));
        QCOMPARE(got, text);
        // textAt(record, field) reads without moving and must agree with readText.
        QCOMPARE(rs.textAt(0, 0), text);
        QVERIFY(!rs.isNull(0, 0));

        // NULL reads as empty in every type.
        QVERIFY(rs.moveNext());
        got = QStringLiteral("stale");
        QVERIFY(rs.readText(0, got));
        QVERIFY(got.isEmpty());
        // isNull takes the record first and then the field, so this checks the second record.
        QVERIFY(rs.isNull(1, 0));
        // A NULL read as bytes also succeeds and empties the target.
        QByteArray bytes("stale");
        QVERIFY(rs.readBytes(0, bytes));
        QVERIFY(bytes.isEmpty());
    }

    // Columns without a declared type take the type of their first non-NULL value.
    void computedColumns_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << "SELECT 1 + 1" << 3 << "2";
        QTest::newRow("count") << "SELECT count(*) FROM sql信息表" << 3 << "5";
        QTest::newRow("beyond 32 bits") << "SELECT 5000000000" << 20 << "5000000000";
        // The whole column takes the wider integer code when any value does not fit in 32 bits,
        // even if the first value is small.
        QTest::newRow("later value beyond 32 bits") << "SELECT 1 UNION ALL SELECT 5000000000" << 20 << "1";
        QTest::newRow("real") << "SELECT 1.5" << 5 << "1.50000000";
        QTest::newRow("text") << "SELECT 'abc'" << 202 << "abc";
        QTest::newRow("blob") << "SELECT x'00'" << 205 << "[BLOB]";
        // A column that is NULL throughout is typed as text and reads empty.
        QTest::newRow("all NULL") << "SELECT NULL" << 202 << "";
        // The type comes from the later 4, but the first record is the NULL, so the read gives
        // empty text.
        QTest::newRow("NULL then integer") << "SELECT NULL AS v UNION ALL SELECT 4" << 3 << "";
    }

    void computedColumns()
    {
        QFETCH(QString, select);
        QFETCH(int, type);
        QFETCH(QString, text);
        RecordSet rs;
        rs.bindConnection(&m_db);
        QVERIFY(rs.open(select));
        QCOMPARE(rs.fieldType(0), type);
        QString got;
        QVERIFY(rs.readText(0, got));
        QCOMPARE(got, text);
    }

    void readInt_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("expected"); // the target after the call (it starts as -99)

        // Only integer types read into an int; the target is changed only on success.
        QTest::newRow("INTEGER") << "INTEGER"
                                 << "42" << true << 42;
        QTest::newRow("SMALLINT") << "SMALLINT"
                                  << "-5" << true << -5;
        QTest::newRow("TINYINT") << "TINYINT"
                                 << "200" << true << 200;
        QTest::newRow("BIGINT in range") << "BIGINT"
                                         << "2147483647" << true << 2147483647;
        // A BIGINT beyond the int range fails and leaves the target at -99.
        QTest::newRow("BIGINT out of range") << "BIGINT"
                                             << "9000000000" << false << -99;
        // A NULL integer reads as 0 and counts as success.
        QTest::newRow("NULL integer") << "INTEGER"
                                      << "NULL" << true << 0;
        // Reals, money, decimals, booleans, text, dates and blobs all fail here, even when the
        // stored value is a whole number.
        QTest::newRow("REAL") << "REAL"
                              << "3" << false << -99;
        QTest::newRow("MONEY") << "MONEY"
                               << "3" << false << -99;
        QTest::newRow("NUMERIC") << "NUMERIC"
                                 << "3" << false << -99;
        QTest::newRow("BIT") << "BIT"
                             << "1" << false << -99;
        QTest::newRow("VARCHAR") << "VARCHAR(5)"
                                 << "'3'" << false << -99;
        QTest::newRow("DATE") << "DATE"
                              << "'2016-09-01'" << false << -99;
        QTest::newRow("BLOB") << "BLOB"
                              << "x'03'" << false << -99;
    }

    void readInt()
    {
        QFETCH(QString, declared);
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(int, expected);
        QVERIFY(m_db.executeSql(QStringLiteral("DROP TABLE IF EXISTS 整数; CREATE TABLE 整数(值 %1);"
                                               "INSERT INTO 整数 VALUES(%2)")
                                    .arg(declared, value)));
        RecordSet rs;
        rs.bindConnection(&m_db);
        QVERIFY(rs.open(QStringLiteral("SELECT 值 FROM 整数")));
        int target = -99;
        QCOMPARE(rs.readInt(0, target), ok);
        QCOMPARE(target, expected);
        target = -99;
        // Reading by name must give the same result as reading by index.
        QCOMPARE(rs.readInt(u"值", target), ok);
        QCOMPARE(target, expected);
        target = -99;
        // A missing field fails without touching the target.
        QVERIFY(!rs.readInt(1, target)); // no such field
        QCOMPARE(target, -99);
    }

    // One value from a query, as the catalogue's buttons read max(级别) and
    // max(编号): a server may type the aggregate as a decimal or a text.
    void readSingleInt_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("expected"); // the value after the call (it starts as -99)

        // ::readSingleInt opens the record set on the text, reads the first field of the first
        // record and leaves the set closed.
        QTest::newRow("integer aggregate") << "SELECT max(级别) FROM 单值" << true << 3;
        QTest::newRow("decimal field") << "SELECT 小数 FROM 单值 WHERE 级别=1" << true << 4;
        QTest::newRow("decimal aggregate") << "SELECT max(小数) FROM 单值" << true << 4;
        // A value with a fraction is rounded: 2.5 gives 3, and the real -2.4 gives -2.
        QTest::newRow("decimal with a fraction") << "SELECT 2.5" << true << 3;
        QTest::newRow("real") << "SELECT 实数 FROM 单值 WHERE 级别=2" << true << -2;
        // Text is read as the number it holds; leading spaces and a zero fraction are accepted,
        // and text with no number gives 0 with success.
        QTest::newRow("text") << "SELECT 文本 FROM 单值 WHERE 级别=1" << true << 12;
        QTest::newRow("decimal text") << "SELECT ' 7.00000000'" << true << 7;
        QTest::newRow("text without a number") << "SELECT 'abc'" << true << 0;
        // A NULL result and an empty result both give 0 with success.
        QTest::newRow("NULL") << "SELECT max(级别) FROM 单值 WHERE 级别>9" << true << 0;
        QTest::newRow("no row") << "SELECT 级别 FROM 单值 WHERE 级别>9" << true << 0;
        // A failed query, a statement with no columns and a value beyond the int range all fail
        // and leave the value untouched.
        QTest::newRow("failed query") << "SELECT 级别 FROM 无此表" << false << -99;
        QTest::newRow("no columns") << "UPDATE 单值 SET 级别=级别 WHERE 0" << false << -99;
        QTest::newRow("beyond int") << "SELECT 9000000000" << false << -99;
    }

    void readSingleInt()
    {
        QFETCH(QString, sql);
        QFETCH(bool, ok);
        QFETCH(int, expected);
        // Row 1 holds 4 in the decimal field and '12' as text, row 2 holds 3.75 and -2.4, and row
        // 3 is NULL apart from its level; max(小数) over 4 and 3.75 is 4.
        QVERIFY(m_db.executeSql(
            QStringLiteral("DROP TABLE IF EXISTS 单值; CREATE TABLE 单值(级别 INTEGER, 小数 NUMERIC(10,2), 实数 REAL, "
                           "文本 VARCHAR(10));"
                           "INSERT INTO 单值 VALUES(1, 4, 0.5, '12'); INSERT INTO 单值 VALUES(2, 3.75, -2.4, 'x');"
                           "INSERT INTO 单值 VALUES(3, NULL, NULL, NULL)")));
        RecordSet rs;
        rs.bindConnection(&m_db);
        int value = -99;
        QCOMPARE(::readSingleInt(rs, sql, value), ok);
        QCOMPARE(value, expected);
        // The record set is closed afterwards whether or not the read succeeded.
        QVERIFY(!rs.isOpen());
    }

    void readBytes()
    {
        RecordSet rs;
        rs.bindConnection(&m_db);
        QVERIFY(rs.open(QStringLiteral("SELECT 数据集, 事件, 编号 FROM sql信息表 WHERE 编号 = 3")));
        QByteArray bytes("stale");
        QVERIFY(rs.readBytes(u"数据集", bytes));
        // Row 3's blob is a single zero byte, which must survive as one byte and not as an empty
        // array.
        QCOMPARE(bytes, QByteArray("\0", 1));
        // Text fields read as their UTF-8 bytes.
        QVERIFY(rs.readBytes(1, bytes)); // text as UTF-8
        QCOMPARE(bytes, QByteArray("O'Brien"));
        // An integer field reads as the bytes of its decimal text.
        QVERIFY(rs.readBytes(2, bytes));
        QCOMPARE(bytes, QByteArray("3"));
        // A missing field fails and empties the target.
        QVERIFY(!rs.readBytes(u"没有", bytes));
        QVERIFY(bytes.isEmpty());
        QVERIFY(rs.moveNext());
        bytes = "stale";
        // The query matched one row, so after moveNext there is no current record.
        QVERIFY(!rs.readBytes(0, bytes)); // past the end
        QVERIFY(bytes.isEmpty());
    }

    void directReads()
    {
        RecordSet rs;
        rs.bindConnection(&m_db);
        // Texts stored in integer fields read as the number they start with.
        QVERIFY(m_db.executeSql(QStringLiteral(
            "DROP TABLE IF EXISTS 直读; CREATE TABLE 直读(a INTEGER, b REAL, c INTEGER, d INTEGER, e INTEGER);"
            "INSERT INTO 直读 VALUES(1, 2.5, ' 12.25abc', 'abc', NULL)")));
        QVERIFY(rs.open(QStringLiteral("SELECT a, b, c, d, e FROM 直读")));
        const struct
        {
            int field;
            bool read;
            int value;
        } ints[] = {{0, true, 1}, {1, false, -7}, {2, true, 12}, {3, true, 0}, {4, true, 0}};
        for (const auto &expected : ints) {
            int value = -7;
            QCOMPARE(rs.readInt(expected.field, value), expected.read);
            QCOMPARE(value, expected.value);
        }
        // The text 'abc' is not NULL, even though it reads as 0.
        QVERIFY(!rs.isNull(0, 3));
        QVERIFY(rs.isNull(0, 4));
        // There is only one record, so record 1 does not exist.
        QVERIFY(rs.isNull(1, 0)); // no such record
        QCOMPARE(rs.textAt(0, 1), QStringLiteral("2.50000000"));
        // A field index past the end gives empty text.
        QVERIFY(rs.textAt(0, 9).isEmpty());
        QCOMPARE(rs.position(), 0); // direct reads do not move
    }

    void find_data()
    {
        // Criteria take the form field=value, with text values in single quotes.
        QTest::addColumn<QString>("criteria");
        // find searches forward from the current record, including it.
        QTest::addColumn<int>("start"); // records to move past before the find
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("id"); // 编号 of the found record

        QTest::newRow("text") << "事件='简单查询'" << 0 << true << 2;
        QTest::newRow("from the current record") << "事件='简单查询'" << 1 << true << 2;
        // After two moves the current record is id 3, so the next matching row is 5, not 2.
        QTest::newRow("forward only") << "事件='简单查询'" << 2 << true << 5;
        // Only id 1 has the event 查询, and the search starts at id 2.
        QTest::newRow("none after") << "事件='查询'" << 1 << false << 0;
        // A doubled quote inside the value stands for one quote.
        QTest::newRow("doubled quote") << "事件='O''Brien'" << 0 << true << 3;
        QTest::newRow("spaces around") << "  事件 = '查询' " << 0 << true << 1;
        QTest::newRow("bracketed field") << "[事件]='查询'" << 0 << true << 1;
        // Field names ignore case, but values match exactly.
        QTest::newRow("field case") << "sql语句='SELECT 2'" << 0 << true << 5;
        QTest::newRow("exact, not case-folded") << "sql语句='select 2'" << 0 << false << 0;
        QTest::newRow("number") << "编号=4" << 0 << true << 4;
        // A number with a zero fraction matches the integer 4.
        QTest::newRow("number with point") << "编号=4.0" << 0 << true << 4;
        // Row 4's NULL event is not matched by an empty text.
        QTest::newRow("empty text does not match NULL") << "事件=''" << 0 << false << 0;
        QTest::newRow("no match") << "事件='没有'" << 0 << false << 0;
        // Malformed criteria, a missing field and a non-number against a number field all report
        // not found rather than an error.
        QTest::newRow("unquoted quote is malformed") << "事件='it's'" << 0 << false << 0;
        QTest::newRow("unclosed quote") << "事件='abc" << 0 << false << 0;
        QTest::newRow("no equals sign") << "事件" << 0 << false << 0;
        QTest::newRow("no such field") << "没有='查询'" << 0 << false << 0;
        QTest::newRow("not a number") << "编号=abc" << 0 << false << 0;
    }

    void find()
    {
        QFETCH(QString, criteria);
        QFETCH(int, start);
        QFETCH(bool, found);
        QFETCH(int, id);
        RecordSet rs;
        rs.bindConnection(&m_db);
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM sql信息表 ORDER BY 编号")));
        for (int i = 0; i < start; ++i)
            QVERIFY(rs.moveNext());
        // The second argument stays 1 for every row.
        QCOMPARE(rs.find(criteria, 1), found);
        if (found) {
            int got = 0;
            QVERIFY(rs.readInt(u"编号", got));
            QCOMPARE(got, id);
        } else {
            // A failed find leaves the record set at EOF, with position equal to the record count.
            QVERIFY(rs.isEof());
            QCOMPARE(rs.position(), rs.recordCount());
        }
    }

    void updateStoresBinaryThroughKey_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("bytes");
        // Rows cover an integer primary key, an empty value and a 300 KiB value, plus a table with
        // no key where 编号 identifies the row, and a two-column key listed as (乙, 甲).
        QTest::newRow("zero bytes, integer primary key") << "sql信息表" << withZeros();
        QTest::newRow("empty value") << "sql信息表" << QByteArray("");
        QTest::newRow("large value") << "sql信息表" << largeBytes(300 * 1024);
        QTest::newRow("key by the 编号 column") << "无主键表" << withZeros();
        QTest::newRow("composite primary key") << "复合键表" << withZeros();
    }

    void updateStoresBinaryThroughKey()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, bytes);
        // The file is rebuilt for each row, as makeDatabase removes it first. In the composite
        // table every 甲 is 1, so only 乙 ('k' followed by the id) tells rows apart.
        const QString path = makeDatabase(
            QStringLiteral("update.mdb"),
            QStringLiteral("CREATE TABLE 无主键表(编号 INTEGER, 事件 TEXT, 数据集 BLOB);"
                           "INSERT INTO 无主键表 SELECT 编号, 事件, 数据集 FROM sql信息表;"
                           "CREATE TABLE 复合键表(甲 INTEGER, 乙 TEXT, 事件 TEXT, 数据集 BLOB, PRIMARY KEY(乙, 甲));"
                           "INSERT INTO 复合键表 SELECT 1, 'k' || 编号, 事件, 数据集 FROM sql信息表;"));
        DatabaseConnection db;
        QVERIFY(db.connectAccess(path, QString()));
        RecordSet rs;
        rs.bindConnection(&db);
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM %1").arg(table)));
        // find with no second argument is enough to reach row 3.
        QVERIFY(rs.find(QStringLiteral("事件='O''Brien'")));
        // writeBytes only stages the value on the current record; update then stores it.
        QVERIFY(rs.writeBytes(u"数据集", bytes));
        QVERIFY(rs.update());

        // Only that row changed, and the record set holds the new value too.
        const QString stored = QStringLiteral("SELECT 数据集 FROM %1 WHERE 事件 = 'O''Brien'").arg(table);
        QCOMPARE(TestDb::blob(path, stored), bytes);
        // The value is stored with blob type even when empty.
        QCOMPARE(
            TestDb::value(path, QStringLiteral("SELECT typeof(数据集) FROM %1 WHERE 事件 = 'O''Brien'").arg(table)),
            QStringLiteral("blob"));
        // Row 3 already held data before, so a count of exactly 1 shows no other row gained any.
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT count(*) FROM %1 WHERE 数据集 IS NOT NULL").arg(table)),
                 QStringLiteral("1"));
        QByteArray read;
        // The record set holds the written value without reopening.
        QVERIFY(rs.readBytes(u"数据集", read));
        QCOMPARE(read, bytes);

        // A fresh record set reads the same bytes.
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM %1").arg(table)));
        QVERIFY(rs.find(QStringLiteral("事件='O''Brien'")));
        QVERIFY(rs.readBytes(u"数据集", read));
        QCOMPARE(read, bytes);
    }

    void updateFailures()
    {
        const QString path =
            makeDatabase(QStringLiteral("fail.mdb"),
                         QStringLiteral("CREATE TABLE 重复(名 VARCHAR(10), 数据集 BLOB);"
                                        "INSERT INTO 重复 VALUES('a', NULL); INSERT INTO 重复 VALUES('a', NULL);"));
        DatabaseConnection db;
        QVERIFY(db.connectAccess(path, QString()));
        RecordSet rs;
        rs.bindConnection(&db);

        // Two identical rows: no key tells them apart, so nothing is written.
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM 重复")));
        QVERIFY(rs.writeBytes(u"数据集", withZeros()));
        // update fails because the row cannot be identified, and neither row is touched.
        QVERIFY(!rs.update());
        QCOMPARE(TestDb::value(path, QStringLiteral("SELECT count(*) FROM 重复 WHERE 数据集 IS NULL")),
                 QStringLiteral("2"));
        QByteArray read("stale");
        QVERIFY(rs.readBytes(u"数据集", read));
        // A failed update also drops the staged value from the record set.
        QVERIFY(read.isEmpty()); // the edit was dropped

        // A computed field has no table to go to.
        QVERIFY(rs.open(QStringLiteral("SELECT 1 AS 编号, x'00' AS 数据集")));
        QVERIFY(rs.writeBytes(u"数据集", withZeros()));
        // The field comes from an expression, not a table column, so there is nowhere to write it.
        QVERIFY(!rs.update());

        // The record was deleted behind the record set's back.
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM sql信息表 WHERE 编号 = 2")));
        // The row is removed through the same connection while the record set still holds it;
        // update then finds nothing to change and fails.
        QVERIFY(db.executeSql(QStringLiteral("DELETE FROM sql信息表 WHERE 编号 = 2")));
        QVERIFY(rs.writeBytes(u"数据集", withZeros()));
        QVERIFY(!rs.update());

        // No current record, no such field.
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM sql信息表 WHERE 编号 = 1")));
        // Writing to a field that does not exist fails.
        QVERIFY(!rs.writeBytes(u"没有", withZeros()));
        QVERIFY(rs.moveNext());
        // After moving past the only record there is no current record to write to.
        QVERIFY(!rs.writeBytes(u"数据集", withZeros()));

        // A pending edit is dropped by a move and by close; update then has nothing to store.
        QVERIFY(rs.moveFirst());
        QVERIFY(rs.writeBytes(u"数据集", withZeros()));
        // Moving drops the staged value; update with nothing pending still succeeds but writes
        // nothing, so row 1's blob stays empty.
        QVERIFY(rs.moveFirst());
        QVERIFY(rs.update());
        QVERIFY(TestDb::blob(path, QStringLiteral("SELECT 数据集 FROM sql信息表 WHERE 编号 = 1")).isEmpty());
        QVERIFY(rs.writeBytes(u"数据集", withZeros()));
        rs.close();
        // Closing also drops the staged value, and update on a closed record set fails.
        QVERIFY(!rs.update());

        // Rows read from an earlier session are never written into a later one.
        QVERIFY(rs.open(QStringLiteral("SELECT * FROM sql信息表 WHERE 编号 = 1")));
        // Reconnecting to the same file starts a new session; the record set still holds rows read
        // in the old one.
        QVERIFY(db.connectAccess(path, QString()));
        QVERIFY(rs.writeBytes(u"数据集", withZeros()));
        // The write is refused for rows from the earlier session, and the file is left unchanged.
        QVERIFY(!rs.update());
        QVERIFY(TestDb::blob(path, QStringLiteral("SELECT 数据集 FROM sql信息表 WHERE 编号 = 1")).isEmpty());
    }

    void updateTextField()
    {
        const QString path = makeDatabase(QStringLiteral("text.mdb"));
        DatabaseConnection db;
        QVERIFY(db.connectAccess(path, QString()));
        RecordSet rs;
        rs.bindConnection(&db);
        QVERIFY(rs.open(QStringLiteral("SELECT 编号, SQL语句 FROM sql信息表 WHERE 编号 = 5")));
        // The field is named in a different case, and the bytes are the UTF-8 of the new
        // statement.
        QVERIFY(rs.writeBytes(u"sql语句", QStringLiteral("SELECT 姓名 FROM 人员信息表").toUtf8()));
        QVERIFY(rs.update());
        // A write to a text field is stored as text, not as a blob.
        QCOMPARE(TestDb::value(
                     path, QStringLiteral("SELECT SQL语句 || '|' || typeof(SQL语句) FROM sql信息表 WHERE 编号 = 5")),
                 QStringLiteral("SELECT 姓名 FROM 人员信息表|text"));
        QString text;
        // The record set shows the new text without reopening.
        QVERIFY(rs.readText(1, text));
        QCOMPARE(text, QStringLiteral("SELECT 姓名 FROM 人员信息表"));
    }
};

// Builds main() with a QCoreApplication, as no case here needs widgets.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Two tables with a key of two columns declared in another order than the
// columns, a child referring to it without naming the columns (so to the
// primary key in the key's order) and to a third table by a named column,
// a key to a table that is not there, a view, an index, and an AUTOINCREMENT
// table (which makes SQLite's own sqlite_sequence).
const QString keysFile = QStringLiteral(
    "CREATE TABLE 班级 (年级 INTEGER, 名称 TEXT, 班号 INTEGER, PRIMARY KEY (班号, 年级));"
    "CREATE TABLE 老师 (工号 INTEGER PRIMARY KEY AUTOINCREMENT, 姓名 VARCHAR(10));"
    "CREATE TABLE 学生 (学号 INTEGER PRIMARY KEY, 班 INTEGER, 级 INTEGER, 导师 INTEGER REFERENCES 老师 (工号), "
    "  社团 INTEGER REFERENCES 社团表, FOREIGN KEY (班, 级) REFERENCES 班级);"
    "CREATE INDEX 学生_班 ON 学生 (班);"
    "CREATE VIEW 学生名单 AS SELECT 学号, 班 FROM 学生;"
    "CREATE TABLE sql信息表 (id INTEGER);");

QStringList relationTexts(const DatabaseSchema &schema)
{
    QStringList texts;
    for (const SchemaRelation &relation : schema.relations)
        texts.append(relation.text() + QStringLiteral(" #%1").arg(relation.key));
    return texts;
}

QStringList tableNames(const DatabaseSchema &schema)
{
    QStringList names;
    for (const SchemaTable &table : schema.tables)
        names.append(table.name + (table.view ? QStringLiteral(" (view)") : QString())
                     + (table.programTable ? QStringLiteral(" (program)") : QString()));
    return names;
}

} // namespace

// The reader of what the local file holds: tables and views, columns and
// their types as page 数据表 shows them, primary and foreign keys, on the
// main database or an attached one, and the focused reads.
class TestDatabaseSchema : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    DatabaseConnection m_db;

    void make(const QString &sql)
    {
        m_db.close();
        QFile::remove(m_path);
        QVERIFY(TestDb::exec(m_path, sql));
        QVERIFY(m_db.connectAccess(m_path, QString()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("schema.db"));
    }
    void cleanup() { m_db.close(); }

    void tablesColumnsAndKeys()
    {
        make(keysFile);
        QString error;
        const DatabaseSchema schema = DatabaseSchema::read(m_db, {}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The file's order; no views unless asked, no SQLite internal table.
        QCOMPARE(tableNames(schema), QStringList({"班级", "老师", "学生", "sql信息表 (program)"}));
        for (const SchemaTable &table : schema.tables)
            QVERIFY(table.schema.isEmpty());

        const SchemaTable *classes = schema.table(QStringLiteral("班级"));
        QVERIFY(classes);
        QCOMPARE(classes->columnNames(), QStringList({"年级", "名称", "班号"}));
        QCOMPARE(classes->primaryKey, QStringList({"班号", "年级"}));
        QCOMPARE(classes->columns.at(0).primaryKey, true);
        QCOMPARE(classes->columns.at(1).primaryKey, false);

        // A key naming no columns refers to the primary key in the key's
        // order; the columns of one key share its number; a key to a missing
        // table has nothing to refer to.
        QCOMPARE(relationTexts(schema),
                 QStringList({"学生.班 → 班级.班号 #0", "学生.级 → 班级.年级 #0", "学生.导师 → 老师.工号 #2"}));
        const SchemaTable *students = schema.table(QStringLiteral("学生"));
        QVERIFY(students);
        QStringList foreign;
        for (const SchemaColumn &column : students->columns) {
            if (column.foreignKey)
                foreign.append(column.name);
        }
        QCOMPARE(foreign, QStringList({"班", "级", "导师"}));
        QVERIFY(!students->columns.at(students->columnIndex(QStringLiteral("社团"))).foreignKey);
        // Names are matched without regard to case.
        QCOMPARE(schema.tableIndex(QStringLiteral("SQL信息表")), 3);
        QCOMPARE(students->columnIndex(QStringLiteral("学号")), 0);
    }

    void optionsChooseWhatIsRead()
    {
        make(keysFile);
        SchemaReadOptions options;
        options.views = true;
        options.types = false;
        options.keys = false;
        const DatabaseSchema names = DatabaseSchema::read(m_db, options);
        QCOMPARE(tableNames(names), QStringList({"班级", "老师", "学生", "学生名单 (view)", "sql信息表 (program)"}));
        QCOMPARE(names.table(QStringLiteral("学生名单"))->columnNames(), QStringList({"学号", "班"}));
        QVERIFY(names.relations.isEmpty());
        for (const SchemaTable &table : names.tables) {
            QVERIFY(table.primaryKey.isEmpty());
            QVERIFY(table.definition.isEmpty());
            for (const SchemaColumn &column : table.columns)
                QVERIFY2(column.type.isEmpty() && !column.primaryKey, qPrintable(table.name + column.name));
        }

        options = SchemaReadOptions();
        options.views = true;
        options.definitions = true;
        const DatabaseSchema made = DatabaseSchema::read(m_db, options);
        QVERIFY(made.table(QStringLiteral("学生"))->definition.startsWith(QStringLiteral("CREATE TABLE 学生")));
        QCOMPARE(made.table(QStringLiteral("学生"))->indexDefinitions,
                 QStringList({"CREATE INDEX 学生_班 ON 学生 (班)"}));
        QVERIFY(made.table(QStringLiteral("学生名单"))->definition.startsWith(QStringLiteral("CREATE VIEW")));
        QVERIFY(made.table(QStringLiteral("学生名单"))->primaryKey.isEmpty());
    }

    // A view on a table dropped since cannot name its columns; it is left
    // out and the tables and the other views are read as ever, whatever
    // else the read takes in.
    void viewOnADroppedTableIsLeftOut_data()
    {
        QTest::addColumn<bool>("everything");
        QTest::newRow("names and columns") << false;
        QTest::newRow("with types, keys and statements") << true;
    }
    void viewOnADroppedTableIsLeftOut()
    {
        QFETCH(bool, everything);
        make(keysFile
             + QStringLiteral("CREATE TABLE 旧表 (甲 INTEGER);"
                              "CREATE VIEW 旧视图 AS SELECT 甲 FROM 旧表;"
                              "CREATE VIEW 老师名单 AS SELECT 姓名 FROM 老师;"
                              "DROP TABLE 旧表;"));
        SchemaReadOptions options;
        options.views = true;
        options.types = everything;
        options.keys = everything;
        options.definitions = everything;
        QString error;
        const DatabaseSchema schema = DatabaseSchema::read(m_db, options, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(tableNames(schema),
                 QStringList({"班级", "老师", "学生", "学生名单 (view)", "sql信息表 (program)", "老师名单 (view)"}));
        QCOMPARE(schema.table(QStringLiteral("老师名单"))->columnNames(), QStringList({"姓名"}));
        QCOMPARE(schema.table(QStringLiteral("学生"))->columnNames(),
                 QStringList({"学号", "班", "级", "导师", "社团"}));
        if (everything) {
            QCOMPARE(schema.table(QStringLiteral("老师名单"))->columns.at(0).type, QStringLiteral("nvarchar(10)"));
            QCOMPARE(relationTexts(schema),
                     QStringList({"学生.班 → 班级.班号 #0", "学生.级 → 班级.年级 #0", "学生.导师 → 老师.工号 #2"}));
        }

        const DatabaseSchema named = DatabaseSchema::readTables(m_db, {"旧视图", "老师名单"}, options, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(tableNames(named), QStringList({"老师名单 (view)"}));
    }

    void readTablesTakesTheNamedOnes_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("relations");

        QTest::newRow("in the order given, any case")
            << QStringList({"学生", "班级"}) << QStringList({"学生", "班级"})
            << QStringList({"学生.班 → 班级.班号 #0", "学生.级 → 班级.年级 #0"});
        QTest::newRow("a parent without its child") << QStringList({"老师"}) << QStringList({"老师"}) << QStringList();
        QTest::newRow("a name given twice, one missing") << QStringList({"SQL信息表", "sql信息表", "无此表"})
                                                         << QStringList({"sql信息表 (program)"}) << QStringList();
        QTest::newRow("a view only when asked") << QStringList({"学生名单"}) << QStringList() << QStringList();
        QTest::newRow("no names") << QStringList() << QStringList() << QStringList();
    }
    void readTablesTakesTheNamedOnes()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, tables);
        QFETCH(QStringList, relations);
        make(keysFile);
        QString error;
        const DatabaseSchema schema = DatabaseSchema::readTables(m_db, names, {}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(tableNames(schema), tables);
        QCOMPARE(relationTexts(schema), relations);
    }

    void typesAsTablesPage_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("type");

        QTest::newRow("varchar(20)") << "VARCHAR(20)"
                                     << "'张'"
                                     << "nvarchar" << 20 << "nvarchar(20)";
        QTest::newRow("char without a size") << "CHAR"
                                             << "'a'"
                                             << "nvarchar" << 255 << "nvarchar(255)";
        QTest::newRow("memo") << "MEMO"
                              << "'a'"
                              << "ntext" << 1073741823 << "ntext";
        QTest::newRow("integer") << "INTEGER"
                                 << "1"
                                 << "int" << 4 << "int";
        QTest::newRow("date") << "DATE"
                              << "'2020-01-02'"
                              << "smalldatetime" << 8 << "smalldatetime";
        QTest::newRow("blob") << "BLOB"
                              << "x'00'"
                              << "image" << 2147483647 << "image";
        // Without a declared type the values tell it: the rows are read.
        QTest::newRow("no declared type, integers") << ""
                                                    << "7"
                                                    << "int" << 4 << "int";
        QTest::newRow("no declared type, text") << ""
                                                << "'a'"
                                                << "nvarchar" << 255 << "nvarchar(255)";
    }
    void typesAsTablesPage()
    {
        QFETCH(QString, declared);
        QFETCH(QString, value);
        QFETCH(QString, typeName);
        QFETCH(int, length);
        QFETCH(QString, type);
        make(QStringLiteral("CREATE TABLE 类型表 (编号 INTEGER PRIMARY KEY, 列 %1); INSERT INTO 类型表 VALUES (1, %2)")
                 .arg(declared, value));
        // The whole read and the focused one give the column the same type.
        const DatabaseSchema schema = DatabaseSchema::read(m_db);
        const SchemaTable *table = schema.table(QStringLiteral("类型表"));
        QVERIFY(table);
        const QList<SchemaColumn> columns = DatabaseSchema::columns(m_db, QStringLiteral("类型表"));
        for (const SchemaColumn &column : {table->columns.at(1), columns.value(1)}) {
            QCOMPARE(column.name, QStringLiteral("列"));
            QCOMPARE(column.typeName, typeName);
            QCOMPARE(column.type, type);
            QCOMPARE(column.length, length);
        }
        QCOMPARE(columns.size(), 2);
        QCOMPARE(columns.at(0).typeName, QStringLiteral("int"));
    }

    void attachedDatabase()
    {
        make(keysFile);
        m_db.close();
        QVERIFY(m_db.connectMemory());
        QVERIFY(m_db.executeSql(QStringLiteral("CREATE TABLE 老师 (只在内存 INTEGER)")));
        // Attached read-only by its URI, as the counterexample attaches the learner's file.
        QUrl file = QUrl::fromLocalFile(m_path);
        file.setQuery(QStringLiteral("mode=ro"));
        QVERIFY(m_db.executeSql(QStringLiteral("ATTACH '%1' AS qx_src").arg(file.toString(QUrl::FullyEncoded))));
        SchemaReadOptions options;
        options.database = QStringLiteral("qx_src");
        QString error;
        const DatabaseSchema source = DatabaseSchema::readTables(m_db, {"老师", "学生"}, options, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(tableNames(source), QStringList({"老师", "学生"}));
        QCOMPARE(source.table(QStringLiteral("老师"))->columnNames(), QStringList({"工号", "姓名"}));
        QCOMPARE(source.table(QStringLiteral("老师"))->columns.at(1).type, QStringLiteral("nvarchar(10)"));
        QCOMPARE(relationTexts(source), QStringList({"学生.导师 → 老师.工号 #2"}));
        QCOMPARE(DatabaseSchema::primaryKey(m_db, QStringLiteral("班级"), QStringLiteral("qx_src")),
                 QStringList({"班号", "年级"}));
        QCOMPARE(DatabaseSchema::columns(m_db, QStringLiteral("老师"), QStringLiteral("qx_src")).size(), 2);
        // The main database is the one in memory.
        QCOMPARE(tableNames(DatabaseSchema::read(m_db)), QStringList({"老师"}));
        QCOMPARE(DatabaseSchema::columns(m_db, QStringLiteral("老师")).value(0).name, QStringLiteral("只在内存"));
        QVERIFY(DatabaseSchema::primaryKey(m_db, QStringLiteral("班级")).isEmpty());
    }

    void focusedReads()
    {
        make(keysFile);
        QStringList names{QStringLiteral("earlier")};
        QVERIFY(DatabaseSchema::tableNames(m_db, names));
        QCOMPARE(names, QStringList({"班级", "老师", "学生", "sql信息表"}));
        QCOMPARE(DatabaseSchema::primaryKey(m_db, QStringLiteral("学生")), QStringList({"学号"}));
        QVERIFY(DatabaseSchema::primaryKey(m_db, QStringLiteral("学生名单")).isEmpty());
        QVERIFY(DatabaseSchema::columns(m_db, QStringLiteral("无此表")).isEmpty());
        QCOMPARE(DatabaseSchema::columns(m_db, QStringLiteral("学生名单")).size(), 2);
    }

    void programsRecordSetsStayAsTheyAre()
    {
        make(keysFile + QStringLiteral("INSERT INTO 老师 (姓名) VALUES ('王'), ('李');"));
        RecordSet records;
        records.bindConnection(&m_db);
        QVERIFY(records.open(QStringLiteral("SELECT 姓名 FROM 老师 ORDER BY 工号")));
        records.moveNext();
        DatabaseSchema::read(m_db);
        DatabaseSchema::columns(m_db, QStringLiteral("学生"));
        QVERIFY(records.isOpen());
        QCOMPARE(records.recordCount(), 2);
        QString name;
        QVERIFY(records.readText(0, name));
        QCOMPARE(name, QStringLiteral("李"));
    }

    void closedConnectionSaysSo()
    {
        DatabaseConnection closed;
        QString error;
        QVERIFY(DatabaseSchema::read(closed, {}, &error).tables.isEmpty());
        QCOMPARE(error, QStringLiteral("数据库没有连接"));
        QStringList names{QStringLiteral("kept")};
        QVERIFY(!DatabaseSchema::tableNames(closed, names));
        QCOMPARE(names, QStringList({"kept"}));
    }

    void typeText_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        QTest::newRow("sized text") << "nvarchar" << 20 << "nvarchar(20)";
        QTest::newRow("server's max") << "varbinary" << -1 << "varbinary(max)";
        QTest::newRow("no size") << "char" << 0 << "char";
        QTest::newRow("upper case name") << "NCHAR" << 4 << "NCHAR(4)";
        QTest::newRow("a number keeps its name") << "int" << 4 << "int";
        QTest::newRow("a memo keeps its name") << "ntext" << 1073741823 << "ntext";
    }
    void typeText()
    {
        QFETCH(QString, typeName);
        QFETCH(int, length);
        QFETCH(QString, text);
        QCOMPARE(DatabaseSchema::typeText(typeName, length), text);
    }

    void adoTypeName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        const QList<QPair<int, QString>> table{{2, "smallint"},   {3, "int"},       {4, "real"},
                                               {5, "float"},      {6, "money"},     {7, "smalldatetime"},
                                               {11, "bit"},       {14, "decimal"},  {16, "tinyint"},
                                               {20, "bigint"},    {128, "binary"},  {129, "char"},
                                               {130, "nchar"},    {131, "numeric"}, {201, "text"},
                                               {202, "nvarchar"}, {203, "ntext"},   {204, "varbinary"},
                                               {205, "image"},    {0, ""},          {17, ""},
                                               {135, ""},         {200, ""},        {-1, ""}};
        for (const auto &[code, name] : table)
            QTest::addRow("%d", code) << code << name;
    }
    void adoTypeName()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(DatabaseSchema::adoTypeName(code), name);
    }
};

QTEST_APPLESS_MAIN(TestDatabaseSchema)
#include "test_database_schema.moc"

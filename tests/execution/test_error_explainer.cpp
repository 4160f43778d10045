// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that turn a database's error into feedback, without a window or
// an application object: which mistake SQL Server's numbers and messages
// name, the explanation shown below them, and where in the statement the
// error is.
#include "execution/ErrorExplainer.h"

#include <QTest>

using ErrorExplainer::Mistake;

// Registers Mistake with Qt's meta-type system so QTest::addColumn<Mistake> and QFETCH can carry
// it as a column of test data, as the int and QString columns already are.
Q_DECLARE_METATYPE(ErrorExplainer::Mistake)

class TestErrorExplainer : public QObject
{
    Q_OBJECT

private slots:
    void serverMistakes_data();
    void serverMistakes();
    void serverLineLocation_data();
    void serverLineLocation();
    void byteOffsetAfterChineseText();
};

// Each row pairs a native error number, an SQLSTATE and a message with the Mistake that classify
// must return for an ODBC error carrying them. Several numbers (547, 229, 2760, 8120, 50000)
// appear in more than one row with different messages and different expected results. The
// classifier therefore has to read the message text and not just the number. The Chinese rows
// check that a localised server message leads to the same Mistake as the English one.
void TestErrorExplainer::serverMistakes_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Mistake>("mistake");

    // SQL Server's numbers and messages as its ODBC drivers pass them on.
    QTest::newRow("208") << 208 << "42S02"
                         << "Invalid object name '人员信息'." << Mistake::NoSuchTable;
    QTest::newRow("207") << 207 << "42S22"
                         << "Invalid column name '名字'." << Mistake::NoSuchColumn;
    QTest::newRow("102") << 102 << "42000"
                         << "Incorrect syntax near 'FORM'." << Mistake::SyntaxError;
    QTest::newRow("156") << 156 << "42000"
                         << "Incorrect syntax near the keyword 'FROM'." << Mistake::SyntaxError;
    QTest::newRow("105") << 105 << "42000"
                         << "Unclosed quotation mark after the character string '张三'." << Mistake::IncompleteInput;
    QTest::newRow("209") << 209 << "42000"
                         << "Ambiguous column name '姓名'." << Mistake::AmbiguousColumn;
    QTest::newRow("147") << 147 << "42000"
                         << "An aggregate may not appear in the WHERE clause unless it is in a subquery contained in "
                            "a HAVING clause or a select list, and the column being aggregated is an outer reference."
                         << Mistake::AggregateMisuse;
    QTest::newRow("8120") << 8120 << "42000"
                          << "Column '人员信息表.姓名' is invalid in the select list because it is not contained in "
                             "either an aggregate function or the GROUP BY clause."
                          << Mistake::NotInGroupBy;
    QTest::newRow("8120 in Chinese")
        << 8120 << "42000"
        << "选择列表中的列 '人员信息表.姓名' 无效，因为该列没有包含在聚合函数或 GROUP BY 子句中。"
        << Mistake::NotInGroupBy;
    QTest::newRow("195") << 195 << "42000"
                         << "'LEN2' is not a recognized built-in function name." << Mistake::NoSuchFunction;
    QTest::newRow("174") << 174 << "42000"
                         << "The substring function requires 3 argument(s)." << Mistake::WrongArgumentCount;
    QTest::newRow("2627") << 2627 << "23000"
                          << "Violation of PRIMARY KEY constraint 'PK_班级'. Cannot insert duplicate key in object "
                             "'dbo.班级'. The duplicate key value is (1)."
                          << Mistake::UniqueViolated;
    QTest::newRow("515") << 515 << "23000"
                         << "Cannot insert the value NULL into column '名称', table 'mstest.dbo.班级'; column does not "
                            "allow nulls. INSERT fails."
                         << Mistake::NotNullViolated;
    // 547 covers both foreign-key and check conflicts. Only the constraint kind named in the
    // message ("FOREIGN KEY" here, "CHECK" in the next row) separates ForeignKeyViolated from
    // CheckViolated.
    QTest::newRow("547 foreign key")
        << 547 << "23000"
        << "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_学生_班级\". "
           "The conflict occurred in database \"mstest\", table \"dbo.班级\", column '编号'."
        << Mistake::ForeignKeyViolated;
    QTest::newRow("547 check") << 547 << "23000"
                               << "The INSERT statement conflicted with the CHECK constraint \"CK_班级_人数\". The "
                                  "conflict occurred in database \"mstest\", table \"dbo.班级\", column '人数'."
                               << Mistake::CheckViolated;
    QTest::newRow("2714") << 2714 << "42S01"
                          << "There is already an object named '学生' in the database." << Mistake::TableExists;
    QTest::newRow("245") << 245 << "22018"
                         << "Conversion failed when converting the varchar value 'abc' to data type int."
                         << Mistake::DatatypeMismatch;
    QTest::newRow("8134") << 8134 << "22012"
                          << "Divide by zero error encountered." << Mistake::DivideByZero;
    // A learner of a class on dbo's shared table: rights, or the class's trigger.
    QTest::newRow("229 on dbo") << 229 << "42000"
                                << "The DELETE permission was denied on the object '人员信息表', database 'mstest', "
                                   "schema 'dbo'."
                                << Mistake::SharedTableGuarded;
    // The Chinese wording puts the object, database and schema in a different order and with
    // different punctuation from the English one. Both must still be read as the dbo schema,
    // giving the same SharedTableGuarded.
    QTest::newRow("229 on dbo in Chinese")
        << 229 << "42000"
        << "拒绝了对对象 '人员信息表' (数据库 'mstest'，架构 'dbo') 的 UPDATE 权限。" << Mistake::SharedTableGuarded;
    // Another learner's table, schema or the program's own tables: rights again.
    QTest::newRow("229 in another learner's schema")
        << 229 << "42000"
        << "The SELECT permission was denied on the object '学员表', database 'mstest', schema 'stu02'."
        << Mistake::OthersTable;
    // The schema named here is not dbo, so the same number 229 gives OthersTable instead of
    // SharedTableGuarded.
    QTest::newRow("229 in another learner's schema, in Chinese")
        << 229 << "42000"
        << "拒绝了对对象 '学员表' (数据库 'mstest'，架构 'stu02') 的 SELECT 权限。" << Mistake::OthersTable;
    // Same number 229 and same dbo schema as the shared-table rows, but a different object name.
    // The object named in the message is what turns the result into CatalogueIsTeachers.
    QTest::newRow("229 on the catalogue")
        << 229 << "42000"
        << "The SELECT permission was denied on the object 'sql信息表', database 'mstest', schema 'dbo'."
        << Mistake::CatalogueIsTeachers;
    QTest::newRow("229 on the exercises, in Chinese")
        << 229 << "42000"
        << "拒绝了对对象 'sql练习表' (数据库 'mstest'，架构 'dbo') 的 UPDATE 权限。" << Mistake::CatalogueIsTeachers;
    // A 229 whose message names no object or schema cannot be placed, so it falls back to Unknown.
    // serverMistakes then expects details to be the bare message.
    QTest::newRow("229 without names") << 229 << "42000"
                                       << "Permission denied." << Mistake::Unknown;
    // For 2760, the quoted schema decides the result: dbo gives SharedSchema, while any other
    // schema (the "elsewhere" row) gives OthersTable.
    QTest::newRow("2760 on dbo") << 2760 << "42000"
                                 << "The specified schema name \"dbo\" either does not exist or you do not have "
                                    "permission to use it."
                                 << Mistake::SharedSchema;
    QTest::newRow("2760 on dbo, in Chinese")
        << 2760 << "42000"
        << "指定的架构名称 \"dbo\" 不存在，或者您没有使用该名称的权限。" << Mistake::SharedSchema;
    QTest::newRow("2760 elsewhere") << 2760 << "42000"
                                    << "The specified schema name \"stu02\" either does not exist or you do not "
                                       "have permission to use it."
                                    << Mistake::OthersTable;
    QTest::newRow("15151") << 15151 << "42000"
                           << "Cannot drop the schema 'stu02', because it does not exist or you do not have "
                              "permission."
                           << Mistake::MissingOrNotYours;
    // 50000 carries the class trigger's own text and is classed SharedTableGuarded. The "unknown
    // number" row below shares the number 50000 but has another message and gets Unknown, so the
    // message is what decides here.
    QTest::newRow("class trigger") << 50000 << "42000"
                                   << "这是全班共用的表，不能修改。请在自己的练习表上练习。"
                                   << Mistake::SharedTableGuarded;
    QTest::newRow("3609") << 3609 << "25000"
                          << "The transaction ended in the trigger. The batch has been aborted."
                          << Mistake::SharedTableGuarded;
    // What SQL Server answers a login that may only read dbo's table, before any trigger.
    QTest::newRow("3701") << 3701 << "42S02"
                          << "Cannot drop the table '人员信息表', because it does not exist or you do not have "
                             "permission."
                          << Mistake::MissingOrNotYours;
    QTest::newRow("4902") << 4902 << "42S02"
                          << "Cannot find the object \"人员信息表\" because it does not exist or you do not have "
                             "permissions."
                          << Mistake::MissingOrNotYours;
    // A cancelled run has native number 0 and SQLSTATE HY008. serverMistakes expects its details
    // to be the fixed short text, not the message.
    QTest::newRow("cancelled") << 0 << "HY008"
                               << "Operation canceled" << Mistake::Cancelled;
    QTest::newRow("unknown number") << 50000 << "42000"
                                    << "Custom error raised" << Mistake::Unknown;
    // A driver whose native numbers are its own: ODBC's standard states.
    QTest::newRow("other driver: no table") << 7 << "42S02"
                                            << "Base table or view not found" << Mistake::NoSuchTable;
    QTest::newRow("other driver: no column") << 7 << "42S22"
                                             << "Column not found" << Mistake::NoSuchColumn;
    QTest::newRow("other driver: own state") << 7 << "42P01"
                                             << "relation does not exist" << Mistake::Unknown;
}

// Builds an ODBC DatabaseError from each row, then checks classify and the three shapes details
// can take. Unknown gives the raw message, Cancelled gives a fixed text, and every other mistake
// gives the prefix, the message, a newline and explanation(mistake). For row 208 that is
// "数据库的信息：Invalid object name '人员信息'." followed by "\n" and explanation(NoSuchTable).
void TestErrorExplainer::serverMistakes()
{
    QFETCH(int, number);
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(Mistake, mistake);

    DatabaseError error;
    // Marks the error as coming through ODBC, the path by which the SQL Server numbers in the rows
    // arrive. byteOffsetAfterChineseText uses the Sqlite engine instead.
    error.engine = DatabaseError::Engine::Odbc;
    error.code = number;
    error.sqlState = state;
    error.message = message;
    QCOMPARE(ErrorExplainer::classify(error), mistake);
    const QString details = ErrorExplainer::details(error);
    if (mistake == Mistake::Unknown)
        QCOMPARE(details, message);
    else if (mistake == Mistake::Cancelled)
        QCOMPARE(details, QStringLiteral("已取消"));
    else
        QCOMPARE(details, QStringLiteral("数据库的信息：") + message + '\n' + ErrorExplainer::explanation(mistake));
}

// Each row gives a statement, the line the server reports (counted from 1, lines split at "\r\n"),
// the message, and the text the returned range must cover. Where the message quotes a name, that
// name is what gets selected. Otherwise the whole reported line is selected.
void TestErrorExplainer::serverLineLocation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("selected");

    QTest::newRow("token named on its line") << "SELECT 姓名\r\nFORM 人员信息表" << 2 << "Incorrect syntax near 'FORM'."
                                             << "FORM";
    QTest::newRow("same word earlier is skipped")
        << "SELECT 姓名 AS 名字\r\nFROM 人员信息表 WHERE 名字 = 1" << 2 << "Invalid column name '名字'."
        << "名字";
    QTest::newRow("qualified name, last part")
        << "SELECT 姓名, COUNT(*)\r\nFROM 人员信息表" << 1 << "Column '人员信息表.姓名' is invalid in the select list."
        << "姓名";
    QTest::newRow("nothing named: the whole line")
        << "SELECT 1\r\nSELECT 1/0\r\nSELECT 2" << 2 << "Divide by zero error encountered."
        << "SELECT 1/0";
    QTest::newRow("line past the end: the name") << "SELECT 名字 FROM 人员信息表" << 5 << "Invalid column name '名字'."
                                                 << "名字";
}

// Only the line and the message are set; there is no code or byte offset, so locate has nothing
// else to go by for these ODBC errors.
void TestErrorExplainer::serverLineLocation()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(QString, selected);

    DatabaseError error;
    error.engine = DatabaseError::Engine::Odbc;
    error.line = line;
    error.message = message;
    const ErrorExplainer::Range range = ErrorExplainer::locate(error, text);
    QVERIFY(range.isValid());
    // Range start and length are character positions in the QString, as passed to mid, not byte
    // positions.
    QCOMPARE(text.mid(range.start, range.length), selected);
    if (line == 2)
        QVERIFY(range.start > text.indexOf(QLatin1String("\r\n")));
}

// The error carries a byte offset and no line, so locate has to convert a UTF-8 byte count back
// into a character position in the editor's text.
void TestErrorExplainer::byteOffsetAfterChineseText()
{
    // Each Chinese character is three bytes of UTF-8 but one character of
    // the editor: the offset must be counted in bytes.
    const QString text = QStringLiteral("SELECT 姓名, 性别 FROM 人员信息表 WHER 编号 = 1");
    // The text before 编号 is 30 characters long: "SELECT " 7, 姓名 2, ", " 2, 性别 2, " FROM " 6, 人员信息表
    // 5, " WHER " 6. In UTF-8 the same prefix is 48 bytes, because each of its 11 Chinese
    // characters takes 3 bytes. locate must therefore turn 48 into 30.
    const int bytes = int(text.left(text.indexOf(QStringLiteral("编号"))).toUtf8().size());
    DatabaseError error;
    // With the Sqlite engine the position comes from byteOffset rather than from a line and a
    // quoted name.
    error.engine = DatabaseError::Engine::Sqlite;
    error.byteOffset = bytes;
    const ErrorExplainer::Range range = ErrorExplainer::locate(error, text);
    QCOMPARE(text.mid(range.start, range.length), QStringLiteral("编号"));
}

// QTEST_APPLESS_MAIN creates no QApplication, so every ErrorExplainer call in these tests must
// work without one.
QTEST_APPLESS_MAIN(TestErrorExplainer)
#include "test_error_explainer.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// What a learner sees when a statement fails: the mode's own message, and
// below it the database's message with an explanation; afterwards the
// statement editor marks the place the database named.
#include "support/ProgramFixture.h"

#include "components/sql/SqlSlips.h"
#include "execution/ErrorExplainer.h"
#include "execution/StatementExecutor.h"

#include <QLabel>
#include <QTest>

using ErrorExplainer::Mistake;

// Registering the enum as a metatype lets QTest::addColumn<Mistake> and QFETCH carry it through
// the test data; without it the data table does not compile.
Q_DECLARE_METATYPE(ErrorExplainer::Mistake)

class TestFeedback : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs init before every test function and cleanup after it, so each function gets a
    // freshly built program and database.
    void init();
    void cleanup();

    void sqliteMistakes_data();
    void sqliteMistakes();
    void unknownErrorShowsTheMessageAlone();
    void createModeFailureInStatusBar();
    void renameScriptFailureHasDetails();
    void querySuccessShowsRunTime();
    void noticeIsReadAndClosedFromTheKeyboard();

    void byteOffsetInTheEditor();

    void slipExplainsFailure_data();
    void slipExplainsFailure();
    void fullWidthCommaNamedInTheFailureBox();
    void lettersAndInvisiblesNamedInTheFailureBox_data();
    void lettersAndInvisiblesNamedInTheFailureBox();
    void slipNotedAfterSuccess();

private:
    // Owns the whole program under test; cleanup resets it, so nothing carries over from one test
    // function to the next.
    std::unique_ptr<ProgramFixture> m_program;
    // Points into the fixture's window, so it is only valid between init and cleanup, after which
    // the fixture it points into is gone.
    MainControls *m_c = nullptr;
};

void TestFeedback::init()
{
    // The seed gives each constraint row in sqliteMistakes something to collide with: class 1
    // named '一班' for the UNIQUE and key rows, the CHECK on 人数, and one student whose 班级编号
    // references class 1.
    m_program = std::make_unique<ProgramFixture>(ProgramSetup{
        .sql = QStringLiteral(
            "CREATE TABLE 班级 (编号 INTEGER PRIMARY KEY, 名称 TEXT NOT NULL UNIQUE, 人数 INTEGER CHECK (人数 >= 0));"
            "CREATE TABLE 学生 (学号 INTEGER PRIMARY KEY, 姓名 TEXT, 班级编号 INTEGER REFERENCES 班级 (编号));"
            "INSERT INTO 班级 VALUES (1, '一班', 30);"
            "INSERT INTO 学生 VALUES (1, '张三', 1);")});
    QVERIFY(m_program->setupOk);
    m_program->window->show();
    m_c = &m_program->window->controls();
}

void TestFeedback::cleanup()
{
    m_program.reset();
}

// Each row runs one failing statement, either as a query ("记录集") or as a command ("数据库连接"); the
// two modes differ in the box's text and icon.
void TestFeedback::sqliteMistakes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Mistake>("mistake");
    QTest::addColumn<QString>("said");   // part of the database's message
    QTest::addColumn<QString>("marked"); // the place the editor marks afterwards; null: not checked

    const QString query = QStringLiteral("记录集");
    const QString command = QStringLiteral("数据库连接");
    // Query rows pick between a table that does not exist (人员信息) and 人员信息表, which the statements
    // use as an existing table.
    QTest::newRow("no such table") << query << "SELECT 姓名 FROM 人员信息" << Mistake::NoSuchTable
                                   << "no such table: 人员信息"
                                   << "人员信息";
    QTest::newRow("no such column") << query << "SELECT 名字 FROM 人员信息表" << Mistake::NoSuchColumn
                                    << "no such column: 名字"
                                    << "名字";
    QTest::newRow("misspelt keyword") << query << "SELEC 姓名 FROM 人员信息表" << Mistake::SyntaxError
                                      << "near \"SELEC\": syntax error"
                                      << "SELEC";
    QTest::newRow("syntax error after Chinese names")
        << query << "SELECT 姓名, 性别, FROM 人员信息表" << Mistake::SyntaxError << "near \"FROM\""
        << "FROM";
    QTest::newRow("syntax error on a later line")
        << query << "SELECT 姓名\nFROM 人员信息表\nWHERE 姓名 = = '张三'" << Mistake::SyntaxError << "near \"=\""
        << "=";
    // Rows whose last column is a null QString() leave the editor's mark unchecked; here the
    // message quotes no token to mark.
    QTest::newRow("incomplete input") << query << "SELECT 姓名 FROM 人员信息表 WHERE (编号 = 1"
                                      << Mistake::IncompleteInput << "incomplete input" << QString();
    QTest::newRow("ambiguous column") << query << "SELECT 姓名 FROM 学生 a, 学生 b" << Mistake::AmbiguousColumn
                                      << "ambiguous column name: 姓名"
                                      << "姓名";
    // The marked place is the function name, although the row only checks that the message
    // contains "misuse of aggregate".
    QTest::newRow("aggregate in WHERE") << query << "SELECT 姓名 FROM 学生 WHERE COUNT(*) > 1"
                                        << Mistake::AggregateMisuse << "misuse of aggregate"
                                        << "COUNT";
    QTest::newRow("HAVING without grouping")
        << query << "SELECT 姓名 FROM 学生 HAVING 姓名 = '张三'" << Mistake::NotInGroupBy << "HAVING" << QString();
    QTest::newRow("GROUP BY term out of range") << query << "SELECT 姓名, COUNT(*) FROM 学生 GROUP BY 5"
                                                << Mistake::NotInGroupBy << "GROUP BY term out of range" << QString();
    QTest::newRow("no such function") << query << "SELECT LEN(姓名) FROM 学生" << Mistake::NoSuchFunction
                                      << "no such function: LEN"
                                      << "LEN";
    QTest::newRow("wrong number of arguments")
        << query << "SELECT SUBSTR(姓名) FROM 学生" << Mistake::WrongArgumentCount << "wrong number of arguments"
        << "SUBSTR";
    // A repeated name and a repeated key both collide with the seeded class 1 '一班', and both must
    // classify as UniqueViolated.
    QTest::newRow("unique") << command << "INSERT INTO 班级 VALUES (2, '一班', 10)" << Mistake::UniqueViolated
                            << "UNIQUE constraint failed: 班级.名称" << QString();
    QTest::newRow("primary key") << command << "INSERT INTO 班级 VALUES (1, '二班', 10)" << Mistake::UniqueViolated
                                 << "UNIQUE constraint failed: 班级.编号" << QString();
    // Leaving 名称 out of the column list leaves it NULL, against its NOT NULL.
    QTest::newRow("not null") << command << "INSERT INTO 班级 (编号, 人数) VALUES (3, 5)" << Mistake::NotNullViolated
                              << "NOT NULL constraint failed: 班级.名称" << QString();
    QTest::newRow("check") << command << "INSERT INTO 班级 VALUES (4, '四班', -1)" << Mistake::CheckViolated
                           << "CHECK constraint failed" << QString();
    // Class 9 does not exist, so this row only fails if the connection enforces foreign keys.
    QTest::newRow("foreign key") << command << "INSERT INTO 学生 VALUES (2, '李四', 9)" << Mistake::ForeignKeyViolated
                                 << "FOREIGN KEY constraint failed" << QString();
    QTest::newRow("table exists") << command << "CREATE TABLE 学生 (x INTEGER)" << Mistake::TableExists
                                  << "table 学生 already exists"
                                  << "学生";
    // 'abc' cannot go into an INTEGER PRIMARY KEY column, which SQLite reports as a datatype
    // mismatch rather than converting it.
    QTest::newRow("datatype mismatch") << command << "INSERT INTO 班级 (编号, 名称) VALUES ('abc', '五班')"
                                       << Mistake::DatatypeMismatch << "datatype mismatch" << QString();
}

void TestFeedback::sqliteMistakes()
{
    QFETCH(QString, mode);
    QFETCH(QString, sql);
    QFETCH(Mistake, mistake);
    QFETCH(QString, said);
    QFETCH(QString, marked);

    // The class count is taken before the run and compared at the end, so a refused command must
    // leave 班级 as it was; for query rows the count simply stays the same.
    const QString before =
        TestDb::value(m_program->workspace.databasePath(), QStringLiteral("SELECT COUNT(*) FROM 班级"));
    m_program->pickStatement(mode, sql);
    m_c->执行按钮->click();

    // Exactly one box: the feedback rides in its details and never opens a second box.
    QCOMPARE(m_program->messages.shown.size(), 1);
    const RecordingMessageService::Shown &box = m_program->messages.shown[0];
    // The box keeps its own text, caption and icon; the feedback is below.
    const bool isQuery = mode == QStringLiteral("记录集");
    // A query's box has only the mode's own text and no icon; a command's asks whether the table
    // exists and shows the information icon.
    QCOMPARE(box.text, isQuery ? QStringLiteral("例子_执行失败！") : QStringLiteral("例子_执行失败！数据表是否存在？"));
    QCOMPARE(box.caption, QStringLiteral("信息："));
    QCOMPARE(box.icon, isQuery ? MessageService::Icon::None : MessageService::Icon::Information);
    QCOMPARE(box.buttons, MessageService::Buttons::Ok);
    // QVERIFY2 prints the whole details text when the database's words are missing from it.
    QVERIFY2(box.details.contains(said), qPrintable(box.details));
    QVERIFY(box.details.endsWith(ErrorExplainer::explanation(mistake)));
    // The classification must come from the connection's last error, so the box and the explainer
    // agree on the same mistake.
    QCOMPARE(ErrorExplainer::classify(m_c->数据库连接->lastErrorDetail()), mistake);
    // The editor's text is never changed by the feedback.
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), sql);
    // isNull, not isEmpty: the data passes QString() for "no check", and an empty "" would still
    // be compared.
    if (!marked.isNull())
        QCOMPARE(markedPlace(*m_c->编辑框_执行语句), marked);
    QCOMPARE(TestDb::value(m_program->workspace.databasePath(), QStringLiteral("SELECT COUNT(*) FROM 班级")), before);
}

// A database file under a directory that does not exist cannot be opened; the box's details must
// then equal the connection's raw lastError exactly, with no explanation added.
void TestFeedback::unknownErrorShowsTheMessageAlone()
{
    m_program->pickStatement(QStringLiteral("数据库连接"),
                             QStringLiteral("ATTACH DATABASE '/nonexistent/dir/x.db' AS x"));
    m_c->执行按钮->click();
    QCOMPARE(m_program->messages.shown.size(), 1);
    QCOMPARE(m_program->messages.shown[0].details, m_c->数据库连接->lastError());
    QVERIFY(m_program->messages.shown[0].details.contains(QStringLiteral("unable to open database")));
}

// The long notice is a focusable label with accessible name and description, so it can be reached
// by Tab, read in full and dismissed with Escape.
void TestFeedback::noticeIsReadAndClosedFromTheKeyboard()
{
    const QString text = QStringLiteral("一句放不进状态条的长消息，要能读全，也要能只用键盘关掉。");
    m_c->状态条1->showNotice(text);
    auto *line = m_c->window->findChild<QLabel *>(QStringLiteral("状态条1_消息"));
    QVERIFY(line && line->isVisible());
    QCOMPARE(line->accessibleName(), QStringLiteral("消息"));
    QCOMPARE(line->accessibleDescription(), text);
    // Testing the TabFocus bit also accepts StrongFocus, which includes it.
    QVERIFY(line->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(line, Qt::Key_Escape);
    QCOMPARE(m_c->状态条1->notice(), QString());
}

void TestFeedback::createModeFailureInStatusBar()
{
    // No server at this address: the mode shows no box, the status bar says why.
    m_program->state.serverAddress = QStringLiteral("127.0.0.1:1");
    m_program->pickStatement(QStringLiteral("创建"), QStringLiteral("CREATE DATABASE 练习"));
    m_c->执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    const QString said = m_c->状态条1->partText(1);
    // Checking for text first keeps two empty strings from passing the comparison below.
    QVERIFY(!said.trimmed().isEmpty());
    QCOMPARE(said.trimmed(), m_c->数据库连接1->lastErrorDetail().message.trimmed());
}

void TestFeedback::renameScriptFailureHasDetails()
{
    m_program->state.serverAddress = QStringLiteral("127.0.0.1:1");
    m_program->pickStatement(QStringLiteral("数据库改名"), QStringLiteral("ALTER DATABASE a MODIFY NAME = b"));
    m_c->执行按钮->click();
    // The rename mode's box quotes the statement itself; its details must still carry the
    // database's message.
    QCOMPARE(m_program->messages.texts(),
             QStringList{QStringLiteral("执行语句[ALTER DATABASE a MODIFY NAME = b]失败!请检查库是否存在.")});
    QVERIFY(!m_program->messages.shown[0].details.isEmpty());
}

void TestFeedback::querySuccessShowsRunTime()
{
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 姓名 FROM 人员信息表"));
    m_c->执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    // The shown time is read back from the executor because the real run time varies;
    // runTimeText(12) pins the format, " 用时： 12 毫秒" with its leading space.
    const qint64 ms = m_program->window->statementExecutor().lastRunMilliseconds();
    QVERIFY(ms >= 0);
    QCOMPARE(m_c->状态条1->partText(1), QStringLiteral(" 用时： %1 毫秒").arg(ms));
    QCOMPARE(StatementExecutor::runTimeText(12), QStringLiteral(" 用时： 12 毫秒"));

    // A failed query keeps no time of the earlier run.
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 名字 FROM 人员信息表"));
    m_c->执行按钮->click();
    // After a failure part 0 reports no result and part 1 is emptied, so the earlier run's time is
    // not left standing.
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 执行失败，没有结果"));
    QCOMPARE(m_c->状态条1->partText(1), QString());
}

// Trace: the second '=' is character 36 of the 39-character text, but 11 Chinese characters of
// three UTF-8 bytes each put it at byte 58; read as a character index, 58 would lie past the end
// of the text.
void TestFeedback::byteOffsetInTheEditor()
{
    // SQLite's offset counts UTF-8 bytes; the editor, where the text has LF
    // line ends, selects the token by characters.
    m_program->pickStatement(QStringLiteral("记录集"),
                             QStringLiteral("SELECT 姓名,\n性别\nFROM 人员信息表 WHERE 姓名 = = 1"));
    m_c->执行按钮->click();
    QCOMPARE(markedPlace(*m_c->编辑框_执行语句), QStringLiteral("="));
    // The cursor must sit at the start of the second '=' (position 36), not the first at 34.
    QCOMPARE(m_c->编辑框_执行语句->textCursor().position(),
             int(m_c->编辑框_执行语句->toPlainText().lastIndexOf(QLatin1Char('='))));
}

// The rows build a database error by hand, with no statement run, and ask which of the statement's
// slips, if any, explains it.
void TestFeedback::slipExplainsFailure_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // Every row's text has at least one slip; an empty slip column means none of them explains
    // this error.
    QTest::addColumn<QString>("slip"); // the text of the slip named; empty: none

    // The comma explains the error only because the name the database quotes, "姓名，工资", contains
    // it.
    QTest::newRow("comma taken into a name") << false << 1 << "no such column: 姓名，工资"
                                             << "SELECT 姓名，工资 FROM 人员信息表"
                                             << "，";
    // The same comma is in the text, but the missing table's quoted name does not contain it, so
    // the comma explains nothing.
    QTest::newRow("a missing name without the mark") << false << 1 << "no such table: 人员信息"
                                                     << "SELECT 姓名，工资 FROM 人员信息" << QString();
    QTest::newRow("bracket breaks the syntax") << false << 1 << "near \"*\": syntax error"
                                               << "SELECT COUNT（*) FROM 人员信息表"
                                               << "（";
    QTest::newRow("server: syntax near the mark") << true << 102 << "Incorrect syntax near '，'."
                                                  << "SELECT 姓名，工资 FROM 人员信息表"
                                                  << "，";
    QTest::newRow("server: the double-quoted value taken for a column")
        << true << 207 << "Invalid column name '张三'."
        << "SELECT * FROM 人员信息表 WHERE 姓名 = \"张三\""
        << "\"张三\"";
    // The double-quoted "张三" is still a slip, but the column reported missing is 名字, so the slip
    // is not chosen.
    QTest::newRow("server: another column is missing")
        << true << 207 << "Invalid column name '名字'."
        << "SELECT 名字 FROM 人员信息表 WHERE 姓名 = \"张三\"" << QString();
    QTest::newRow("full-width letters break the syntax") << false << 1 << "near \"ＳＥＬＥＣＴ\": syntax error"
                                                         << "ＳＥＬＥＣＴ 姓名 FROM 人员信息表"
                                                         << "ＳＥＬＥＣＴ";
    QTest::newRow("a zero-width space taken into a name")
        << false << 1 << QString::fromUtf16(u"no such column: 姓\u200B名")
        << QString::fromUtf16(u"SELECT 姓\u200B名 FROM 人员信息表") << QString(QChar(0x200B));
    QTest::newRow("server: syntax near a word with a zero-width space")
        << true << 102 << QString::fromUtf16(u"Incorrect syntax near 'SEL\u200BECT'.")
        << QString::fromUtf16(u"SEL\u200BECT 姓名 FROM 人员信息表") << QString(QChar(0x200B));
    // "= NULL" is found as a slip but cannot cause a missing column.
    QTest::newRow("= NULL explains no error") << false << 1 << "no such column: 名字"
                                              << "SELECT 名字 FROM 人员信息表 WHERE 工资 = NULL" << QString();
    // The full-width semicolon at the end is a slip, but a constraint failure is not put down to
    // it.
    QTest::newRow("a constraint is no slip's doing") << false << 2067 << "UNIQUE constraint failed: 班级.名称"
                                                     << "INSERT INTO 班级 VALUES (2, '一班', 10)；" << QString();
}

void TestFeedback::slipExplainsFailure()
{
    QFETCH(bool, server);
    QFETCH(int, number);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(QString, slip);

    DatabaseError error;
    error.engine = server ? DatabaseError::Engine::Odbc : DatabaseError::Engine::Sqlite;
    error.code = number;
    error.message = message;
    // The third argument is true exactly for the local SQLite rows.
    const QList<SqlSlip> slips = SqlSlips::find(text, ErrorExplainer::dialect(error), !server);
    QVERIFY(!slips.isEmpty());
    const int found = ErrorExplainer::explainingSlip(error, text, slips);
    if (slip.isEmpty()) {
        QCOMPARE(found, -1);
        return;
    }
    QVERIFY(found >= 0);
    // start and length count characters of text: in "SELECT 姓名，工资 …" the comma has start 9 and
    // length 1.
    QCOMPARE(text.mid(slips.at(found).start, slips.at(found).length), slip);
    // The details are the prefix, the database's message, a newline, and the chosen slip's own
    // message in place of any general explanation.
    QCOMPARE(ErrorExplainer::details(error, slips.at(found)),
             QStringLiteral("数据库的信息：") + message + '\n' + slips.at(found).message);
}

// The full-width comma runs end to end through the real program: the box names the comma and drops
// the missing-column explanation.
void TestFeedback::fullWidthCommaNamedInTheFailureBox()
{
    const QString sql = QStringLiteral("SELECT 姓名，工资 FROM 人员信息表");
    m_program->pickStatement(QStringLiteral("记录集"), sql);
    m_c->执行按钮->click();

    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    const QString details = m_program->messages.shown[0].details;
    // The database's own word, then the comma, and no talk of a missing column.
    QVERIFY2(details.startsWith(QStringLiteral("数据库的信息：")), qPrintable(details));
    QVERIFY2(details.endsWith(QStringLiteral("\n你用了全角逗号“，”，SQL 只认半角逗号“,”")), qPrintable(details));
    QVERIFY2(!details.contains(ErrorExplainer::explanation(Mistake::NoSuchColumn)), qPrintable(details));
    // The statement ran as typed, and the comma is what the editor marks.
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), sql);
    QCOMPARE(markedPlace(*m_c->编辑框_执行语句), QStringLiteral("，"));
}

void TestFeedback::lettersAndInvisiblesNamedInTheFailureBox_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("slip"); // what the editor selects afterwards
    QTest::addColumn<QString>("said"); // the end of the box's details

    // Each row gives the statement, the single character or word the editor must select, and the
    // box's last line.
    QTest::newRow("zero-width space inside SELECT")
        << QString::fromUtf16(u"SEL\u200BECT 姓名 FROM 人员信息表") << QString(QChar(0x200B))
        << "这里夹着一个看不见的字符（零宽空格 U+200B），SQL 不认它：把它删掉";
    QTest::newRow("zero-width joiner inside a column's name")
        << QString::fromUtf16(u"SELECT 姓\u200D名 FROM 人员信息表") << QString(QChar(0x200D))
        << "这里夹着一个看不见的字符（零宽连字 U+200D），SQL 不认它：把它删掉";
    QTest::newRow("full-width SELECT") << "ＳＥＬＥＣＴ 姓名 FROM 人员信息表"
                                       << "ＳＥＬＥＣＴ"
                                       << "你用了全角字母“ＳＥＬＥＣＴ”，SQL 只认半角字母“SELECT”";
    QTest::newRow("full-width letters in a keyword") << "SELECT 姓名 ＦＲＯＭ 人员信息表"
                                                     << "ＦＲＯＭ"
                                                     << "你用了全角字母“ＦＲＯＭ”，SQL 只认半角字母“FROM”";
}

// A character the database does not know is named in place of the general
// syntax explanation, and the editor marks it with the cursor at it.
void TestFeedback::lettersAndInvisiblesNamedInTheFailureBox()
{
    QFETCH(QString, sql);
    QFETCH(QString, slip);
    QFETCH(QString, said);
    m_program->pickStatement(QStringLiteral("记录集"), sql);
    m_c->执行按钮->click();

    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    const QString details = m_program->messages.shown[0].details;
    QVERIFY2(details.startsWith(QStringLiteral("数据库的信息：")), qPrintable(details));
    // The leading '\n' makes sure the named character is the whole last line, after the database's
    // message.
    QVERIFY2(details.endsWith(QLatin1Char('\n') + said), qPrintable(details));
    QVERIFY2(!details.contains(ErrorExplainer::explanation(Mistake::SyntaxError)), qPrintable(details));
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), sql);
    QCOMPARE(markedPlace(*m_c->编辑框_执行语句), slip);
}

void TestFeedback::slipNotedAfterSuccess()
{
    // SQLite accepts the column left out of the grouping; the run succeeds
    // and part 1 says what a server would refuse.
    const QString sql = QStringLiteral("SELECT 部门编号, 姓名, COUNT(*) FROM 人员信息表 GROUP BY 部门编号");
    m_program->pickStatement(QStringLiteral("记录集"), sql);
    m_c->执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    // IFNULL folds all NULL departments into one value, as GROUP BY puts NULLs in one group:
    // departments 1, 1, NULL, 2 give 3 groups, matching the rows the query returns.
    const QString groups = TestDb::value(m_program->workspace.databasePath(),
                                         QStringLiteral("SELECT COUNT(DISTINCT IFNULL(部门编号, -1)) FROM 人员信息表"));
    QCOMPARE(m_c->状态条1->partText(0), QStringLiteral(" 符合条件的记录有： %1 条").arg(groups));
    const qint64 ms = m_program->window->statementExecutor().lastRunMilliseconds();
    const QString note =
        QStringLiteral("注意：“姓名”既不在 GROUP BY 里，也不在聚合函数里：SQL Server 会拒绝（错误 8120）");
    // Part 1 carries the run time, two spaces, then the note; part 0 still reports the row count.
    QCOMPARE(m_c->状态条1->partText(1), StatementExecutor::runTimeText(ms) + QStringLiteral("  ") + note);
    QCOMPARE(m_c->编辑框_执行语句->toPlainText(), sql);

    // The first slip of several, by its place; a statement without one
    // shows the time alone again.
    m_program->pickStatement(QStringLiteral("记录集"),
                             QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 备注 = NULL OR 姓名 = \"张伟\""));
    m_c->执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QVERIFY2(m_c->状态条1->partText(1).endsWith(
                 QStringLiteral("  注意：“= NULL”永远不成立，什么也选不出：判断空值要写 IS NULL")),
             qPrintable(m_c->状态条1->partText(1)));
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT 姓名 FROM 人员信息表"));
    m_c->执行按钮->click();
    // A statement with no slip leaves part 1 with the time and no note from the earlier run.
    QVERIFY(!m_c->状态条1->partText(1).contains(QStringLiteral("注意")));
}

QTEST_MAIN(TestFeedback)
#include "test_feedback.moc"

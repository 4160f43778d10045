// SPDX-License-Identifier: GPL-3.0-or-later
// Statement feedback in SQL Server mode: the server's reason for a failure
// with its explanation and place, and cancelling a statement that does not
// end. (The tests' server speaks through the same ODBC calls as SQL Server.)
#include "support/ProgramFixture.h"

#include "execution/ErrorExplainer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using ErrorExplainer::Mistake;
// Registering Mistake as a metatype is what lets mistakes_data() declare a QTest column of that
// type and mistakes() fetch it.
Q_DECLARE_METATYPE(ErrorExplainer::Mistake)

namespace {

// Runs until cancelled, without sending rows.
const QString endless =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT COUNT(*) FROM c");

} // namespace

// Each test gets a fresh program in SQL Server mode, while the server lock is held for the whole
// case; 反馈表 is rebuilt before every test so the sums and counts start the same each time.
class TestRemoteFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void mistakes_data();
    void mistakes();
    void slipsNamed_data();
    void slipsNamed();
    void escCancelsLongStatement();
    void failedTransactionLeavesNothingOpen();

private:
    MainControls &c() { return m_program->c(); }

    std::unique_ptr<RemoteServer::Lock> m_lock;
    std::unique_ptr<ProgramFixture> m_program;
};

void TestRemoteFeedback::initTestCase()
{
    // If the lock or the reset fails here, Qt Test runs none of the test functions.
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
}

void TestRemoteFeedback::init()
{
    // Dropping first discards whatever an earlier test left, such as the row 4 inserted by
    // failedTransactionLeavesNothingOpen(), so every test starts from rows 1, 2, 3 (sum 6, count
    // 3).
    QVERIFY(RemoteServer::exec(QStringLiteral("DROP TABLE IF EXISTS 反馈表; CREATE TABLE 反馈表 (x integer); "
                                              "INSERT INTO 反馈表 VALUES (1), (2), (3)")));
    m_program = std::make_unique<ProgramFixture>(ProgramFixture::remote());
    QCOMPARE(m_program->state.sqlServerMode, 1);
}

void TestRemoteFeedback::cleanup()
{
    m_program.reset();
}

void TestRemoteFeedback::cleanupTestCase()
{
    // Without the lock the server was never claimed, so nothing is dropped.
    if (!m_lock)
        return;
    RemoteServer::exec(QStringLiteral("DROP TABLE IF EXISTS 反馈表"));
}

void TestRemoteFeedback::mistakes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Mistake>("mistake");
    QTest::addColumn<QString>("marked"); // the place the editor marks afterwards

    QTest::newRow("no such table") << "SELECT * FROM 没有的表" << Mistake::NoSuchTable << "没有的表";
    QTest::newRow("no such column") << "SELECT 名字 FROM 人员信息表" << Mistake::NoSuchColumn << "名字";
    // The misspelt WHER does not stop at itself: the place expected in the editor is 编号, the word
    // after it.
    QTest::newRow("syntax error") << "SELECT 姓名\nFROM 人员信息表\nWHER 编号 = 1" << Mistake::SyntaxError << "编号";
}

void TestRemoteFeedback::mistakes()
{
    QFETCH(QString, sql);
    QFETCH(Mistake, mistake);
    QFETCH(QString, marked);
    m_program->pickStatement(QStringLiteral("记录集"), sql);
    c().执行按钮->click();
    // The box's title names the item; its details must carry the server's own message and end with
    // the explanation for the classified mistake.
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    const DatabaseError error = c().数据库连接->lastErrorDetail();
    QCOMPARE(ErrorExplainer::classify(error), mistake);
    QVERIFY2(m_program->messages.shown[0].details.contains(error.message),
             qPrintable(m_program->messages.shown[0].details));
    QVERIFY(m_program->messages.shown[0].details.endsWith(ErrorExplainer::explanation(mistake)));
    QCOMPARE(markedPlace(*c().编辑框_执行语句), marked);
}

void TestRemoteFeedback::slipsNamed_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("slip"); // what the editor marks afterwards
    QTest::addColumn<QString>("said"); // the end of the box's details

    QTest::newRow("full-width comma") << "SELECT 姓名，工资 FROM 人员信息表"
                                      << "，"
                                      << "你用了全角逗号“，”，SQL 只认半角逗号“,”";
    // Built from UTF-16 so the invisible U+200B is plainly written in the source; the expected
    // mark is that one character.
    QTest::newRow("zero-width space inside SELECT")
        << QString::fromUtf16(u"SEL\u200BECT 姓名 FROM 人员信息表") << QString(QChar(0x200B))
        << "这里夹着一个看不见的字符（零宽空格 U+200B），SQL 不认它：把它删掉";
    QTest::newRow("full-width SELECT") << "ＳＥＬＥＣＴ 姓名 FROM 人员信息表"
                                       << "ＳＥＬＥＣＴ"
                                       << "你用了全角字母“ＳＥＬＥＣＴ”，SQL 只认半角字母“SELECT”";
    QTest::newRow("double-quoted value")
        << "SELECT 姓名 FROM 人员信息表 WHERE 姓名 = \"张伟\""
        << "\"张伟\""
        << "双引号括起的 \"张伟\" 是名字（列名、表名），不是文字：文字要用单引号，写成 '张伟'";
}

// On the server too, the failure names the slip that explains it.
void TestRemoteFeedback::slipsNamed()
{
    QFETCH(QString, sql);
    QFETCH(QString, slip);
    QFETCH(QString, said);
    m_program->pickStatement(QStringLiteral("记录集"), sql);
    c().执行按钮->click();
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    const QString details = m_program->messages.shown[0].details;
    QVERIFY2(details.contains(c().数据库连接->lastErrorDetail().message), qPrintable(details));
    QVERIFY2(details.endsWith(QLatin1Char('\n') + said), qPrintable(details));
    QCOMPARE(markedPlace(*c().编辑框_执行语句), slip);
    // Marking the slip must not change the statement text.
    QCOMPARE(c().编辑框_执行语句->toPlainText(), sql);
}

// click() returns only when the statement ends, so the timer's Escape, one second in, can only
// arrive through events handled during the run; the box must follow the key within 500 ms.
void TestRemoteFeedback::escCancelsLongStatement()
{
    m_program->pickStatement(QStringLiteral("记录集"), endless);
    QElapsedTimer sinceKey;
    qint64 keyToBox = -1;
    m_program->messages.onShow = [&] {
        // Only the first box after the key is timed.
        if (sinceKey.isValid() && keyToBox < 0)
            keyToBox = sinceKey.elapsed();
    };
    QTimer::singleShot(1000, m_program->window.get(), [&] {
        sinceKey.start();
        QTest::keyClick(c().编辑框_执行语句, Qt::Key_Escape);
    });
    c().执行按钮->click();
    // Cleared before the lambda's captured locals go out of scope.
    m_program->messages.onShow = nullptr;
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！")});
    QCOMPARE(m_program->messages.shown[0].details, QStringLiteral("已取消"));
    QVERIFY2(keyToBox >= 0 && keyToBox < 500, qPrintable(QString::number(keyToBox)));

    // The same session must still run a plain query after the cancel: 3 rows of 反馈表.
    m_program->messages.reset();
    m_program->pickStatement(QStringLiteral("记录集"), QStringLiteral("SELECT x FROM 反馈表"));
    c().执行按钮->click();
    QVERIFY(m_program->messages.shown.isEmpty());
    QCOMPARE(c().状态条1->partText(0), QStringLiteral(" 符合条件的记录有： 3 条"));
}

// The text opens its own transaction and updates before the endless query, so cancelling leaves
// the update inside an open transaction on the program's session.
void TestRemoteFeedback::failedTransactionLeavesNothingOpen()
{
    // Cancelled in the middle of a transaction the text opened itself: the
    // transaction stays the learner's, with the update that ran before.
    m_program->pickStatement(QStringLiteral("数据库连接"),
                             QStringLiteral("BEGIN TRANSACTION; UPDATE 反馈表 SET x = 0; ") + endless
                                 + QStringLiteral("; COMMIT"));
    // By one second BEGIN and the UPDATE have run and the recursive query is still counting.
    QTimer::singleShot(1000, m_program->window.get(), [&] { QTest::keyClick(c().编辑框_执行语句, Qt::Key_Escape); });
    c().执行按钮->click();
    QCOMPARE(m_program->messages.texts(), QStringList{QStringLiteral("例子_执行失败！数据表是否存在？")});
    QCOMPARE(m_program->messages.shown[0].details, QStringLiteral("已取消"));
    // 6 is 1 + 2 + 3: another session does not see the uncommitted x = 0.
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT SUM(x) FROM 反馈表")), QStringLiteral("6"));

    // The learner ends it; the session goes on outside any transaction: the
    // next command is stored at once.
    for (const QString &text : {QStringLiteral("ROLLBACK"), QStringLiteral("INSERT INTO 反馈表 VALUES (4)")}) {
        m_program->messages.reset();
        m_program->pickStatement(QStringLiteral("数据库连接"), text);
        c().执行按钮->click();
        // Each text gives one box, and it reports success.
        QCOMPARE(m_program->messages.texts().size(), 1);
        QVERIFY(m_program->messages.texts().first().startsWith(QStringLiteral("例子_执行成功！")));
    }
    // 10 is 1 + 2 + 3 + 4: the rollback undid the update, and the insert is seen from another
    // session without a COMMIT, so no transaction was left open.
    QCOMPARE(RemoteServer::value(QStringLiteral("SELECT SUM(x) FROM 反馈表")), QStringLiteral("10"));
}

QTEST_MAIN(TestRemoteFeedback)
#include "test_feedback.moc"

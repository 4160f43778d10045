// SPDX-License-Identifier: GPL-3.0-or-later
// What the record of attempts writes, without a server: the statement cut
// to the column's length without splitting a character, and the call of
// dbo.记录练习 (or, on a database without it, the INSERT) with every text as
// a Unicode literal and neither a login nor a time: the server stamps both;
// the hints shown after a record go through dbo.记录提示 the same way.
#include "classroom/AttemptLog.h"

#include <QTest>

class TestAttemptLog : public QObject
{
    Q_OBJECT

private slots:
    void cutKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        const QString pair = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("short enough") << QStringLiteral("SELECT 1") << 8 << QStringLiteral("SELECT 1");
        QTest::newRow("cut") << QStringLiteral("SELECT 12") << 8 << QStringLiteral("SELECT 1");
        QTest::newRow("pair at the end stays out") << (QStringLiteral("abc") + pair) << 4 << QStringLiteral("abc");
        QTest::newRow("pair before the end kept")
            << (QStringLiteral("ab") + pair + QStringLiteral("c")) << 4 << (QStringLiteral("ab") + pair);
    }

    void cutKeepsWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, expected);
        QCOMPARE(AttemptLog::cut(text, length), expected);
    }

    void statements_data()
    {
        QTest::addColumn<bool>("solved");
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("insert");
        QTest::newRow("solved") << true << QString() << QStringLiteral("SELECT '甲'")
                                << QStringLiteral("EXEC [dbo].[记录练习] @编号 = 12, @完成 = 1, @差异 = NULL, "
                                                  "@语句 = N'SELECT ''甲'''")
                                << QStringLiteral("INSERT INTO dbo.练习记录 (编号, 完成, 差异, 语句) VALUES (12, 1, "
                                                  "NULL, N'SELECT ''甲''')");
        QTest::newRow("missed") << false << QStringLiteral("少了 1 行") << QStringLiteral("SELECT 1")
                                << QStringLiteral("EXEC [dbo].[记录练习] @编号 = 12, @完成 = 0, @差异 = N'少了 1 行', "
                                                  "@语句 = N'SELECT 1'")
                                << QStringLiteral("INSERT INTO dbo.练习记录 (编号, 完成, 差异, 语句) VALUES (12, 0, "
                                                  "N'少了 1 行', N'SELECT 1')");
    }

    void statements()
    {
        QFETCH(bool, solved);
        QFETCH(QString, difference);
        QFETCH(QString, statement);
        QFETCH(QString, call);
        QFETCH(QString, insert);
        PendingAttempt attempt;
        attempt.login = QStringLiteral("stu01");
        attempt.itemId = 12;
        attempt.time = QDateTime(QDate(2026, 12, 13), QTime(8, 5, 7, 45));
        attempt.solved = solved;
        attempt.difference = difference;
        attempt.statement = statement;
        QCOMPARE(AttemptLog::procedureCall(attempt), call);
        QCOMPARE(AttemptLog::insertStatement(attempt), insert);
    }

    void hintsCall()
    {
        PendingAttempt hints;
        hints.itemId = 12;
        hints.hintsOnly = true;
        hints.hints = QStringLiteral("方向、数据");
        QCOMPARE(AttemptLog::hintsCall(hints),
                 QStringLiteral("EXEC [dbo].[记录提示] @编号 = 12, @提示 = N'方向、数据'"));
    }
};

QTEST_APPLESS_MAIN(TestAttemptLog)
#include "test_attempt_log.moc"

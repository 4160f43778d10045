// SPDX-License-Identifier: GPL-3.0-or-later
// The class's common mistakes: a record's difference read back to its kind,
// the clause a wrong statement most likely gets wrong beside the answer,
// and the wrong attempts of an exercise grouped by mistake, commonest first,
// each learner once.
#include "classroom/rules/ClassMistakes.h"

#include <QTest>

using namespace ClassMistakes;

class TestClassMistakes : public QObject
{
    Q_OBJECT

private slots:
    void differenceKind_data()
    {
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("kind");
        QTest::newRow("columns") << QStringLiteral("列数不同：你的 2 列，答案 6 列") << QStringLiteral("列数不同");
        QTest::newRow("more") << QStringLiteral("多了 3 行") << QStringLiteral("多了行");
        QTest::newRow("fewer") << QStringLiteral("少了 1 行") << QStringLiteral("少了行");
        QTest::newRow("values") << QStringLiteral("第 2 列的值不同") << QStringLiteral("值不同");
        QTest::newRow("pairing") << QStringLiteral("每列的值都对，但行里的值搭配不同") << QStringLiteral("搭配不同");
        QTest::newRow("order") << QStringLiteral("行的顺序不同（从第 4 行起）") << QStringLiteral("顺序不同");
        QTest::newRow("failed") << QStringLiteral("语句执行出错：对象名 'x' 无效") << QStringLiteral("执行出错");
        QTest::newRow("none") << QString() << QStringLiteral("其他");
    }

    void differenceKind()
    {
        QFETCH(QString, difference);
        QFETCH(QString, kind);
        QCOMPARE(ClassMistakes::differenceKind(difference), kind);
    }

    void label_data()
    {
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("label");
        const QString more = QStringLiteral("多了 2 行");
        const QString fewer = QStringLiteral("少了 2 行");
        QTest::newRow("boundary") << fewer << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 年龄 > 30")
                                  << QStringLiteral("SELECT 姓名 FROM 人员信息表 WHERE 年龄 >= 30")
                                  << QStringLiteral("边界（少了行）");
        QTest::newRow("between against <")
            << more << QStringLiteral("SELECT 姓名 FROM t WHERE a BETWEEN 1 AND 5")
            << QStringLiteral("SELECT 姓名 FROM t WHERE a >= 1 AND a < 5") << QStringLiteral("边界（多了行）");
        QTest::newRow("= NULL") << fewer << QStringLiteral("SELECT 姓名 FROM t WHERE 电话 = NULL")
                                << QStringLiteral("SELECT 姓名 FROM t WHERE 电话 IS NULL")
                                << QStringLiteral("空值（少了行）");
        QTest::newRow("NULL test missing")
            << more << QStringLiteral("SELECT 姓名 FROM t")
            << QStringLiteral("SELECT 姓名 FROM t WHERE 电话 IS NOT NULL") << QStringLiteral("空值（多了行）");
        QTest::newRow("keyword in a string counts for nothing")
            << more << QStringLiteral("SELECT 姓名 FROM t WHERE 备注 = 'IS NULL'")
            << QStringLiteral("SELECT 姓名 FROM t WHERE 电话 IS NULL") << QStringLiteral("空值（多了行）");
        QTest::newRow("missing condition") << more << QStringLiteral("SELECT 姓名 FROM t WHERE 性别 = '男'")
                                           << QStringLiteral("SELECT 姓名 FROM t WHERE 性别 = '男' AND 在职 = 1")
                                           << QStringLiteral("缺少条件（多了行）");
        QTest::newRow("inner for left join")
            << fewer << QStringLiteral("SELECT d.名称, p.姓名 FROM d JOIN p ON p.部门 = d.编号")
            << QStringLiteral("SELECT d.名称, p.姓名 FROM d LEFT JOIN p ON p.部门 = d.编号")
            << QStringLiteral("连接方式（少了行）");
        QTest::newRow("duplicates") << more << QStringLiteral("SELECT 城市 FROM t")
                                    << QStringLiteral("SELECT DISTINCT 城市 FROM t")
                                    << QStringLiteral("重复行（多了行）");
        QTest::newRow("aggregate") << QStringLiteral("第 2 列的值不同")
                                   << QStringLiteral("SELECT 部门, COUNT(电话) FROM t GROUP BY 部门")
                                   << QStringLiteral("SELECT 部门, COUNT(*) FROM t GROUP BY 部门")
                                   << QStringLiteral("聚合（值不同）");
        QTest::newRow("grouping") << more << QStringLiteral("SELECT 部门, 性别, COUNT(*) FROM t GROUP BY 部门, 性别")
                                  << QStringLiteral("SELECT 部门, COUNT(*) FROM t GROUP BY 部门")
                                  << QStringLiteral("分组（多了行）");
        QTest::newRow("having missing") << more << QStringLiteral("SELECT 部门 FROM t GROUP BY 部门")
                                        << QStringLiteral("SELECT 部门 FROM t GROUP BY 部门 HAVING COUNT(*) > 2")
                                        << QStringLiteral("分组（多了行）");
        QTest::newRow("order") << QStringLiteral("行的顺序不同（从第 1 行起）") << QStringLiteral("SELECT a FROM t")
                               << QStringLiteral("SELECT a FROM t ORDER BY a DESC")
                               << QStringLiteral("排序（顺序不同）");
        QTest::newRow("columns") << QStringLiteral("列数不同：你的 1 列，答案 2 列")
                                 << QStringLiteral("SELECT a FROM t") << QStringLiteral("SELECT a, b FROM t")
                                 << QStringLiteral("列（列数不同）");
        QTest::newRow("wrong column") << QStringLiteral("第 1 列的值不同") << QStringLiteral("SELECT b FROM t")
                                      << QStringLiteral("SELECT a FROM t") << QStringLiteral("列（值不同）");
        QTest::newRow("nothing stands out") << more << QStringLiteral("SELECT a FROM t")
                                            << QStringLiteral("SELECT a FROM u") << QStringLiteral("多了行");
        QTest::newRow("no statement") << more << QString() << QStringLiteral("SELECT a FROM t")
                                      << QStringLiteral("多了行");
    }

    void label()
    {
        QFETCH(QString, difference);
        QFETCH(QString, statement);
        QFETCH(QString, answer);
        QFETCH(QString, label);
        QCOMPARE(ClassMistakes::label(difference, statement, answer), label);
    }

    void groupsByMistakeCommonestFirst()
    {
        const QString answer = QStringLiteral("SELECT 姓名 FROM t WHERE 年龄 >= 30");
        const QString boundary = QStringLiteral("SELECT 姓名 FROM t WHERE 年龄 > 30");
        const QString columns = QStringLiteral("SELECT 姓名, 年龄 FROM t WHERE 年龄 >= 30");
        const QList<WrongAttempt> attempts{
            {QStringLiteral("stu2"), QStringLiteral("列数不同：你的 2 列，答案 1 列"), columns, 1},
            {QStringLiteral("stu1"), QStringLiteral("少了 3 行"), boundary, 2},
            {QStringLiteral("stu3"), QStringLiteral("少了 3 行"), boundary + QStringLiteral(" "), 3},
            {QStringLiteral("stu1"), QStringLiteral("少了 3 行"), boundary, 4},
        };
        const QList<Mistake> mistakes = group(attempts, answer);
        QCOMPARE(mistakes.size(), 2);
        QCOMPARE(mistakes[0].label, QStringLiteral("边界（少了行）"));
        QCOMPARE(mistakes[0].count, 3);
        QCOMPARE(mistakes[0].logins, (QStringList{QStringLiteral("stu1"), QStringLiteral("stu3")}));
        QCOMPARE(mistakes[0].example, boundary);
        QCOMPARE(mistakes[0].serials, (QList<int>{2, 3, 4}));
        QCOMPARE(mistakes[1].label, QStringLiteral("列（列数不同）"));
        QCOMPARE(mistakes[1].count, 1);
        QCOMPARE(group({}, answer).size(), 0);
    }
};

QTEST_APPLESS_MAIN(TestClassMistakes)
#include "test_class_mistakes.moc"

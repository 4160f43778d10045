// SPDX-License-Identifier: GPL-3.0-or-later
// The pinyin initials of names, from code page 936's first-level order.
#include "components/sql/PinyinInitials.h"

#include <QTest>

class TestPinyinInitials : public QObject
{
    Q_OBJECT

private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("table") << QStringLiteral("人员信息表") << QStringLiteral("ryxxb");
        QTest::newRow("column") << QStringLiteral("工资") << QStringLiteral("gz");
        QTest::newRow("ascii folds to lower case") << QStringLiteral("Name_1") << QStringLiteral("name_1");
        QTest::newRow("mixed") << QStringLiteral("sql信息表") << QStringLiteral("sqlxxb");
        QTest::newRow("empty") << QString() << QString();
        // The first and last codes around every boundary of the table.
        QTest::newRow("first of a, last of a") << QStringLiteral("啊澳") << QStringLiteral("aa");
        QTest::newRow("b, last of b") << QStringLiteral("芭怖") << QStringLiteral("bb");
        QTest::newRow("c d e f g h") << QStringLiteral("擦搭蛾发噶哈") << QStringLiteral("cdefgh");
        QTest::newRow("j k l m n o p q") << QStringLiteral("击喀垃妈拿哦啪期") << QStringLiteral("jklmnopq");
        QTest::newRow("r s t w x y") << QStringLiteral("然撒塌挖昔压") << QStringLiteral("rstwxy");
        QTest::newRow("last of y, z, last of the first level") << QStringLiteral("孕匝座") << QStringLiteral("yzz");
        // Outside the first level a character stands for itself.
        QTest::newRow("second level") << QStringLiteral("亍") << QStringLiteral("亍");
        QTest::newRow("GBK extension") << QStringLiteral("丂") << QStringLiteral("丂");
        QTest::newRow("full-width punctuation") << QStringLiteral("表，") << QStringLiteral("b，");
        QTest::newRow("no code page 936 form") << QStringLiteral("表😀表") << QStringLiteral("b😀b");
        QTest::newRow("euro sign, one byte") << QStringLiteral("€工") << QStringLiteral("€g");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(PinyinInitials::of(name), initials);
    }

    void matching_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("leading characters") << QStringLiteral("人员信息表") << QStringLiteral("人员") << true;
        QTest::newRow("initials") << QStringLiteral("人员信息表") << QStringLiteral("ryxx") << true;
        QTest::newRow("initials in upper case") << QStringLiteral("人员信息表") << QStringLiteral("RYXX") << true;
        QTest::newRow("initials, not leading") << QStringLiteral("人员信息表") << QStringLiteral("yxx") << false;
        QTest::newRow("ascii any case") << QStringLiteral("SELECT") << QStringLiteral("sel") << true;
        QTest::newRow("initials and characters mixed") << QStringLiteral("工资") << QStringLiteral("g资") << false;
        QTest::newRow("second level by itself") << QStringLiteral("亍表") << QStringLiteral("亍b") << true;
        QTest::newRow("longer than the name") << QStringLiteral("工资") << QStringLiteral("gzz") << false;
        QTest::newRow("nothing typed") << QStringLiteral("工资") << QString() << true;
    }
    void matching()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QCOMPARE(PinyinInitials::matches(name, PinyinInitials::of(name), typed), matches);
    }
};

QTEST_APPLESS_MAIN(TestPinyinInitials)
#include "test_pinyininitials.moc"

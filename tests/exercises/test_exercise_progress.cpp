// SPDX-License-Identifier: GPL-3.0-or-later
// The progress store's file: a solved exercise is remembered across runs,
// a file the program cannot read is kept aside and never overwritten,
// marks kept under the database's old name still count and move, and the
// levels of "下一条提示" shown on an item are kept beside them.

#include "exercises/ExerciseProgress.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray goodProgress = R"({"solved": {"本地": [{"编号": 12, "事件": "查询全部"}]}})";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList asideFiles(const QDir &dir)
{
    return dir.entryList({QStringLiteral("exercises.json.unreadable-*")},
                         QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class TestExerciseProgress : public QObject
{
    Q_OBJECT

private slots:
    void progressFile_data();
    void progressFile();
    void marksUnderTheOldName();
    void hintsKept();
};

void TestExerciseProgress::progressFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("readable");
    QTest::newRow("missing") << QByteArray() << true << true;
    QTest::newRow("good") << goodProgress << false << true;
    QTest::newRow("cut short") << goodProgress.left(30) << false << false;
    QTest::newRow("edited into a list") << QByteArray("[1, 2]") << false << false;
    QTest::newRow("empty") << QByteArray() << false << false;
    QTest::newRow("too large") << QByteArray(5 * 1024 * 1024, ' ') + goodProgress << false << false;
}

void TestExerciseProgress::progressFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exercises.json"));
    if (!missing)
        writeFile(path, content);

    ExerciseProgress progress(path);
    progress.load(); // a second reading (as a new window does) says nothing new
    const QString notice = progress.takeNotice();
    QCOMPARE(notice.isEmpty(), readable);
    QVERIFY(progress.takeNotice().isEmpty());
    QCOMPARE(progress.isSolved(QStringLiteral("本地"), 12, QStringLiteral("查询全部")), readable && !missing);

    const QStringList aside = asideFiles(QDir(dir.path()));
    QCOMPARE(aside.size(), readable ? 0 : 1);
    if (!readable) {
        QVERIFY(notice.contains(aside.first()));
        QVERIFY(!QFile::exists(path));
    }

    // The next solved exercise writes a new file; the kept one is untouched.
    QVERIFY(progress.markSolved(QStringLiteral("本地"), 7, QStringLiteral("排序")));
    QVERIFY(QFile::exists(path));
    if (!readable)
        QCOMPARE(readFile(dir.filePath(aside.first())), content);
    ExerciseProgress again(path);
    QVERIFY(again.isSolved(QStringLiteral("本地"), 7, QStringLiteral("排序")));
    QCOMPARE(again.isSolved(QStringLiteral("本地"), 12, QStringLiteral("查询全部")), readable && !missing);
    QVERIFY(again.takeNotice().isEmpty());
}

void TestExerciseProgress::marksUnderTheOldName()
{
    // Marks kept when the server was known by its address, one of them
    // also under the new name with another item's name (the newer).
    const QString oldKey = QStringLiteral("SQL Server 127.0.0.1,33259");
    const QString elsewhere = QStringLiteral("SQL Server 127.0.0.1,1433");
    const DatabaseKey::Names names(QStringLiteral("SQL Server s/mstest (u)"), oldKey);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exercises.json"));
    const QJsonObject solved{
        {oldKey,
         QJsonArray{QJsonObject{{QStringLiteral("编号"), 12}, {QStringLiteral("事件"), QStringLiteral("查询全部")}},
                    QJsonObject{{QStringLiteral("编号"), 13}, {QStringLiteral("事件"), QStringLiteral("旧名")}}}},
        {names.key,
         QJsonArray{QJsonObject{{QStringLiteral("编号"), 13}, {QStringLiteral("事件"), QStringLiteral("新名")}}}},
        {elsewhere,
         QJsonArray{QJsonObject{{QStringLiteral("编号"), 14}, {QStringLiteral("事件"), QStringLiteral("别处")}}}}};
    writeFile(path, QJsonDocument(QJsonObject{{QStringLiteral("solved"), solved}}).toJson());

    ExerciseProgress progress(path);
    QVERIFY(progress.isSolved(names, 12, QStringLiteral("查询全部")));
    QVERIFY(progress.isSolved(names, 13, QStringLiteral("新名")));
    QVERIFY(!progress.isSolved(names, 14, QStringLiteral("别处")));
    QVERIFY(!progress.isSolved(names.key, 12, QStringLiteral("查询全部")));
    const QByteArray before = readFile(path);
    QVERIFY(progress.markSolved(names, 12, QStringLiteral("查询全部"))); // already solved: nothing written
    QCOMPARE(readFile(path), before);

    // The next mark moves the old name's marks; the new name's stay.
    QVERIFY(progress.markSolved(names, 7, QStringLiteral("排序")));
    ExerciseProgress again(path);
    QVERIFY(again.isSolved(names.key, 7, QStringLiteral("排序")));
    QVERIFY(again.isSolved(names.key, 12, QStringLiteral("查询全部")));
    QVERIFY(again.isSolved(names.key, 13, QStringLiteral("新名")));
    QVERIFY(!again.isSolved(names, 13, QStringLiteral("旧名")));
    QVERIFY(!again.isSolved(oldKey, 12, QStringLiteral("查询全部")));
    QVERIFY(again.isSolved(elsewhere, 14, QStringLiteral("别处")));
}

void TestExerciseProgress::hintsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exercises.json"));
    writeFile(path, goodProgress);
    const QString local = QStringLiteral("本地");
    const QString server = QStringLiteral("SQL Server s/mstest (u)");
    {
        ExerciseProgress progress(path);
        for (const char *level : {"方向", "数据", "方向", "定位"})
            QVERIFY(progress.addHint(local, 16, QStringLiteral("查询绩效"), QString::fromUtf8(level)));
        QVERIFY(progress.addHint(server, 16, QStringLiteral("查询绩效"), QStringLiteral("答案")));
    }
    ExerciseProgress again(path);
    // Each level once, in the order first shown, per database; the solved
    // marks stay.
    QCOMPARE(again.hintsUsed(local, 16, QStringLiteral("查询绩效")),
             QStringList({QStringLiteral("方向"), QStringLiteral("数据"), QStringLiteral("定位")}));
    QCOMPARE(again.hintsUsed(server, 16, QStringLiteral("查询绩效")), QStringList{QStringLiteral("答案")});
    QVERIFY(again.isSolved(local, 12, QStringLiteral("查询全部")));
    // Another item under the number has none of them, and starts its own.
    QVERIFY(again.hintsUsed(local, 16, QStringLiteral("别的练习")).isEmpty());
    QVERIFY(again.addHint(local, 16, QStringLiteral("别的练习"), QStringLiteral("数据")));
    QCOMPARE(ExerciseProgress(path).hintsUsed(local, 16, QStringLiteral("别的练习")),
             QStringList{QStringLiteral("数据")});
}

QTEST_GUILESS_MAIN(TestExerciseProgress)
#include "test_exercise_progress.moc"

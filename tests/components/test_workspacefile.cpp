// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace's own files: a file the program cannot read is kept aside
// under a new name and never overwritten by an empty one.

#include "components/data/ExerciseProgress.h"
#include "components/text/WorkspaceFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A progress file in which isSolved finds the entry that progressFile looks up. Cut to 30 bytes,
// it ends inside an unclosed object and no longer parses.
const QByteArray goodProgress = R"({"solved": {"本地": [{"编号": 12, "事件": "查询全部"}]}})";

// The file is closed when QFile goes out of scope, so the bytes are on disk before the caller goes
// on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Directories are listed too, so anything left under an aside name is counted.
QStringList asideFiles(const QDir &dir)
{
    return dir.entryList({QStringLiteral("exercises.json.unreadable-*")},
                         QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class TestWorkspaceFile : public QObject
{
    Q_OBJECT

private slots:
    void readStates();
    void asideNameIsNew();
    void progressFile_data();
    void progressFile();
};

void TestWorkspaceFile::readStates()
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    writeFile(small, "abc");
    const QString big = dir.filePath(QStringLiteral("big"));
    // Eleven bytes, one more than the limit of 10 passed to read below.
    writeFile(big, QByteArray(11, 'x'));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    struct Case
    {
        QString path;
        WorkspaceFile::State state;
        QByteArray bytes;
        QString reason;
    };
    // With the 10-byte limit: a missing path gives Missing with no bytes or reason, and the 3-byte
    // file is read whole. The 11-byte file and the folder are Unreadable, each with its own
    // reason.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("none")), WorkspaceFile::State::Missing, {}, {}},
        {small, WorkspaceFile::State::Read, "abc", {}},
        {big, WorkspaceFile::State::Unreadable, {}, QStringLiteral("文件过大")},
        {dir.filePath(QStringLiteral("folder")), WorkspaceFile::State::Unreadable, {}, QStringLiteral("不是普通文件")},
    };
    for (const Case &c : cases) {
        const WorkspaceFile::Reading reading = WorkspaceFile::read(c.path, 10);
        // The states are compared as int.
        QCOMPARE(int(reading.state), int(c.state));
        QCOMPARE(reading.bytes, c.bytes);
        QCOMPARE(reading.reason, c.reason);
    }
}

void TestWorkspaceFile::asideNameIsNew()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exercises.json"));
    const QDateTime when(QDate(2026, 12, 13), QTime(10, 15, 0));
    // The name is the path plus .unreadable- and the given time as date digits, a dash and time
    // digits.
    const QString first = WorkspaceFile::asideName(path, when);
    QCOMPARE(first, path + QStringLiteral(".unreadable-20261213-101500"));
    writeFile(first, "kept");
    // Once that name exists, the same time yields -2 appended, so an earlier kept file is never
    // overwritten.
    QCOMPARE(WorkspaceFile::asideName(path, when), first + QStringLiteral("-2"));

    writeFile(path, "broken");
    // keepAside moves the file away: the original path is gone, the bytes sit under the new name,
    // and the earlier kept file is untouched. A missing path gives an empty name.
    const QString aside = WorkspaceFile::keepAside(path);
    QVERIFY(!aside.isEmpty());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readFile(aside), QByteArray("broken"));
    QCOMPARE(readFile(first), QByteArray("kept"));
    QVERIFY(WorkspaceFile::keepAside(dir.filePath(QStringLiteral("none"))).isEmpty());
}

void TestWorkspaceFile::progressFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("readable");
    // Nothing is written in this row, so no file exists; the "empty" row writes a zero-byte file,
    // which counts as unreadable.
    QTest::newRow("missing") << QByteArray() << true << true;
    QTest::newRow("good") << goodProgress << false << true;
    QTest::newRow("cut short") << goodProgress.left(30) << false << false;
    QTest::newRow("edited into a list") << QByteArray("[1, 2]") << false << false;
    QTest::newRow("empty") << QByteArray() << false << false;
    // Valid JSON preceded by 5 MiB of spaces is still unreadable because of its size.
    QTest::newRow("too large") << QByteArray(5 * 1024 * 1024, ' ') + goodProgress << false << false;
}

void TestWorkspaceFile::progressFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, missing);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exercises.json"));
    if (!missing)
        writeFile(path, content);

    ExerciseProgress progress(path);
    // This second load must not repeat the notice or move another file aside.
    progress.load(); // a second reading (as a new window does) says nothing new
    const QString notice = progress.takeNotice();
    QCOMPARE(notice.isEmpty(), readable);
    // The notice is handed out once; taking it again gives nothing.
    QVERIFY(progress.takeNotice().isEmpty());
    QCOMPARE(progress.isSolved(QStringLiteral("本地"), 12, QStringLiteral("查询全部")), readable && !missing);

    const QStringList aside = asideFiles(QDir(dir.path()));
    QCOMPARE(aside.size(), readable ? 0 : 1);
    if (!readable) {
        // The notice names the file kept aside, and the original path no longer exists.
        QVERIFY(notice.contains(aside.first()));
        QVERIFY(!QFile::exists(path));
    }

    // The next solved exercise writes a new file; the kept one is untouched.
    QVERIFY(progress.markSolved(QStringLiteral("本地"), 7, QStringLiteral("排序")));
    QVERIFY(QFile::exists(path));
    if (!readable)
        QCOMPARE(readFile(dir.filePath(aside.first())), content);
    // A fresh instance reads only the newly written file, so the old entry survives only if the
    // first file was good, and there is nothing to report.
    ExerciseProgress again(path);
    QVERIFY(again.isSolved(QStringLiteral("本地"), 7, QStringLiteral("排序")));
    QCOMPARE(again.isSolved(QStringLiteral("本地"), 12, QStringLiteral("查询全部")), readable && !missing);
    QVERIFY(again.takeNotice().isEmpty());
}

QTEST_GUILESS_MAIN(TestWorkspaceFile)
#include "test_workspacefile.moc"

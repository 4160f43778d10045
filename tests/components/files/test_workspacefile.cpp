// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace's own files: a file the program cannot read is kept aside
// under a new name and never overwritten by an empty one.

#include "components/files/WorkspaceFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes bytes to path, failing the current test if the file cannot be opened for writing.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns the file's bytes, or an empty array when it cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWorkspaceFile : public QObject
{
    Q_OBJECT

private slots:
    void readStates();
    void asideNameIsNew();
};

// read is given a 10-byte cap. The 3-byte file reads whole. The 11-byte file is one over, so it is
// Unreadable with no bytes and a too-large reason. A folder is not a regular file, and a missing
// path is Missing with no reason.
void TestWorkspaceFile::readStates()
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    writeFile(small, "abc");
    const QString big = dir.filePath(QStringLiteral("big"));
    writeFile(big, QByteArray(11, 'x'));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    struct Case
    {
        QString path;
        WorkspaceFile::State state;
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("none")), WorkspaceFile::State::Missing, {}, {}},
        {small, WorkspaceFile::State::Read, "abc", {}},
        {big, WorkspaceFile::State::Unreadable, {}, QStringLiteral("文件过大")},
        {dir.filePath(QStringLiteral("folder")), WorkspaceFile::State::Unreadable, {}, QStringLiteral("不是普通文件")},
    };
    for (const Case &c : cases) {
        const WorkspaceFile::Reading reading = WorkspaceFile::read(c.path, 10);
        QCOMPARE(int(reading.state), int(c.state));
        QCOMPARE(reading.bytes, c.bytes);
        QCOMPARE(reading.reason, c.reason);
    }
}

// asideName appends ".unreadable-" and the given time as year, month, day, hour, minute and
// second. When that name is already taken it appends "-2".
void TestWorkspaceFile::asideNameIsNew()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exercises.json"));
    const QDateTime when(QDate(2026, 12, 13), QTime(10, 15, 0));
    const QString first = WorkspaceFile::asideName(path, when);
    QCOMPARE(first, path + QStringLiteral(".unreadable-20261213-101500"));
    writeFile(first, "kept");
    QCOMPARE(WorkspaceFile::asideName(path, when), first + QStringLiteral("-2"));

    // keepAside renames the file. The original path is gone and the new name holds its bytes,
    // while the file already kept under the first name is left as it was.
    writeFile(path, "broken");
    const QString aside = WorkspaceFile::keepAside(path);
    QVERIFY(!aside.isEmpty());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(readFile(aside), QByteArray("broken"));
    QCOMPARE(readFile(first), QByteArray("kept"));
    // A missing file gives an empty name, since there is nothing to keep.
    QVERIFY(WorkspaceFile::keepAside(dir.filePath(QStringLiteral("none"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestWorkspaceFile)
#include "test_workspacefile.moc"

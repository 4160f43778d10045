// SPDX-License-Identifier: GPL-3.0-or-later
// The drafts file: a draft kept per database and per item (its 编号 with
// its name), a text equal to the item's own is no draft, the round trip,
// an unreadable file kept aside instead of overwritten, and drafts found
// under the database's old name.
#include "components/files/DraftStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString local = QStringLiteral("本地");
const QString server = QStringLiteral("SQL Server 127.0.0.1");

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDraftStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("drafts.json"));
    }

    void keptPerDatabaseAndItemAcrossLoads()
    {
        DraftStore drafts(m_path);
        drafts.load();
        QVERIFY(drafts.draft(local, 10, QStringLiteral("查询")).isNull());
        QVERIFY(drafts.keep(local, 10, QStringLiteral("查询"), QStringLiteral("SELECT 姓名\nFROM 人员信息表"),
                            QStringLiteral("SELECT *")));
        QVERIFY(drafts.keep(server, 10, QStringLiteral("查询"), QStringLiteral("SELECT TOP 1 *"),
                            QStringLiteral("SELECT *")));
        QVERIFY(drafts.keep(local, 11, QStringLiteral("a/b"), QStringLiteral("SELECT 2"), QString()));

        DraftStore again(m_path);
        again.load();
        QVERIFY(again.takeKeptAside().isEmpty());
        QCOMPARE(again.draft(local, 10, QStringLiteral("查询")), QStringLiteral("SELECT 姓名\nFROM 人员信息表"));
        QCOMPARE(again.draft(server, 10, QStringLiteral("查询")), QStringLiteral("SELECT TOP 1 *"));
        // A name with the separator of the key still finds its own draft.
        QCOMPARE(again.draft(local, 11, QStringLiteral("a/b")), QStringLiteral("SELECT 2"));
        // A new item given a deleted item's number does not inherit its draft.
        QVERIFY(again.draft(local, 10, QStringLiteral("新例子")).isNull());
    }

    void ownTextIsNoDraft_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("own");
        QTest::newRow("same text") << QStringLiteral("SELECT 1") << QStringLiteral("SELECT 1");
        QTest::newRow("other line ends") << QStringLiteral("SELECT *\nFROM t") << QStringLiteral("SELECT *\r\nFROM t");
    }
    void ownTextIsNoDraft()
    {
        QFETCH(QString, text);
        QFETCH(QString, own);
        DraftStore drafts(m_path);
        drafts.load();
        QVERIFY(drafts.keep(local, 5, QStringLiteral("x"), QStringLiteral("edited"), own));
        // Typing the item's own text back removes the draft, in the file too.
        QVERIFY(drafts.keep(local, 5, QStringLiteral("x"), text, own));
        QVERIFY(drafts.draft(local, 5, QStringLiteral("x")).isNull());
        DraftStore again(m_path);
        again.load();
        QVERIFY(again.draft(local, 5, QStringLiteral("x")).isNull());
    }

    void forget()
    {
        DraftStore drafts(m_path);
        drafts.load();
        QVERIFY(drafts.keep(local, 5, QStringLiteral("x"), QStringLiteral("mine"), QStringLiteral("own")));
        QVERIFY(drafts.keep(local, 6, QStringLiteral("y"), QStringLiteral("other"), QStringLiteral("own")));
        QVERIFY(drafts.forget(local, 5, QStringLiteral("x")));
        DraftStore again(m_path);
        again.load();
        QVERIFY(again.draft(local, 5, QStringLiteral("x")).isNull());
        QCOMPARE(again.draft(local, 6, QStringLiteral("y")), QStringLiteral("other"));
    }

    void foundUnderTheOldNameAndMovedOnTheNextWrite()
    {
        // A file written when the server was known by its address.
        const QString oldKey = QStringLiteral("SQL Server 127.0.0.1,33259");
        {
            DraftStore drafts(m_path);
            drafts.load();
            QVERIFY(drafts.keep(oldKey, 1, QStringLiteral("a"), QStringLiteral("old a"), QString()));
            QVERIFY(drafts.keep(oldKey, 2, QStringLiteral("b"), QStringLiteral("old b"), QString()));
            QVERIFY(drafts.keep(oldKey, 3, QStringLiteral("c"), QStringLiteral("old c"), QString()));
            QVERIFY(drafts.keep(server, 3, QStringLiteral("c"), QStringLiteral("other server's c"), QString()));
        }
        const DatabaseKey::Names names(QStringLiteral("SQL Server s/mstest (u)"), oldKey);
        const DatabaseKey::Names elsewhere(QStringLiteral("SQL Server s/mstest (u)"), server);
        DraftStore drafts(m_path);
        drafts.load();
        QCOMPARE(drafts.draft(names, 1, QStringLiteral("a")), QStringLiteral("old a"));
        // Reading moves nothing: the file is as it was.
        const QByteArray before = bytesOf(m_path);
        QCOMPARE(drafts.draft(names, 2, QStringLiteral("b")), QStringLiteral("old b"));
        QVERIFY(drafts.forget(names, 9, QStringLiteral("none")));
        QCOMPARE(bytesOf(m_path), before);

        // The next write keeps the new name's draft first and moves the rest.
        QVERIFY(drafts.keep(names, 1, QStringLiteral("a"), QStringLiteral("new a"), QString()));
        QVERIFY(drafts.forget(names, 3, QStringLiteral("c")));
        DraftStore again(m_path);
        again.load();
        QCOMPARE(again.draft(names.key, 1, QStringLiteral("a")), QStringLiteral("new a"));
        QCOMPARE(again.draft(names.key, 2, QStringLiteral("b")), QStringLiteral("old b"));
        QVERIFY(again.draft(names, 3, QStringLiteral("c")).isNull());
        QVERIFY(again.draft(oldKey, 2, QStringLiteral("b")).isNull());
        // Another old name's drafts stay where they were.
        QCOMPARE(again.draft(elsewhere, 3, QStringLiteral("c")), QStringLiteral("other server's c"));
    }

    void unreadableFileKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("SELECT 1\n");
        QTest::newRow("cut off") << QByteArray(R"({"drafts":[{"text":"SELECT 1")");
        QTest::newRow("another shape") << QByteArray(R"({"drafts":{"text":"SELECT 1"}})");
        QTest::newRow("draft without item") << QByteArray(R"({"drafts":[{"database":"本地","text":"SELECT 1"}]})");
    }
    void unreadableFileKeptAside()
    {
        QFETCH(QByteArray, bytes);
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        DraftStore drafts(m_path);
        drafts.load();
        const QString aside = drafts.takeKeptAside();
        QVERIFY(aside.startsWith(m_path + QStringLiteral(".unreadable-")));
        QCOMPARE(bytesOf(aside), bytes);
        QVERIFY(drafts.takeKeptAside().isEmpty()); // told once
        // The new drafts start afresh beside the kept file.
        QVERIFY(drafts.keep(local, 1, QStringLiteral("x"), QStringLiteral("SELECT 2"), QString()));
        QCOMPARE(bytesOf(aside), bytes);
        DraftStore again(m_path);
        again.load();
        QCOMPARE(again.draft(local, 1, QStringLiteral("x")), QStringLiteral("SELECT 2"));
    }

    void unmovableFileNeverOverwritten()
    {
        // A folder where the file should be cannot be read, and (in a
        // folder the program may not write to) cannot be moved aside.
        QVERIFY(QDir().mkpath(m_path));
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
        DraftStore drafts(m_path);
        drafts.load();
        const bool moved = !drafts.takeKeptAside().isEmpty();
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (moved)
            QSKIP("this user may rename in a read-only folder");
        QVERIFY(!drafts.keep(local, 1, QStringLiteral("x"), QStringLiteral("SELECT 2"), QString()));
        // Kept for this run all the same.
        QCOMPARE(drafts.draft(local, 1, QStringLiteral("x")), QStringLiteral("SELECT 2"));
        QVERIFY(QFileInfo(m_path).isDir());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_APPLESS_MAIN(TestDraftStore)
#include "test_draftstore.moc"

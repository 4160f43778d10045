// SPDX-License-Identifier: GPL-3.0-or-later
// The statement history file: its limit, its round trip and an unreadable
// file kept aside instead of overwritten.
#include "components/files/StatementHistory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds an entry with every field set to a fixed value, so a round trip can compare field by
// field. The time carries milliseconds, so a file that kept only whole seconds would fail the time
// comparison. Only a failed entry gets an error text; a successful one leaves error at its
// default.
HistoryEntry entry(const QString &text, bool succeeded = true)
{
    HistoryEntry e;
    e.text = text;
    e.time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10));
    e.mode = QStringLiteral("记录集");
    e.database = QStringLiteral("local");
    e.succeeded = succeeded;
    if (!succeeded)
        e.error = QStringLiteral("no such column: 工资");
    return e;
}

// Returns the file's raw bytes, or an empty array when it cannot be opened, so a kept-aside file
// that went missing compares unequal to any of the non-empty test contents.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot runs against a fresh temporary folder made by init, so no test sees another's history
// file.
class TestStatementHistory : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. Assigning a new QTemporaryDir destroys
    // the previous one, which removes its folder and the history file in it; m_path then names a
    // file that does not exist yet.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("history.json"));
    }

    // Writes two entries through one object and reads them back through a second, so everything
    // compared must have gone through the file. The first text keeps its CR LF and non-ASCII
    // characters; the second is a failed entry with its error.
    void roundTrip()
    {
        StatementHistory history(m_path);
        // Loading before any file exists gives an empty history.
        history.load();
        QVERIFY(history.entries().isEmpty());
        // add returns true on success and writes the file each time, since the second object below
        // only loads from disk and still finds both entries.
        QVERIFY(history.add(entry(QStringLiteral("SELECT 姓名\r\nFROM 人员信息表"))));
        QVERIFY(history.add(entry(QStringLiteral("SELECT 工资 FROM x"), false)));

        StatementHistory again(m_path);
        again.load();
        QCOMPARE(again.entries().size(), 2);
        const HistoryEntry &first = again.entries().at(0);
        QCOMPARE(first.text, QStringLiteral("SELECT 姓名\r\nFROM 人员信息表"));
        // entry(QString()) is used only for its fixed time, so the loaded time must equal it to
        // the millisecond.
        QCOMPARE(first.time, entry(QString()).time);
        QCOMPARE(first.mode, QStringLiteral("记录集"));
        QCOMPARE(first.database, QStringLiteral("local"));
        QVERIFY(first.succeeded);
        const HistoryEntry &second = again.entries().at(1);
        QVERIFY(!second.succeeded);
        QCOMPARE(second.error, QStringLiteral("no such column: 工资"));
        // A readable file is never moved aside, so there is no kept-aside name to report.
        QVERIFY(again.takeKeptAside().isEmpty());
    }

    void oldestDroppedAtTheLimit()
    {
        // A file with more entries than the limit (as an older program may
        // have left) keeps its newest; every add then drops the oldest.
        QByteArray json = "{\"entries\":[";
        // Writes limit + 5 entries, "SELECT 0" up to "SELECT limit+4", each with only a text
        // field, so entries lacking mode, time and database must still load.
        for (int i = 0; i < StatementHistory::limit + 5; ++i)
            json += (i ? "," : "") + QStringLiteral("{\"text\":\"SELECT %1\"}").arg(i).toUtf8();
        json += "]}";
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(json);
        }
        StatementHistory history(m_path);
        history.load();
        QCOMPARE(history.entries().size(), StatementHistory::limit);
        // The five oldest, SELECT 0 to SELECT 4, are dropped on load, so the first one kept is
        // SELECT 5.
        QCOMPARE(history.entries().first().text, QStringLiteral("SELECT 5"));
        // An add at the limit drops SELECT 5 from the front and appends at the end, keeping the
        // count at limit.
        QVERIFY(history.add(entry(QStringLiteral("SELECT new"))));
        QCOMPARE(history.entries().size(), StatementHistory::limit);
        QCOMPARE(history.entries().first().text, QStringLiteral("SELECT 6"));

        // Reloading shows that the trimmed list, not the overlong one, was written back.
        StatementHistory again(m_path);
        again.load();
        QCOMPARE(again.entries().size(), StatementHistory::limit);
        QCOMPARE(again.entries().first().text, QStringLiteral("SELECT 6"));
        QCOMPARE(again.entries().last().text, QStringLiteral("SELECT new"));
    }

    // Four kinds of file that load cannot use: bytes that are not JSON, JSON cut off inside an
    // entry, entries given as an object instead of an array, and an entry with no text.
    void unreadableFileKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("SELECT 1\n");
        QTest::newRow("cut off") << QByteArray(R"({"entries":[{"text":"SELECT 1")");
        QTest::newRow("another shape") << QByteArray(R"({"entries":{"text":"SELECT 1"}})");
        QTest::newRow("entry without text") << QByteArray(R"({"entries":[{"mode":"记录集"}]})");
    }
    // For each row, load finds nothing usable. It moves the file to m_path + ".unreadable-" plus a
    // suffix with its bytes unchanged, and reports the new name once.
    void unreadableFileKeptAside()
    {
        QFETCH(QByteArray, bytes);
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        StatementHistory history(m_path);
        history.load();
        QVERIFY(history.entries().isEmpty());
        const QString aside = history.takeKeptAside();
        QVERIFY(aside.startsWith(m_path + QStringLiteral(".unreadable-")));
        QCOMPARE(bytesOf(aside), bytes);
        QVERIFY(history.takeKeptAside().isEmpty()); // told once
        // The new history starts afresh beside the kept file.
        QVERIFY(history.add(entry(QStringLiteral("SELECT 2"))));
        // The add writes a new file at m_path, not over the kept one, whose bytes stay as they
        // were.
        QCOMPARE(bytesOf(aside), bytes);
        StatementHistory again(m_path);
        again.load();
        // Only the newly added entry is in the file; nothing from the unreadable bytes came back.
        QCOMPARE(again.entries().size(), 1);
    }

    // firstLine cuts at the first line break. With CR LF the CR goes too, so no trailing carriage
    // return is left.
    void firstLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("one line") << QStringLiteral("near \"x\": syntax error")
                                  << QStringLiteral("near \"x\": syntax error");
        QTest::newRow("CR LF") << QStringLiteral("first\r\nsecond") << QStringLiteral("first");
        QTest::newRow("LF") << QStringLiteral("first\nsecond") << QStringLiteral("first");
    }
    void firstLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(StatementHistory::firstLine(text), line);
    }

private:
    // Held by pointer so init can replace it for each test; destroying it removes the folder along
    // with the history file.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Runs the slots without constructing an application object.
QTEST_APPLESS_MAIN(TestStatementHistory)
#include "test_statementhistory.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// A class at work on one server: thirty learners, each with a login of their
// own and a connection through the program's data layer, run every item of
// the chapters that create, fill, alter and drop tables (the catalogue's
// chapters 15 to 22, in catalogue order, as the learner runs each item) at
// the same time. Each learner must end with the tables one learner alone
// ends with on a fresh server, and dbo's practice tables must stay as they
// were. Prints the learners, statements, failures with their reasons, time.
//
// QORVEX_CLASS_LOAD_SHARED=1 runs the same with every learner on the one
// login sa, as a class without logins of its own works today: it prints the
// collisions and checks nothing.
#include "support/RemoteServer.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"

#include <QElapsedTimer>
#include <QTest>

#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int kLearners = 30;
constexpr int kFirstChapter = 15;
constexpr int kLastChapter = 22;

struct Item
{
    QString number;
    QString name;
    QString mode;
    QString sql;
};

/// The items of the chapters, in catalogue order (chapter by chapter, each
/// chapter's items by their place).
QList<Item> chapterItems()
{
    QList<Item> items;
    const QList<QStringList> rows = RemoteServer::rows(
        QStringLiteral("SELECT s.编号, s.事件, coalesce(s.执行方式, ''), s.sql语句 FROM dbo.sql信息表 s "
                       "JOIN dbo.sql信息表 c ON c.编号 = s.父编号 "
                       "WHERE c.父编号 = 0 AND c.级别 BETWEEN %1 AND %2 AND coalesce(s.sql语句, '') <> '' "
                       "ORDER BY c.级别, s.级别")
            .arg(kFirstChapter)
            .arg(kLastChapter));
    for (const QStringList &row : rows) {
        if (row.size() == 4)
            items.append({row.at(0), row.at(1), row.at(2), row.at(3)});
    }
    return items;
}

/// What one learner's run left: each failed item's number and the reason.
using Failures = std::map<QString, QString>;

/// Runs every item as the program runs it: a record set for a query that
/// shows rows, the connection's execute for the others.
Failures runItems(DatabaseConnection &db, const QList<Item> &items)
{
    Failures failures;
    for (const Item &item : items) {
        bool ok = false;
        if (item.mode == QLatin1String("记录集")) {
            RecordSet rs;
            rs.bindConnection(&db);
            ok = rs.open(item.sql);
        } else {
            ok = db.executeSql(item.sql);
        }
        if (!ok)
            failures[item.number] = item.name + QStringLiteral(": ") + db.lastErrorDetail().message;
    }
    return failures;
}

/// Every table and view of each schema but sys as "schema|name|columns|rows
/// digest", one text per schema.
std::map<QString, QStringList> tablesBySchema()
{
    std::map<QString, QStringList> out;
    const QList<QStringList> rows = RemoteServer::rows(QStringLiteral(
        "SELECT n.nspname, c.relname, "
        "(SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod), ', ' ORDER BY a.attnum) "
        "   FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), "
        "(xpath('/row/d/text()', query_to_xml(format('SELECT md5(coalesce(string_agg(t::text, '','' ORDER BY "
        "t::text), '''')) AS d FROM %I.%I t', n.nspname, c.relname), false, true, '')))[1]::text "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'v') AND n.nspname NOT IN ('sys', 'public', 'information_schema') "
        "AND n.nspname NOT LIKE 'pg\\_%' ORDER BY 1, 2"));
    for (const QStringList &row : rows) {
        if (row.size() == 4)
            out[row.at(0)].append(row.at(1) + QLatin1Char('|') + row.at(2) + QLatin1Char('|') + row.at(3));
    }
    return out;
}

/// The tables a learner made: those of their schema (with a shared login:
/// dbo's, but for the practice tables as they were).
QStringList learnerTables(const std::map<QString, QStringList> &all, const QString &schema, const QStringList &practice)
{
    QStringList tables = all.count(schema) ? all.at(schema) : QStringList();
    if (schema == QLatin1String("dbo")) {
        for (const QString &table : practice)
            tables.removeOne(table);
    }
    return tables;
}

QString learnerName(int i)
{
    return QStringLiteral("stu%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString learnerPassword(int i)
{
    return QStringLiteral("pw-%1-class").arg(i);
}

/// The failures' reasons with how many learners met each: "编号 reason ×n".
QStringList tallied(const std::vector<Failures> &all)
{
    std::map<QString, int> count;
    for (const Failures &failures : all) {
        for (const auto &[number, reason] : failures)
            ++count[number + QLatin1Char(' ') + reason];
    }
    QStringList out;
    for (const auto &[text, n] : count)
        out.append(QStringLiteral("%1 ×%2").arg(text).arg(n));
    return out;
}

} // namespace

class TestClassLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void classAtWork();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestClassLoad::initTestCase()
{
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
}

void TestClassLoad::cleanupTestCase()
{
    if (m_lock)
        RemoteServer::resetFixture();
}

void TestClassLoad::classAtWork()
{
    const bool shared = qEnvironmentVariableIntValue("QORVEX_CLASS_LOAD_SHARED") == 1;

    // One learner alone on a fresh server (with the login the class will
    // use): what every learner should end with.
    QVERIFY(RemoteServer::resetFixture());
    const QList<Item> items = chapterItems();
    QVERIFY2(items.size() > 40, "the chapters' items are missing from the server's catalogue");
    const std::map<QString, QStringList> fresh = tablesBySchema();
    const QStringList practice = fresh.at(QStringLiteral("dbo"));
    if (!shared)
        QVERIFY(RemoteServer::createLearner(QStringLiteral("alone"), QStringLiteral("pw-alone")));
    Failures aloneFailures;
    {
        DatabaseConnection db;
        QVERIFY2(db.connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"),
                                     shared ? RemoteServer::user() : QStringLiteral("alone"),
                                     shared ? RemoteServer::password() : QStringLiteral("pw-alone")),
                 qPrintable(db.lastError()));
        aloneFailures = runItems(db, items);
    }
    const QStringList aloneTables =
        learnerTables(tablesBySchema(), shared ? QStringLiteral("dbo") : QStringLiteral("alone"), practice);
    QVERIFY(!aloneTables.isEmpty());

    // The class: a fresh server, a login each (or sa for all), a connection
    // each, made one at a time (a connect sets the driver's environment).
    QVERIFY(RemoteServer::resetFixture());
    std::vector<std::unique_ptr<DatabaseConnection>> connections;
    for (int i = 1; i <= kLearners; ++i) {
        if (!shared)
            QVERIFY(RemoteServer::createLearner(learnerName(i), learnerPassword(i)));
        auto db = std::make_unique<DatabaseConnection>();
        QVERIFY2(db->connectSqlServer(RemoteServer::address(), QStringLiteral("mstest"),
                                      shared ? RemoteServer::user() : learnerName(i),
                                      shared ? RemoteServer::password() : learnerPassword(i)),
                 qPrintable(db->lastError()));
        connections.push_back(std::move(db));
    }
    std::vector<Failures> failures(kLearners);
    QElapsedTimer clock;
    clock.start();
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kLearners; ++i)
            threads.emplace_back([&, i] { failures[i] = runItems(*connections[i], items); });
        for (std::thread &t : threads)
            t.join();
    }
    const qint64 elapsed = clock.elapsed();
    connections.clear();

    const std::map<QString, QStringList> after = tablesBySchema();
    int sameAsAlone = 0;
    int failed = 0;
    QStringList differences;
    for (int i = 0; i < kLearners; ++i) {
        failed += int(failures[i].size());
        const QStringList tables = learnerTables(after, shared ? QStringLiteral("dbo") : learnerName(i + 1), practice);
        // The same items fail (a message may name the learner's schema).
        bool sameFailures = failures[i].size() == aloneFailures.size();
        for (const auto &[number, reason] : aloneFailures)
            sameFailures = sameFailures && failures[i].count(number) == 1;
        const bool same = tables == aloneTables && sameFailures;
        sameAsAlone += same ? 1 : 0;
        if (!same && differences.isEmpty()) {
            QStringList tablesDiffering;
            for (const QString &table : tables + aloneTables) {
                const QString name = table.section(QLatin1Char('|'), 0, 0);
                if (!(tables.contains(table) && aloneTables.contains(table)) && !tablesDiffering.contains(name))
                    tablesDiffering.append(name);
            }
            differences << QStringLiteral("%1: tables that differ: %2; failures %3 (alone: %4)")
                               .arg(learnerName(i + 1), tablesDiffering.join(QStringLiteral(", ")))
                               .arg(failures[i].size())
                               .arg(aloneFailures.size());
        }
    }
    const QStringList dboNow = after.count(QStringLiteral("dbo")) ? after.at(QStringLiteral("dbo")) : QStringList();
    int practiceChanged = 0;
    for (const QString &table : practice) {
        if (!dboNow.contains(table))
            ++practiceChanged;
    }

    qInfo("class load (%s): %d learners, %lld statements each (%lld in all), %d failures (%lld per learner alone), "
          "%d learners ended as one alone, %d of dbo's %lld tables changed, %lld ms",
          shared ? "one shared login sa" : "a login each", kLearners, static_cast<long long>(items.size()),
          static_cast<long long>(items.size()) * kLearners, failed, static_cast<long long>(aloneFailures.size()),
          sameAsAlone, practiceChanged, static_cast<long long>(practice.size()), static_cast<long long>(elapsed));
    for (const auto &[number, reason] : aloneFailures)
        qInfo("  alone: %s %s", qPrintable(number), qPrintable(reason));
    for (const QString &text : tallied(failures))
        qInfo("  failure: %s", qPrintable(text));
    for (const QString &text : differences)
        qInfo("  first difference: %s", qPrintable(text));

    if (shared)
        return;
    QCOMPARE(sameAsAlone, kLearners);
    // dbo holds its practice tables as they were, and nothing else.
    QCOMPARE(dboNow, practice);
}

QTEST_GUILESS_MAIN(TestClassLoad)
#include "test_class_load.moc"

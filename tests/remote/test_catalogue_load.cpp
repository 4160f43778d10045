// SPDX-License-Identifier: GPL-3.0-or-later
// Many programs editing one catalogue at the same time, as a classroom on one
// SQL Server does: thirty clients, each with its own connection through the
// program's data layer and catalogue edits, run a random mix of the edits
// against the test server (once as it is, once with the server killed and
// started again in the middle), and the catalogue must come out whole: every
// 编号 once, the 级别 of every directory's items 1..n, every insert a client
// was told succeeded still there and every delete gone. The same run on the
// local file, and the message a learner gets when the retries run out.

#include "support/ProgramFixture.h"
#include "support/RemoteServer.h"

#include "catalogue/CatalogueEdits.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using Outcome = CatalogueEdits::Outcome;

constexpr int kClients = 30;

/// Operations per client; QORVEX_LOAD_OPERATIONS overrides it for longer runs by hand.
int operationsPerClient()
{
    const int wanted = qEnvironmentVariableIntValue("QORVEX_LOAD_OPERATIONS");
    return wanted > 0 ? wanted : 25;
}

/// What every client reported, merged.
struct Tally
{
    std::mutex lock;
    /// +1 for each insert a client was told succeeded, -1 for each row a
    /// successful delete removed.
    std::map<int, int> change;
    /// Rows an edit whose commit met a broken link may or may not have changed.
    std::set<int> uncertain;
    int operations = 0;
    int done = 0;
    int retries = 0;
    int conflicts = 0;
    int failures = 0;
    int refused = 0; ///< moved or gone since the client read the catalogue
    int unread = 0;  ///< the client could not read the catalogue to choose an edit
    std::atomic<int> finished{0};
    QStringList failureTexts;

    void add(const CatalogueEdits::Result &r, bool inserted, const QString &said = QString())
    {
        std::lock_guard<std::mutex> hold(lock);
        ++operations;
        retries += r.retries;
        if (r.commitUnknown) {
            ++failures;
            if (inserted)
                uncertain.insert(r.id);
            for (int id : r.removed)
                uncertain.insert(id);
            return;
        }
        switch (r.outcome) {
        case Outcome::Done:
            ++done;
            if (inserted)
                ++change[r.id];
            for (int id : r.removed)
                --change[id];
            break;
        case Outcome::Conflict:
            ++conflicts;
            break;
        case Outcome::Failed:
            ++failures;
            if (failureTexts.size() < 5)
                failureTexts.append(QStringLiteral("[%1 %2] %3").arg(r.error.sqlState).arg(r.error.code).arg(said));
            break;
        case Outcome::Gone:
        case Outcome::Moved:
        case Outcome::NotDirectory:
            ++refused;
            break;
        case Outcome::NoNeighbour:
            break;
        }
    }
};

/// One program: its own connection, record set and edits.
class Client
{
public:
    explicit Client(quint32 seed)
        : m_random(seed)
        , m_edits(m_db, m_records)
    {
        m_records.bindConnection(&m_db);
    }
    DatabaseConnection &db() { return m_db; }

    /// The catalogue as this client's tree would show it now.
    QList<CatalogueEdits::Shown> view()
    {
        QList<CatalogueEdits::Shown> items;
        if (!m_records.open(QStringLiteral("select 编号, 父编号, 级别 from sql信息表"), RecordSet::CommandText))
            return items;
        for (bool more = !m_records.isEof(); more; more = m_records.moveNext() && !m_records.isEof()) {
            CatalogueEdits::Shown item;
            readAnyInt(m_records, 0, item.id);
            readAnyInt(m_records, 1, item.parent);
            readAnyInt(m_records, 2, item.level);
            items.append(item);
        }
        m_records.close();
        return items;
    }

    void run(int operations, Tally &tally)
    {
        // What the data layer said last goes with a failure, read after the edit.
        auto record = [&](const CatalogueEdits::Result &result, bool inserted) {
            tally.add(result, inserted, m_db.lastError());
        };
        for (int n = 0; n < operations; ++n) {
            const QList<CatalogueEdits::Shown> items = view();
            if (items.isEmpty()) {
                // The catalogue could not be read (the server is away, or the
                // file stayed locked by writers): no edit this time.
                {
                    std::lock_guard<std::mutex> hold(tally.lock);
                    ++tally.operations;
                    ++tally.unread;
                }
                QThread::msleep(50);
                tally.finished.fetch_add(1);
                continue;
            }
            QList<CatalogueEdits::Shown> directories;
            QList<CatalogueEdits::Shown> statements;
            for (const CatalogueEdits::Shown &item : items)
                (item.parent == 0 ? directories : statements).append(item);
            const CatalogueEdits::Shown any = items.at(int(m_random.bounded(int(items.size()))));
            const CatalogueEdits::Shown statement =
                statements.isEmpty() ? any : statements.at(int(m_random.bounded(int(statements.size()))));
            const CatalogueEdits::Shown directory =
                directories.isEmpty() ? any : directories.at(int(m_random.bounded(int(directories.size()))));
            const int pick = int(m_random.bounded(100));
            if (pick < 10) {
                record(m_edits.insertDirectory(), true);
            } else if (pick < 30) {
                record(m_edits.insertStatement(directory.id), true);
            } else if (pick < 45) {
                record(m_edits.deleteItem(statement), false);
            } else if (pick < 48) {
                record(m_edits.deleteItem(directory), false);
            } else if (pick < 73) {
                record(m_edits.move(any, m_random.bounded(2) ? 1 : -1), false);
            } else if (pick < 83) {
                record(m_edits.rename(any.id, QStringLiteral("改名%1").arg(m_random.bounded(1000))), false);
            } else if (pick < 89) {
                record(m_edits.saveSql(any.id, QStringLiteral("SELECT %1").arg(n)), false);
            } else if (pick < 94) {
                record(m_edits.saveMode(any.id, QStringLiteral("记录集")), false);
            } else {
                record(m_edits.saveSheet(any.id, QByteArray("a\tb\r\n")), false);
            }
            tally.finished.fetch_add(1);
        }
    }

private:
    QRandomGenerator m_random;
    DatabaseConnection m_db;
    RecordSet m_records;
    CatalogueEdits m_edits;
};

/// The catalogue's rows as 编号, 父编号, 级别 (read behind the program's back).
using Rows = QList<QStringList>;

/// What is wrong with the catalogue after the run, given the rows before and
/// what the clients were told; empty when nothing is.
QString checkCatalogue(const Rows &before, const Rows &after, const Tally &tally)
{
    QStringList problems;
    std::map<int, int> present;
    std::map<int, std::vector<int>> levels;
    std::set<int> directories;
    for (const QStringList &row : after) {
        const int id = row.value(0).toInt();
        const int parent = row.value(1).toInt();
        if (++present[id] > 1)
            problems.append(QStringLiteral("编号 %1 twice").arg(id));
        levels[parent].push_back(row.value(2).toInt());
        if (parent == 0)
            directories.insert(id);
    }
    for (auto &[parent, list] : levels) {
        std::sort(list.begin(), list.end());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] != int(i) + 1) {
                problems.append(QStringLiteral("级别 under %1 not 1..n at %2: %3").arg(parent).arg(i + 1).arg(list[i]));
                break;
            }
        }
        if (parent != 0 && !directories.count(parent))
            problems.append(QStringLiteral("statements under the missing directory %1").arg(parent));
    }
    // Each 编号 is inserted and deleted in turn (a freed largest 编号 may be
    // given again), so what was there plus the inserts minus the deletes is
    // exactly whether it is there now.
    std::map<int, int> expected = tally.change;
    for (const QStringList &row : before)
        ++expected[row.value(0).toInt()];
    for (const auto &[id, count] : expected) {
        if (tally.uncertain.count(id))
            continue;
        const int now = present.count(id) ? 1 : 0;
        if (count != now)
            problems.append(QStringLiteral("编号 %1: expected %2 row(s), found %3").arg(id).arg(count).arg(now));
    }
    for (const auto &[id, count] : present) {
        if (!expected.count(id) && !tally.uncertain.count(id))
            problems.append(QStringLiteral("编号 %1 appeared from nowhere").arg(id));
    }
    return problems.mid(0, 10).join(QStringLiteral("; "));
}

void report(const char *what, int clients, const Tally &tally, qint64 ms)
{
    qInfo("%s: %d clients, %d operations, %d done, %d retries, %d failures, %d conflicts (retries ran out), "
          "%d refused (item moved or gone), %d rows of edits whose commit met a broken link, %d times the catalogue "
          "could not be read, %lld ms",
          what, clients, tally.operations, tally.done, tally.retries, tally.failures, tally.conflicts, tally.refused,
          int(tally.uncertain.size()), tally.unread, ms);
    for (const QString &text : tally.failureTexts)
        qInfo("  failure: %s", qPrintable(text));
}

/// Runs every client on its own thread until each has done its operations;
/// during runs midway (with the count of operations finished so far).
void runClients(std::vector<std::unique_ptr<Client>> &clients, int operations, Tally &tally,
                const std::function<void(int)> &during = {})
{
    std::vector<std::thread> threads;
    for (auto &client : clients)
        threads.emplace_back([&client, operations, &tally] { client->run(operations, tally); });
    if (during)
        during(int(clients.size()) * operations);
    for (std::thread &t : threads)
        t.join();
}

Rows serverRows()
{
    return RemoteServer::rows(QStringLiteral("SELECT 编号, 父编号, 级别 FROM sql信息表 ORDER BY 编号"));
}

/// A TDS server of this test's own in front of the test server's cluster,
/// so killing it touches no other test's server.
class OwnTdsServer
{
public:
    bool start(int port)
    {
        m_portFile = m_dir.path() + QStringLiteral("/tds.port");
        QFile::remove(m_portFile);
        const QString clusterDir = qEnvironmentVariable("ODBCSYSINI");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(QORVEX_SOURCE_DIR "/tests/support/tds/tds_server.py"), QStringLiteral("--port"),
                         QString::number(port), QStringLiteral("--port-file"), m_portFile, QStringLiteral("--pg-host"),
                         RemoteServer::standInHost(), QStringLiteral("--pg-port"), qEnvironmentVariable("PGPORT"),
                         QStringLiteral("--pg-data"), clusterDir + QStringLiteral("/data")});
        if (!m_process.waitForStarted(10000))
            return false;
        for (int tries = 0; tries < 200; ++tries) {
            QFile file(m_portFile);
            if (file.open(QIODevice::ReadOnly)) {
                m_port = file.readAll().trimmed().toInt();
                if (m_port > 0)
                    return true;
            }
            QThread::msleep(25);
        }
        return false;
    }
    /// As a crash: no goodbye to any client.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    int port() const { return m_port; }
    ~OwnTdsServer() { kill(); }

private:
    QTemporaryDir m_dir;
    QString m_portFile;
    QProcess m_process;
    int m_port = 0;
};

std::vector<std::unique_ptr<Client>> connectClients(int count, const QString &server, QString &error)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<Client>(quint32(1000 + i));
        // One at a time: the connect sets the driver's environment.
        if (!client->db().connectSqlServer(server, QStringLiteral("mstest"), RemoteServer::user(),
                                           RemoteServer::password())) {
            error = client->db().lastError();
            return {};
        }
        clients.push_back(std::move(client));
    }
    return clients;
}

} // namespace

class TestCatalogueLoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void manyWritersOnServer();
    void serverKilledMidway();
    void manyWritersOnLocalFile();
    void retriesRunOut_data();
    void retriesRunOut();

private:
    std::unique_ptr<RemoteServer::Lock> m_lock;
};

void TestCatalogueLoad::init()
{
    if (QByteArray(QTest::currentTestFunction()) == "manyWritersOnLocalFile")
        return;
    QORVEX_REQUIRE_TEST_SERVER(m_lock);
    QVERIFY(RemoteServer::resetFixture());
}

void TestCatalogueLoad::cleanup()
{
    if (m_lock) {
        RemoteServer::exec(QStringLiteral("DROP FUNCTION IF EXISTS load_refuse() CASCADE"));
        RemoteServer::resetFixture();
    }
    m_lock.reset();
}

void TestCatalogueLoad::manyWritersOnServer()
{
    QString error;
    auto clients = connectClients(kClients, RemoteServer::address(), error);
    QVERIFY2(!clients.empty(), qPrintable(error));
    const Rows before = serverRows();
    QVERIFY(!before.isEmpty());
    Tally tally;
    QElapsedTimer clock;
    clock.start();
    runClients(clients, operationsPerClient(), tally);
    report("many writers", kClients, tally, clock.elapsed());
    QCOMPARE(tally.operations, kClients * operationsPerClient());
    QCOMPARE(tally.failures, 0);
    QVERIFY(tally.done > 0);
    const QString problems = checkCatalogue(before, serverRows(), tally);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestCatalogueLoad::serverKilledMidway()
{
    OwnTdsServer server;
    QVERIFY(server.start(0));
    const QString address = QStringLiteral("127.0.0.1,%1").arg(server.port());
    QString error;
    auto clients = connectClients(kClients, address, error);
    QVERIFY2(!clients.empty(), qPrintable(error));
    for (auto &client : clients)
        client->db().setLoginTimeout(5);
    const Rows before = serverRows();
    Tally tally;
    QElapsedTimer clock;
    clock.start();
    bool restarted = false;
    runClients(clients, operationsPerClient(), tally, [&](int total) {
        while (tally.finished.load() < total / 3)
            QThread::msleep(5);
        // Gone in the middle of whatever each client was doing.
        server.kill();
        QThread::msleep(300);
        const int port = server.port();
        restarted = server.start(port) && server.port() == port;
    });
    report("server killed midway", kClients, tally, clock.elapsed());
    QVERIFY(restarted);
    QCOMPARE(tally.operations, kClients * operationsPerClient());
    QVERIFY2(tally.failures + tally.unread > 0, "the kill met no client");

    // Every client works again on the session it has, without a new connect
    // of its own: the data layer connects again.
    Tally after;
    runClients(clients, 1, after);
    QCOMPARE(after.failures, 0);
    for (const auto &[id, count] : after.change)
        tally.change[id] += count;
    const QString problems = checkCatalogue(before, serverRows(), tally);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestCatalogueLoad::manyWritersOnLocalFile()
{
    // The same edits on the local file: BEGIN IMMEDIATE makes writers wait
    // for each other; fewer clients, as one file has one writer at a time.
    TestWorkspace workspace;
    const QString path = workspace.databasePath();
    const Rows before = TestDb::rows(path, QStringLiteral("SELECT 编号, 父编号, 级别 FROM sql信息表"));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<Client>(quint32(2000 + i)));
        QVERIFY(clients.back()->db().connectAccess(path, QString()));
    }
    Tally tally;
    QElapsedTimer clock;
    clock.start();
    runClients(clients, operationsPerClient(), tally);
    report("many writers, local file", int(clients.size()), tally, clock.elapsed());
    QCOMPARE(tally.failures, 0);
    clients.clear();
    const QString problems =
        checkCatalogue(before, TestDb::rows(path, QStringLiteral("SELECT 编号, 父编号, 级别 FROM sql信息表")), tally);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestCatalogueLoad::retriesRunOut_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("button");
    // The stand-in's deadlock (SQL Server's 1205) and a duplicate key (2601)
    // on every attempt, as when other programs keep winning.
    QTest::newRow("deadlock victim, insert directory") << QStringLiteral("40P01") << QStringLiteral("insertDirectory");
    QTest::newRow("duplicate key, move down") << QStringLiteral("23505") << QStringLiteral("moveDown");
}

void TestCatalogueLoad::retriesRunOut()
{
    QFETCH(QString, error);
    QFETCH(QString, button);
    ProgramFixture p(ProgramFixture::remote());
    QCOMPARE(p.state.sqlServerMode, 1);
    QVERIFY(p.c().树型框1->topLevelItemCount() > 1);
    p.c().树型框1->setCurrentItem(p.c().树型框1->topLevelItem(0));
    QCOMPARE(p.state.currentItemLevel, 1);
    const Rows before = serverRows();
    QVERIFY(
        RemoteServer::exec(QStringLiteral("CREATE FUNCTION load_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                          "RAISE EXCEPTION 'refused' USING ERRCODE = '%1'; END $$;"
                                          "CREATE TRIGGER load_refuse BEFORE INSERT OR UPDATE ON sql信息表 "
                                          "FOR EACH ROW EXECUTE FUNCTION load_refuse();")
                               .arg(error)));
    p.messages.reset();
    if (button == QLatin1String("insertDirectory"))
        p.c().超级按钮_插入目录->click();
    else
        p.editor().moveDown();
    QCOMPARE(p.messages.texts(), QStringList{CatalogueEdits::conflictMessage()});
    QCOMPARE(p.messages.shown[0].icon, MessageService::Icon::Exclamation);
    // Nothing half done.
    QCOMPARE(serverRows(), before);
}

QTEST_MAIN(TestCatalogueLoad)
#include "test_catalogue_load.moc"

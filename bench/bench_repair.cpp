// SPDX-License-Identifier: GPL-3.0-or-later
// The verified repair over the course's wrong one-change variants: for every
// SQLite variant of data/suites/mutants.tsv that the practice data or the
// exercise's suite tells apart from the answer (flag 1), Repair::find
// searches single edits, then two, each kept only when it agrees with the
// answer on the practice file and on every database of the suite. Prints the
// share repaired, the median and worst search time, and the share whose
// repair is in the clause the variant changed, beside the goals. Then, when
// the SQL Server test server runs (QORVEX_TDS_PORT), the same over the T-SQL
// variants on the server (every tenth, or every --server-every'th: each
// search is many round trips), the answers read from its sql练习表 and the
// suites in # tables; else that line says it is skipped.
//
//   bench_repair --db <practice file> [--mutants <tsv>] [--suites <folder>] [--list] [--server-every <n>]
//
// --list prints each repair made in another clause than the variant's.
#include "BenchFigures.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "exercises/RepairRunner.h"
#include "exercises/SuiteCheck.h"
#include "exercises/rules/ExerciseSuite.h"
#include "exercises/rules/RepairSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

using BenchFigures::percentile;

QString unescaped(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == QLatin1Char('t') ? QChar('\t') : next == QLatin1Char('n') ? QChar('\n') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Figures
{
    QList<double> times;
    int variants = 0;
    int repaired = 0;
    int twoEdits = 0;
    int sameClause = 0;
    QMap<QString, int> kinds;
};

/// The exercises' answers as the connection's sql练习表 holds them.
QHash<int, QString> answersOn(DatabaseConnection &connection)
{
    QHash<int, QString> answers;
    RecordSet rows;
    rows.bindConnection(&connection);
    if (rows.open(QStringLiteral("SELECT 编号, 答案 FROM sql练习表")))
        for (int r = 0; r < rows.recordCount(); ++r)
            answers.insert(rows.textAt(r, 0).toInt(), rows.textAt(r, 1));
    rows.close();
    return answers;
}

/// Repair::find over every every'th variant of the dialect told apart
/// from its answer (flag 1).
Figures measure(DatabaseConnection &connection, const QString &mutants, const QString &dialect, int every, bool list)
{
    Figures f;
    const QHash<int, QString> answers = answersOn(connection);
    QFile file(mutants);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "could not read %s\n", qPrintable(mutants));
        return f;
    }
    SuiteCheck suites;
    QTextStream in(&file);
    int seen = 0;
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        if (fields.size() < 5 || fields[1] != dialect || fields[3] != u"1")
            continue;
        const int item = fields[0].toInt();
        const QString answer = answers.value(item);
        if (answer.isEmpty() || seen++ % every != 0)
            continue;
        const QString mine = unescaped(fields.mid(4).join(QLatin1Char('\t')));
        ++f.variants;
        suites.prepare(connection, item);
        QElapsedTimer timer;
        timer.start();
        const Repair repair = Repair::find(connection, suites, item, mine, answer, 1000);
        f.times.append(double(timer.nsecsElapsed()) / 1e6);
        if (!repair.found)
            continue;
        ++f.repaired;
        if (repair.edits.size() > 1)
            ++f.twoEdits;
        ++f.kinds[repair.edits.first().kind];
        int at = 0;
        while (at < mine.size() && at < answer.size() && mine[at] == answer[at])
            ++at;
        // The clause the variant changed: where it first departs from the
        // answer, in either text (a clause left out is the answer's).
        const QString changed = RepairSearch::clauseAt(mine, at, connection.dialect());
        const QString answers = RepairSearch::clauseAt(answer, at, connection.dialect());
        bool same = false;
        for (const RepairSearch::Edit &edit : repair.edits)
            same = same || edit.clause == changed || edit.clause == answers;
        f.sameClause += same ? 1 : 0;
        if (!same && list)
            std::printf("        other clause: %d %s | %s | %s (%s)\n", item, qPrintable(mine), qPrintable(changed),
                        qPrintable(repair.edits.first().text), qPrintable(repair.edits.first().clause));
    }
    return f;
}

/// The figures' line, beside the goals: the median search time's goal is
/// medianGoal milliseconds.
void print(const char *where, const Figures &f, double medianGoal)
{
    const double share = f.variants ? 100.0 * f.repaired / f.variants : 0;
    const double median = percentile(f.times, 0.5);
    const double worst = f.times.isEmpty() ? 0 : *std::max_element(f.times.begin(), f.times.end());
    const double clauseShare = f.repaired ? 100.0 * f.sameClause / f.repaired : 0;
    std::printf("repair  %s, %d wrong variants: verified repair for %d (%.1f%%, at least 85%%: %s), %d of them two "
                "edits; search median %.1f ms (at most %.0f: %s), p95 %.1f ms, worst %.1f ms (at most 1000: %s); the "
                "repair in the clause changed for %.1f%% (at least 95%%: %s)\n",
                where, f.variants, f.repaired, share, share >= 85 ? "met" : "NOT MET", f.twoEdits, median, medianGoal,
                median <= medianGoal ? "met" : "NOT MET", percentile(f.times, 0.95), worst,
                worst <= 1000 ? "met" : "NOT MET", clauseShare, clauseShare >= 95 ? "met" : "NOT MET");
    QStringList byKind;
    for (auto it = f.kinds.cbegin(); it != f.kinds.cend(); ++it)
        byKind.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    std::printf("        repairs by kind: %s\n", qPrintable(byKind.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&args](const char *name, const QString &fallback) {
        const int at = args.indexOf(QLatin1String(name));
        return at >= 0 ? args.value(at + 1) : fallback;
    };
    const QString db = option("--db", QString());
    const QString mutants = option("--mutants", QStringLiteral(QORVEX_SOURCE_DIR "/data/suites/mutants.tsv"));
    if (db.isEmpty() || !QFile::exists(db)) {
        std::fprintf(stderr,
                     "usage: bench_repair --db <practice file> [--mutants <tsv>] [--suites <folder>] [--list] "
                     "[--server-every <n>]\n");
        return 2;
    }
    ExerciseSuite::setFolder(option("--suites", QStringLiteral(QORVEX_SOURCE_DIR "/data/suites")));
    const bool list = args.contains(QStringLiteral("--list"));

    DatabaseConnection connection;
    if (!connection.connectAccess(db, QString(), true)) {
        std::fprintf(stderr, "could not open %s: %s\n", qPrintable(db), qPrintable(connection.lastError()));
        return 1;
    }
    print("local file", measure(connection, mutants, QStringLiteral("sqlite"), 1, list), 50);

    if (qEnvironmentVariableIsEmpty("QORVEX_TDS_PORT")) {
        std::printf("repair  SQL Server test server: skipped (no test server: QORVEX_TDS_PORT is not set)\n");
        return 0;
    }
    DatabaseConnection server;
    if (!server.connectSqlServer(QStringLiteral("127.0.0.1,") + qEnvironmentVariable("QORVEX_TDS_PORT"),
                                 QStringLiteral("mstest"), QStringLiteral("sa"), QStringLiteral("kzqpw"))) {
        std::printf("repair  SQL Server test server: skipped (could not connect: %s)\n",
                    qPrintable(server.lastError()));
        return 0;
    }
    const int every = std::max(1, option("--server-every", QStringLiteral("10")).toInt());
    const QString where = every == 1 ? QStringLiteral("SQL Server test server")
                                     : QStringLiteral("SQL Server test server (every %1th T-SQL variant)").arg(every);
    print(qPrintable(where), measure(server, mutants, QStringLiteral("tsql"), every, list), 1000);
    return 0;
}

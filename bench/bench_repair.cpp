// SPDX-License-Identifier: GPL-3.0-or-later
// The verified repair over the course's wrong one-change variants: for every
// SQLite variant of data/suites/mutants.tsv that the practice data or the
// exercise's suite tells apart from the answer (flag 1), Repair::find
// searches single edits, then two, each kept only when it agrees with the
// answer on the practice file and on every database of the suite. Prints the
// share repaired, the median and worst search time, and the share whose
// repair is in the clause the variant changed, beside the goals.
//
//   bench_repair --db <practice file> [--mutants <tsv>] [--suites <folder>] [--list]
//
// --list prints each repair made in another clause than the variant's.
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

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int at = std::clamp(int(p * (values.size() - 1) + 0.5), 0, int(values.size()) - 1);
    return values[at];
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
        std::fprintf(stderr, "usage: bench_repair --db <practice file> [--mutants <tsv>] [--suites <folder>]\n");
        return 2;
    }
    ExerciseSuite::setFolder(option("--suites", QStringLiteral(QORVEX_SOURCE_DIR "/data/suites")));

    DatabaseConnection connection;
    if (!connection.connectAccess(db, QString(), true)) {
        std::fprintf(stderr, "could not open %s: %s\n", qPrintable(db), qPrintable(connection.lastError()));
        return 1;
    }
    QHash<int, QString> answers;
    RecordSet rows;
    rows.bindConnection(&connection);
    if (rows.open(QStringLiteral("SELECT 编号, 答案 FROM sql练习表")))
        for (int r = 0; r < rows.recordCount(); ++r)
            answers.insert(rows.textAt(r, 0).toInt(), rows.textAt(r, 1));
    rows.close();

    QFile file(mutants);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "could not read %s\n", qPrintable(mutants));
        return 1;
    }
    SuiteCheck suites;
    QList<double> times;
    int variants = 0;
    int repaired = 0;
    int twoEdits = 0;
    int sameClause = 0;
    QMap<QString, int> kinds;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        if (fields.size() < 5 || fields[1] != u"sqlite" || fields[3] != u"1")
            continue;
        const int item = fields[0].toInt();
        const QString answer = answers.value(item);
        if (answer.isEmpty())
            continue;
        const QString mine = unescaped(fields[4]);
        ++variants;
        suites.prepare(connection, item);
        QElapsedTimer timer;
        timer.start();
        const Repair repair = Repair::find(connection, suites, item, mine, answer, 1000);
        times.append(double(timer.nsecsElapsed()) / 1e6);
        if (!repair.found)
            continue;
        ++repaired;
        if (repair.edits.size() > 1)
            ++twoEdits;
        ++kinds[repair.edits.first().kind];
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
        sameClause += same ? 1 : 0;
        if (!same && args.contains(QStringLiteral("--list")))
            std::printf("        other clause: %d %s | %s | %s (%s)\n", item, qPrintable(mine), qPrintable(changed),
                        qPrintable(repair.edits.first().text), qPrintable(repair.edits.first().clause));
    }
    const double share = variants ? 100.0 * repaired / variants : 0;
    const double median = percentile(times, 0.5);
    const double worst = times.isEmpty() ? 0 : *std::max_element(times.begin(), times.end());
    const double clauseShare = repaired ? 100.0 * sameClause / repaired : 0;
    std::printf("repair  %d wrong variants: verified repair for %d (%.1f%%, at least 85%%: %s), %d of them two edits; "
                "search median %.1f ms (at most 50: %s), p95 %.1f ms, worst %.1f ms (at most 1000: %s); the repair in "
                "the clause changed for %.1f%% (at least 95%%: %s)\n",
                variants, repaired, share, share >= 85 ? "met" : "NOT MET", twoEdits, median,
                median <= 50 ? "met" : "NOT MET", percentile(times, 0.95), worst, worst <= 1000 ? "met" : "NOT MET",
                clauseShare, clauseShare >= 95 ? "met" : "NOT MET");
    QStringList byKind;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        byKind.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    std::printf("        repairs by kind: %s\n", qPrintable(byKind.join(QStringLiteral(", "))));
    return 0;
}

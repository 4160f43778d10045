// SPDX-License-Identifier: GPL-3.0-or-later
// The extra time a right answer's check takes on the exercise's suite: for
// every exercise with a suite, its reference answer is checked against
// itself on the suite's databases (SuiteCheck::check, as the checker calls
// it once the practice data agree), on the local practice file and, when
// the SQL Server test server runs (QORVEX_TDS_PORT), on the server through
// FreeTDS. As in the program the suite is read (and on the local file its
// databases made) when the item is selected; the first check then runs the
// answer on each database once, the later ones find its results kept. Prints the median and the 95th
// percentile of each, in milliseconds, beside the goals. Then, on each, the
// suites the program carries (exercises, databases, rows), and the committed
// one-change variants of that dialect's answers that the suites' tool told
// apart (data/suites/mutants.tsv) and the equivalent rewrites
// (tests/fixtures/suite_equivalents.tsv) checked as a learner's answer is:
// how many variants still get "练习完成！" and how many rewrites do not.
//
//   bench_suite_check --db <practice file> [--suites <folder>]
//
// Without --suites the suites are the program's own (its resources); with
// none there the fixture suites of the tests are used.
#include "BenchFigures.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/SuiteCheck.h"
#include "exercises/rules/ExerciseRules.h"
#include "exercises/rules/ExerciseSuite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

using BenchFigures::percentile;

struct Figures
{
    QList<double> prepare;
    QList<double> first;
    QList<double> later;
    int exercises = 0;
    QStringList unjudged;
    QStringList differing;
};

/// Every exercise's answer on the connection, by 编号.
QList<QPair<int, QString>> answers(DatabaseConnection &db)
{
    QList<QPair<int, QString>> out;
    RecordSet rows;
    rows.bindConnection(&db);
    if (!rows.open(QStringLiteral("SELECT 编号, 答案 FROM sql练习表 ORDER BY 编号")))
        return out;
    for (int r = 0; r < rows.recordCount(); ++r)
        out.append({rows.textAt(r, 0).toInt(), rows.textAt(r, 1)});
    return out;
}

Figures measure(DatabaseConnection &db, int laterRuns)
{
    Figures figures;
    SuiteCheck suites;
    for (const auto &[id, answer] : answers(db)) {
        if (suites.suite(id).isEmpty())
            continue;
        ++figures.exercises;
        const ExerciseRules::AnswerReading reading = ExerciseRules::readAnswer(answer, db.dialect());
        // As in the program: the suite is read (and on the local file its
        // databases made) when the item is selected, then checked.
        suites.reset();
        QElapsedTimer selected;
        selected.start();
        suites.prepare(db, id);
        figures.prepare.append(double(selected.nsecsElapsed()) / 1e6);
        for (int run = 0; run <= laterRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            const SuiteCheck::Outcome outcome = suites.check(db, id, answer, answer, reading);
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            (run == 0 ? figures.first : figures.later).append(ms);
            if (run == 0 && !outcome.judged)
                figures.unjudged.append(QString::number(id));
            if (run == 0 && outcome.differs())
                figures.differing.append(QString::number(id));
        }
    }
    return figures;
}

/// A field of the suites' tool's TSV files: a tab, a line end and a
/// backslash written as \t, \n and \\.
QString unescaped(const QString &escaped)
{
    QString text;
    for (qsizetype k = 0; k < escaped.size(); ++k) {
        if (escaped.at(k) == QLatin1Char('\\') && k + 1 < escaped.size()) {
            const QChar next = escaped.at(++k);
            text += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('t') ? QChar(u'\t') : next;
        } else {
            text += escaped.at(k);
        }
    }
    return text;
}

/// The committed variants of one dialect that the suites' tool told apart
/// from their answer (flag 1 in data/suites/mutants.tsv), as (编号, text).
QList<QPair<int, QString>> toldApartVariants(const QString &dialect)
{
    QList<QPair<int, QString>> out;
    QFile file(QStringLiteral(QORVEX_SOURCE_DIR "/data/suites/mutants.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() < 5 || fields.at(1) != dialect || fields.at(3) != QLatin1String("1"))
            continue;
        out.append({fields.at(0).toInt(), unescaped(fields.mid(4).join(QLatin1Char('\t')))});
    }
    return out;
}

/// The equivalent rewrites of the course's answers the suites must never
/// refuse (tests/fixtures/suite_equivalents.tsv), as (编号, text).
QList<QPair<int, QString>> equivalentRewrites()
{
    QList<QPair<int, QString>> out;
    QFile file(QStringLiteral(QORVEX_SOURCE_DIR "/tests/fixtures/suite_equivalents.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() != 3 || fields.at(0).startsWith(QLatin1Char('#')))
            continue;
        out.append({fields.at(0).toInt(), unescaped(fields.at(2))});
    }
    return out;
}

/// The check as the program makes it, on the connection: the practice
/// data first (the comparison of the verdict), then the exercise's suite.
/// True when the variant would get "练习完成！".
bool accepted(DatabaseConnection &db, SuiteCheck &suites, int id, const QString &answer, const QString &variant,
              bool *samePractice = nullptr)
{
    const ExerciseRules::AnswerReading reading = ExerciseRules::readAnswer(answer, db.dialect());
    RecordSet mine;
    RecordSet theirs;
    if (!ReadOnlyRun::openOnce(db, variant, mine) || !ReadOnlyRun::openOnce(db, answer, theirs))
        return false;
    const ExerciseRules::ResultDifference difference = ExerciseChecker::difference(
        reading, {mine.fieldCount(), mine.recordCount(), [&] { return ExerciseChecker::shown(mine); }},
        {theirs.fieldCount(), theirs.recordCount(), [&] { return ExerciseChecker::shown(theirs); }},
        theirs.fieldNames());
    if (!difference.same())
        return false;
    if (samePractice)
        *samePractice = true;
    return !suites.check(db, id, variant, answer, reading).differs();
}

/// The committed variants of the dialect told apart, and the equivalent
/// rewrites, checked on the connection as a learner's answer is: how many
/// variants still get "练习完成！" and how many rewrites do not.
void variantsOn(DatabaseConnection &db, const char *where, const QString &dialect)
{
    QHash<int, QString> answerOf;
    for (const auto &[id, answer] : answers(db))
        answerOf.insert(id, answer);
    SuiteCheck suites;
    // The suites themselves, as the program reads them.
    int withSuite = 0;
    int databases = 0;
    int rows = 0;
    for (auto it = answerOf.cbegin(); it != answerOf.cend(); ++it) {
        const ExerciseSuite &suite = suites.suite(it.key());
        withSuite += suite.isEmpty() ? 0 : 1;
        databases += int(suite.databases.size());
        for (const ExerciseSuite::Database &database : suite.databases)
            rows += database.rowCount();
    }
    std::printf("suite   %s: exercises with a suite %d of %lld; %d databases, %d rows\n", where, withSuite,
                static_cast<long long>(answerOf.size()), databases, rows);
    const auto runs = [&db](const QString &sql) {
        RecordSet probe;
        return ReadOnlyRun::openOnce(db, sql, probe);
    };
    int checked = 0;
    int failedToRun = 0;
    int practiceAlone = 0;
    QStringList stillAccepted;
    for (const auto &[id, variant] : toldApartVariants(dialect)) {
        const QString answer = answerOf.value(id);
        if (answer.isEmpty())
            continue;
        if (!runs(variant)) {
            ++failedToRun;
            continue;
        }
        ++checked;
        bool samePractice = false;
        if (accepted(db, suites, id, answer, variant, &samePractice))
            stillAccepted.append(QStringLiteral("%1: %2").arg(id).arg(variant.simplified()));
        practiceAlone += samePractice ? 1 : 0;
    }
    std::printf("suite   %s: variants told apart (%s) checked as a learner's answer: %d (%d more do not run "
                "there); accepted by the practice data alone %d; still given \"练习完成！\": %lld (goal 0: %s)\n",
                where, qPrintable(dialect), checked, failedToRun, practiceAlone,
                static_cast<long long>(stillAccepted.size()), stillAccepted.isEmpty() ? "met" : "NOT MET");
    for (const QString &line : stillAccepted)
        std::printf("DETAIL accepted %s\n", qPrintable(line));
    int rewrites = 0;
    int rewritesNotRun = 0;
    QStringList refused;
    for (const auto &[id, rewrite] : equivalentRewrites()) {
        const QString answer = answerOf.value(id);
        if (answer.isEmpty())
            continue;
        if (!runs(rewrite)) {
            ++rewritesNotRun;
            continue;
        }
        ++rewrites;
        if (!accepted(db, suites, id, answer, rewrite))
            refused.append(QStringLiteral("%1: %2").arg(id).arg(rewrite.simplified()));
    }
    std::printf("suite   %s: equivalent rewrites refused %lld of %d (%d more do not run there) (goal 0: %s)\n", where,
                static_cast<long long>(refused.size()), rewrites, rewritesNotRun,
                refused.isEmpty() ? "met" : "NOT MET");
    for (const QString &line : refused)
        std::printf("DETAIL refused %s\n", qPrintable(line));
}

void print(const char *where, const Figures &f, double goal)
{
    const double firstMedian = percentile(f.first, 0.5);
    const double laterMedian = percentile(f.later, 0.5);
    std::printf("suite   right answer's extra check, %s, %d exercises: first check median %.2f ms, p95 %.2f ms; "
                "later checks median %.2f ms, p95 %.2f ms (median at most %.0f ms: %s)\n",
                where, f.exercises, firstMedian, percentile(f.first, 0.95), laterMedian, percentile(f.later, 0.95),
                goal, firstMedian <= goal ? "met" : "NOT MET");
    std::printf("        the suite made ready when the item is selected: median %.2f ms, p95 %.2f ms\n",
                percentile(f.prepare, 0.5), percentile(f.prepare, 0.95));
    if (!f.unjudged.isEmpty() || !f.differing.isEmpty())
        std::printf("        not judged (the answer reads what no suite holds, or failed there): %s; told apart from "
                    "itself: %s\n",
                    qPrintable(f.unjudged.join(QLatin1Char(' '))), qPrintable(f.differing.join(QLatin1Char(' '))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString db = args.value(args.indexOf(QStringLiteral("--db")) + 1);
    if (!args.contains(QStringLiteral("--db")) || !QFile::exists(db)) {
        std::fprintf(stderr, "usage: bench_suite_check --db <practice file> [--suites <folder>]\n");
        return 2;
    }
    if (args.contains(QStringLiteral("--suites")))
        ExerciseSuite::setFolder(args.value(args.indexOf(QStringLiteral("--suites")) + 1));
    else if (ExerciseSuite::schema().isEmpty())
        ExerciseSuite::setFolder(QStringLiteral(QORVEX_SOURCE_DIR "/tests/fixtures/suites"));
    std::printf("suite   suites from %s\n", qPrintable(QDir::toNativeSeparators(ExerciseSuite::folder())));

    DatabaseConnection local;
    if (!local.connectAccess(db, QString(), true)) {
        std::fprintf(stderr, "could not open %s: %s\n", qPrintable(db), qPrintable(local.lastError()));
        return 1;
    }
    print("local file", measure(local, 5), 5);
    variantsOn(local, "local file", QStringLiteral("sqlite"));

    if (qEnvironmentVariableIsEmpty("QORVEX_TDS_PORT")) {
        std::printf("suite   right answer's extra check, SQL Server: skipped (no test server: QORVEX_TDS_PORT is not "
                    "set)\n");
        return 0;
    }
    DatabaseConnection server;
    if (!server.connectSqlServer(QStringLiteral("127.0.0.1,") + qEnvironmentVariable("QORVEX_TDS_PORT"),
                                 QStringLiteral("mstest"), QStringLiteral("sa"), QStringLiteral("kzqpw"))) {
        std::fprintf(stderr, "could not connect to the test server: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    print("SQL Server test server", measure(server, 2), 300);
    variantsOn(server, "SQL Server test server", QStringLiteral("tsql"));
    return 0;
}

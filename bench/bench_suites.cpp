// SPDX-License-Identifier: GPL-3.0-or-later
// The exercises' test suites measured offline on SQLite: how many exercises
// have one, their databases and rows, the one-change variants of the
// answers told apart, those the practice file alone accepts and those still
// accepted with the suite, equivalent rewrites refused, and the time to
// build every suite (median of 3 builds).
#include "CourseSource.h"
#include "Suites.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_suites <course folder> <equivalents.tsv> <practice file's sql>...\n");
        return 2;
    }
    QStringList errors;
    const QList<Course::Directory> course = Course::readFolder(args.at(1), errors);
    sqlite3 *practice = Suites::practiceDatabase(args.mid(3), errors);
    Suites::Schema schema;
    if (errors.isEmpty())
        Suites::readSchema(practice, schema, errors);
    const Suites::Limits limits;
    QList<Suites::Exercise> exercises;
    QList<qint64> times;
    for (int run = 0; run < 3 && errors.isEmpty(); ++run) {
        QElapsedTimer timer;
        timer.start();
        exercises = Suites::build(course, practice, schema, limits, errors);
        times.append(timer.elapsed());
    }
    QFile file(args.at(2));
    if (!file.open(QIODevice::ReadOnly))
        errors.append(QStringLiteral("%1: 无法读取").arg(args.at(2)));
    const QList<Suites::Rewrite> rewrites = Suites::readRewrites(QString::fromUtf8(file.readAll()), errors);
    const Suites::Database practiceRows = Suites::readRows(practice, schema);
    sqlite3_close(practice);
    if (!errors.isEmpty()) {
        for (const QString &e : errors)
            std::fprintf(stderr, "bench_suites: %s\n", qPrintable(e));
        return 1;
    }

    int checked = 0, withSuite = 0, databases = 0, rows = 0, variants = 0, toldApart = 0, practiceOnly = 0,
        accepted = 0;
    QHash<int, QString> answers;
    QHash<int, QList<Suites::Database>> suites;
    for (const Suites::Exercise &ex : exercises) {
        answers.insert(ex.id, ex.answer);
        suites.insert(ex.id, ex.suite);
        if (!ex.unsuitable.isEmpty())
            continue;
        ++checked;
        withSuite += ex.suite.isEmpty() ? 0 : 1;
        databases += int(ex.suite.size());
        for (const Suites::Database &db : ex.suite)
            rows += int(db.size());
        for (const Suites::Exercise::Variant &v : ex.variants) {
            ++variants;
            toldApart += v.toldApart ? 1 : 0;
            practiceOnly += v.toldApart && !v.byPractice ? 1 : 0;
            accepted += v.toldApart && !v.byPractice && !v.bySuite ? 1 : 0;
        }
    }
    Suites::Engine engine(schema);
    const QStringList refused = Suites::refusedRewrites(engine, practiceRows, rewrites, answers, suites);
    std::sort(times.begin(), times.end());

    std::printf("suites  exercises with a suite %d of %d that can have one (%lld checked); %d databases, %d rows\n",
                withSuite, checked, static_cast<long long>(exercises.size()), databases, rows);
    std::printf("suites  variants told apart %d of %d; accepted by the practice file alone %d (%.1f%%); "
                "accepted with the suite %d   goal 0 %s\n",
                toldApart, variants, practiceOnly, toldApart ? 100.0 * practiceOnly / toldApart : 0.0, accepted,
                accepted == 0 ? "met" : "MISSED");
    std::printf("suites  equivalent rewrites refused %lld of %lld   goal 0 %s\n",
                static_cast<long long>(refused.size()), static_cast<long long>(rewrites.size()),
                refused.isEmpty() ? "met" : "MISSED");
    for (const QString &r : refused)
        std::printf("        %s\n", qPrintable(r));
    std::printf("suites  time to build every suite %lld ms (median of 3)\n", static_cast<long long>(times.at(1)));
    return 0;
}

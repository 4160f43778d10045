// SPDX-License-Identifier: GPL-3.0-or-later
// Writes data/suites/: for every checked exercise the small databases that
// tell its answer apart from the usual one-change mistakes the practice
// file cannot tell, the practice tables' schema, the variants and a README.
// Optionally checks a list of equivalent rewrites against the suites.
#include "CourseSource.h"
#include "Suites.h"

#include <sqlite3.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the checked exercises' test suites."));
    parser.addHelpOption();
    const QCommandLineOption courseOption(QStringLiteral("course"), QStringLiteral("Folder of course files (*.txt)."),
                                          QStringLiteral("folder"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder to write the suites to."),
                                       QStringLiteral("folder"));
    const QCommandLineOption equivalentsOption(QStringLiteral("equivalents"),
                                               QStringLiteral("Equivalent rewrites to check against the suites (TSV)."),
                                               QStringLiteral("file"));
    parser.addOptions({courseOption, outOption, equivalentsOption});
    parser.addPositionalArgument(QStringLiteral("sql"), QStringLiteral("The practice file's SQL files, in order."));
    parser.process(app);
    if (parser.positionalArguments().isEmpty() || !parser.isSet(courseOption)) {
        std::fprintf(stderr,
                     "usage: qorvex_makesuites --course dir [--out dir] [--equivalents file.tsv] file.sql...\n");
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    QStringList errors;
    QList<Course::Directory> course = Course::readFolder(parser.value(courseOption), errors);
    sqlite3 *practice = Suites::practiceDatabase(parser.positionalArguments(), errors);
    Suites::Schema schema;
    if (errors.isEmpty())
        Suites::readSchema(practice, schema, errors);
    const Suites::Limits limits;
    QList<Suites::Exercise> exercises;
    if (errors.isEmpty())
        exercises = Suites::build(course, practice, schema, limits, errors);
    const Suites::Database practiceRows = Suites::readRows(practice, schema);
    sqlite3_close(practice);
    const qint64 buildMs = timer.elapsed();

    if (errors.isEmpty() && parser.isSet(outOption)) {
        const QString folder = parser.value(outOption);
        QDir dir(folder);
        dir.mkpath(QStringLiteral("."));
        // Suites of exercises that no longer need one go.
        for (const QString &old : dir.entryList({QStringLiteral("[0-9][0-9][0-9].sql")}, QDir::Files))
            dir.remove(old);
        for (const auto &file : Suites::files(schema, exercises, limits)) {
            QSaveFile out(dir.filePath(file.first));
            if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != file.second.size() || !out.commit())
                errors.append(QStringLiteral("%1: 无法写入").arg(out.fileName()));
        }
    }

    int refused = -1;
    if (errors.isEmpty() && parser.isSet(equivalentsOption)) {
        QFile file(parser.value(equivalentsOption));
        if (!file.open(QIODevice::ReadOnly)) {
            errors.append(QStringLiteral("%1: 无法读取").arg(file.fileName()));
        } else {
            const QList<Suites::Rewrite> rewrites = Suites::readRewrites(QString::fromUtf8(file.readAll()), errors);
            QHash<int, QString> answers;
            QHash<int, QList<Suites::Database>> suites;
            for (const Suites::Exercise &ex : exercises) {
                answers.insert(ex.id, ex.answer);
                suites.insert(ex.id, ex.suite);
            }
            Suites::Engine engine(schema);
            const QStringList refusals = Suites::refusedRewrites(engine, practiceRows, rewrites, answers, suites);
            for (const QString &r : refusals)
                std::printf("qorvex_makesuites: 等价写法被判为不同：%s\n", qPrintable(r));
            refused = int(refusals.size());
            std::printf("qorvex_makesuites: equivalent rewrites %lld, refused %d\n",
                        static_cast<long long>(rewrites.size()), refused);
        }
    }

    if (!errors.isEmpty()) {
        for (const QString &e : errors)
            std::fprintf(stderr, "qorvex_makesuites: %s\n", qPrintable(e));
        return 1;
    }

    int withSuite = 0, databases = 0, rows = 0, variants = 0, toldApart = 0, practiceOnly = 0, accepted = 0;
    int candidates = 0;
    for (const Suites::Exercise &ex : exercises) {
        if (!ex.unsuitable.isEmpty()) {
            std::printf("qorvex_makesuites: 第 %d 题（%s）没有检验数据：%s\n", ex.id, qPrintable(ex.name),
                        qPrintable(ex.unsuitable));
            continue;
        }
        withSuite += ex.suite.isEmpty() ? 0 : 1;
        databases += int(ex.suite.size());
        candidates += ex.candidates;
        for (const Suites::Database &db : ex.suite)
            rows += int(db.size());
        for (const Suites::Exercise::Variant &v : ex.variants) {
            ++variants;
            toldApart += v.toldApart ? 1 : 0;
            practiceOnly += v.toldApart && !v.byPractice ? 1 : 0;
            accepted += v.toldApart && !v.byPractice && !v.bySuite ? 1 : 0;
            if (v.toldApart && !v.byPractice && !v.bySuite)
                std::printf("qorvex_makesuites: 第 %d 题仍被接受的变体：%s\n", ex.id, qPrintable(v.mutant.text));
        }
    }
    std::printf("qorvex_makesuites: %lld checked exercises, %d with a suite, %d databases, %d rows\n",
                static_cast<long long>(exercises.size()), withSuite, databases, rows);
    std::printf("qorvex_makesuites: variants %d, told apart %d, of those accepted by the practice file alone %d, "
                "accepted with the suite %d\n",
                variants, toldApart, practiceOnly, accepted);
    std::printf("qorvex_makesuites: %d candidate databases tried, built in %lld ms\n", candidates,
                static_cast<long long>(buildMs));
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairRunner.h"

#include "ExerciseChecker.h"
#include "SuiteCheck.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SelectClauses.h"
#include "components/sql/SqlTokens.h"
#include "exercises/rules/ExerciseRules.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

namespace {

/// The learner's query's result on the practice data, as the grid shows it.
bool resultOf(DatabaseConnection &connection, const QString &sql, ExerciseRules::Result &out, QStringList *names)
{
    ReadOnlyRun run(connection);
    RecordSet records;
    if (!run.open(sql, records))
        return false;
    out = ExerciseChecker::shown(records);
    if (names)
        *names = records.fieldNames();
    records.close();
    run.finish();
    return true;
}

/// The columns of the tables the query reads, each once.
QStringList columnsOf(DatabaseConnection &connection, const QString &sql)
{
    const SelectClauses::Statement statement = SelectClauses::cut(sql, connection.dialect());
    QStringList out;
    QSet<QString> seen;
    if (!statement.ok)
        return out;
    for (const SelectClauses::Core &core : statement.branches)
        for (const SelectClauses::Source &source : core.sources) {
            if (source.derived)
                continue;
            const SqlTokens name(source.table.text(sql), connection.dialect());
            int i = 0;
            while (name.at(i + 1).is(u".") && name.at(i + 2).isName())
                i += 2;
            if (!name.at(i).isName())
                continue;
            for (const SchemaColumn &column : DatabaseSchema::columns(connection, name.at(i).name))
                if (!seen.contains(column.name.toUpper())) {
                    seen.insert(column.name.toUpper());
                    out.append(column.name);
                }
        }
    return out;
}

} // namespace

Repair Repair::find(DatabaseConnection &connection, SuiteCheck &suites, int itemId, const QString &mine,
                    const QString &answer, int limitMs)
{
    Repair out;
    QElapsedTimer clock;
    clock.start();
    const SqlDialect dialect = connection.dialect();
    const ExerciseRules::AnswerReading reading = ExerciseRules::readAnswer(answer, dialect);
    ExerciseRules::Result answerResult;
    QStringList answerNames;
    if (!reading.readOnly || !resultOf(connection, answer, answerResult, &answerNames))
        return out;
    QList<int> sortColumns;
    if (!ExerciseRules::sortColumns(reading, answerNames, sortColumns))
        sortColumns.clear();
    const bool hasSuite = !suites.suite(itemId).isEmpty();
    QSet<QString> seen{mine};

    auto agrees = [&](const QString &sql) {
        ++out.tried;
        ExerciseRules::Result result;
        if (!resultOf(connection, sql, result, nullptr))
            return false;
        if (!ExerciseRules::resultDifference(result, answerResult, reading.ordered, sortColumns).same())
            return false;
        if (!hasSuite)
            return true;
        const SuiteCheck::Outcome outcome = suites.check(connection, itemId, sql, answer, reading);
        return outcome.judged && !outcome.differs();
    };
    auto tryEdit = [&](const QList<RepairSearch::Edit> &edits) {
        const QString sql = RepairSearch::applied(mine, edits);
        if (seen.contains(sql) || !ExerciseRules::readAnswer(sql, dialect).readOnly)
            return false;
        seen.insert(sql);
        if (!agrees(sql))
            return false;
        out.found = true;
        out.edits = edits;
        out.query = sql;
        return true;
    };

    // A try is begun only when the longest so far still fits in the limit.
    qint64 longest = 0;
    auto timeLeft = [&]() { return clock.elapsed() + longest <= limitMs; };
    auto tryEdits = [&](const QList<RepairSearch::Edit> &edits) {
        const qint64 began = clock.elapsed();
        const bool agreed = tryEdit(edits);
        longest = std::max(longest, clock.elapsed() - began);
        return agreed;
    };
    const QList<RepairSearch::Edit> singles =
        RepairSearch::singleEdits(mine, answer, dialect, columnsOf(connection, mine));
    for (const RepairSearch::Edit &edit : singles) {
        if (!timeLeft()) {
            out.timedOut = true;
            return out;
        }
        if (tryEdits({edit}))
            return out;
    }
    for (int i = 0; i < singles.size(); ++i)
        for (int j = i + 1; j < singles.size(); ++j) {
            if (singles[i].overlaps(singles[j]))
                continue;
            if (!timeLeft()) {
                out.timedOut = true;
                return out;
            }
            if (tryEdits({singles[i], singles[j]}))
                return out;
        }
    return out;
}

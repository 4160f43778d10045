// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExerciseChecker.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/files/DatabaseKey.h"
#include "components/grid/GridControl.h"
#include "components/state/ProgramState.h"
#include "execution/RunOutcome.h"
#include "exercises/ExerciseProgress.h"
#include "exercises/SuiteCheck.h"
#include "exercises/rules/ExerciseAttempt.h"

#include <algorithm>

namespace {

// Both the learner's and the answer's rows in the same form, row by row.
template <typename CellOf>
ExerciseRules::Result rowsOf(const RecordSet &records, CellOf cellOf)
{
    ExerciseRules::Result r;
    r.columns = records.fieldCount();
    const int count = records.recordCount();
    r.rows.reserve(std::max(0, count));
    for (int row = 0; row < count; ++row) {
        QStringList cells;
        cells.reserve(r.columns);
        for (int field = 0; field < r.columns; ++field)
            cells.append(records.isNull(row, field) ? QString() : cellOf(row, field));
        r.rows.append(cells);
    }
    return r;
}

} // namespace

ExerciseChecker::ExerciseChecker(const ExerciseCheckerControls &controls, ExerciseProgress &progress)
    : m_c(controls)
    , m_progress(progress)
    , m_suites(std::make_unique<SuiteCheck>())
{
}

ExerciseChecker::~ExerciseChecker() = default;

ExerciseRules::ResultDifference ExerciseChecker::difference(const ExerciseRules::AnswerReading &reading,
                                                            const Side &mine, const Side &answer,
                                                            const QStringList &answerNames)
{
    if (mine.columns != answer.columns || mine.rows != answer.rows)
        return ExerciseRules::shapeDifference(mine.columns, mine.rows, answer.columns, answer.rows);
    QList<int> sortColumns;
    if (!ExerciseRules::sortColumns(reading, answerNames, sortColumns))
        sortColumns.clear();
    return ExerciseRules::resultDifference(mine.cells(), answer.cells(), reading.ordered, sortColumns);
}

const ExerciseRules::AnswerReading &ExerciseChecker::reading(int itemId, const QString &answer)
{
    // The answer comes from the database, which a teacher may edit while
    // the program runs: a changed text is read again. It is read in the
    // dialect of the connection it runs on.
    const SqlDialect dialect = m_c.数据库连接->dialect();
    auto found = m_answers.find(itemId);
    if (found == m_answers.end() || found->text != answer || found->dialect != dialect)
        found = m_answers.insert(itemId, ReadAnswer{answer, dialect, ExerciseRules::readAnswer(answer, dialect)});
    return found->reading;
}

ExerciseRules::Result ExerciseChecker::shown(const RecordSet &records)
{
    return rowsOf(records, [&records](int row, int field) {
        return ExerciseRules::displayedValue(records.fieldType(field), records.textAt(row, field), false);
    });
}

ExerciseRules::Result ExerciseChecker::shown(const RecordSet &records, const GridControl &grid)
{
    if (grid.rowCount() != records.recordCount() + 1 || grid.columnCount() != records.fieldCount())
        return shown(records);
    return rowsOf(records, [&grid](int row, int field) {
        // An empty cell reads as a null text; only a NULL may be one here.
        const QString text = grid.getCell(row + 1, field);
        return text.isNull() ? QStringLiteral("") : text;
    });
}

bool ExerciseChecker::sameStatement(const QString &a, const QString &b)
{
    QString x = a.simplified();
    QString y = b.simplified();
    while (x.endsWith(QLatin1Char(';')))
        x = x.chopped(1).trimmed();
    while (y.endsWith(QLatin1Char(';')))
        y = y.chopped(1).trimmed();
    return x == y;
}

void ExerciseChecker::afterRun(const RunOutcome &outcome)
{
    if (!outcome.isQuery())
        return;
    m_attempt = false;
    m_verdict = outcome.succeeded ? check(outcome) : ExerciseVerdict();
    m_checkedText = outcome.text;
}

ExerciseVerdict ExerciseChecker::check(const RunOutcome &outcome)
{
    const ProgramState &state = *m_c.state;
    const int itemId = state.currentItemId.toInt();
    if (itemId <= 0 || sameStatement(outcome.text, state.currentSql))
        return {};
    const Exercise exercise = exerciseOf(m_c.数据库连接, itemId);
    if (!exercise.found)
        return exercise.hidden ? checkWithoutAnswer(outcome, itemId) : ExerciseVerdict();
    // Only a single query that changes nothing can solve an exercise: a
    // text that also wrote (INSERT … RETURNING, UPDATE … OUTPUT, a second
    // statement) changed the data it is compared on.
    if (!outcome.singleReadOnlySelect)
        return ExerciseVerdict::mineNotReadOnly();
    // A query that reads none of the answer's tables (the transaction
    // count, a constant, another table) is no try at the exercise: it gets
    // no verdict, so a constant that happens to equal the answer's result
    // solves nothing and the class's record counts only real attempts.
    if (!ExerciseRules::isAttempt(outcome.text, exercise.answer, m_c.数据库连接->dialect()))
        return {};
    m_attempt = true;
    const ExerciseRules::AnswerReading answerReading = reading(itemId, exercise.answer);
    // Only a query that can change nothing runs beside the learner's: the
    // answer comes from the database, which a teacher may have edited.
    if (!answerReading.readOnly)
        return ExerciseVerdict::answerNotReadOnly();
    RecordSet answer;
    if (!ReadOnlyRun::openOnce(*m_c.数据库连接, exercise.answer, answer))
        return ExerciseVerdict::answerFailed();
    const RecordSet &mine = *m_c.记录集;
    const ExerciseRules::ResultDifference difference = ExerciseChecker::difference(
        answerReading, {mine.fieldCount(), mine.recordCount(), [&] { return shown(mine, *m_c.高级表格1); }},
        {answer.fieldCount(), answer.recordCount(), [&] { return shown(answer); }}, answer.fieldNames());
    answer.close();
    if (!difference.same())
        return ExerciseVerdict::differs(difference);
    // The same rows on the practice data may be luck: the exercise's other
    // data tells a wrong query that happens to agree here apart.
    const SuiteCheck::Outcome elsewhere =
        m_suites->check(*m_c.数据库连接, itemId, outcome.text, exercise.answer, answerReading);
    if (elsewhere.differs())
        return elsewhere.error.isEmpty() ? ExerciseVerdict::differsElsewhere(elsewhere.difference, elsewhere.database)
                                         : ExerciseVerdict::failsElsewhere(elsewhere.error, elsewhere.database);
    markSolved(itemId);
    return ExerciseVerdict::solved();
}

ExerciseVerdict ExerciseChecker::checkWithoutAnswer(const RunOutcome &outcome, int itemId)
{
    if (!outcome.singleReadOnlySelect)
        return ExerciseVerdict::mineNotReadOnly();
    // Without the answer's text neither its tables (what makes a query an
    // attempt) nor its order are known: every query counts, in any order.
    m_attempt = true;
    RecordSet answer;
    answer.bindConnection(m_c.数据库连接);
    if (!answer.open(QStringLiteral("EXEC ")
                     + ProgramTables::named(ConnectionKind::Odbc, ProgramTables::answerRowsProcedure)
                     + QStringLiteral(" @编号 = ") + QString::number(itemId))
        || answer.fieldCount() == 0)
        return ExerciseVerdict::answerFailed();
    const RecordSet &mine = *m_c.记录集;
    const bool sameShape = mine.fieldCount() == answer.fieldCount() && mine.recordCount() == answer.recordCount();
    const ExerciseRules::ResultDifference difference = sameShape
        ? ExerciseRules::resultDifference(shown(mine, *m_c.高级表格1), shown(answer), false, {})
        : ExerciseRules::shapeDifference(mine.fieldCount(), mine.recordCount(), answer.fieldCount(),
                                         answer.recordCount());
    answer.close();
    if (!difference.same())
        return ExerciseVerdict::differs(difference);
    markSolved(itemId);
    return ExerciseVerdict::solved();
}

void ExerciseChecker::markSolved(int itemId)
{
    if (verdictHidden && verdictHidden(itemId))
        return;
    const ProgramState &state = *m_c.state;
    m_progress.markSolved(DatabaseKey::ofLearner(state.sqlServerMode, state.serverAddress, state.serverName,
                                                 state.serverDatabase, state.serverUser),
                          itemId, state.currentItemName);
}

bool ExerciseChecker::compareWithAnswer(Comparison &out)
{
    const int itemId = m_c.state->currentItemId.toInt();
    const Exercise exercise = exerciseOf(m_c.数据库连接, itemId);
    if (!exercise.found)
        return false;
    const ExerciseRules::AnswerReading answerReading = reading(itemId, exercise.answer);
    if (!answerReading.readOnly)
        return false;
    RecordSet answer;
    if (!ReadOnlyRun::openOnce(*m_c.数据库连接, exercise.answer, answer))
        return false;
    const RecordSet &mine = *m_c.记录集;
    out.mineNames = mine.fieldNames();
    out.mine = shown(mine, *m_c.高级表格1);
    out.answerNames = answer.fieldNames();
    out.answer = shown(answer);
    answer.close();
    out.ordered = answerReading.ordered;
    out.mineText = m_checkedText;
    out.answerText = exercise.answer;
    if (!ExerciseRules::sortColumns(answerReading, out.answerNames, out.sortColumns))
        out.sortColumns.clear();
    return true;
}

bool ExerciseChecker::readOnlyAnswer(QString &answer)
{
    const int itemId = m_c.state->currentItemId.toInt();
    const Exercise exercise = exerciseOf(m_c.数据库连接, itemId);
    if (!exercise.found || !reading(itemId, exercise.answer).readOnly)
        return false;
    answer = exercise.answer;
    return true;
}

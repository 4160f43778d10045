// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchBase.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/schema/DatabaseSchema.h"
#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/SuiteCheck.h"

#include <QHash>

#include <algorithm>

namespace Counterexample {

namespace {

// True when any keyword token in the text is LIMIT or TOP and the text has no ORDER BY. Such a
// query returns whichever rows the engine picks, so its result need not be the same on every run.
bool hasLimitWithoutOrder(QStringView sql, SqlDialect dialect)
{
    // Once set, this stays set: a LIMIT or TOP anywhere in the text counts, a subquery's included.
    bool limit = false;
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect))
        if (token.kind == SqlTokens::Kind::Keyword && (token.word == u"LIMIT" || token.word == u"TOP"))
            limit = true;
    return limit && !ExerciseRules::hasOrderBy(sql, dialect);
}

/// The first name of the catalogue the text reads, as written.
QString catalogueName(QStringView sql, SqlDialect dialect)
{
    // Returns the text of the first name, word or @@ token that fails readsOnlyTables when read
    // alone. The result is empty when no token fails it; repeatable uses it to name what a query
    // reads.
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect))
        if ((token.isName() || token.isWord() || token.text.startsWith(u"@@"))
            && !ExerciseSuite::readsOnlyTables(token.text, dialect))
            return token.text.toString();
    return {};
}

} // namespace

// Example: names {a, b} with prefix "t." give "t." plus quoted a, then ", ", then "t." plus quoted
// b. An empty list gives an empty string.
QString nameList(SqlDialect dialect, const QStringList &names, const QString &prefix)
{
    QStringList out;
    for (const QString &name : names)
        out.append(prefix + SqlText::name(dialect, name));
    return out.join(QStringLiteral(", "));
}

// Only tokens the tokenizer marks as names count. Upper-casing makes "Orders" and "ORDERS" one
// entry, so lookups in the set ignore case.
QSet<QString> namesIn(QStringView sql, SqlDialect dialect)
{
    QSet<QString> names;
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect))
        if (token.isName())
            names.insert(token.name.toUpper());
    return names;
}

// The loop strips every trailing semicolon, with blanks between them: "SELECT 1 ; ;" gives "SELECT
// 1".
QString inner(const QString &sql)
{
    QString body = sql.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body = body.chopped(1).trimmed();
    return body;
}

// Example: index 2 gives "#qx_cex_2"; startTable's names never clash with these.
QString tempTable(int index)
{
    return QStringLiteral("#qx_cex_%1").arg(index);
}

QString startTable(int index)
{
    return QStringLiteral("#qx_cex_start_%1").arg(index);
}

bool suiteRowsInto(DatabaseConnection &db, const QString &temp, const QString &like, const QString &name,
                   const ExerciseSuite::Database &start)
{
    // The DROP comes first so a table left by an earlier try cannot make SELECT INTO fail. WHERE 1
    // = 0 copies the columns of like and no rows.
    if (!db.executeSql(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp))
        || !db.executeSql(QStringLiteral("SELECT * INTO %1 FROM %2 WHERE 1 = 0").arg(temp, like)))
        return false;
    // Every table whose name matches, ignoring case, gets its own INSERT into temp.
    for (const ExerciseSuite::TableRows &rows : start.tables) {
        if (rows.table.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A one-table database makes insertsFor write only these rows, and the lambda sends every
        // table name to temp.
        ExerciseSuite::Database one;
        one.tables.append(rows);
        QString insert = one.insertsFor(db.dialect(), [&temp](const QString &) { return temp; }).trimmed();
        insert.chop(1); // the semicolon: one statement
        // When there are no rows to insert, the INSERT is empty and is skipped rather than treated
        // as a failure.
        if (!insert.isEmpty() && !db.executeSql(insert))
            return false;
    }
    return true;
}

// Example: keyColumns {id, code} and keys {{"1", null}} give "(id = <text of 1> AND code IS
// NULL)". A key shorter than keyColumns reads its missing values as NULL, because value() returns
// a null string. No keys give an empty string.
QString rowsByKey(SqlDialect dialect, const QStringList &keyColumns, const QList<QStringList> &keys)
{
    QStringList rows;
    for (const QStringList &key : keys) {
        QStringList parts;
        for (int c = 0; c < keyColumns.size(); ++c)
            parts.append(key.value(c).isNull() ? SqlText::name(dialect, keyColumns[c]) + QStringLiteral(" IS NULL")
                                               : SqlText::name(dialect, keyColumns[c]) + QStringLiteral(" = ")
                                 + SqlText::nationalText(dialect, key.value(c)));
        rows.append(QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
    }
    return rows.join(QStringLiteral(" OR "));
}

// Relations that share relation.key fold into one ForeignKey, in the order each key first appears.
// A relation with either table unknown to indexOf (negative index) is skipped.
QList<ForeignKey> foreignKeys(const QList<SchemaRelation> &relations,
                              const std::function<int(const QString &)> &indexOf)
{
    QList<ForeignKey> keys;
    QHash<int, qsizetype> byKey; // a relation's key -> its place in keys
    for (const SchemaRelation &relation : relations) {
        const int child = indexOf(relation.fromTable);
        const int parent = indexOf(relation.toTable);
        if (child < 0 || parent < 0)
            continue;
        if (!byKey.contains(relation.key)) {
            byKey.insert(relation.key, keys.size());
            keys.append({child, parent, {}, {}});
        }
        // Columns are appended in relation order, so from[i] pairs with to[i]. Example: two
        // relations with key 7, a.x to b.p and a.y to b.q, give one key with from {x, y} and to
        // {p, q}.
        ForeignKey &key = keys[byKey.value(relation.key)];
        key.from.append(relation.fromColumn);
        key.to.append(relation.toColumn);
    }
    return keys;
}

// child and parent go into the text as given, not quoted, and child also qualifies the column
// names. IS NOT NULL on every key column keeps a row with any NULL in its key.
QString orphanDelete(SqlDialect dialect, const ForeignKey &key, const QString &child, const QString &parent)
{
    QStringList present;
    QStringList match;
    for (int i = 0; i < key.from.size(); ++i) {
        present.append(child + QLatin1Char('.') + SqlText::name(dialect, key.from[i]) + QStringLiteral(" IS NOT NULL"));
        match.append(QStringLiteral("p.") + SqlText::name(dialect, key.to[i]) + QStringLiteral(" = ") + child
                     + QLatin1Char('.') + SqlText::name(dialect, key.from[i]));
    }
    return QStringLiteral("DELETE FROM %1 WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 AS p WHERE %4)")
        .arg(child, present.join(QStringLiteral(" AND ")), parent, match.join(QStringLiteral(" AND ")));
}

// m_reading is read from the answer as given, before atMoment rewrites it.
SearchBase::SearchBase(DatabaseConnection &db, const Input &input)
    : m_db(db)
    , m_in(input)
    , m_reading(ExerciseRules::readAnswer(input.answer, db.dialect()))
{
    // Both queries read the clock at one moment, the same on every run:
    // a query over 'now' is compared with the answer at that moment.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // The moment is cut to whole seconds. m_in keeps the rewritten queries; m_mine and m_answer
    // start as copies that an engine may change.
    m_in.mine = atMoment(input.mine, db.dialect(), moment);
    m_in.answer = atMoment(input.answer, db.dialect(), moment);
    m_mine = m_in.mine;
    m_answer = m_in.answer;
    // The budget in overTime counts from here.
    m_timer.start();
}

bool SearchBase::stopRequested()
{
    // watch is polled on each call. Once it answers true, m_watchStopped stays set, so every later
    // call reports a stop.
    if (m_in.watch && m_in.watch())
        m_watchStopped = true;
    return m_watchStopped || (m_in.cancel && m_in.cancel->load());
}

// The catalogue check runs over both queries before the function check. A query that does both is
// therefore reported as ReadsCatalogue, and the learner's query is always looked at before the
// answer.
bool SearchBase::repeatable(Found &found, SqlDialect dialect)
{
    // The catalogue is no table's rows: no copy of rows holds it.
    for (const QString &sql : {m_in.mine, m_in.answer}) {
        if (!ExerciseSuite::readsOnlyTables(sql, dialect)) {
            found.outcome = Found::Outcome::ReadsCatalogue;
            found.error = catalogueName(sql, dialect);
            found.sentence = sentence(found);
            return false;
        }
    }
    for (const QString &sql : {m_in.mine, m_in.answer}) {
        const QString function = nonRepeatable(sql, dialect);
        if (!function.isEmpty()) {
            found.outcome = Found::Outcome::NonRepeatable;
            found.error = function;
            found.sentence = sentence(found);
            return false;
        }
    }
    return true;
}

bool SearchBase::limitWithoutOrder(SqlDialect dialect) const
{
    return hasLimitWithoutOrder(m_in.mine, dialect) || hasLimitWithoutOrder(m_in.answer, dialect);
}

void SearchBase::stopLongStatements()
{
    // The handler returns true once a stop is asked or the budget is spent. It also sets
    // m_stopped, so shrink takes that try as no proof. finish removes the handler.
    m_db.setProgressHandler([this] {
        if (stopRequested() || overTime()) {
            m_stopped = true;
            return true;
        }
        return false;
    });
}

// The learner's query runs first. If it fails in a way failedOnData rejects, the answer never
// runs. If it fails on the rows, the answer still runs: an answer failure gives Failed, and a
// successful answer gives MineFails.
Check SearchBase::open(RecordSet &mine, RecordSet &answer)
{
    m_mineError.clear();
    // Each query and, when it fails, the database's report of it.
    const auto run = [this](const QString &sql, RecordSet &records, DatabaseError &failure) {
        // With a scope, both queries run through it, and its message wins. The connection's last
        // error fills in only an empty message.
        if (m_scope) {
            if (m_scope->open(sql, records))
                return true;
            failure = m_scope->error();
            m_error = failure.message.isEmpty() ? m_db.lastError() : failure.message;
            return false;
        }
        records.bindConnection(&m_db);
        if (records.open(sql))
            return true;
        failure = m_db.lastErrorDetail();
        m_error = m_db.lastError();
        return false;
    };
    DatabaseError mineFailure;
    const bool mineRan = run(m_mine, mine, mineFailure);
    if (!mineRan && !failedOnData(mineFailure))
        return Check::Failed;
    // Kept because running the answer can overwrite m_error.
    const QString mineError = m_error;
    DatabaseError answerFailure;
    if (!run(m_answer, answer, answerFailure)) {
        // Once set, this stays set over later tries.
        m_answerFailedToo = m_answerFailedToo || !mineRan;
        return Check::Failed;
    }
    if (mineRan)
        return Check::Same;
    m_error = mineError;
    m_mineError = mineFailure.message.trimmed();
    return Check::MineFails;
}

// Engines may override this; the base asks the shared suite rule.
bool SearchBase::failedOnData(const DatabaseError &error)
{
    // A statement the time limit or the cancel stopped reports itself
    // cancelled: that says nothing of the rows.
    return SuiteCheck::failedOnData(error);
}

QList<int> SearchBase::sortColumns(const RecordSet &answer) const
{
    // The result columns the answer's ORDER BY sorts on; none when it has
    // none or sorts on an expression.
    QList<int> columns;
    // When the reading gives no usable sort, anything partly written is dropped.
    if (!ExerciseRules::sortColumns(m_reading, answer.fieldNames(), columns))
        columns.clear();
    return columns;
}

Check SearchBase::compare()
{
    RecordSet mine;
    RecordSet answer;
    // MineFails and Failed pass through unchanged.
    if (const Check ran = open(mine, answer); ran != Check::Same)
        return ran;
    // Results of other shapes differ without a cell read.
    using ExerciseRules::shapeDifference;
    // A shape check first, so results of different shapes are never read cell by cell.
    if (!shapeDifference(mine.fieldCount(), mine.recordCount(), answer.fieldCount(), answer.recordCount()).same())
        return Check::Differs;
    const ExerciseRules::ResultDifference difference = ExerciseRules::resultDifference(
        ExerciseChecker::shown(mine), ExerciseChecker::shown(answer), m_reading.ordered, sortColumns(answer));
    return difference.same() ? Check::Same : Check::Differs;
}

Check SearchBase::checkFully(Found &found)
{
    RecordSet mine;
    RecordSet answer;
    const Check ran = open(mine, answer);
    if (ran == Check::Failed)
        return ran;
    // The answer's side is filled even when the learner's query fails.
    found.answerNames = answer.fieldNames();
    found.answer = ExerciseChecker::shown(answer);
    found.ordered = m_reading.ordered;
    found.sortColumns = sortColumns(answer);
    if (ran == Check::MineFails) {
        // No result of the learner's to compare: its failure is the finding.
        found.mineNames.clear();
        found.mine = {};
        found.difference = {};
        found.resultDifference = {};
        found.mineError = m_mineError;
        return ran;
    }
    found.mineError.clear();
    found.mineNames = mine.fieldNames();
    found.mine = ExerciseChecker::shown(mine);
    // A cell difference is computed only when the column lists match. Otherwise resultDifference
    // works from an empty Difference.
    found.difference = found.mine.columns == found.answer.columns
        ? ExerciseRules::difference(found.mine, found.answer, found.ordered, found.sortColumns)
        : ExerciseRules::Difference();
    found.resultDifference = ExerciseRules::resultDifference(found.mine, found.answer, found.difference);
    return found.resultDifference.same() ? Check::Same : Check::Differs;
}

// Example with n = 10: parts = 2 tries rows 0..5, then 5..10. If neither chunk can go, parts = 4
// tries 0..2, 2..5, 5..7 and 7..10. After a removal, size() is read again and parts drops by one,
// but not below 2.
void SearchBase::shrink(Found &found, const std::function<int()> &size, const std::function<bool(int, int)> &without)
{
    int parts = 2;
    while (size() > 0) {
        const int n = size();
        parts = std::min(parts, n);
        bool removed = false;
        for (int p = 0; p < parts && !removed; ++p) {
            if (halted()) {
                found.cutShort = true;
                return;
            }
            // qint64 keeps n * p from overflowing int.
            const int from = int(qint64(n) * p / parts);
            const int to = int(qint64(n) * (p + 1) / parts);
            if (to > from && without(from, to)) {
                removed = true;
                parts = std::max(parts - 1, 2);
            } else if (m_stopped) {
                // A try the time limit stopped proves nothing.
                found.cutShort = true;
                return;
            }
        }
        if (removed)
            continue;
        // With parts equal to n, every chunk is one row, and none of them could go.
        if (parts >= n)
            break;
        parts = std::min(parts * 2, n);
    }
    // Single rows none of which can go, or nothing left and still different
    // (the empty tables).
    found.minimal = true;
}

// second is thrown away; found keeps the first run's results. Both runs must match m_goal.
bool SearchBase::confirmed(Found &found)
{
    Found second;
    const Check once = checkFully(found);
    const Check twice = checkFully(second);
    if (kept(once) && kept(twice))
        return true;
    // When a run Failed, m_error keeps what open wrote. The message that the two runs disagree is
    // set only when both runs gave an answer.
    if (once != Check::Failed && twice != Check::Failed)
        m_error = QStringLiteral("两次执行的结果不一致");
    return false;
}

Table SearchBase::shown(const QString &name, const QStringList &columns, const QString &select)
{
    Table table;
    table.name = name;
    table.columns = columns;
    RecordSet rows;
    rows.bindConnection(&m_db);
    // If the select fails, the table still returns its name and columns, with no rows and no
    // error.
    if (rows.open(select))
        table.rows = ExerciseChecker::shown(rows).rows;
    return table;
}

Found SearchBase::finish(Found &found, Found::Outcome outcome)
{
    // The handler is cleared so later statements on m_db are not stopped by this search.
    m_db.setProgressHandler({});
    found.outcome = outcome;
    found.tries = m_tries;
    // Both queries failing is reported only when the search looked for MineFails.
    found.answerFailedToo = m_goal == Check::MineFails && m_answerFailedToo;
    if (outcome != Found::Outcome::Found)
        found.error = m_error;
    found.sentence = sentence(found);
    return found;
}

} // namespace Counterexample

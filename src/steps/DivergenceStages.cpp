// SPDX-License-Identifier: GPL-3.0-or-later
// The stages of Divergence::find, one function each, in SQL's logical
// order: the rows up to HAVING matched by their base rows' keys, then the
// values, the order and the limit compared as the verdict compares them
// (the texts the grid shows), so a difference the verdict ignores is never
// named.
#include "DivergenceFinder.h"

#include "exercises/rules/ExerciseRules.h"

#include <algorithm>

namespace DivergenceFinding {

namespace {

using SelectClauses::JoinKind;

int groupOf(const TextMap<int> &groups, const QString &id)
{
    const auto found = groups.find(id);
    return found == groups.end() ? 0 : found->second;
}

QStringList distinctOf(const QStringList &rows)
{
    QStringList out;
    TextSet seen;
    for (const QString &row : rows)
        if (seen.insert(row).second)
            out.append(row);
    return out;
}

bool nullKey(const QString &key)
{
    const QStringList cells = key.split(cellSeparator);
    return std::all_of(cells.begin(), cells.end(), [](const QString &cell) { return cell == nullCell; });
}

/// The learner's source without its row in a row's identity, -1 for none.
int addedSource(const QString &id)
{
    const QStringList parts = id.split(sourceSeparator);
    for (int i = 0; i < parts.size(); ++i)
        if (nullKey(parts[i]))
            return i;
    return -1;
}

/// Rows read as the grid shows them, as the verdict's rules take them.
ExerciseRules::Result resultOf(const Rows &rows)
{
    return {rows.columns, rows.cells};
}

} // namespace

bool Finder::compareTables(Divergence &out)
{
    const QStringList mineTables = m_mine.tableKeys();
    const QStringList answerTables = m_answer.tableKeys();
    if (sameMultiset(mineTables, answerTables))
        return false;
    const QString detail = mineTables.size() != answerTables.size()
        ? QStringLiteral("你用了 %1 张表，答案用了 %2 张").arg(mineTables.size()).arg(answerTables.size())
        : QStringLiteral("你用的表和答案用的不同");
    out = said(Stage::From, detail, 0);
    return true;
}

bool Finder::matchRows(Matched &m)
{
    if (!load(m_mine, m.mine) || !load(m_answer, m.answer)) {
        m_reader.failed = true;
        return false;
    }
    for (int i = 0; i < m.mine.widths.size(); ++i)
        m.own.append(i);
    for (int row = 0; row < m.mine.keys.size(); ++row) {
        const QString id = identity(m.mine.keys[row], m.own);
        m.mineIds.append(id);
        m.mineGroupOf[id] = m.mine.groups[row];
        if (m.mine.contributes(row))
            m.mineContributing.append(id);
    }

    // The pairing of self-joined tables that differs least.
    qsizetype bestDifference = -1;
    for (const QList<int> &pairing : pairings()) {
        QStringList ids;
        QStringList contributing;
        for (int row = 0; row < m.answer.keys.size(); ++row) {
            ids.append(identity(m.answer.keys[row], pairing));
            if (m.answer.contributes(row))
                contributing.append(ids.last());
        }
        const qsizetype difference =
            minus(contributing, m.mineContributing).size() + minus(m.mineContributing, contributing).size();
        if (bestDifference < 0 || difference < bestDifference) {
            bestDifference = difference;
            m.pairing = pairing;
            m.answerIds = ids;
            m.answerContributing = contributing;
        }
        if (difference == 0)
            break;
    }
    if (bestDifference < 0)
        return false;
    for (int row = 0; row < m.answerIds.size(); ++row)
        m.answerGroupOf[m.answerIds[row]] = m.answer.groups[row];
    m.missing = minus(m.answerContributing, m.mineContributing);
    m.extra = minus(m.mineContributing, m.answerContributing);
    return true;
}

bool Finder::placeAtWhere(const Matched &m, AtWhere &at)
{
    const TextSet mineKept(m.mineIds.begin(), m.mineIds.end());
    const TextSet answerKept(m.answerIds.begin(), m.answerIds.end());
    // Rows WHERE (or an inner join's ON) decides: the answer's the learner
    // removed there, and the learner's the answer removed there.
    QStringList missingAtWhere;
    QStringList extraAtWhere;
    for (const QString &id : m.missing)
        if (!mineKept.contains(id))
            missingAtWhere.append(id);
    for (const QString &id : m.extra)
        if (!answerKept.contains(id))
            extraAtWhere.append(id);

    // Before WHERE, the joins: rows of the answer the learner's FROM never
    // made (its WHERE did not remove them), and rows an outer join added
    // (a source without its row) on either side. A single table's FROM
    // makes every row: only WHERE can have removed it.
    const bool oneTable = m_mine.core.sources.size() == 1;
    TextSet removedByMyWhere;
    if (!missingAtWhere.isEmpty() && m_mine.hasWhere() && !oneTable) {
        const Rows removed = readKeys(keyRows(m_mine, keySelect(m_mine), Through::From,
                                              QStringLiteral(" WHERE CASE WHEN (") + m_mine.clauses.where
                                                  + QStringLiteral(") THEN 0 ELSE 1 END = 1")));
        if (!removed.ok)
            return false;
        for (const QStringList &row : removed.cells)
            removedByMyWhere.insert(identity(keysOf(row, m.mine.widths), m.own));
    }
    // The learner's rows the answer's joins never made (an inner join's ON
    // removed them there): the learner's joins kept them, not its WHERE.
    TextSet madeByAnswer;
    bool answerMadeKnown = oneTable;
    if (!oneTable && std::any_of(extraAtWhere.begin(), extraAtWhere.end(), [](const QString &id) {
            return addedSource(id) < 0;
        })) {
        const Rows made = readKeys(keyRows(m_answer, keySelect(m_answer), Through::From));
        if (!made.ok)
            return false;
        for (const QStringList &row : made.cells)
            madeByAnswer.insert(identity(keysOf(row, m.answer.widths), m.pairing));
        answerMadeKnown = true;
    }
    // Rows an outer join adds (a source without its row) are judged at that
    // join, whatever WHERE did with them.
    for (const QString &id : missingAtWhere) {
        if (const int source = oneTable ? -1 : addedSource(id); source >= 0) {
            at.addedMissing.append(id);
            if (at.joinSource < 0)
                at.joinSource = source;
        } else if (oneTable || removedByMyWhere.contains(id)) {
            at.whereMissing.append(id);
        } else {
            at.joinMissing.append(id);
        }
    }
    for (const QString &id : extraAtWhere) {
        if (const int source = addedSource(id); source >= 0) {
            at.addedExtra.append(id);
            if (at.joinSource < 0)
                at.joinSource = source;
        } else if (answerMadeKnown && !oneTable && !madeByAnswer.contains(id)) {
            at.joinExtra.append(id);
        } else {
            at.whereExtra.append(id);
        }
    }
    return true;
}

bool Finder::compareJoins(const AtWhere &at, Divergence &out)
{
    if (at.addedMissing.isEmpty() && at.joinMissing.isEmpty() && at.addedExtra.isEmpty() && at.joinExtra.isEmpty())
        return false;
    QStringList parts;
    if (!at.addedMissing.isEmpty())
        parts.append(QStringLiteral("你少了答案补上的 %1 行").arg(at.addedMissing.size()));
    if (!at.joinMissing.isEmpty())
        parts.append(QStringLiteral("你的连接去掉了答案保留的 %1 行").arg(at.joinMissing.size()));
    if (!at.addedExtra.isEmpty())
        parts.append(QStringLiteral("你补上了答案没有的 %1 行").arg(at.addedExtra.size()));
    if (!at.joinExtra.isEmpty())
        parts.append(QStringLiteral("你的连接保留了答案去掉的 %1 行").arg(at.joinExtra.size()));
    // The join of the source without its row; when that is the first
    // table (a RIGHT JOIN's left side) or rows are missing that no row
    // lacks, the learner's first outer join, else its first join.
    const QList<SelectClauses::Source> &sources = m_mine.core.sources;
    int source = at.joinSource;
    if (source <= 0) {
        source = -1;
        for (int i = 1; i < sources.size() && source < 0; ++i)
            if (sources[i].join == JoinKind::Left || sources[i].join == JoinKind::Right
                || sources[i].join == JoinKind::Full
                || (at.joinSource < 0 && (sources[i].on.present() || sources[i].join == JoinKind::Cross)))
                source = i;
        if (source < 0)
            source = sources.size() > 1 ? 1 : 0;
    }
    out = said(source > 0 ? Stage::Join : Stage::From, parts.join(QStringLiteral("，")), source);
    return true;
}

bool Finder::compareWhere(const Matched &m, const AtWhere &at, Divergence &out)
{
    // The learner's rows the answer removed at WHERE, making up whole groups
    // the learner's HAVING keeps: that condition may rightly be in HAVING.
    auto wholeGroups = [&](const QStringList &ids) {
        if (!m_mine.hasHaving() || ids.isEmpty())
            return false;
        QHash<int, int> counts;
        for (const QString &id : ids)
            ++counts[groupOf(m.mineGroupOf, id)];
        QHash<int, int> sizes;
        for (const QString &id : m.mineContributing)
            ++sizes[groupOf(m.mineGroupOf, id)];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (sizes.value(it.key()) != it.value())
                return false;
        return true;
    };
    const bool extraInHaving = at.whereMissing.isEmpty() && !m_mine.hasWhere() && wholeGroups(at.whereExtra);
    if ((at.whereMissing.isEmpty() && at.whereExtra.isEmpty()) || extraInHaving)
        return false;
    QStringList parts;
    if (!at.whereMissing.isEmpty())
        parts.append(QStringLiteral("你去掉了答案保留的 %1 行").arg(at.whereMissing.size()));
    if (!at.whereExtra.isEmpty())
        parts.append(QStringLiteral("你保留了答案去掉的 %1 行").arg(at.whereExtra.size()));
    out = said(Stage::Where, parts.join(QStringLiteral("，")));
    return true;
}

bool Finder::compareGroups(const Matched &m, Divergence &out)
{
    if (m_mine.grouped() != m_answer.grouped()) {
        // One groups and the other not: a HAVING over other groups keeps
        // other rows, and the grouping is what to mend first.
        if (m.missing.isEmpty() && m.extra.isEmpty())
            return false;
        QSet<int> groups;
        for (const int group : (m_mine.grouped() ? m.mine : m.answer).groups)
            groups.insert(group);
        out = said(Stage::GroupBy,
                   m_mine.grouped() ? QStringLiteral("你分成了 %1 组，答案没有分组").arg(groups.size())
                                    : QStringLiteral("你没有分组，答案分成了 %1 组").arg(groups.size()));
        return true;
    }
    if (!m_mine.grouped())
        return false;
    QHash<int, int> mineToAnswer;
    QHash<int, int> answerToMine;
    QSet<int> mineGroups;
    QSet<int> answerGroups;
    bool same = true;
    for (const auto &[id, mine] : m.mineGroupOf) {
        auto other = m.answerGroupOf.find(id);
        if (other == m.answerGroupOf.end())
            continue;
        const int answer = other->second;
        mineGroups.insert(mine);
        answerGroups.insert(answer);
        if (mineToAnswer.value(mine, answer) != answer || answerToMine.value(answer, mine) != mine)
            same = false;
        mineToAnswer.insert(mine, answer);
        answerToMine.insert(answer, mine);
    }
    if (same)
        return false;
    const QString detail = mineGroups.size() != answerGroups.size()
        ? QStringLiteral("你分成了 %1 组，答案分成了 %2 组").arg(mineGroups.size()).arg(answerGroups.size())
        : QStringLiteral("你的分组和答案的不同（都是 %1 组，组里的行不同）").arg(mineGroups.size());
    out = said(Stage::GroupBy, detail);
    return true;
}

bool Finder::compareHaving(const Matched &m, Divergence &out)
{
    if (m.missing.isEmpty() && m.extra.isEmpty())
        return false;
    auto groupsOf = [&m](const QStringList &ids) {
        QSet<int> groups;
        for (const QString &id : ids)
            groups.insert(groupOf(m.mineGroupOf, id));
        return groups.size();
    };
    QStringList parts;
    if (!m.missing.isEmpty())
        parts.append(
            QStringLiteral("你去掉了答案保留的 %1 组（%2 行）").arg(groupsOf(m.missing)).arg(m.missing.size()));
    if (!m.extra.isEmpty())
        parts.append(QStringLiteral("你保留了答案去掉的 %1 组（%2 行）").arg(groupsOf(m.extra)).arg(m.extra.size()));
    out = said(Stage::Having, parts.join(QStringLiteral("，")));
    return true;
}

bool Finder::compareRows(Divergence &out)
{
    if (compareTables(out))
        return true;
    Matched matched;
    if (!matchRows(matched))
        return false;
    AtWhere at;
    if (!placeAtWhere(matched, at))
        return false;
    return compareJoins(at, out) || compareWhere(matched, at, out) || compareGroups(matched, out)
        || compareHaving(matched, out);
}

bool Finder::compareValues(Divergence &out)
{
    const Rows mineRows = m_reader.read(query(m_mine, m_mine.clauses.columns, Through::Having), Cells::Shown);
    const Rows answerRows = m_reader.read(query(m_answer, m_answer.clauses.columns, Through::Having), Cells::Shown);
    if (!mineRows.ok || !answerRows.ok)
        return false;
    if (mineRows.columns != answerRows.columns) {
        out = said(Stage::Select, ExerciseRules::columnCountSentence(mineRows.columns, answerRows.columns));
        return true;
    }
    const QStringList mine = mineRows.joined();
    const QStringList answer = answerRows.joined();
    if (!sameMultiset(mine, answer)) {
        const TextSet mineSet(mine.begin(), mine.end());
        const TextSet answerSet(answer.begin(), answer.end());
        // The same values, some repeated: DISTINCT decides, if either has it.
        const bool repeatsOnly = mineSet == answerSet && (m_mine.core.distinct || m_answer.core.distinct);
        // Values from groups against values from rows: the grouping differs.
        if (!repeatsOnly && m_mine.grouped() != m_answer.grouped()) {
            out = said(Stage::GroupBy,
                       m_mine.grouped() ? QStringLiteral("按这样分组，结果的值和答案的不同")
                                        : QStringLiteral("结果的值和答案的不同"));
            return true;
        }
        if (!repeatsOnly) {
            out = said(Stage::Select,
                       ExerciseRules::resultDifference(resultOf(mineRows), resultOf(answerRows), false).sentence());
            return true;
        }
    }
    const QStringList mineDistinct = m_mine.core.distinct ? distinctOf(mine) : mine;
    const QStringList answerDistinct = m_answer.core.distinct ? distinctOf(answer) : answer;
    if (sameMultiset(mineDistinct, answerDistinct))
        return false;
    const QString detail = mineDistinct.size() > answerDistinct.size()
        ? QStringLiteral("你保留了答案去掉的 %1 个重复行").arg(mineDistinct.size() - answerDistinct.size())
        : QStringLiteral("你去掉了答案保留的 %1 个重复行").arg(answerDistinct.size() - mineDistinct.size());
    out = said(Stage::Distinct, detail);
    return true;
}

/// Rows that tie on the answer's keys are put in the learner's order (the
/// learner's keys follow the answer's), so a finer sort is no divergence.
bool Finder::compareOrder(Divergence &out)
{
    if (!m_answer.ordered())
        return false;
    const QString distinct = QStringLiteral("SELECT DISTINCT ");
    auto head = [&](const Query &q) {
        return (q.core.distinct ? distinct : QStringLiteral("SELECT ")) + q.clauses.columns + QLatin1Char(' ')
            + StepQueries::rowsThrough(q.clauses, Through::Having);
    };
    const QString answerKeys = m_answer.statement.orderBy.content(m_answer.sql);
    QString mineQuery = head(m_mine);
    QString keys = answerKeys;
    if (m_mine.ordered()) {
        const QString mineKeys = m_mine.statement.orderBy.content(m_mine.sql);
        mineQuery += QStringLiteral(" ORDER BY ") + mineKeys;
        // T-SQL refuses a key named twice.
        const QStringList answerItems = SelectClauses::splitTopLevel(answerKeys, m_dialect);
        QSet<QString> named;
        for (const QString &item : answerItems)
            named.insert(item.simplified().toUpper());
        for (const QString &item : SelectClauses::splitTopLevel(mineKeys, m_dialect))
            if (!named.contains(item.simplified().toUpper()))
                keys += QStringLiteral(", ") + item;
    }
    const Rows mine = m_reader.read(mineQuery, Cells::Shown);
    const Rows answer = m_reader.read(head(m_answer) + QStringLiteral(" ORDER BY ") + keys, Cells::Shown);
    if (!mine.ok || !answer.ok)
        return false;
    const ExerciseRules::ResultDifference difference =
        ExerciseRules::resultDifference(resultOf(mine), resultOf(answer), true, sortColumnsOf(answer));
    if (difference.kind != ExerciseRules::ResultDifference::Kind::Order)
        return false;
    out = said(Stage::OrderBy, difference.sentence());
    return true;
}

bool Finder::compareLimit(Divergence &out)
{
    if (!m_mine.limited() && !m_answer.limited())
        return false;
    const Rows mine = m_reader.read(m_mine.statement.body.text(m_mine.sql), Cells::Shown);
    const Rows answer = m_reader.read(m_answer.statement.body.text(m_answer.sql), Cells::Shown);
    if (!mine.ok || !answer.ok)
        return false;
    const ExerciseRules::ResultDifference difference =
        ExerciseRules::resultDifference(resultOf(mine), resultOf(answer), m_answer.ordered(), sortColumnsOf(answer));
    if (difference.same())
        return false;
    out = said(Stage::Limit, difference.sentence());
    return true;
}

QList<int> Finder::sortColumnsOf(const Rows &answer) const
{
    QList<int> columns;
    if (!ExerciseRules::sortColumns(m_answer.sql, m_dialect, answer.names, columns))
        columns.clear();
    return columns;
}

} // namespace DivergenceFinding

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The inside of Divergence::find, shared by its two files: Divergence.cpp
// reads the queries, the keys and the rows and names the step;
// DivergenceStages.cpp compares the two queries stage by stage.

#include "Divergence.h"
#include "StepQueries.h"
#include "components/data/ReadOnlyRun.h"
#include "components/sql/SelectClauses.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class DatabaseConnection;

namespace DivergenceFinding {

using StepQueries::Through;

/// SQL's logical order; a later stage is judged only when the ones before agree.
enum class Stage { From, Join, Where, GroupBy, Having, Select, Distinct, OrderBy, Limit };

/// Rows of base-row keys a side reads at most: beyond, the comparison says
/// nothing rather than keep the window waiting (the course's tables are far
/// smaller).
constexpr int keyRowCap = 20000;

extern const QChar cellSeparator;
extern const QChar sourceSeparator;
/// A NULL cell in a joined row text, apart from every text a cell can show.
extern const QString nullCell;

/// Row texts hashed by the standard library's string hash: a comparison
/// holds every row of both queries, and this is several times quicker on
/// them than qHash.
struct TextHash
{
    size_t operator()(const QString &text) const
    {
        return std::hash<std::u16string_view>()(
            std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
    }
};
template <typename Value>
using TextMap = std::unordered_map<QString, Value, TextHash>;
using TextSet = std::unordered_set<QString, TextHash>;

/// How a query's cells are read: raw, as the data layer gives them (keys,
/// group numbers), or as the grid shows them and the verdict compares them
/// (the values of the result).
enum class Cells { Raw, Shown };

/// Every row of a query; a NULL cell is nullCell (raw) or a null text (shown).
struct Rows
{
    bool ok = false;
    int columns = 0;
    QStringList names;
    QList<QStringList> cells;

    /// One text per row, the cells joined, a NULL apart from every text.
    QStringList joined() const;
};

/// The elements of a not matched by one of b, counted as multisets.
QStringList minus(const QStringList &a, const QStringList &b);
bool sameMultiset(QStringList a, QStringList b);

/// A table's own name from its text in FROM (schema prefix and alias left
/// out): as written, and folded for comparing.
struct TableName
{
    QString plain;
    QString folded;
};

/// One side of the comparison: a single SELECT over plain tables.
struct Query
{
    QString sql;
    SelectClauses::Statement statement;
    SelectClauses::Core core;
    StepQueries::Clauses clauses;
    QList<TableName> tables;

    bool read(const QString &text, SqlDialect dialect);

    bool grouped() const { return core.groupBy.present(); }
    bool hasWhere() const { return core.where.present(); }
    bool hasHaving() const { return core.having.present(); }
    bool ordered() const { return statement.orderBy.present(); }
    bool limited() const { return statement.limit.present() || core.top.present(); }
    QStringList tableKeys() const;
};

/// What a query's rows are up to HAVING, by the keys of their base rows.
struct Side
{
    /// Key columns per source (in the query's own order of sources).
    QList<int> widths;
    /// Per row WHERE keeps: the key text of each source, and its group.
    QList<QStringList> keys;
    QList<int> groups;
    /// The groups HAVING keeps; all when there is no HAVING.
    bool filtered = false;
    QSet<int> kept;

    bool contributes(int row) const { return !filtered || kept.contains(groups[row]); }
};

/// A row's key columns cut into one key text per source.
QStringList keysOf(const QStringList &row, const QList<int> &widths);
/// A row's identity: its sources' keys in the given order.
QString identity(const QStringList &keys, const QList<int> &order);

/// The rows of both queries up to HAVING matched by their base rows'
/// identities, under the pairing of self-joined tables that differs least.
struct Matched
{
    Side mine;
    Side answer;
    /// The learner's sources in their own order.
    QList<int> own;
    /// The answer's source of each of the learner's, in the pairing chosen.
    QList<int> pairing;
    /// Identities of the rows WHERE keeps, and of those that reach the
    /// result (kept by HAVING too).
    QStringList mineIds;
    QStringList mineContributing;
    QStringList answerIds;
    QStringList answerContributing;
    TextMap<int> mineGroupOf;
    TextMap<int> answerGroupOf;
    /// The answer's contributing rows the learner's lack, and the other way.
    QStringList missing;
    QStringList extra;
};

/// The rows that differ at WHERE, each put at the stage that decided it.
struct AtWhere
{
    /// Removed by the learner's WHERE, or kept by it where the answer's
    /// removed them.
    QStringList whereMissing;
    QStringList whereExtra;
    /// Never made by the learner's joins, and kept by the learner's joins
    /// where the answer's never made them.
    QStringList joinMissing;
    QStringList joinExtra;
    /// Rows an outer join added (a source without its row).
    QStringList addedMissing;
    QStringList addedExtra;
    /// The first source without its row, -1 for none.
    int joinSource = -1;
};

/// Runs the comparison's queries, all in one read-only scope.
class Reader
{
public:
    explicit Reader(DatabaseConnection &connection)
        : m_scope(connection)
    {
    }
    /// A query that fails marks the comparison failed: nothing is said then.
    Rows read(const QString &sql, Cells cells);
    void finish() { m_scope.finish(); }

    bool failed = false;

private:
    ReadOnlyRun m_scope;
};

class Finder
{
public:
    Finder(DatabaseConnection &connection, const QString &mine, const QString &answer);

    Divergence find();

private:
    // Reading keys and rows (Divergence.cpp).

    /// The key columns of a table: rowid on the local file; on SQL Server
    /// the primary key, else every column.
    QStringList keyColumns(const TableName &table);
    /// The key columns of every source, as a column list; empty when a
    /// table has none. widths, when given, gets their count per source.
    QString keySelect(const Query &q, QList<int> *widths = nullptr);
    bool load(const Query &query, Side &side);
    /// Every pairing of the answer's sources with the learner's (index:
    /// the learner's source, value: the answer's), tables alike.
    QList<QList<int>> pairings() const;
    QString query(const Query &q, const QString &columns, Through through) const;
    /// Key rows, at most one more than keyRowCap (a condition after
    /// rowsThrough in `more`).
    QString keyRows(const Query &q, const QString &columns, Through through, const QString &more = {}) const;
    /// Reads key rows; too many count as a failure.
    Rows readKeys(const QString &sql);

    /// Ends the queries and names the stage in the learner's steps.
    Divergence said(Stage stage, const QString &detail, int sourceIndex = -1);
    QString clauseWord(Stage stage) const;

    // The stages, in SQL's logical order (DivergenceStages.cpp); each says
    // its divergence into out and returns true, or returns false.

    /// FROM: the same tables.
    bool compareTables(Divergence &out);
    /// The rows of both up to HAVING, matched; false when they cannot be read.
    bool matchRows(Matched &m);
    /// The rows that differ at WHERE put at their stage; false on a failed read.
    bool placeAtWhere(const Matched &m, AtWhere &at);
    /// JOIN: rows a join lost or an outer join added.
    bool compareJoins(const AtWhere &at, Divergence &out);
    /// WHERE: rows removed or kept, unless they make whole groups HAVING decides.
    bool compareWhere(const Matched &m, const AtWhere &at, Divergence &out);
    /// GROUP BY: the same rows in the same groups where both group; where
    /// one groups and the other not, rows kept differently.
    bool compareGroups(const Matched &m, Divergence &out);
    /// HAVING: what is left differs by the groups kept.
    bool compareHaving(const Matched &m, Divergence &out);
    /// FROM through HAVING: the stages above, in order.
    bool compareRows(Divergence &out);
    /// SELECT and DISTINCT: the values of the rows, in any order.
    bool compareValues(Divergence &out);
    /// ORDER BY, when the answer sorts.
    bool compareOrder(Divergence &out);
    /// LIMIT/TOP: the statements as written.
    bool compareLimit(Divergence &out);
    /// The columns the verdict judges the order on (ExerciseRules::sortColumns
    /// of the answer), empty for whole rows.
    QList<int> sortColumnsOf(const Rows &answer) const;

    DatabaseConnection &m_connection;
    Reader m_reader;
    SqlDialect m_dialect;
    Query m_mine;
    Query m_answer;
    bool m_comparable = false;
    QHash<QString, QStringList> m_keyColumns;
};

} // namespace DivergenceFinding

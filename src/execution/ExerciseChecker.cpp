// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExerciseChecker.h"

#include "StatementExecutor.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ExerciseProgress.h"
#include "components/data/RecordSet.h"
#include "components/state/ProgramState.h"
#include "components/text/CellText.h"
#include "components/widgets/StatusBar.h"

#include <QVariant>

namespace ExerciseChecker {

namespace {

// The status bar remembers the verdict it shows, so the next run can take
// it away again whatever else part 1 says by then.
const char *const verdictProperty = "exerciseVerdict";
const QString verdictSeparator = QStringLiteral("  ");

void removeVerdict(StatusBar &bar)
{
    const QString verdict = bar.property(verdictProperty).toString();
    bar.setProperty(verdictProperty, QVariant());
    if (verdict.isEmpty())
        return;
    QString text = bar.partText(1);
    if (text == verdict)
        text.clear();
    else if (text.endsWith(verdictSeparator + verdict))
        text.chop(verdictSeparator.size() + verdict.size());
    else
        return; // someone rewrote the part: nothing of ours is left
    bar.setPartText(1, text);
}

void showVerdict(StatusBar &bar, const QString &verdict)
{
    const QString text = bar.partText(1);
    bar.setPartText(1, text.isEmpty() ? verdict : text + verdictSeparator + verdict);
    bar.setProperty(verdictProperty, verdict);
}

ExerciseRules::Result sized(const RecordSet &records)
{
    ExerciseRules::Result r;
    r.columns = records.fieldCount();
    r.rows.resize(std::max(0, records.recordCount()));
    return r;
}

} // namespace

bool differs(const StatusBar &bar)
{
    return bar.property(verdictProperty).toString().startsWith(QStringLiteral("与答案不同"));
}

void clearVerdict(StatusBar &bar)
{
    removeVerdict(bar);
}

ExerciseRules::Result shown(const RecordSet &records)
{
    ExerciseRules::Result r;
    r.columns = records.fieldCount();
    const int count = records.recordCount();
    r.rows.reserve(std::max(0, count));
    for (int row = 0; row < count; ++row) {
        QStringList cells;
        cells.reserve(r.columns);
        for (int field = 0; field < r.columns; ++field) {
            if (records.isNull(row, field))
                cells.append(QString());
            else
                cells.append(CellText::displayText(records.fieldType(field), records.textAt(row, field)));
        }
        r.rows.append(cells);
    }
    return r;
}

bool sameStatement(const QString &a, const QString &b)
{
    QString x = a.simplified();
    QString y = b.simplified();
    while (x.endsWith(QLatin1Char(';')))
        x = x.chopped(1).trimmed();
    while (y.endsWith(QLatin1Char(';')))
        y = y.chopped(1).trimmed();
    return x == y;
}

void afterQuery(const StatementExecutorControls &c, const QString &text, bool succeeded)
{
    StatusBar &bar = *c.状态条1;
    removeVerdict(bar);
    if (!succeeded)
        return;
    const ProgramState &state = *c.state;
    const int itemId = state.currentItemId.toInt();
    if (itemId <= 0 || sameStatement(text, state.currentSql))
        return;
    const Exercise exercise = exerciseOf(c.数据库连接, itemId);
    if (!exercise.found)
        return;
    // Only a query that can change nothing runs beside the learner's: the
    // answer comes from the database, which a teacher may have edited.
    if (!ExerciseRules::isReadOnlyQuery(exercise.answer)) {
        showVerdict(bar, QStringLiteral("练习的参考答案不是一条只读的查询，没有检查"));
        return;
    }
    RecordSet answer;
    answer.bindConnection(c.数据库连接);
    if (!answer.open(exercise.answer, 1)) {
        showVerdict(bar, QStringLiteral("练习的参考答案执行失败，没有检查"));
        return;
    }
    const RecordSet &mine = *c.记录集;
    // Texts only when the shapes agree: a huge wrong result is told apart
    // by its size without turning every cell into text.
    const bool sameShape = mine.fieldCount() == answer.fieldCount() && mine.recordCount() == answer.recordCount();
    // Ordered by plain columns, rows that tie on them may come in any order.
    QStringList names;
    for (int f = 0; f < answer.fieldCount(); ++f)
        names.append(answer.fieldName(f));
    QList<int> sortColumns;
    if (!ExerciseRules::sortColumns(exercise.answer, names, sortColumns))
        sortColumns.clear();
    const ExerciseRules::Verdict verdict = sameShape
        ? ExerciseRules::compare(shown(mine), shown(answer), ExerciseRules::hasOrderBy(exercise.answer), sortColumns)
        : ExerciseRules::compare(sized(mine), sized(answer), false);
    answer.close();
    if (verdict.solved) {
        showVerdict(bar, verdict.text);
        ExerciseProgress::current().markSolved(ExerciseProgress::databaseKey(state.sqlServerMode, state.serverAddress),
                                               itemId, state.currentItemName);
    } else {
        showVerdict(bar, QStringLiteral("与答案不同：") + verdict.text);
    }
}

} // namespace ExerciseChecker

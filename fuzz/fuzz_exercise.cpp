// SPDX-License-Identifier: GPL-3.0-or-later
// Reference answers come from the database, where a teacher may have typed
// anything: the rules that read them must stay sound on every text, and the
// comparison of two results must agree with itself.

#include "FuzzSupport.h"

#include "components/sql/StatementKind.h"
#include "exercises/rules/ExerciseRules.h"

#include <algorithm>

namespace {

void checkText(const QString &sql)
{
    const bool readOnly = StatementKind::isSingleReadOnlySelect(sql, SqlDialect::Sqlite);
    // The check reads an answer once; it judges it as the question does.
    FUZZ_CHECK(ExerciseRules::readAnswer(sql, SqlDialect::Sqlite).readOnly == readOnly);
    const bool ordered = ExerciseRules::hasOrderBy(sql, SqlDialect::Sqlite);
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("名称")};
    QList<int> columns;
    const bool sorted = ExerciseRules::sortColumns(sql, SqlDialect::Sqlite, names, columns);
    // Sorting on columns needs an ORDER BY of the statement's own, and
    // names only columns that exist.
    FUZZ_CHECK(!sorted || ordered);
    FUZZ_CHECK(sorted == !columns.isEmpty());
    for (int c : columns)
        FUZZ_CHECK(c >= 0 && c < names.size());
    // A text that is read-only stays so with a comment added, and a second
    // statement after it never is.
    if (readOnly) {
        FUZZ_CHECK(StatementKind::isSingleReadOnlySelect(sql + QStringLiteral("\n-- x"), SqlDialect::Sqlite));
        FUZZ_CHECK(
            !StatementKind::isSingleReadOnlySelect(sql + QStringLiteral("\n;DELETE FROM t"), SqlDialect::Sqlite));
    }
    ExerciseRules::hintFromAnswer(sql, SqlDialect::Sqlite);
}

// Two small results made of the input's characters: comparing one with
// itself, in any row order, solves the exercise.
void checkCompare(const QString &text)
{
    ExerciseRules::Result r;
    r.columns = 2;
    for (qsizetype i = 0; i + 1 < text.size() && r.rows.size() < 16; i += 2) {
        const QChar a = text.at(i);
        const QChar b = text.at(i + 1);
        r.rows.append({a == QLatin1Char('~') ? QString() : QString(a), QString(b)});
    }
    ExerciseRules::Result reversed = r;
    std::reverse(reversed.rows.begin(), reversed.rows.end());
    FUZZ_CHECK(ExerciseRules::compare(r, r, true).solved);
    FUZZ_CHECK(ExerciseRules::compare(r, reversed, false).solved);
    FUZZ_CHECK(ExerciseRules::compare(reversed, r, false).solved);
    if (!r.rows.isEmpty()) {
        ExerciseRules::Result fewer = r;
        fewer.rows.removeLast();
        FUZZ_CHECK(!ExerciseRules::compare(fewer, r, false).solved);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = utf8Text(data, size);
    checkText(text);
    checkText(utf16Text(data, size));
    checkCompare(text);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The statement editor's text goes to the clause cutter as the learner typed
// it: on every text, in both dialects, the cut must stay inside the text, in
// order, and either give clauses or say why not.

#include "FuzzSupport.h"

#include "components/sql/SelectClauses.h"

namespace {

void checkSpan(const SelectClauses::Span &span, qsizetype size)
{
    if (!span.present())
        return;
    FUZZ_CHECK(span.start <= span.contentStart && span.contentStart <= span.end);
    FUZZ_CHECK(span.end <= size);
}

void check(const QString &sql, SqlDialect dialect)
{
    const SelectClauses::Statement s = SelectClauses::cut(sql, dialect);
    FUZZ_CHECK(s.ok == s.error.isEmpty());
    if (!s.ok) {
        FUZZ_CHECK(s.branches.isEmpty());
        return;
    }
    FUZZ_CHECK(!s.branches.isEmpty());
    FUZZ_CHECK(s.setOperators.size() == s.branches.size() - 1);
    checkSpan(s.with, sql.size());
    // WITH's named queries lie inside it, one after another, each query
    // inside its own brackets.
    FUZZ_CHECK(s.named.isEmpty() || s.with.present());
    int after = s.with.start;
    for (const SelectClauses::NamedQuery &named : s.named) {
        checkSpan(named.whole, sql.size());
        checkSpan(named.query, sql.size());
        FUZZ_CHECK(named.whole.start >= after && named.whole.end <= s.with.end);
        FUZZ_CHECK(named.query.start > named.whole.start && named.query.end < named.whole.end);
        after = named.whole.end;
    }
    checkSpan(s.body, sql.size());
    checkSpan(s.orderBy, sql.size());
    checkSpan(s.limit, sql.size());
    int last = -1;
    for (const SelectClauses::Core &core : s.branches) {
        for (const SelectClauses::Span *span : {&core.select, &core.from, &core.where, &core.groupBy, &core.having}) {
            checkSpan(*span, sql.size());
            // Clauses come in their order, one after another.
            if (span->present()) {
                FUZZ_CHECK(span->start >= last);
                last = span->end;
            }
        }
        FUZZ_CHECK(core.list.present() && !core.list.content(sql).trimmed().isEmpty());
        for (const SelectClauses::Source &src : core.sources) {
            checkSpan(src.table, sql.size());
            checkSpan(src.on, sql.size());
            checkSpan(src.whole, sql.size());
        }
        SelectClauses::splitTopLevel(core.list.content(sql), dialect);
        SelectClauses::namesIn(core.where.content(sql), dialect);
        SelectClauses::hasSubquery(core.where.content(sql), dialect);
    }
    // A second statement after it is never taken.
    FUZZ_CHECK(!SelectClauses::cut(sql + QStringLiteral("\n;SELECT 1"), dialect).ok);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = utf8Text(data, size);
    check(text, SqlDialect::Sqlite);
    check(text, SqlDialect::Tsql);
    return 0;
}

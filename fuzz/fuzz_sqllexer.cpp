// SPDX-License-Identifier: GPL-3.0-or-later
// The SQL lexer reads whatever the learner types: for every text and both
// dialects, the tokens put back together give the text, and lexing it line
// by line with the state carried (as the editor's highlighter does) cuts it
// the same way as lexing it at once. The token reader agrees with it, and
// the slips found in it lie inside it.

#include "FuzzSupport.h"

#include "components/sql/SqlLexer.h"
#include "components/sql/SqlSlips.h"
#include "components/sql/SqlTokens.h"

namespace {

void checkWhole(const QString &text, SqlDialect dialect)
{
    int wholeEnd = -1;
    const QList<SqlToken> whole = SqlLexer::tokenize(text, dialect, 0, &wholeEnd);
    QString back;
    int at = 0;
    QList<SqlTokenKind> kindOf(text.size());
    QList<bool> startsHere(text.size() + 1, false);
    for (const SqlToken &t : whole) {
        FUZZ_CHECK(t.start == at && t.length > 0);
        back += SqlLexer::textOf(text, t);
        at += t.length;
        startsHere[t.start] = true;
        for (int i = 0; i < t.length; ++i)
            kindOf[t.start + i] = t.kind;
    }
    FUZZ_CHECK(at == text.size());
    if (back != text)
        fuzzFail(shown(text).constData(), __FILE__, __LINE__);
    FUZZ_CHECK(wholeEnd >= 0);
    FUZZ_CHECK(wholeEnd == 0 || (!whole.isEmpty() && whole.last().unterminated));

    int state = 0;
    qsizetype lineStart = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QList<SqlToken> tokens = SqlLexer::tokenize(line, dialect, state, &state);
        int pos = 0;
        QList<bool> lineStarts(line.size() + 1, false);
        for (const SqlToken &t : tokens) {
            FUZZ_CHECK(t.start == pos && t.length > 0);
            pos += t.length;
            lineStarts[t.start] = true;
            // A token starts where one starts in the whole text, but for
            // the line's first; every character keeps its kind.
            FUZZ_CHECK(t.start == 0 || startsHere[lineStart + t.start]);
            for (int i = 0; i < t.length; ++i)
                FUZZ_CHECK(kindOf[lineStart + t.start + i] == t.kind);
        }
        FUZZ_CHECK(pos == line.size());
        for (qsizetype i = 1; i < line.size(); ++i)
            FUZZ_CHECK(lineStarts[i] == startsHere[lineStart + i]);
        lineStart += line.size() + 1;
    }
    FUZZ_CHECK(state == wholeEnd);

    const QList<SqlToken> parsed = SqlLexer::significant(text, dialect);
    for (const SqlToken &t : parsed)
        FUZZ_CHECK(t.kind != SqlTokenKind::Whitespace && t.kind != SqlTokenKind::Comment);
    for (const SqlToken &t : whole)
        SqlLexer::unquoted(text, t, dialect);

    // The shared token reader gives the significant tokens in their order,
    // never below depth 0, and tells an open end as the lexer does.
    const SqlTokens read(text, dialect);
    FUZZ_CHECK(read.size() == parsed.size());
    for (int i = 0; i < read.size(); ++i) {
        FUZZ_CHECK(read[i].start() == parsed[i].start && read[i].length() == parsed[i].length);
        FUZZ_CHECK(read[i].depth >= 0);
    }
    FUZZ_CHECK(read.complete() == (whole.isEmpty() || !whole.last().unterminated));
    FUZZ_CHECK(read.openAtEnd() >= 0 && read.unmatchedClose() < read.size());

    // The slips found in any text lie inside it, in order, each with its
    // one line of explanation.
    for (const bool localFile : {false, true}) {
        int previous = 0;
        for (const SqlSlip &slip : SqlSlips::find(text, dialect, localFile)) {
            FUZZ_CHECK(slip.start >= previous && slip.length > 0 && slip.start + slip.length <= text.size());
            FUZZ_CHECK(!slip.message.isEmpty() && !slip.message.contains(QLatin1Char('\n'))
                       && !slip.message.contains(QLatin1Char('\r')));
            previous = slip.start;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString utf8 = utf8Text(data, size);
    const QString utf16 = utf16Text(data, size);
    for (const SqlDialect dialect : {SqlDialect::Sqlite, SqlDialect::Tsql}) {
        checkWhole(utf8, dialect);
        checkWhole(utf16, dialect);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Counterexample.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/sql/SqlText.h"
#include "components/sql/SqlTokens.h"

namespace Counterexample {

// Counts the chosen rows over every table, so a set of 2 rows in one table and 1 in another gives
// 3; this is the N that sentence() shows and the count cutShort reports.
int Found::rowCount() const
{
    int n = 0;
    for (const Table &t : tables)
        n += int(t.rows.size());
    return n;
}

// Walks the tokens in order and returns the first hit exactly as written (token.text), so the
// caller can quote it. A hit is either a word from the list, matched whether or not a call
// follows, or a string literal whose content, trimmed, is 'now' in any case. An empty result means
// none was found.
QString nonRepeatable(QStringView sql, SqlDialect dialect)
{
    static const QStringList functions = {
        QStringLiteral("RANDOM"),
        QStringLiteral("RANDOMBLOB"),
        QStringLiteral("RAND"),
        QStringLiteral("NEWID"),
        QStringLiteral("NEWSEQUENTIALID"),
        QStringLiteral("GETDATE"),
        QStringLiteral("GETUTCDATE"),
        QStringLiteral("SYSDATETIME"),
        QStringLiteral("SYSUTCDATETIME"),
        QStringLiteral("SYSDATETIMEOFFSET"),
        QStringLiteral("CURRENT_TIMESTAMP"),
        QStringLiteral("CURRENT_DATE"),
        QStringLiteral("CURRENT_TIME"),
        QStringLiteral("NOW"),
    };
    for (const SqlTokens::Token &token : SqlTokens(sql, dialect)) {
        if (token.isWord() && functions.contains(token.word))
            return token.text.toString();
        if (token.kind == SqlTokens::Kind::String && token.name.trimmed().compare(u"now", Qt::CaseInsensitive) == 0)
            return token.text.toString();
    }
    return {};
}

// Replaces from the last token back to the first, so each replacement leaves the start offsets of
// the earlier tokens unchanged. SQLite gets quoted UTC text, because its 'now' and CURRENT_ forms
// read UTC. T-SQL gets a CAST to datetime or datetime2: local time for CURRENT_TIMESTAMP, GETDATE
// and SYSDATETIME, and UTC for the two UTC functions.
QString atMoment(const QString &sql, SqlDialect dialect, const QDateTime &moment)
{
    const QDateTime utc = moment.toUTC();
    const QDateTime local = moment.toLocalTime();
    const auto sqliteText = [](const QDateTime &at, const QString &format) {
        return SqlText::text(at.toString(format));
    };
    const auto tsql = [](const QDateTime &at, const QString &type) {
        return QStringLiteral("CAST('%1' AS %2)").arg(at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), type);
    };
    const SqlTokens tokens(sql, dialect);
    QString out = sql;
    for (int i = tokens.size() - 1; i >= 0; --i) {
        const SqlTokens::Token &token = tokens[i];
        QString literal;
        int end = token.end();
        if (dialect == SqlDialect::Sqlite) {
            // SQLite's clock is UTC: 'now' and CURRENT_… read it so.
            if (token.kind == SqlTokens::Kind::String && token.name.trimmed().compare(u"now", Qt::CaseInsensitive) == 0)
                literal = sqliteText(utc, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (token.isWord() && token.word == u"CURRENT_TIMESTAMP")
                literal = sqliteText(utc, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            else if (token.isWord() && token.word == u"CURRENT_DATE")
                literal = sqliteText(utc, QStringLiteral("yyyy-MM-dd"));
            else if (token.isWord() && token.word == u"CURRENT_TIME")
                literal = sqliteText(utc, QStringLiteral("HH:mm:ss"));
        } else if (token.isWord()) {
            // The T-SQL functions are replaced only as empty-argument calls. CURRENT_TIMESTAMP is
            // replaced on its own, without parentheses.
            const bool call = tokens.at(i + 1).is(u"(") && tokens.at(i + 2).is(u")");
            if (token.word == u"CURRENT_TIMESTAMP")
                literal = tsql(local, QStringLiteral("datetime"));
            else if (call && token.word == u"GETDATE")
                literal = tsql(local, QStringLiteral("datetime"));
            else if (call && token.word == u"SYSDATETIME")
                literal = tsql(local, QStringLiteral("datetime2"));
            else if (call && token.word == u"GETUTCDATE")
                literal = tsql(utc, QStringLiteral("datetime"));
            else if (call && token.word == u"SYSUTCDATETIME")
                literal = tsql(utc, QStringLiteral("datetime2"));
            // When a call was replaced, the span widens to its ")", so the whole of GETDATE()
            // becomes a single CAST literal.
            if (call && !literal.isEmpty())
                end = tokens.at(i + 2).end();
        }
        if (!literal.isEmpty())
            out.replace(token.start(), end - token.start(), literal);
    }
    return out;
}

// Like atMoment, this works from the end of the text backwards so that earlier offsets stay valid.
// A name for which tableFor returns an empty text is left as written.
QString onTables(const QString &sql, SqlDialect dialect, const std::function<QString(const QString &)> &tableFor)
{
    const SqlTokens tokens(sql, dialect);
    QString out = sql;
    for (int i = tokens.size() - 1; i >= 0; --i) {
        const SqlTokens::Token &token = tokens[i];
        if (!token.isName())
            continue;
        const QString table = tableFor(token.name);
        if (table.isEmpty())
            continue;
        // The names before it go too: mstest.dbo.人员信息表 as well.
        int first = i;
        // Takes in any qualifiers before the name. For mstest.dbo.T the tokens are mstest . dbo .
        // T, so first steps from T to dbo and then to mstest, and the whole span is replaced.
        // Setting i = first stops the qualifiers from being looked at again as names.
        while (first >= 2 && tokens[first - 1].is(u".") && tokens[first - 2].isName())
            first -= 2;
        const int start = tokens[first].start();
        out.replace(start, token.end() - start, table);
        i = first;
    }
    return out;
}

QString fileOf(DatabaseConnection &connection)
{
    if (connection.kind() != ConnectionKind::Sqlite)
        return {};
    RecordSet list;
    list.bindConnection(&connection);
    if (!list.open(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = 'main'"))
        || list.recordCount() < 1)
        return {};
    return list.textAt(0, 0);
}

// Every outcome except Found returns its fixed sentence at once. Found falls through and builds
// its text from either mineError or the difference.
QString sentence(const Found &found)
{
    switch (found.outcome) {
    case Found::Outcome::Same:
        return QStringLiteral("在练习数据上，你的结果与答案相同，找不到反例。");
    case Found::Outcome::NonRepeatable:
        return QStringLiteral("含有每次结果不同的函数（%1），同样的数据上两次执行也可能不同，无法找出反例。")
            .arg(found.error);
    case Found::Outcome::ColumnsDiffer:
        return QStringLiteral("你的结果有 %1 列，答案的结果有 %2 列：在任何数据上都不同，与数据无关。")
            .arg(found.resultDifference.myColumns)
            .arg(found.resultDifference.answerColumns);
    case Found::Outcome::Cancelled:
        return QStringLiteral("查找已取消（试了 %1 次），还没有找到反例。").arg(found.tries);
    case Found::Outcome::Failed:
        return QStringLiteral("无法找出反例：") + found.error;
    case Found::Outcome::ReadsCatalogue:
        return QStringLiteral("无法找出反例：查询读的是数据库的目录（%1），不是练习表里的行，"
                              "所以没有哪几行数据能显示两个结果的不同。")
            .arg(found.error);
    case Found::Outcome::Found:
        break;
    }
    // When rows are kept because others refer to them, the wording says that a removed row takes
    // the rows referring to it with it.
    const QString anyRow =
        found.referenced ? QStringLiteral("去掉其中任何一行（连同引用它的行）") : QStringLiteral("去掉其中任何一行");
    QString text;
    if (!found.mineError.isEmpty()) {
        // The learner's query fails on these rows: no results to compare,
        // only where it fails and that the answer does not.
        QString error = found.mineError.trimmed();
        // Strips trailing full stops, Latin or CJK, so the database's message does not end in
        // double punctuation before the "；" that follows it.
        while (error.endsWith(QLatin1Char('.')) || error.endsWith(QStringLiteral("。")))
            error.chop(1);
        text = found.onEmpty
            ? QStringLiteral("在空表上（每个表都没有行），你的语句出错：%1；答案在空表上能执行。").arg(error)
            : QStringLiteral("你的语句在这 %1 行数据上出错：%2；答案在这些数据上能执行。")
                  .arg(QString::number(found.rowCount()), error);
        // The minimal clause is skipped on empty tables, because there is no row left to remove.
        if (found.minimal && !found.onEmpty)
            text += found.answerFailedToo
                ? QStringLiteral("这是最小的一组：%1，你的语句就不再出错，或者答案也出错了。").arg(anyRow)
                : QStringLiteral("这是最小的一组：%1，你的语句就不再出错了。").arg(anyRow);
    } else {
        // "多了 3 行" says whose rows: the learner's.
        QString what = found.resultDifference.sentence();
        // For a difference in row counts, the "你的结果" prefix makes it clear that the extra or
        // missing rows are the learner's.
        if (found.resultDifference.kind == ExerciseRules::ResultDifference::Kind::Rows)
            what = QStringLiteral("你的结果") + what;
        text = found.onEmpty
            ? QStringLiteral("在空表上（每个表都没有行），你的结果与答案不同：") + what
            : QStringLiteral("在这 %1 行数据上，你的结果与答案不同：%2").arg(found.rowCount()).arg(what);
        text += QStringLiteral("。");
        if (found.minimal && !found.onEmpty)
            text += QStringLiteral("这是最小的一组：%1，两个结果就相同了。").arg(anyRow);
    }
    // Added in either branch. For example, a search cut short after going from 40 rows to 3 in 25
    // tries reports those three numbers.
    if (found.cutShort)
        text += QStringLiteral("查找没有做完（从 %1 行减到了 %2 行，试了 %3 次），也许还能更少。")
                    .arg(found.startRows)
                    .arg(found.rowCount())
                    .arg(found.tries);
    // This caveat is added after every Found sentence, whether the learner's query failed or the
    // results differed.
    if (found.limitWithoutOrder)
        text += QStringLiteral("注意：LIMIT/TOP 前没有 ORDER BY，取到哪几行并不固定。");
    return text;
}

} // namespace Counterexample

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QElapsedTimer>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <climits>

class QTextBlock;

/// Colours SQL in the statement editor: keywords, texts in single quotes,
/// numbers, comments (-- to the end of the line, /* ... */ over lines) and
/// quoted names ("name", [name], `name`), as SqlLexer cuts the text; a
/// piece left open at a line's end goes on in the next line. Only the
/// display changes: the document's text stays exactly what the user typed.
///
/// A line longer than longLine stays plain: the editor lays a line out
/// again at every edit of it, and each coloured piece makes that dearer, so
/// a line of a hundred thousand numbers would hold the window for seconds.
/// Its state still goes on to the next line.
///
/// A large change (a pasted megabyte) is coloured in slices: once a pass has
/// taken its share of time, the lines after it wait for the next turn of
/// the event loop, so the window keeps answering meanwhile.
class SqlHighlighter : public QSyntaxHighlighter
{
public:
    explicit SqlHighlighter(QTextDocument *document);

    /// The longest line, in QString units, that is coloured; the statement
    /// editor also matches brackets and offers completion only in lines no
    /// longer than this.
    static constexpr int longLine = 20000;
    /// True for a line the editor leaves plain (longer than longLine).
    static bool isLongLine(const QTextBlock &block);
    /// What the editor says of such a line (its tooltip).
    static QString longLineNote(int length);

    enum class Kind { Plain, Keyword, String, Number, Comment, QuotedName };
    /// The colour format used for a kind (tests compare against it).
    QTextCharFormat format(Kind kind) const;
    /// Picks the colours that read on the palette's base (a dark palette
    /// gets light colours) and colours the text again when they change.
    void usePalette(const QPalette &palette);
    /// True for a word that is coloured as a keyword (any case).
    static bool isKeyword(QStringView word);
    /// The dialect the text is read in (T-SQL on a server); colours again.
    void setDialect(SqlDialect dialect);
    SqlDialect dialect() const { return m_dialect; }

protected:
    void highlightBlock(const QString &text) override;

private:
    void continuePending();

    QTextCharFormat m_keyword;
    QTextCharFormat m_string;
    QTextCharFormat m_number;
    QTextCharFormat m_comment;
    QTextCharFormat m_quotedName;
    SqlDialect m_dialect = SqlDialect::Sqlite;
    bool m_dark = false;
    /// The time and text of the pass being coloured (invalid between passes).
    QElapsedTimer m_slice;
    qsizetype m_sliceChars = 0;
    /// The first line left for a later slice, INT_MAX when none is.
    int m_pendingFrom = INT_MAX;
};

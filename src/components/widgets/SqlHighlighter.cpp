// SPDX-License-Identifier: GPL-3.0-or-later
#include "SqlHighlighter.h"

#include <QGuiApplication>
#include <QPalette>

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The state of a line left uncoloured for a later slice: what the lexer
// carries into the next line is not known yet.
constexpr int kPending = -2;
// A slice ends after this much time once it has coloured this much text
// (a small text is always coloured at once).
constexpr qint64 kSliceMs = 15;
constexpr qsizetype kSliceChars = 16 * 1024;

QTextCharFormat colour(const QColor &c, bool bold = false, bool italic = false)
{
    QTextCharFormat f;
    f.setForeground(c);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

} // namespace

SqlHighlighter::SqlHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
    , m_keyword(colour(QColor(0x00, 0x00, 0xC0), true))
    , m_string(colour(QColor(0xA3, 0x15, 0x15)))
    , m_number(colour(QColor(0x09, 0x86, 0x58)))
    , m_comment(colour(QColor(0x00, 0x80, 0x00), false, true))
    , m_quotedName(colour(QColor(0x80, 0x00, 0x80)))
{
    usePalette(QGuiApplication::palette());
}

void SqlHighlighter::usePalette(const QPalette &palette)
{
    const bool dark = palette.color(QPalette::Base).lightnessF() < 0.5;
    if (dark == m_dark)
        return;
    m_dark = dark;
    // The same hues, light enough for a dark base (at least 4.5 : 1 on it).
    m_keyword = colour(dark ? QColor(0x82, 0xAA, 0xFF) : QColor(0x00, 0x00, 0xC0), true);
    m_string = colour(dark ? QColor(0xF0, 0xA0, 0xA0) : QColor(0xA3, 0x15, 0x15));
    m_number = colour(dark ? QColor(0x8F, 0xD9, 0xA8) : QColor(0x09, 0x86, 0x58));
    m_comment = colour(dark ? QColor(0x8F, 0xBC, 0x8F) : QColor(0x00, 0x80, 0x00), false, true);
    m_quotedName = colour(dark ? QColor(0xD7, 0xA0, 0xE6) : QColor(0x80, 0x00, 0x80));
    if (document() && !document()->isEmpty())
        rehighlight();
}

QTextCharFormat SqlHighlighter::format(Kind kind) const
{
    switch (kind) {
    case Kind::Keyword:
        return m_keyword;
    case Kind::String:
        return m_string;
    case Kind::Number:
        return m_number;
    case Kind::Comment:
        return m_comment;
    case Kind::QuotedName:
        return m_quotedName;
    case Kind::Plain:
        break;
    }
    return {};
}

bool SqlHighlighter::isLongLine(const QTextBlock &block)
{
    // A block's length counts its line end.
    return block.isValid() && block.length() - 1 > longLine;
}

QString SqlHighlighter::longLineNote(int length)
{
    return QStringLiteral("这一行很长（%1 个字符）：为了让窗口及时响应，这一行不着色、不匹配括号，也不弹出补全列表。")
        .arg(length);
}

bool SqlHighlighter::isKeyword(QStringView word)
{
    return SqlLexer::isKeyword(word);
}

void SqlHighlighter::setDialect(SqlDialect dialect)
{
    if (dialect == m_dialect)
        return;
    m_dialect = dialect;
    rehighlight();
}

void SqlHighlighter::highlightBlock(const QString &text)
{
    // QSyntaxHighlighter colours every changed line in one go; the first
    // line of a pass starts its slice, which ends when control goes back to
    // the event loop.
    if (!m_slice.isValid()) {
        m_slice.start();
        m_sliceChars = 0;
        QTimer::singleShot(0, this, [this] { m_slice.invalidate(); });
    }
    const int previous = previousBlockState();
    if (previous == kPending || (m_sliceChars >= kSliceChars && m_slice.elapsed() >= kSliceMs)) {
        // Left for the next slice. The line after it is left too: it carries
        // this one's state. Setting the same state stops the pass there.
        if (previous != kPending) {
            if (m_pendingFrom == INT_MAX)
                QTimer::singleShot(0, this, [this] { continuePending(); });
            m_pendingFrom = std::min(m_pendingFrom, currentBlock().blockNumber());
        }
        setCurrentBlockState(kPending);
        return;
    }
    // A block that was never coloured has the state -1: nothing carried.
    const int carried = std::max(0, previous);
    if (text.size() > longLine) {
        // Left plain (any colours it had go); only the state is read.
        m_sliceChars += text.size() / 16;
        setCurrentBlockState(SqlLexer::endState(text, m_dialect, carried));
        return;
    }
    m_sliceChars += text.size() + 1;
    int endState = 0;
    const QList<SqlToken> tokens = SqlLexer::tokenize(text, m_dialect, carried, &endState);
    for (const SqlToken &t : tokens) {
        switch (t.kind) {
        case SqlTokenKind::Keyword:
            setFormat(t.start, t.length, m_keyword);
            break;
        case SqlTokenKind::String:
            setFormat(t.start, t.length, m_string);
            break;
        case SqlTokenKind::Number:
            setFormat(t.start, t.length, m_number);
            break;
        case SqlTokenKind::Comment:
            setFormat(t.start, t.length, m_comment);
            break;
        case SqlTokenKind::QuotedName:
            setFormat(t.start, t.length, m_quotedName);
            break;
        default:
            break;
        }
    }
    setCurrentBlockState(endState);
}

void SqlHighlighter::continuePending()
{
    const int from = std::exchange(m_pendingFrom, INT_MAX);
    if (!document() || from == INT_MAX)
        return;
    // The lines before it may have been coloured since by an edit's pass.
    QTextBlock block = document()->findBlockByNumber(from);
    while (block.isValid() && block.userState() != kPending)
        block = block.next();
    if (block.isValid())
        rehighlightBlock(block);
}

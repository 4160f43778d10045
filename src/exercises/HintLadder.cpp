// SPDX-License-Identifier: GPL-3.0-or-later
#include "HintLadder.h"

#include "components/sql/SelectClauses.h"
#include "components/widgets/StatementEditor.h"
#include "components/widgets/StatusBar.h"

#include <QElapsedTimer>
#include <QToolButton>

HintLadder::HintLadder(StatusBar *bar, StatementEditor *editor)
    : m_bar(bar)
    , m_editor(editor)
{
    now = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    if (m_bar) {
        m_button = new QToolButton(m_bar);
        m_button->setObjectName(QStringLiteral("按钮_下一条提示"));
        m_button->setText(QStringLiteral("下一条提示"));
        m_button->setToolTip(QStringLiteral("一次多给一点帮助：先是方向，最后才是答案"));
        m_button->setAutoRaise(true);
        m_button->hide();
        m_bar->addTrailingWidget(m_button);
        QObject::connect(m_button, &QToolButton::clicked, m_button, [this] { next(); });
    }
}

QString HintLadder::waitText()
{
    return QStringLiteral("先按提示再试一次，或过一会儿再看下一条提示");
}

QString HintLadder::placeTooltip()
{
    return QStringLiteral("这里需要修改");
}

void HintLadder::wrongAttempt(int itemId, const QString &mine, const QString &answer)
{
    if (itemId != m_itemId)
        reset();
    m_itemId = itemId;
    m_mine = mine;
    m_answer = answer;
    ++m_attempts;
    // The repair is of the query just run.
    m_repairRead = false;
    m_repair = Repair();
}

void HintLadder::reset()
{
    m_itemId = 0;
    m_mine.clear();
    m_answer.clear();
    m_level = Level::None;
    m_text.clear();
    m_attempts = 0;
    m_attemptsAtLevel = 0;
    m_openedAt = 0;
    m_repairRead = false;
    m_repair = Repair();
}

void HintLadder::setOffered(bool offered)
{
    m_offered = offered && !m_mine.isEmpty();
    if (m_button)
        m_button->setVisible(m_offered);
}

bool HintLadder::gateOpen() const
{
    if (m_level == Level::None)
        return true;
    return m_attempts > m_attemptsAtLevel || now() - m_openedAt >= qint64(gateSeconds) * 1000;
}

const Repair &HintLadder::repairFound()
{
    if (!m_repairRead && repair)
        m_repair = repair(m_mine, m_answer);
    m_repairRead = true;
    return m_repair;
}

QString HintLadder::answerClauseText() const
{
    const SelectClauses::Statement answer = SelectClauses::cut(m_answer, dialect);
    if (!answer.ok || answer.branches.isEmpty())
        return QStringLiteral("查看答案前，再对照题目读一遍你的查询");
    const SelectClauses::Core &core = answer.branches.first();
    QString clause = directionClause ? directionClause(m_mine, m_answer) : QString();
    auto spanOf = [&](const QString &name) -> SelectClauses::Span {
        if (name == u"WHERE")
            return core.where;
        if (name == u"GROUP BY")
            return core.groupBy;
        if (name == u"HAVING")
            return core.having;
        if (name == u"FROM" || name == u"JOIN")
            return core.from;
        if (name == u"ORDER BY")
            return answer.orderBy;
        if (name == u"SELECT" || name == u"DISTINCT")
            return core.list;
        return {};
    };
    if (!spanOf(clause).present())
        clause = core.where.present() ? QStringLiteral("WHERE") : QStringLiteral("SELECT");
    return QStringLiteral("答案的 %1 是 `%2`").arg(clause, spanOf(clause).content(m_answer).simplified());
}

void HintLadder::say(const QString &text)
{
    m_text = text;
    if (m_bar)
        m_bar->showNotice(text);
}

bool HintLadder::next()
{
    if (!m_offered || m_mine.isEmpty())
        return false;
    if (m_level == Level::Answer) {
        if (showAnswer)
            showAnswer();
        return true;
    }
    if (!gateOpen()) {
        say(waitText());
        return false;
    }
    m_level = Level(int(m_level) + 1);
    m_attemptsAtLevel = m_attempts;
    m_openedAt = now();
    switch (m_level) {
    case Level::Direction: {
        QString words = direction ? direction(m_mine, m_answer) : QString();
        if (words.isEmpty()) {
            const Repair &found = repairFound();
            words = found.found ? QStringLiteral("看看你的 %1 子句").arg(found.edits.first().clause)
                                : QStringLiteral("对照题目再读一遍你的查询");
        }
        say(QStringLiteral("方向：") + words);
        break;
    }
    case Level::Data:
        say(QStringLiteral("数据：在最小反例的几行数据上，你的结果与答案不同"));
        if (showData)
            showData();
        break;
    case Level::Place: {
        const Repair &found = repairFound();
        if (found.found && m_editor) {
            QList<EditorMark> marks;
            for (const RepairSearch::Edit &edit : found.edits) {
                int start = edit.start;
                int length = edit.length;
                // An insertion marks the word before it.
                if (length == 0) {
                    int end = start;
                    while (end > 0 && m_mine[end - 1].isSpace())
                        --end;
                    start = end;
                    while (start > 0 && !m_mine[start - 1].isSpace())
                        --start;
                    length = end - start;
                }
                marks.append({start, std::max(1, length), placeTooltip()});
            }
            // Only while the editor still holds the query the repair is of.
            if (m_editor->toPlainText() == m_mine)
                m_editor->setMarks(StatementEditor::MarkLayer::Error, marks);
            say(QStringLiteral("定位：编辑框里画了波浪线的地方需要修改（%1）").arg(found.edits.first().clause));
        } else {
            const QString clause = directionClause ? directionClause(m_mine, m_answer) : QString();
            say(clause.isEmpty() ? QStringLiteral("定位：对照答案的结果，看看你的每个子句")
                                 : QStringLiteral("定位：要修改的是 %1").arg(clause));
        }
        break;
    }
    case Level::Change: {
        const Repair &found = repairFound();
        if (found.found) {
            QStringList words;
            for (const RepairSearch::Edit &edit : found.edits)
                words.append(edit.text);
            say(QStringLiteral("修改：") + words.join(QStringLiteral("；")));
        } else {
            say(QStringLiteral("修改：") + answerClauseText());
        }
        break;
    }
    case Level::Answer:
        say(QStringLiteral("答案：参考答案已打开"));
        if (showAnswer)
            showAnswer();
        break;
    case Level::None:
        break;
    }
    return true;
}

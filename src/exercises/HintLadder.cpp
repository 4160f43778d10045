// SPDX-License-Identifier: GPL-3.0-or-later
#include "HintLadder.h"

#include "components/sql/SelectClauses.h"
#include "components/widgets/StatementEditor.h"
#include "components/widgets/StatusBar.h"

#include <QElapsedTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

HintLadder::HintLadder(StatusBar *bar, StatementEditor *editor)
    : m_bar(bar)
    , m_editor(editor)
{
    // The closure type is the same for every HintLadder, so this one static timer is shared by all
    // of them and starts on its first reading. A test that replaces now must do so before next()
    // stores m_openedAt from it.
    now = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    // Without a status bar there is no button, and say() only stores the text; next() must then be
    // called directly.
    if (m_bar) {
        m_button = new QToolButton(m_bar);
        m_button->setObjectName(QStringLiteral("按钮_下一条提示"));
        m_button->setText(QStringLiteral("下一条提示"));
        m_button->setToolTip(QStringLiteral("一次多给一点帮助：先是方向，最后才是答案"));
        m_button->setAutoRaise(true);
        m_button->hide();
        m_bar->addTrailingWidget(m_button);
        // The click drops next()'s result: a closed gate still speaks through say().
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

QString HintLadder::searchingText()
{
    return QStringLiteral("正在寻找修改…");
}

QString HintLadder::levelName(Level level)
{
    switch (level) {
    case Level::Direction:
        return QStringLiteral("方向");
    case Level::Data:
        return QStringLiteral("数据");
    case Level::Place:
        return QStringLiteral("定位");
    case Level::Change:
        return QStringLiteral("修改");
    case Level::Answer:
        return QStringLiteral("答案");
    case Level::None:
        break;
    }
    return {};
}

void HintLadder::wrongAttempt(int itemId, const QString &mine, const QString &answer)
{
    // A new item id wipes the whole ladder first, so the levels, attempts and repair of the
    // previous item never carry over.
    if (itemId != m_itemId)
        reset();
    // The same query again keeps its repair, found or still searched.
    const bool same = mine == m_mine && answer == m_answer && m_repairState != RepairState::None;
    m_itemId = itemId;
    m_mine = mine;
    m_answer = answer;
    // The count rises before the early return, so running the same query again still opens the
    // gate for the next level. gateOpen compares m_attempts with m_attemptsAtLevel.
    ++m_attempts;
    if (same)
        return;
    // The repair is of the query just run: searched at once when the
    // learner already climbs the ladder, else at the first level asked for.
    m_worker.cancel();
    m_repairState = RepairState::None;
    m_repair = Repair();
    // A level still marked as waiting is dropped. While a level is open the new search fills
    // nothing in until next() asks for one again. A cancelled search's done is never called.
    m_waitingLevel = Level::None;
    if (m_level != Level::None)
        searchRepair();
}

void HintLadder::reset()
{
    // m_offered and the button stay as they are. With m_mine empty, next() refuses until the next
    // wrongAttempt.
    m_itemId = 0;
    m_mine.clear();
    m_answer.clear();
    m_level = Level::None;
    m_text.clear();
    m_attempts = 0;
    m_attemptsAtLevel = 0;
    m_openedAt = 0;
    m_worker.cancel();
    m_repairState = RepairState::None;
    m_repair = Repair();
    m_waitingLevel = Level::None;
}

void HintLadder::setOffered(bool offered)
{
    // An offer needs a wrong query to hint about: before the first wrongAttempt, or after reset,
    // the button stays hidden even when offered is true.
    m_offered = offered && !m_mine.isEmpty();
    if (m_button)
        m_button->setVisible(m_offered);
}

bool HintLadder::gateOpen() const
{
    // The first level is always open. Example: a level opened at 10000 ms with no new attempt
    // stays closed at 39999 and opens at 40000.
    if (m_level == Level::None)
        return true;
    return m_attempts > m_attemptsAtLevel || now() - m_openedAt >= qint64(gateSeconds) * 1000;
}

void HintLadder::searchRepair()
{
    // Runs once per query: it returns at once while Searching or Ready, and wrongAttempt resets
    // the state to None for a new query.
    if (m_repairState != RepairState::None)
        return;
    const RepairWorker::Source source = repairSource ? repairSource() : RepairWorker::Source();
    // With no source or no query the state goes straight to Ready with an empty Repair, so the
    // levels use their fallbacks.
    if (!source.valid() || m_mine.isEmpty()) {
        m_repairState = RepairState::Ready;
        return;
    }
    m_repairState = RepairState::Searching;
    // The query is copied into the callback so that repairReady can drop a result whose query is
    // no longer m_mine.
    const QString mine = m_mine;
    m_worker.start(source, m_itemId, m_mine, m_answer, [this, mine](const Repair &found) { repairReady(mine, found); });
}

void HintLadder::repairReady(const QString &mine, const Repair &found)
{
    // A result is dropped when it belongs to an older query or arrives after the state left
    // Searching.
    if (mine != m_mine || m_repairState != RepairState::Searching)
        return;
    m_repair = found;
    m_repairState = RepairState::Ready;
    const Level waiting = std::exchange(m_waitingLevel, Level::None);
    // Shown only if the learner is still on that level and the button is still offered; otherwise
    // the result is kept for repair() and later levels.
    if (waiting != Level::None && waiting == m_level && m_offered)
        show(waiting);
}

QString HintLadder::answerClauseText() const
{
    const SelectClauses::Statement answer = SelectClauses::cut(m_answer, dialect);
    // Only the first branch of a compound answer is read. An answer that does not cut gives a
    // plain word to re-read the query.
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
    // Example: when directionClause names HAVING but the answer has none, or names nothing, the
    // answer's WHERE is quoted, or its select list if it has no WHERE.
    if (!spanOf(clause).present())
        clause = core.where.present() ? QStringLiteral("WHERE") : QStringLiteral("SELECT");
    // simplified() puts a multi-line clause on one line for the status bar.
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
    // At Answer, each further call only reopens the answer and never climbs past it.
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
    // Levels are consecutive: None+1 is Direction and Change+1 is Answer.
    m_level = Level(int(m_level) + 1);
    m_attemptsAtLevel = m_attempts;
    m_openedAt = now();
    // The search starts at whichever level is asked for first, even Data, so the repair is often
    // ready by Place.
    searchRepair();
    // 方向, 定位 and 修改 are the repair's: while it is searched they wait.
    const bool needsRepair = m_level == Level::Direction || m_level == Level::Place || m_level == Level::Change;
    // Data and Answer show at once. Any other level is stored in m_waitingLevel and shown by
    // repairReady.
    if (needsRepair && m_repairState != RepairState::Ready) {
        m_waitingLevel = m_level;
        say(searchingText());
        return true;
    }
    show(m_level);
    return true;
}

void HintLadder::show(Level level)
{
    // A found repair with no edits counts as none, so each level takes its fallback.
    const bool found = m_repair.found && !m_repair.edits.isEmpty();
    switch (level) {
    case Level::Direction: {
        QString words = found ? RepairSearch::direction(m_repair.edits) : QString();
        if (words.isEmpty()) {
            const QString clause = directionClause ? directionClause(m_mine, m_answer) : QString();
            words = clause.isEmpty() ? QStringLiteral("对照题目再读一遍你的查询") : QStringLiteral("问题在 ") + clause;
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
        if (found && m_editor) {
            QList<EditorMark> marks;
            for (const RepairSearch::Edit &edit : m_repair.edits) {
                int start = edit.start;
                int length = edit.length;
                // An insertion marks the word before it.
                if (length == 0) {
                    // Example: an insertion at the end of "x > " steps back over the trailing
                    // space and then to the start of ">", which gets the mark. std::max keeps
                    // every mark at least one character wide.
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
            // Only the first edit's clause is named, even when two edits are marked.
            say(QStringLiteral("定位：编辑框里画了波浪线的地方需要修改（%1）").arg(m_repair.edits.first().clause));
        } else {
            const QString clause = directionClause ? directionClause(m_mine, m_answer) : QString();
            say(clause.isEmpty() ? QStringLiteral("定位：对照答案的结果，看看你的每个子句")
                                 : QStringLiteral("定位：要修改的是 %1").arg(clause));
        }
        break;
    }
    case Level::Change: {
        if (found) {
            // In the order of the text, as 方向 names them.
            QList<RepairSearch::Edit> edits = m_repair.edits;
            // Stable, so two edits at the same start keep the repair's order.
            std::stable_sort(edits.begin(), edits.end(), [](const RepairSearch::Edit &a, const RepairSearch::Edit &b) {
                return a.start < b.start;
            });
            QStringList words;
            for (const RepairSearch::Edit &edit : edits)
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
    // None returns before onShown, so the record only ever sees real levels.
    case Level::None:
        return;
    }
    if (onShown)
        onShown(m_itemId, level);
}

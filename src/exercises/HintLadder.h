// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/RepairRunner.h"

#include <QString>

#include <functional>

class QToolButton;
class StatementEditor;
class StatusBar;

/// "下一条提示": hints after a wrong answer, one level at a time, each lower
/// than the one before: 方向 (the clause and the kind of mistake the
/// verified repair mends, never the place: "问题在 WHERE：边界条件（大于还是
/// 大于等于）"; with no repair, the clause where the query first departs
/// from the answer), 数据 (最小反例), 定位 (a wavy underline "这里需要修改"
/// where the repair changes the text), 修改 (the repair in words: "把 `>`
/// 改成 `>=`"; with none, the answer's clause: "答案的 WHERE 是 …") and 答案
/// (查看答案). A level opens only after a new wrong attempt or 30 seconds
/// after the one before, so the help is not clicked through; the learner
/// is never told how many levels remain. Offered only with the comparison
/// (never during an exam, whose items close that help).
///
/// The repair is searched on a worker (RepairWorker) from the first level
/// asked for on, and again at each new wrong attempt after that: a level
/// that needs it while the search runs says "正在寻找修改…" and is filled in
/// when the result comes; the window never waits for it.
class HintLadder
{
public:
    enum class Level { None, Direction, Data, Place, Change, Answer };

    /// Seconds after which the next level opens without a new attempt.
    static constexpr int gateSeconds = 30;

    HintLadder(StatusBar *bar, StatementEditor *editor);

    /// The clause the first divergence names ("WHERE"), empty for none.
    std::function<QString(const QString &mine, const QString &answer)> directionClause;
    /// Opens 最小反例 for the last query.
    std::function<void()> showData;
    /// Where the repair's worker connects (the learner's database); none
    /// or an invalid source: no repair is searched.
    std::function<RepairWorker::Source()> repairSource;
    /// Shows the answer (查看答案).
    std::function<void()> showAnswer;
    /// A level was shown for the item (for the record of the hints used).
    std::function<void(int itemId, Level level)> onShown;
    /// The dialect the answer is read in.
    SqlDialect dialect = SqlDialect::Sqlite;
    /// Milliseconds of a steady clock (tests set their own).
    std::function<qint64()> now;

    /// A new wrong attempt at the item: the learner's query and the answer.
    void wrongAttempt(int itemId, const QString &mine, const QString &answer);
    /// Another item, a right answer or an exam: the ladder starts again.
    void reset();
    /// Shows or hides the button.
    void setOffered(bool offered);
    bool offered() const { return m_offered; }

    /// Opens the next level when its gate is open; false (and a word that
    /// asks for a new attempt or a moment) when not.
    bool next();
    Level level() const { return m_level; }
    /// The words of the last level opened.
    const QString &text() const { return m_text; }
    QToolButton *button() const { return m_button; }

    static QString waitText();
    static QString placeTooltip();
    /// What a level that needs the repair says while it is searched.
    static QString searchingText();
    /// The level's name: 方向, 数据, 定位, 修改 or 答案.
    static QString levelName(Level level);
    /// True while a level waits for the repair's search.
    bool searching() const { return m_waitingLevel != Level::None; }
    /// The repair of the last wrong query, once its search has ended.
    const Repair *repair() const { return m_repairState == RepairState::Ready ? &m_repair : nullptr; }

private:
    enum class RepairState { None, Searching, Ready };

    bool gateOpen() const;
    /// Starts the search of the last wrong query's repair unless it runs or ended.
    void searchRepair();
    /// The worker's result for the query mine.
    void repairReady(const QString &mine, const Repair &repair);
    /// Shows the words of a level opened.
    void show(Level level);
    /// The answer's clause the divergence names (else its WHERE or its
    /// column list), for 修改 without a repair: "答案的 WHERE 是 `…`".
    QString answerClauseText() const;
    void say(const QString &text);

    StatusBar *m_bar = nullptr;
    StatementEditor *m_editor = nullptr;
    QToolButton *m_button = nullptr;
    bool m_offered = false;
    int m_itemId = 0;
    QString m_mine;
    QString m_answer;
    Level m_level = Level::None;
    QString m_text;
    int m_attempts = 0;
    int m_attemptsAtLevel = 0;
    qint64 m_openedAt = 0;
    RepairState m_repairState = RepairState::None;
    Repair m_repair;
    /// The level opened while the repair is searched, shown when it comes.
    Level m_waitingLevel = Level::None;
    RepairWorker m_worker;
};

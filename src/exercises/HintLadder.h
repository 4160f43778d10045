// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/RepairRunner.h"

#include <QString>

#include <functional>

class QToolButton;
class StatementEditor;
class StatusBar;

/// "下一条提示": hints after a wrong answer, one level at a time, each lower
/// than the one before: 方向 (where the query first departs from the
/// answer), 数据 (最小反例), 定位 (a wavy underline "这里需要修改" where the
/// verified repair changes the text), 修改 (the repair in words: "把 `>` 改成
/// `>=`"; with none, the answer's clause: "答案的 WHERE 是 …") and 答案
/// (查看答案). A level opens only after a new wrong attempt or 30 seconds
/// after the one before, so the help is not clicked through; the learner
/// is never told how many levels remain. Offered only with the comparison
/// (never during an exam, whose items close that help).
class HintLadder
{
public:
    enum class Level { None, Direction, Data, Place, Change, Answer };

    /// Seconds after which the next level opens without a new attempt.
    static constexpr int gateSeconds = 30;

    HintLadder(StatusBar *bar, StatementEditor *editor);

    /// The sentence of the first divergence ("第一处分歧：…"), empty for none.
    std::function<QString(const QString &mine, const QString &answer)> direction;
    /// The clause the first divergence names ("WHERE"), empty for none.
    std::function<QString(const QString &mine, const QString &answer)> directionClause;
    /// Opens 最小反例 for the last query.
    std::function<void()> showData;
    /// The verified repair of the learner's query.
    std::function<Repair(const QString &mine, const QString &answer)> repair;
    /// Shows the answer (查看答案).
    std::function<void()> showAnswer;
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

private:
    bool gateOpen() const;
    const Repair &repairFound();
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
    bool m_repairRead = false;
    Repair m_repair;
};

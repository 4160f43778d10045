// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/rules/ExerciseRules.h"

#include <QString>

/// The exercise check's word on the learner's last run: what kind it is,
/// what differs (typed), and the text the status bar shows after the run's
/// own text. Made by the checker; the status bar, "与答案对比" and the tree's
/// menu read its kind and its difference, never its text.
class ExerciseVerdict
{
public:
    enum class Kind {
        /// No check: no run yet, a failed run, an item without an exercise,
        /// the item's own example, or another item selected since.
        None,
        /// The result is the reference answer's.
        Solved,
        /// The result differs from the reference answer's.
        Differs,
        /// The item has an exercise, but its answer could not be run beside
        /// the learner's query (detail says why).
        NotChecked,
    };

    /// No verdict (Kind::None, no text).
    ExerciseVerdict() = default;

    /// The result is the answer's: "练习完成！".
    static ExerciseVerdict solved()
    {
        const QString text = ExerciseRules::solvedText();
        return {Kind::Solved, text, text};
    }
    /// What differs, e.g. "少了 1 行"; shown as "与答案不同：少了 1 行".
    static ExerciseVerdict differs(const ExerciseRules::ResultDifference &difference)
    {
        const QString what = difference.sentence();
        ExerciseVerdict verdict(Kind::Differs, what, QStringLiteral("与答案不同：") + what);
        verdict.m_difference = difference;
        return verdict;
    }
    /// The same result as the answer's on the practice data, another on
    /// database (its number in the exercise's suite) of the exercise's other
    /// data: not solved. Shown as "在练习数据上结果相同，但在另一组数据上不同：少了
    /// 1 行".
    static ExerciseVerdict differsElsewhere(const ExerciseRules::ResultDifference &difference, int database)
    {
        const QString what = QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：") + difference.sentence();
        ExerciseVerdict verdict(Kind::Differs, what, what);
        verdict.m_difference = difference;
        verdict.m_suiteDatabase = database;
        return verdict;
    }
    /// The same result as the answer's on the practice data; on database
    /// of the exercise's other data the learner's query failed as it ran
    /// (error: the database's message) where the answer runs: not solved.
    /// Shown as "在练习数据上结果相同，但在另一组数据上不同：你的语句在那组数据上
    /// 出错：…". The typed difference stays Same: no result to compare.
    static ExerciseVerdict failsElsewhere(const QString &error, int database)
    {
        const QString what =
            QStringLiteral("在练习数据上结果相同，但在另一组数据上不同：你的语句在那组数据上出错：") + error;
        ExerciseVerdict verdict(Kind::Differs, what, what);
        verdict.m_suiteDatabase = database;
        return verdict;
    }
    /// The answer is not a single read-only query, so it never runs.
    static ExerciseVerdict answerNotReadOnly()
    {
        const QString why = QStringLiteral("练习的参考答案不是一条只读的查询，没有检查");
        return {Kind::NotChecked, why, why};
    }
    /// The learner's text is not a single query that changes nothing: it
    /// may have changed the data, so its result proves nothing.
    static ExerciseVerdict mineNotReadOnly()
    {
        const QString why = QStringLiteral("你的语句不是一条只读的查询，可能改了数据，没有检查");
        return {Kind::NotChecked, why, why};
    }
    /// The answer failed to run (or the server refused its transaction).
    static ExerciseVerdict answerFailed()
    {
        const QString why = QStringLiteral("练习的参考答案执行失败，没有检查");
        return {Kind::NotChecked, why, why};
    }

    Kind kind() const { return m_kind; }
    bool isNone() const { return m_kind == Kind::None; }
    /// What the status bar shows after the run's own text; empty for none.
    QString text() const { return m_text; }
    /// What differs, typed (Differs); Same for every other kind.
    const ExerciseRules::ResultDifference &difference() const { return m_difference; }
    /// The number of the suite's database the results differ on; 0 when
    /// they differ on the practice data (or do not differ).
    int suiteDatabase() const { return m_suiteDatabase; }
    /// What differs (Differs) or why there was no check (NotChecked); the
    /// text itself for Solved; empty for none.
    QString detail() const { return m_detail; }

    /// Part 1 of the status bar after a query: the run's own text, then the
    /// verdict two blanks on (alone when the run said nothing).
    QString after(const QString &runText) const
    {
        if (m_text.isEmpty())
            return runText;
        return runText.isEmpty() ? m_text : runText + QStringLiteral("  ") + m_text;
    }

    friend bool operator==(const ExerciseVerdict &, const ExerciseVerdict &) = default;

private:
    ExerciseVerdict(Kind kind, const QString &detail, const QString &text)
        : m_kind(kind)
        , m_detail(detail)
        , m_text(text)
    {
    }

    Kind m_kind = Kind::None;
    QString m_detail;
    QString m_text;
    ExerciseRules::ResultDifference m_difference;
    int m_suiteDatabase = 0;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/rules/ExerciseRules.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

class ExerciseChecker;
class GridControl;

class QDialog;
class QLabel;
class QPalette;
class QToolButton;
class RecordSet;
class QWidget;

/// What "与答案对比" works with: 记录集 with the learner's last result, the
/// window that owns the comparison window, and the button that offers it on
/// the status bar. The checker gives the verdict and runs the answer.
struct AnswerComparisonControls
{
    QWidget *window = nullptr;
    RecordSet *记录集 = nullptr;
    QToolButton *按钮_与答案对比 = nullptr;
};

/// The window "与答案对比": the learner's rows and the reference answer's
/// rows side by side, the answer's rows the learner lacks in green, the
/// learner's extra rows in red, and "缺少 x 行，多余 y 行" above. The answer's
/// SQL never shows.
class AnswerComparison : public QObject
{
public:
    AnswerComparison(const AnswerComparisonControls &controls, ExerciseChecker &checker, QObject *parent = nullptr);

    static QString title() { return QStringLiteral("与答案对比"); }
    /// The colour of the verdict's links (与答案对比, 最小反例) on the status
    /// bar: a link's dark blue on a light palette, a light blue on a dark one.
    static QColor linkColour(const QPalette &palette);
    /// The style of a button that reads as such a link.
    static QString linkStyle(const QPalette &palette);
    /// The divergence line while it is being found.
    static QString searchingText() { return QStringLiteral("正在查找第一处分歧…"); }

    /// True while the checker's verdict of the last run is that the result
    /// differs from the answer's, and 记录集 still holds that result.
    bool offered() const;
    /// Shows or hides the status bar's button after a run or a selection.
    void refreshOffer();
    /// Opens the window (again) for the last run; nothing when not offered.
    void open();
    /// The window while it is open, for tests.
    QDialog *dialog() const { return m_dialog; }

    /// Where the learner's query first departs from the answer's, as the
    /// window shows it: the sentence ("第一处分歧：…", empty: none to tell)
    /// and what a double-click on it does (shows that step).
    struct DivergenceNote
    {
        QString text;
        std::function<void()> show;
        /// The clause named ("WHERE"), empty for none.
        QString clause;
    };
    /// Set by whoever can step through queries: the note for the learner's
    /// query and the answer's. Asked once the window is up (it runs a few
    /// queries); unset, the window has no such line.
    std::function<DivergenceNote(const QString &mine, const QString &answer)> divergence;

    /// Backgrounds as 0x00BBGGRR: green for the answer's rows the learner
    /// lacks, red for the learner's rows the answer lacks.
    static constexpr quint32 missingColour = 0xC8FFC8;
    static constexpr quint32 extraColour = 0xC8C8FF;
    /// Fills a grid with the column names (row 0) and the rows, the rows
    /// given (0-based) marked in colour; the columns fit their texts.
    static void fillMarked(GridControl &grid, const QStringList &names, const ExerciseRules::Result &rows,
                           const QList<int> &marked, quint32 colour);

    /// The button "最小反例" of the window's button row calls this; without
    /// it the button is not there.
    std::function<void()> onCounterexample;
    /// While set and true, nothing is offered (an exam's item while the exam
    /// runs): no window, so no "第一处分歧" and no "最小反例" either.
    std::function<bool()> closed;

    /// "缺少 x 行，多余 y 行" and the rest of the summary for two results:
    /// the counts and the order from the typed difference (the column
    /// count's sentence alone when they differ there), the first row that
    /// differs from the rows' difference.
    static QString summary(const ExerciseRules::Result &mine, const ExerciseRules::Result &answer,
                           const ExerciseRules::ResultDifference &difference, const ExerciseRules::Difference &rows);

private:
    AnswerComparisonControls m_c;
    ExerciseChecker &m_checker;
    QPointer<QDialog> m_dialog;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "steps/QuerySteps.h"
#include "support/ProgramFixture.h"

#include <QTest>

#include <functional>

/// What the step tests expect of a statement's steps, written a line a
/// step: the title with %1, %2, ... for counts, then "|" and the plain
/// queries that give those counts.
struct ExpectedSteps
{
    QStringList titles;
    /// Per step, the counts its plain queries gave.
    QList<QList<qint64>> numbers;
};

/// The titles with their counts, each plain query run through count.
inline ExpectedSteps expectedSteps(const QStringList &lines, const std::function<qint64(const QString &)> &count)
{
    ExpectedSteps out;
    for (const QString &line : lines) {
        QStringList parts = line.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QString title = parts.takeFirst();
        QList<qint64> n;
        for (const QString &query : parts) {
            n.append(count(query));
            title = title.arg(n.last());
        }
        out.titles.append(title);
        out.numbers.append(n);
    }
    return out;
}

/// The steps' titles; "title: error" of each step that failed into failures.
inline QStringList stepTitles(const QList<QueryStep> &steps, QStringList &failures)
{
    QStringList titles;
    for (const QueryStep &step : steps) {
        titles.append(step.title);
        if (!step.error.isEmpty())
            failures.append(step.title + QStringLiteral(": ") + step.error);
    }
    return titles;
}

/// What the learner reads off the list must add up: a WHERE step judges
/// every row of the step before it (the last of FROM), and a named query of
/// WITH that is not recursive has its steps under its own. Each mismatch
/// into failures.
inline void checkStepsAddUp(const QList<QueryStep> &steps, QStringList &failures)
{
    for (int i = 1; i < steps.size(); ++i) {
        const QueryStep &step = steps[i];
        if (step.title.contains(QStringLiteral("步 WHERE "))) {
            int before = i - 1;
            while (before >= 0 && steps[before].depth > step.depth)
                --before;
            if (before >= 0 && !steps[before].truncated && !step.truncated
                && steps[before].rows.size() != step.rows.size())
                failures.append(QStringLiteral("%1 judges %2 rows, %3 shows %4")
                                    .arg(step.title)
                                    .arg(step.rows.size())
                                    .arg(steps[before].title)
                                    .arg(steps[before].rows.size()));
        }
    }
    for (int i = 0; i < steps.size(); ++i) {
        const QueryStep &head = steps[i];
        if (!head.title.startsWith(QStringLiteral("WITH 查询")) || head.title.contains(QStringLiteral("递归")))
            continue;
        if (i + 1 >= steps.size() || steps[i + 1].depth != head.depth + 1)
            failures.append(head.title + QStringLiteral(": its steps are not under it"));
    }
}

/// The last step with a WHERE in its title (a picked outer row's subquery
/// has one), or null; "title: error" of each step that failed into failures.
inline const QueryStep *whereStep(const QList<QueryStep> &steps, QStringList &failures)
{
    stepTitles(steps, failures);
    const QueryStep *where = nullptr;
    for (const QueryStep &step : steps)
        if (step.title.contains(QStringLiteral(" WHERE ")))
            where = &step;
    return where;
}

/// The first step that offers outer rows to pick (a correlated subquery's), or null.
inline const QueryStep *correlatedStep(const QList<QueryStep> &steps)
{
    for (const QueryStep &step : steps)
        if (step.correlated)
            return &step;
    return nullptr;
}

/// The program's window shown and active, sql in the editor and F6 pressed there.
inline bool stepInWindow(ProgramFixture &program, const QString &sql)
{
    program.window->show();
    program.window->activateWindow();
    if (!QTest::qWaitForWindowActive(program.window.get()))
        return false;
    MainControls &controls = program.c();
    controls.setStatementText(sql);
    controls.编辑框_执行语句->setFocus();
    QTest::keyClick(controls.编辑框_执行语句, Qt::Key_F6);
    return true;
}

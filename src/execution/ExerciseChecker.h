// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/data/ExerciseProgress.h"
#include "components/text/ExerciseRules.h"

#include <QString>

struct StatementExecutorControls;
class RecordSet;
class StatusBar;

/// Checks a learner's query against the selected item's exercise: the
/// reference answer (table sql练习表, same 编号 as the item) runs on the
/// same connection in a record set of its own, and the two results are
/// compared by what the grid shows. The verdict goes after the text of
/// part 1 of the status bar; a solved exercise is remembered.
namespace ExerciseChecker {

/// Runs after a statement of mode "记录集" (succeeded: it opened in
/// 记录集). Any verdict of an earlier run leaves part 1 of the status bar
/// first; a new one is added only after a success, when the item has an
/// exercise and the text is not the item's own example.
void afterQuery(const StatementExecutorControls &controls, const QString &text, bool succeeded);

/// Takes the verdict of the last run off the status bar (another item was
/// selected: the verdict was about the one before).
void clearVerdict(StatusBar &bar);

/// True while the status bar shows a verdict "与答案不同…" of the last run.
bool differs(const StatusBar &bar);

/// The record set's rows as the grid shows them (NULL kept apart).
ExerciseRules::Result shown(const RecordSet &records);

/// True when the two statements differ only in blanks and line ends.
bool sameStatement(const QString &a, const QString &b);

} // namespace ExerciseChecker

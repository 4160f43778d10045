// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/sql/SqlLexer.h"

#include <QStringList>
#include <QStringView>

/// Which of the learner's statements on an exercise item are attempts at
/// the exercise: only those are checked against the answer and counted in
/// the class's record. A look at the transaction count, a constant or
/// another table is no try at the answer.
namespace ExerciseRules {

/// The tables (and views) a statement names after FROM or JOIN, at any
/// depth (subqueries, named queries of WITH), in the order first met: each
/// by its own name without its schema, upper-cased as SqlTokens folds it
/// ([dbo].[学生] and dbo.学生 both give 学生).
QStringList tablesRead(QStringView sql, SqlDialect dialect);

/// True when the statement is a single read-only SELECT that reads at
/// least one table the answer reads. An answer that reads no table leaves
/// any single read-only SELECT an attempt.
bool isAttempt(QStringView statement, QStringView answer, SqlDialect dialect);

} // namespace ExerciseRules

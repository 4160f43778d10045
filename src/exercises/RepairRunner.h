// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/rules/RepairSearch.h"

#include <QList>
#include <QString>

class DatabaseConnection;
class SuiteCheck;

/// A repair of a learner's wrong query, verified: RepairSearch proposes
/// single edits (then two together when none is found), and an edit is
/// kept only when the edited query gives the answer's result on the
/// practice data (through ReadOnlyRun, compared as the verdict compares)
/// and on every database of the exercise's suite (SuiteCheck: SQLite in
/// memory on the local file, # tables on SQL Server). The learner's text
/// is never changed; the repair says what to change.
struct Repair
{
    bool found = false;
    /// One edit, or two.
    QList<RepairSearch::Edit> edits;
    /// The learner's query with the edits made.
    QString query;
    /// Edited queries run before one agreed, or before giving up.
    int tried = 0;
    /// The time limit ended the search.
    bool timedOut = false;

    /// Runs the search for the exercise itemId (its suite), within
    /// limitMs milliseconds.
    static Repair find(DatabaseConnection &connection, SuiteCheck &suites, int itemId, const QString &mine,
                       const QString &answer, int limitMs = 1000);
};

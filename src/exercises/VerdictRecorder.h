// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exercises/ExerciseVerdict.h"

#include <QSet>
#include <QString>

/// Where the exercise feature reports every verdict it gives, for a record
/// kept beyond the learner's own files (on SQL Server, the class's record of
/// attempts), and where the tree's marks learn what that record shows
/// solved. The exercise feature knows nothing of how or where it is kept.
class VerdictRecorder
{
public:
    virtual ~VerdictRecorder() = default;

    /// The verdict on the item: its kind, what differed (or why there was no
    /// check) and the statement the learner ran. Returns a word for the
    /// status bar after the verdict, or nothing.
    virtual QString record(int itemId, ExerciseVerdict::Kind kind, const QString &difference,
                           const QString &statement) = 0;
    /// A level of "下一条提示" (方向, 数据, 定位, 修改, 答案) was shown on the
    /// item after its last verdict; kept beside that verdict's record where
    /// the record can hold it.
    virtual void recordHint(int itemId, const QString &level) = 0;
    /// Any run has ended: a record that had to wait may go now.
    virtual void afterRun() = 0;
    /// The items the record shows solved by this learner; false when it
    /// could not tell (the learner's own marks then stand alone).
    virtual bool readSolved(QSet<int> &itemIds) = 0;

protected:
    VerdictRecorder() = default;
    VerdictRecorder(const VerdictRecorder &) = default;
    VerdictRecorder &operator=(const VerdictRecorder &) = default;
};

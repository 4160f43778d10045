// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordTable.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Odbc {

/// Rows read on the helper thread, handed to the caller's thread in
/// batches: the helper appends to batch(), a small table of its own, and
/// each finished row may send the batch over; the caller's thread moves
/// the batches it takes into its own table, column by column, in order.
/// The caller's table is the helper's only until the first batch goes over
/// (its columns are described then), the caller's only after.
class RowHandover
{
public:
    /// The first batch goes over after this many rows, so that a screenful
    /// is shown at once; later ones once handOverEvery has passed, or
    /// sooner when they grow to largestBatch.
    static constexpr int firstBatch = 64;
    static constexpr std::chrono::milliseconds handOverEvery{10};
    static constexpr int largestBatch = 8192;

    /// On the helper: the result has this many columns; rows go to batch().
    void start(int columns);
    RecordTable &batch() { return *m_batch; }
    /// On the helper, after each finished row of batch().
    void rowDone();
    /// On the helper, once it reads no more: the rows of the last batch
    /// go over (a row left half read is not one of them).
    void close();

    /// On the caller's thread: waits until a batch is there or the helper
    /// is done, at most timeout. True once the helper is done and every
    /// batch has been taken.
    bool wait(std::chrono::milliseconds timeout);
    /// On the caller's thread: appends the rows of every batch that came
    /// to table. The number of rows appended.
    int takeInto(RecordTable &table);

private:
    void handOver();

    int m_columns = 0;
    std::unique_ptr<RecordTable> m_batch;
    bool m_firstSent = false;
    std::chrono::steady_clock::time_point m_sentAt;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::unique_ptr<RecordTable>> m_batches;
    bool m_closed = false;
};

/// Runs work on a helper thread while this thread calls progress every
/// 10 ms; the first true answer calls cancel (once). The helper is joined
/// before this returns. Answers work's result.
///
/// With rows given, this thread also takes what work hands over there as
/// soon as it comes, into table, and calls rowsTaken after each take;
/// work must close rows when it returns. The rows left at the end are in
/// table when this returns. Then cancel only asks work to stop (it sees
/// that between two rows); cancelLate is called once work has not stopped
/// cancelLateAfter later, waiting for a row that does not come.
bool runOnHelperThread(const std::function<bool()> &work, const std::function<bool()> &progress,
                       const std::function<void()> &cancel, RowHandover *rows = nullptr, RecordTable *table = nullptr,
                       const std::function<void()> &rowsTaken = {}, const std::function<void()> &cancelLate = {});
inline constexpr std::chrono::milliseconds cancelLateAfter{100};

/// Appends every row of from to the end of to, which has as many columns.
void appendRows(const RecordTable &from, RecordTable &to);

} // namespace Odbc

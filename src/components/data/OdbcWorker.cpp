// SPDX-License-Identifier: GPL-3.0-or-later
#include "OdbcWorker.h"

#include <future>
#include <thread>

namespace Odbc {

void RowHandover::start(int columns)
{
    m_columns = columns;
    m_batch = std::make_unique<RecordTable>();
    for (int i = 0; i < columns; ++i)
        m_batch->addColumn(QString());
    m_sentAt = std::chrono::steady_clock::now();
}

void RowHandover::rowDone()
{
    const int rows = m_batch->rowCount();
    if (!m_firstSent) {
        if (rows >= firstBatch)
            handOver();
        return;
    }
    if (rows >= largestBatch || std::chrono::steady_clock::now() - m_sentAt >= handOverEvery)
        handOver();
}

void RowHandover::handOver()
{
    std::unique_ptr<RecordTable> full = std::move(m_batch);
    start(m_columns);
    m_firstSent = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_batches.push_back(std::move(full));
    }
    m_ready.notify_one();
}

void RowHandover::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_batch && m_batch->rowCount() > 0)
            m_batches.push_back(std::move(m_batch));
        m_batch.reset();
        m_closed = true;
    }
    m_ready.notify_one();
}

bool RowHandover::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait_for(lock, timeout, [this] { return m_closed || !m_batches.empty(); });
    return m_closed && m_batches.empty();
}

int RowHandover::takeInto(RecordTable &table)
{
    std::deque<std::unique_ptr<RecordTable>> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        taken.swap(m_batches);
    }
    int rows = 0;
    for (const std::unique_ptr<RecordTable> &batch : taken) {
        appendRows(*batch, table);
        rows += batch->rowCount();
    }
    return rows;
}

void appendRows(const RecordTable &from, RecordTable &to)
{
    // Only whole rows: a row the reader left half read has fewer values
    // in its last columns and is not counted by rowCount().
    const int rows = from.rowCount();
    for (int col = 0; col < from.columnCount(); ++col) {
        for (int row = 0; row < rows; ++row) {
            switch (from.kind(row, col)) {
            case CellKind::Null:
                to.appendNull(col);
                break;
            case CellKind::Integer:
                to.appendInteger(col, from.integer(row, col));
                break;
            case CellKind::Real:
                to.appendReal(col, from.real(row, col));
                break;
            case CellKind::Text: {
                const QByteArrayView bytes = from.bytes(row, col);
                to.appendText(col, bytes.data(), bytes.size());
                break;
            }
            case CellKind::Blob: {
                const QByteArrayView bytes = from.bytes(row, col);
                to.appendBlob(col, bytes.data(), bytes.size());
                break;
            }
            }
        }
    }
    for (int row = 0; row < rows; ++row)
        to.finishRow();
}

bool runOnHelperThread(const std::function<bool()> &work, const std::function<bool()> &progress,
                       const std::function<void()> &cancel, RowHandover *rows, RecordTable *table,
                       const std::function<void()> &rowsTaken, const std::function<void()> &cancelLate)
{
    // Asynchronous execution is optional in ODBC, and the drivers this
    // program meets cannot be counted on for it (psqlODBC reports
    // SQL_AM_NONE). What every driver must allow is SQLCancel from another
    // thread. So the ODBC calls of one statement run on a helper thread
    // while the caller's thread stays free to answer the user and to cancel.
    // The helper touches nothing but that statement handle and the caller's
    // table (until it hands rows over), and is joined before this returns:
    // callers never see it.
    std::promise<bool> done;
    std::future<bool> result = done.get_future();
    std::thread worker([&work, &done] { done.set_value(work()); });
    bool cancelSent = false;
    bool lateSent = false;
    std::chrono::steady_clock::time_point cancelledAt;
    const std::chrono::milliseconds every(10);
    for (;;) {
        if (rows) {
            const bool finished = rows->wait(every);
            if (rows->takeInto(*table) > 0 && rowsTaken)
                rowsTaken();
            if (finished)
                break;
        } else if (result.wait_for(every) == std::future_status::ready) {
            break;
        }
        if (!cancelSent && progress()) {
            cancel();
            cancelSent = true;
            cancelledAt = std::chrono::steady_clock::now();
        } else if (cancelSent && !lateSent && cancelLate
                   && std::chrono::steady_clock::now() - cancelledAt >= cancelLateAfter) {
            cancelLate();
            lateSent = true;
        }
    }
    worker.join();
    if (rows)
        rows->takeInto(*table);
    return result.get();
}

} // namespace Odbc

// SPDX-License-Identifier: GPL-3.0-or-later
#include "OdbcWorker.h"

#include <chrono>
#include <future>
#include <thread>

namespace Odbc {

bool runOnHelperThread(const std::function<bool()> &work, const std::function<bool()> &progress,
                       const std::function<void()> &cancel)
{
    // Asynchronous execution is optional in ODBC, and the drivers this
    // program meets cannot be counted on for it (psqlODBC reports
    // SQL_AM_NONE). What every driver must allow is SQLCancel from another
    // thread. So the ODBC calls of one statement run on a helper thread
    // while the caller's thread stays free to answer the user and to cancel.
    // The helper touches nothing but that statement handle and the caller's
    // table, and is joined before this returns: callers never see it.
    std::promise<bool> done;
    std::future<bool> result = done.get_future();
    std::thread worker([&work, &done] { done.set_value(work()); });
    bool cancelSent = false;
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (!cancelSent && progress()) {
            cancel();
            cancelSent = true;
        }
    }
    worker.join();
    return result.get();
}

} // namespace Odbc

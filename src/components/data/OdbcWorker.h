// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace Odbc {

/// Runs work on a helper thread while this thread calls progress every
/// 10 ms; the first true answer calls cancel (once). The helper is joined
/// before this returns. Answers work's result.
bool runOnHelperThread(const std::function<bool()> &work, const std::function<bool()> &progress,
                       const std::function<void()> &cancel);

} // namespace Odbc

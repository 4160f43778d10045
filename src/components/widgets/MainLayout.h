// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Geometry of the main window that its size handler and the handlers that
/// re-place a grid share, as functions of the window's client height or of
/// the tab control's height.
namespace MainLayout {

/// Height of the tab control 选择夹1: the client area less the rows of
/// controls above it and the status line below it.
constexpr int tabControlHeight(int clientHeight)
{
    return clientHeight - 148;
}

/// Height of the grids on page 数据表 when the page is set up: below the
/// table strip, above the status line.
constexpr int tablePageGridHeight(int clientHeight)
{
    return clientHeight - 172;
}

/// Room a grid of 选择夹1 leaves below it: twice the tab strip's height on
/// page 数据表 (its own strip of tables sits above the grids), once elsewhere.
constexpr int gridMargin(int page)
{
    return page == 2 ? 48 : 24;
}

} // namespace MainLayout

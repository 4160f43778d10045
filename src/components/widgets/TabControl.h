// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

class QTabBar;

/// Lets only the left mouse button press or double-click the tabs of bar.
/// QTabBar reports a press of any button as a click on the tab under it, so
/// a right or middle press would otherwise run a tab's click handler while
/// the strip keeps the old tab highlighted.
void acceptLeftButtonOnly(QTabBar *bar);

/// A tab control whose pages cover the whole control, tab strip included,
/// so children are placed relative to the control itself. Setting the
/// current page from the program runs no click handler; a left click by the
/// user makes the clicked page current and then runs the click handler, also
/// when that page was current already. Other mouse buttons do nothing.
class TabControl : public QWidget
{
public:
    explicit TabControl(const QStringList &tabs, QWidget *parent = nullptr);

    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QWidget *page(int index) const;
    QTabBar *tabBar() const;
    /// Adds a tab with an empty page after the others; returns the page.
    QWidget *addPage(const QString &title);
    /// The page of the tab with this title; null when there is none.
    QWidget *pageTitled(const QString &title) const;

    /// Runs after a user's click on a tab, once that tab is current.
    std::function<void()> onTabClicked;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPage(int index);

    QTabBar *m_bar;
    QList<QWidget *> m_pages;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/// The text sizes the learner chose for the statement editor and for the
/// grids, kept in view.json beside config.ini so that a zoom outlasts the
/// program. 0 is no choice: the desktop's font size. A file that is there
/// but cannot be read or is no such record gives no choice and is never
/// written over.
class ViewSettings
{
public:
    explicit ViewSettings(const QString &path);

    /// Reads the file (again); a missing file holds no choice.
    void load();
    /// The sizes in points, 0 for none.
    int editorPoints() const { return m_editorPoints; }
    int gridPoints() const { return m_gridPoints; }
    /// Keeps a size and writes the file; false when it cannot be written.
    bool setEditorPoints(int points);
    bool setGridPoints(int points);

private:
    bool save();

    QString m_path;
    int m_editorPoints = 0;
    int m_gridPoints = 0;
    bool m_writable = true;
};

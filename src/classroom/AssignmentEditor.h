// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "classroom/rules/Assignments.h"

#include <QDialog>
#include <QList>

class DatabaseConnection;
class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The teacher's window "作业与考试" (opened from 班级进度): the list of
/// assignments on the left; on the right the chosen one's name, opening and
/// closing time, whether it is an exam and whether an exam shows the
/// verdict, and the catalogue as a tree whose exercises are ticked to make
/// its items. 保存 writes it to the server (dbo.作业, dbo.作业题目).
class AssignmentEditor : public QDialog
{
public:
    AssignmentEditor(DatabaseConnection &connection, QWidget *parent);

    static QString title() { return QStringLiteral("作业与考试"); }

    /// Reads the assignments and the catalogue again; false with a message when the server refuses.
    bool reload();
    /// A new assignment in the form: from now to a week on, nothing ticked.
    void startNew();
    /// Shows the assignment at a row of the list.
    void showAssignment(int row);
    /// Saves the form (a new one or the one shown); false with a message
    /// when a field is missing or the server refuses.
    bool saveCurrent();
    /// Deletes the shown assignment after asking.
    bool removeCurrent();

    /// Ticks (or unticks) the catalogue item with the 编号; false when it is no exercise.
    bool tickItem(int itemId, bool ticked = true);
    QList<Assignments::Assignment> assignments() const { return m_assignments; }

    QLineEdit *nameEdit() const { return m_name; }
    QDateTimeEdit *opensEdit() const { return m_opens; }
    QDateTimeEdit *closesEdit() const { return m_closes; }
    QCheckBox *examBox() const { return m_exam; }
    QCheckBox *verdictBox() const { return m_showVerdict; }
    QListWidget *list() const { return m_list; }
    QTreeWidget *items() const { return m_items; }

private:
    void build();
    void readCatalogue();
    QList<int> tickedItems() const;
    void fillList(int selectId);

    DatabaseConnection &m_connection;
    QList<Assignments::Assignment> m_assignments;
    QDateTime m_serverNow;
    /// The assignment in the form: its 序号, 0 for a new one.
    int m_shownId = 0;
    QListWidget *m_list = nullptr;
    QLineEdit *m_name = nullptr;
    QDateTimeEdit *m_opens = nullptr;
    QDateTimeEdit *m_closes = nullptr;
    QCheckBox *m_exam = nullptr;
    QCheckBox *m_showVerdict = nullptr;
    QTreeWidget *m_items = nullptr;
    QList<QTreeWidgetItem *> m_exerciseItems;
};

/// The teacher's two buttons on 班级进度: "作业…" opens AssignmentEditor,
/// "导出成绩" writes the gradebook (Gradebook) to a file the teacher names.
namespace AssignmentButtons {

/// Makes both buttons on the page (found again by placeOn).
void addTo(QWidget *page, DatabaseConnection &connection);
/// Puts them side by side from x at y.
void placeOn(QWidget *page, int x, int y);
/// "导出成绩": asks for the file (through MessageService) and writes it;
/// false when cancelled or failed (said in a message).
bool exportGradebook(DatabaseConnection &connection);

} // namespace AssignmentButtons

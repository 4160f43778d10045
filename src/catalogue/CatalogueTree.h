// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <qnamespace.h>

class DatabaseConnection;
class RecordSet;
class QTreeWidget;
class QTreeWidgetItem;

/// What the catalogue tree works with: the tree view, the program's
/// connection and the two record sets that only the loader uses.
struct CatalogueTreeControls
{
    QTreeWidget *树型框1 = nullptr;
    DatabaseConnection *数据库连接 = nullptr;
    RecordSet *记录集_分类 = nullptr;
    RecordSet *记录集_查找 = nullptr;
};

/// The catalogue tree 树型框1, loaded lazily from sql信息表: a full load adds
/// the directories, each with a placeholder child when rows hang below it;
/// expanding an item replaces its children by fresh rows.
/// Items are addressed by index: their position in a depth-first walk of the
/// whole tree, collapsed children included.
class CatalogueTree
{
public:
    /// Data roles of a tree item besides its text and icon, every one the
    /// tree's items carry, in one place.
    enum Role {
        ValueRole = Qt::UserRole,             ///< the row's 编号 (0 for the placeholder)
        ImageRole = Qt::UserRole + 1,         ///< picture number shown normally (the row's 级别)
        SelectedImageRole = Qt::UserRole + 2, ///< picture number shown while selected
        SolvedRole = Qt::UserRole + 0x10,     ///< true when the item's exercise is solved (set by ExerciseBoard)
    };

    /// Text of the child that stands for rows not loaded yet.
    static QString placeholderText() { return QStringLiteral("添加中"); }

    explicit CatalogueTree(const CatalogueTreeControls &controls);

    /// -1: appends the top level. An item's index: replaces its children.
    void loadCatalogueTree(int itemIndex);
    /// Removes every item, then loads the top level. The tree's signals are
    /// blocked meanwhile, so a reload raises no selection change: the selected
    /// item's fields of the program state keep the last selection. False,
    /// with the tree kept as it is, when the catalogue cannot be read.
    bool reloadCatalogueTree();
    /// A reload after the selected item was saved: the directories that were
    /// open are opened again (their rows read afresh), and the item that was
    /// current, found by its 编号, is current and selected again and scrolled
    /// into view. No selection change is raised either.
    void reloadKeepingPlace();

    /// The expansion handler of the tree view.
    void onItemExpanding(QTreeWidgetItem *item);

    int itemCount() const;
    QTreeWidgetItem *itemAt(int index) const;
    /// -1 for null or an item not in the tree.
    int indexOf(const QTreeWidgetItem *item) const;
    /// Value (编号), text and indent level at an index; an index naming no
    /// item reads as 0, the empty text and 0.
    int itemValue(int index) const;
    QString itemText(int index) const;
    int indentLevel(int index) const;
    /// Index of the tree's current item, -1 when there is none.
    int currentIndex() const;

    /// Adds an item as the last child of the item at parentIndex (-1: the top
    /// level) and returns its index; -1 when parentIndex names no item.
    int addItem(int parentIndex, const QString &text, int image, int selectedImage, int value);
    /// Deletes the item at the index with everything under it.
    void deleteItem(int index);

    /// Picture 0 is the folder with a red arrow; 1 to 40 folders bearing the
    /// number. A position above 40 gets a folder bearing its number in a
    /// narrower font (above 999: "…"); a negative number gives a plain folder.
    static QPixmap picturePixmap(int number);
    /// An icon showing picture `image` normally and `selectedImage` while selected.
    static QIcon picture(int image, int selectedImage);
    static QIcon picture(int number) { return picture(number, number); }

private:
    QTreeWidgetItem *addChild(QTreeWidgetItem *parent, const QString &text, int image, int selectedImage, int value);
    void addRows(QTreeWidgetItem *parent, bool topLevel);

    CatalogueTreeControls m_c;
};

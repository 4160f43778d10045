// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExerciseBoard.h"

#include "catalogue/CatalogueTree.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/ReadOnlyRun.h"
#include "components/data/RecordSet.h"
#include "components/files/DatabaseKey.h"
#include "components/state/ProgramState.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/TabControl.h"
#include "exercises/ExerciseProgress.h"
#include "exercises/rules/ExerciseRules.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Draws the tree's items as usual, then a green check right after the text
// of a solved one.
class SolvedMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(ExerciseBoard::SolvedRole).toBool())
            return;
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const int x = textRect.left() + opt.fontMetrics.horizontalAdvance(opt.text) + 6;
        const int cy = option.rect.center().y();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath check;
        check.moveTo(x, cy);
        check.lineTo(x + 3.5, cy + 4);
        check.lineTo(x + 10, cy - 4);
        painter->setPen(QPen(QColor(20, 150, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(check);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(ExerciseBoard::SolvedRole).toBool())
            size.rwidth() += 18;
        return size;
    }
};

} // namespace

ExerciseBoard::ExerciseBoard(const ExerciseBoardControls &controls, CatalogueTree &tree, ExerciseProgress &progress)
    : QObject(controls.window)
    , m_c(controls)
    , m_tree(tree)
    , m_progress(progress)
{
    // The window's store has just read the file: tell what its reading found.
    const QString notice = m_progress.takeNotice();
    if (!notice.isEmpty())
        MessageService::instance().show(notice, QStringLiteral("练习进度"), MessageService::Icon::Exclamation);

    QTreeWidget *view = m_c.树型框1;
    view->setItemDelegate(new SolvedMarkDelegate(view));
    // Items come and go with every load and expansion; each new one is
    // marked as it arrives.
    connect(view->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) { markRange(parent, first, last); });
    connect(&m_progress, &ExerciseProgress::changed, this, [this] {
        refreshMarks();
        refreshProgress();
    });

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
        const int index = m_tree.indexOf(view->itemAt(pos));
        if (QMenu *menu = contextMenuFor(index)) {
            menu->exec(view->viewport()->mapToGlobal(pos));
            delete menu;
        }
    });

    m_label = new QLabel(m_c.选择夹1->page(1));
    m_label->setObjectName(QStringLiteral("标签_练习进度"));
    m_label->setGeometry(12, 32, 600, 22);
    m_label->hide();
    refreshMarks();
}

DatabaseKey::Names ExerciseBoard::databaseKey() const
{
    return DatabaseKey::ofLearner(m_c.state->sqlServerMode, m_c.state->serverAddress, m_c.state->serverName,
                                  m_c.state->serverDatabase, m_c.state->serverUser);
}

void ExerciseBoard::markItem(QTreeWidgetItem *item)
{
    const int id = item->data(0, CatalogueTree::ValueRole).toInt();
    const bool solved = id > 0 && m_progress.isSolved(databaseKey(), id, item->text(0));
    if (item->data(0, SolvedRole).toBool() != solved)
        item->setData(0, SolvedRole, solved ? QVariant(true) : QVariant());
}

void ExerciseBoard::markRange(const QModelIndex &parent, int first, int last)
{
    QTreeWidget *view = m_c.树型框1;
    QTreeWidgetItem *parentItem = parent.isValid() ? view->itemFromIndex(parent) : nullptr;
    for (int row = first; row <= last; ++row) {
        QTreeWidgetItem *item = parentItem ? parentItem->child(row) : view->topLevelItem(row);
        if (item)
            markItem(item);
    }
}

void ExerciseBoard::refreshMarks()
{
    for (QTreeWidgetItemIterator it(m_c.树型框1); *it; ++it)
        markItem(*it);
}

void ExerciseBoard::refreshProgress()
{
    const ProgramState &state = *m_c.state;
    const int id = state.currentItemId.toInt();
    const int index = m_tree.currentIndex();
    if (id <= 0 || index < 0) {
        m_label->hide();
        return;
    }
    RecordSet rs;
    rs.bindConnection(m_c.数据库连接);
    QString text;
    if (m_tree.indentLevel(index) == 1) {
        // A directory: its statement items that have a checked exercise.
        int total = 0;
        int solved = 0;
        const auto listOf = [&](const QString &answers) {
            return QStringLiteral("select e.编号, i.事件 from ") + answers + QStringLiteral(" e, ")
                + ProgramTables::catalogue(m_c.数据库连接) + QStringLiteral(" i where i.编号 = e.编号 and i.父编号=")
                + QString::number(id);
        };
        // A database set up before the view dbo.练习答案 has only the table.
        if (rs.open(listOf(ProgramTables::readableAnswers(m_c.数据库连接)), 1)
            || rs.open(listOf(ProgramTables::answers(m_c.数据库连接)), 1)) {
            for (; !rs.isEof(); rs.moveNext()) {
                int itemId = 0;
                QString name;
                rs.readInt(0, itemId);
                rs.readText(1, name);
                ++total;
                if (m_progress.isSolved(databaseKey(), itemId, name))
                    ++solved;
            }
            rs.close();
        }
        if (total > 0)
            text = QStringLiteral("本目录 %1 个练习，已完成 %2 个").arg(total).arg(solved);
    } else if (exerciseOf(m_c.数据库连接, id).found) {
        text = m_progress.isSolved(databaseKey(), id, m_tree.itemText(index))
            ? QStringLiteral("本例练习：已完成 ✓")
            : QStringLiteral(
                "本例练习：未完成。写好查询后按“执行语句”，状态条会告诉你对不对；在目录树上点右键可看提示和答案。");
    }
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
}

bool ExerciseBoard::showHint(int itemIndex)
{
    if (helpClosed && helpClosed(m_tree.itemValue(itemIndex)))
        return false;
    const Exercise exercise = exerciseOf(m_c.数据库连接, m_tree.itemValue(itemIndex));
    if (!exercise.found)
        return false;
    QStringList lines;
    if (!exercise.hint.trimmed().isEmpty())
        lines.append(exercise.hint.trimmed());
    // What the result must look like: the answer's columns, read by running
    // it (a read-only query, rolled back) without showing its rows.
    {
        RecordSet rs;
        if (ReadOnlyRun::openOnce(*m_c.数据库连接, exercise.answer, rs)) {
            const QStringList names = rs.fieldNames();
            lines.append(QStringLiteral("结果有 %1 列：%2").arg(names.size()).arg(names.join(QStringLiteral("、"))));
            rs.close();
        }
    }
    const QString made = ExerciseRules::hintFromAnswer(exercise.answer, m_c.数据库连接->dialect());
    if (!made.isEmpty())
        lines.append(made);
    if (ExerciseRules::hasOrderBy(exercise.answer, m_c.数据库连接->dialect()))
        lines.append(QStringLiteral("行的顺序也要对。"));
    MessageService::instance().show(lines.join(QLatin1Char('\n')), QStringLiteral("提示"),
                                    MessageService::Icon::Information);
    return true;
}

bool ExerciseBoard::showAnswer(int itemIndex)
{
    if (helpClosed && helpClosed(m_tree.itemValue(itemIndex)))
        return false;
    const Exercise exercise = exerciseOf(m_c.数据库连接, m_tree.itemValue(itemIndex));
    if (!exercise.found)
        return false;
    QString answer = exercise.answer;
    answer.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    MessageService::instance().show(answer, QStringLiteral("参考答案"), MessageService::Icon::Information);
    return true;
}

QMenu *ExerciseBoard::contextMenuFor(int itemIndex)
{
    if (itemIndex < 0 || (helpClosed && helpClosed(m_tree.itemValue(itemIndex)))
        || !exerciseOf(m_c.数据库连接, m_tree.itemValue(itemIndex)).found)
        return nullptr;
    auto *menu = new QMenu(m_c.树型框1);
    menu->setObjectName(QStringLiteral("练习菜单"));
    menu->addAction(QStringLiteral("提示"), this, [this, itemIndex] { showHint(itemIndex); });
    menu->addAction(QStringLiteral("查看答案"), this, [this, itemIndex] { showAnswer(itemIndex); });
    if (compareOffered && onCompare && compareOffered(m_tree.itemValue(itemIndex)))
        menu->addAction(QStringLiteral("与答案对比"), this, [this] { onCompare(); });
    return menu;
}

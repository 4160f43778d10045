// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExampleSelection.h"

#include "ExampleSheet.h"
#include "catalogue/CatalogueTree.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/files/AppPaths.h"
#include "components/files/DatabaseKey.h"
#include "components/files/DraftStore.h"
#include "components/grid/GridControl.h"
#include "components/sql/SqlText.h"
#include "components/state/ProgramState.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/PageView.h"
#include "components/widgets/StatementText.h"
#include "components/widgets/StatusBar.h"
#include "components/widgets/TabControl.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QToolButton>

#include <utility>

ExampleSelection::ExampleSelection(const ExampleSelectionControls &controls, CatalogueTree &tree, ExampleSheet &sheet)
    : m_c(controls)
    , m_tree(tree)
    , m_sheet(sheet)
{
}

void ExampleSelection::onCurrentItemChanged()
{
    ProgramState &state = *m_c.state;
    RecordSet &rs = *m_c.记录集;

    // The text of the item being left is kept before the new item's
    // replaces it.
    leaveItem();

    const int index = m_tree.currentIndex();
    const QString itemId = QString::number(m_tree.itemValue(index));

    const bool opened = rs.open(
        QStringLiteral("select * from ") + ProgramTables::catalogue(rs) + QStringLiteral("  where 编号=") + itemId, 1);
    const DatabaseConnection *connection = rs.connection();
    if (!opened && connection && (connection->isLinkLost() || connection->lastErrorDetail().isLinkFailure())) {
        // Nothing of the item can be read: the last item's texts stay where
        // they are (and 执行语句 with them), and the learner is told why.
        m_linkLost = true;
        m_linkWatch.watch(state.serverAddress);
        if (m_c.状态条1) {
            m_c.状态条1->setPartText(0, QLatin1Char(' ') + linkLostText());
            m_c.状态条1->showNotice(linkLostText());
        }
        return;
    }
    m_linkWatch.stop();
    if (std::exchange(m_linkLost, false) && m_c.状态条1) {
        m_c.状态条1->setPartText(0, QLatin1Char(' ') + linkBackText());
        m_c.状态条1->showNotice(QString());
    }
    state.currentItemId = itemId;
    // The open by 编号 picks the row; the find confirms the name, quoted so a
    // name holding a quote still finds its own row.
    rs.find(QStringLiteral("事件=") + quoteSqlText(m_tree.itemText(index)), 1);
    int level = 0;
    int parent = 0;
    rs.readText(u"sql语句", state.currentSql);
    rs.readText(u"执行方式", state.currentMode);
    readAnyInt(rs, u"级别", level);
    readAnyInt(rs, u"父编号", parent);
    rs.readBytes(u"数据集", state.currentSheetBytes);
    rs.close();

    state.currentItemName = m_tree.itemText(index);
    state.currentItemParent = parent;
    state.currentItemLevel = level;

    m_c.编辑框_事件名称->setText(state.currentItemName);
    const QString draft =
        m_c.drafts ? m_c.drafts->draft(databaseKey(), state.currentItemId.toInt(), state.currentItemName) : QString();
    StatementText::write(*m_c.编辑框_执行语句, draft.isNull() ? state.currentSql : draft);
    m_shownId = state.currentItemId.toInt();
    m_shownName = state.currentItemName;
    m_storedName = state.currentItemName;
    m_c.编辑框_执行方式->setText(state.currentMode);

    PageView::showPage(m_c.超文本浏览框1, AppPaths::examplePagePath(state.currentItemName));

    if (!state.currentSheetBytes.isEmpty())
        m_sheet.loadSheet();
    else
        m_sheet.showDefaultSheet();
    m_c.高级表格2->setColumnWidth(1, m_c.选择夹1->width() - 100);

    m_c.执行按钮->setEnabled(true);

    int parentId = 0;
    int last = 0;
    if (parent == 0) {
        m_c.执行按钮->setEnabled(false);
        readSingleInt(rs,
                      QStringLiteral("select max(级别) from ") + ProgramTables::catalogue(rs)
                          + QStringLiteral(" WHERE 父编号=") + QStringLiteral("0"),
                      last);
        m_c.超级按钮_下移->setEnabled(level != last);
        m_c.超级按钮_插入子目录->setEnabled(true);
    } else {
        readSingleInt(rs,
                      QStringLiteral("select 父编号 from ") + ProgramTables::catalogue(rs)
                          + QStringLiteral(" WHERE  编号=") + state.currentItemId,
                      parentId);
        readSingleInt(rs,
                      QStringLiteral("select max(级别) from ") + ProgramTables::catalogue(rs)
                          + QStringLiteral(" WHERE 父编号=") + QString::number(parentId),
                      last);
        m_c.超级按钮_下移->setEnabled(level != last);
        m_c.超级按钮_插入子目录->setEnabled(false);
    }
    m_c.超级按钮_上移->setEnabled(level != 1);
    if (!m_catalogueEditable) {
        for (QToolButton *button : {m_c.超级按钮_上移, m_c.超级按钮_下移, m_c.超级按钮_插入子目录})
            button->setEnabled(false);
    }

    m_c.选择夹1->setCurrentIndex(1);
    const bool server = state.sqlServerMode == 1;
    m_c.超文本浏览框1->setVisible(!server);
    m_c.高级表格2->setVisible(server);
}

void ExampleSelection::serverBack()
{
    if (!m_linkLost)
        return;
    const DatabaseConnection *connection = m_c.记录集 ? m_c.记录集->connection() : nullptr;
    if (connection && connection->isBusy()) {
        m_linkWatch.watch(m_c.state->serverAddress);
        return;
    }
    onCurrentItemChanged();
}

QString ExampleSelection::linkLostText()
{
    return QStringLiteral("与服务器的连接已断开，正在重新连接…");
}

QString ExampleSelection::linkBackText()
{
    return QStringLiteral("与服务器的连接已恢复");
}

DatabaseKey::Names ExampleSelection::databaseKey() const
{
    return DatabaseKey::ofLearner(m_c.state->sqlServerMode, m_c.state->serverAddress, m_c.state->serverName,
                                  m_c.state->serverDatabase, m_c.state->serverUser);
}

bool ExampleSelection::showsItem() const
{
    return m_shownId > 0 && m_c.state->currentItemId.toInt() == m_shownId && m_c.state->currentItemName == m_shownName;
}

void ExampleSelection::leaveItem()
{
    if (!m_c.drafts || !showsItem())
        return;
    const bool written = m_c.drafts->keep(databaseKey(), m_shownId, m_storedName,
                                          StatementText::read(*m_c.编辑框_执行语句), m_c.state->currentSql);
    if (!written && !m_toldUnwritable) {
        m_toldUnwritable = true;
        MessageService::instance().show(QStringLiteral("草稿无法写入 ") + m_c.drafts->path()
                                            + QStringLiteral("，本次运行中仍然保留；请检查程序文件夹能否写入。"),
                                        MessageService::defaultCaption(), MessageService::Icon::Exclamation);
    }
}

bool ExampleSelection::holdsDraft() const
{
    return showsItem() && !DraftStore::sameText(StatementText::read(*m_c.编辑框_执行语句), m_c.state->currentSql);
}

void ExampleSelection::restoreOwnText()
{
    if (!showsItem())
        return;
    // One edit of the document, so the undo stack keeps the draft.
    StatementText::replace(*m_c.编辑框_执行语句, m_c.state->currentSql);
    if (m_c.drafts)
        m_c.drafts->forget(databaseKey(), m_shownId, m_storedName);
}

void ExampleSelection::addRestoreAction(QMenu *menu)
{
    if (!holdsDraft())
        return;
    QAction *restore = menu->addAction(QStringLiteral("恢复原句"));
    restore->setObjectName(QStringLiteral("恢复原句"));
    restore->setToolTip(QStringLiteral("换回本例自己的语句，你的草稿不再保留（Ctrl+Z 可撤销）"));
    QObject::connect(restore, &QAction::triggered, menu, [this] { restoreOwnText(); });
}

bool ExampleSelection::readShownField(const QString &column, QString &value)
{
    RecordSet &rs = *m_c.记录集;
    if (!rs.open(QStringLiteral("select ") + column + QStringLiteral(" from ") + ProgramTables::catalogue(rs)
                     + QStringLiteral(" where 编号=") + QString::number(m_shownId),
                 1))
        return false;
    const bool read = rs.readText(column, value);
    rs.close();
    return read;
}

void ExampleSelection::ownTextSaved()
{
    if (!showsItem())
        return;
    QString stored;
    if (!readShownField(QStringLiteral("sql语句"), stored))
        return;
    m_c.state->currentSql = stored;
    // The editor's text, kept or not, is measured against the stored one.
    if (m_c.drafts && DraftStore::sameText(StatementText::read(*m_c.编辑框_执行语句), stored))
        m_c.drafts->forget(databaseKey(), m_shownId, m_storedName);
}

void ExampleSelection::itemRenamed()
{
    if (!showsItem())
        return;
    QString stored;
    if (!readShownField(QStringLiteral("事件"), stored) || stored == m_storedName)
        return;
    // The item keeps its draft under its new name.
    if (m_c.drafts) {
        const QString draft = m_c.drafts->draft(databaseKey(), m_shownId, m_storedName);
        if (!draft.isNull()) {
            m_c.drafts->forget(databaseKey(), m_shownId, m_storedName);
            m_c.drafts->keep(databaseKey(), m_shownId, stored, draft, m_c.state->currentSql);
        }
    }
    m_storedName = stored;
}

void ExampleSelection::itemDeleted()
{
    if (!showsItem())
        return;
    RecordSet &rs = *m_c.记录集;
    if (!rs.open(QStringLiteral("select 编号 from ") + ProgramTables::catalogue(rs) + QStringLiteral(" where 编号=")
                     + QString::number(m_shownId),
                 1))
        return;
    const bool gone = rs.recordCount() == 0;
    rs.close();
    if (!gone)
        return;
    // A deleted item has nothing to come back to: its draft goes with it.
    if (m_c.drafts)
        m_c.drafts->forget(databaseKey(), m_shownId, m_storedName);
    m_shownId = 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CatalogueEditor.h"

#include "CatalogueTree.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/files/AppPaths.h"
#include "components/state/ProgramState.h"
#include "components/widgets/StatementText.h"

#include "components/sql/SqlText.h"
#include "components/widgets/MessageService.h"
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QFile>

namespace {

using Icon = MessageService::Icon;

// The template is where every new page comes from: it is never renamed away
// or deleted, even when an item happens to carry its name.
bool isTemplate(const QString &path)
{
    return path == AppPaths::templatePage();
}

} // namespace

CatalogueEditor::CatalogueEditor(const CatalogueEditorControls &controls, CatalogueTree &tree)
    : m_c(controls)
    , m_tree(tree)
    , m_edits(*controls.数据库连接, *controls.记录集)
{
}

QString CatalogueEditor::goneMessage()
{
    return QStringLiteral("这一项已经不在目录里了，可能已被别的同学删除。目录已重新载入。");
}

QString CatalogueEditor::movedMessage()
{
    return QStringLiteral("这一项已被别的同学移动过，目录已重新载入，请重新选择后再试。");
}

CatalogueEdits::Shown CatalogueEditor::shownItem() const
{
    return {.id = m_c.state->currentItemId.toInt(),
            .parent = m_c.state->currentItemParent,
            .level = m_c.state->currentItemLevel};
}

bool CatalogueEditor::reportUnsuccessful(const CatalogueEdits::Result &result, const QString &failedText)
{
    using Outcome = CatalogueEdits::Outcome;
    MessageService &messages = MessageService::instance();
    switch (result.outcome) {
    case Outcome::Done:
        return false;
    case Outcome::Gone:
    case Outcome::Moved:
        m_tree.reloadCatalogueTree();
        messages.show(result.outcome == Outcome::Gone ? goneMessage() : movedMessage(),
                      MessageService::defaultCaption(), Icon::Exclamation);
        return true;
    case Outcome::Conflict:
        messages.show(CatalogueEdits::conflictMessage(), MessageService::defaultCaption(), Icon::Exclamation);
        return true;
    case Outcome::NoNeighbour:
    case Outcome::NotDirectory:
    case Outcome::Failed:
        break;
    }
    QString text = failedText;
    // SQL Server's refusal by rights (229): the catalogue is the teacher's,
    // which the server's own words, in its language, do not say.
    if (result.error.engine == DatabaseError::Engine::Odbc && result.error.code == 229)
        text += QLatin1Char('\n') + CatalogueEdits::teachersOnlyText() + QStringLiteral("。");
    if (!result.error.message.isEmpty())
        text += QLatin1Char('\n') + result.error.message;
    messages.show(text, MessageService::defaultCaption(), Icon::Exclamation);
    return true;
}

bool CatalogueEditor::nameInUse(const QString &name, const QString &exceptId)
{
    RecordSet &rs = *m_c.记录集;
    if (!rs.open(QStringLiteral("select 编号 from ") + ProgramTables::catalogue(rs) + QStringLiteral(" where 事件=")
                     + quoteSqlText(name) + QStringLiteral(" and 编号<>") + exceptId,
                 1))
        return true; // unsure: keep the page
    const bool used = rs.recordCount() > 0;
    rs.close();
    return used;
}

void CatalogueEditor::createPage(const QString &name, int newId)
{
    const QString page = AppPaths::examplePagePath(name);
    const QString pageTemplate = AppPaths::templatePage();
    if (page.isEmpty() || !QFile::exists(pageTemplate))
        return;
    if (QFile::exists(page)) {
        // Another item of the same name already documents itself there.
        if (nameInUse(name, integerText(newId)))
            return;
        QFile::remove(page);
    }
    QFile::copy(pageTemplate, page);
}

void CatalogueEditor::insertDirectory()
{
    const CatalogueEdits::Result result = m_edits.insertDirectory();
    const QString name = result.name.isEmpty() ? QStringLiteral("新目录") : result.name;
    if (reportUnsuccessful(result, QStringLiteral("插入") + name + QStringLiteral("失败！")))
        return;
    m_tree.reloadCatalogueTree();
    createPage(result.name, result.id);
    MessageService::instance().show(QStringLiteral("插入") + result.name + QStringLiteral("成功！"),
                                    MessageService::defaultCaption(), Icon::Information);
}

void CatalogueEditor::insertStatement()
{
    using Outcome = CatalogueEdits::Outcome;
    // Only an existing directory item takes statements: a selection whose row
    // is gone would leave the new row under no directory.
    const CatalogueEdits::Result result = m_edits.insertStatement(m_c.state->currentItemId.toInt());
    if (result.outcome == Outcome::NotDirectory) {
        MessageService::instance().show(QStringLiteral("你还没有选择要插入的位置？或位置不正确呢？"),
                                        MessageService::defaultCaption(), Icon::Error);
        return;
    }
    const QString head = QStringLiteral("插入—") + m_c.编辑框_事件名称->text() + QStringLiteral("—") + result.name;
    if (result.outcome == Outcome::Failed && !result.name.isEmpty()) {
        MessageService::instance().show(head + QStringLiteral("失败！"), MessageService::defaultCaption(), Icon::None);
        return;
    }
    if (reportUnsuccessful(result, QStringLiteral("插入—") + m_c.编辑框_事件名称->text() + QStringLiteral("—失败！")))
        return;
    createPage(result.name, result.id);
    MessageService::instance().show(head + QStringLiteral("成功！"), MessageService::defaultCaption(),
                                    Icon::Information);
    m_tree.reloadCatalogueTree();
}

void CatalogueEditor::deleteItem()
{
    const QString &itemId = m_c.state->currentItemId;
    const QString notSelected = QStringLiteral("您还没有选择要删除的数据呢！");
    const QString friendly = QStringLiteral("友情提示");
    if (itemId.isEmpty()) {
        MessageService::instance().show(notSelected, friendly, Icon::Information);
        return;
    }
    const auto answer = MessageService::instance().show(
        QStringLiteral("注意!将删除该目录及其子目录！删除后不可恢复！您真的要删除吗？"), QStringLiteral("删除提示"),
        Icon::Exclamation, MessageService::Buttons::OkCancel);
    if (answer != MessageService::Answer::Ok)
        return;
    if (itemId.toInt() <= 0) {
        MessageService::instance().show(notSelected, friendly, Icon::Information);
        return;
    }

    // The item is deleted only where the selection found it: renumbering by
    // a stale position would shift other items.
    const CatalogueEdits::Result result = m_edits.deleteItem(shownItem());
    if (reportUnsuccessful(result, QStringLiteral("删除") + m_c.state->currentItemName + QStringLiteral("失败！")))
        return;
    // The pages of a directory's statements stay; only the item's own goes,
    // unless another item of that name still shows it.
    const QString page = AppPaths::examplePagePath(result.name);
    if (!page.isEmpty() && !isTemplate(page) && !nameInUse(result.name, itemId))
        QFile::remove(page);
    m_tree.reloadCatalogueTree();
}

void CatalogueEditor::move(int step)
{
    if (m_c.state->currentItemId.toInt() > 0) {
        const CatalogueEdits::Result result = m_edits.move(shownItem(), step);
        // At either end of the siblings there is no neighbour and nothing moves.
        if (result.done())
            m_c.state->currentItemLevel = result.level;
        else if (result.outcome != CatalogueEdits::Outcome::NoNeighbour
                 && reportUnsuccessful(result,
                                       QStringLiteral("移动") + m_c.state->currentItemName + QStringLiteral("失败！")))
            return;
    }
    m_tree.reloadCatalogueTree();
}

void CatalogueEditor::moveDown()
{
    move(+1);
}

void CatalogueEditor::moveUp()
{
    move(-1);
}

void CatalogueEditor::renameItem()
{
    const QString &itemId = m_c.state->currentItemId;
    const QString newName = m_c.编辑框_事件名称->text();
    // Nothing selected (or the placeholder of a directory): nothing to rename.
    if (itemId.toInt() <= 0) {
        m_tree.reloadCatalogueTree();
        return;
    }
    const CatalogueEdits::Result result = m_edits.rename(itemId.toInt(), newName);
    if (reportUnsuccessful(result, QStringLiteral("修改名称失败！")))
        return;
    // The page goes by the name stored until now (result.name), which is the
    // selected name unless the item was renamed since it was selected, and
    // follows only a name that was stored.
    const QString from = AppPaths::examplePagePath(result.name);
    const QString to = AppPaths::examplePagePath(newName);
    if (!from.isEmpty() && !to.isEmpty() && from != to && QFile::exists(from)) {
        // A page that stays in use under the old name is copied, not moved.
        if (isTemplate(from) || nameInUse(result.name, itemId))
            QFile::copy(from, to);
        else
            QFile::rename(from, to);
    }
    m_tree.reloadKeepingPlace();
}

void CatalogueEditor::saveSql()
{
    if (m_c.state->currentItemId.toInt() <= 0) {
        m_tree.reloadCatalogueTree();
        return;
    }
    const CatalogueEdits::Result result =
        m_edits.saveSql(m_c.state->currentItemId.toInt(), StatementText::read(*m_c.编辑框_执行语句));
    if (reportUnsuccessful(result, QStringLiteral("保存语句失败！")))
        return;
    m_tree.reloadKeepingPlace();
}

void CatalogueEditor::saveMode()
{
    if (m_c.state->currentItemId.toInt() <= 0)
        return;
    const CatalogueEdits::Result result =
        m_edits.saveMode(m_c.state->currentItemId.toInt(), m_c.编辑框_执行方式->text());
    reportUnsuccessful(result, QStringLiteral("保存执行方式失败！"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PracticeReset.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/SchemaReset.h"
#include "components/data/WorkspaceSchema.h"
#include "components/files/AppPaths.h"
#include "components/state/ProgramState.h"
#include "components/widgets/MessageService.h"

#include <initializer_list>

namespace {

void say(const QString &text, MessageService::Icon icon)
{
    MessageService::instance().show(text, MessageService::defaultCaption(), icon);
}

} // namespace

PracticeReset::PracticeReset(const PracticeResetControls &controls)
    : m_c(controls)
{
}

bool PracticeReset::refusedNow()
{
    for (DatabaseConnection *connection : {m_c.数据库连接, m_c.数据库连接1}) {
        if (connection && connection->isBusy()) {
            say(QStringLiteral("语句正在执行，请等它结束（或按 Esc 取消）后再重置练习数据。"),
                MessageService::Icon::Exclamation);
            return true;
        }
    }
    for (DatabaseConnection *connection : {m_c.数据库连接, m_c.数据库连接1}) {
        bool open = false;
        if (connection && connection->isOpen() && connection->readTransactionOpen(open) && open) {
            say(QStringLiteral("还有没有结束的事务。请先执行 COMMIT（提交）或 ROLLBACK（回滚），再重置练习数据。"),
                MessageService::Icon::Exclamation);
            return true;
        }
    }
    return false;
}

bool PracticeReset::confirmed(const QString &schema)
{
    const QString text = !schema.isEmpty()
        ? QStringLiteral("重置练习数据会删除你自己的架构 %1 中的全部表和视图（你在课程中建立的表、视图和它们的数据），"
                         "之后查询的都是全班共用的原始练习表。目录、练习进度、草稿和历史记录都会保留。\n\n"
                         "确定要重置吗？")
              .arg(schema)
        : QStringLiteral("重置练习数据会把练习表恢复到课程开始时的样子：练习表中改动过的数据会还原，"
                         "课程中新建的表和视图会被删除。目录和你改写的例程、练习进度、草稿和历史记录都会保留。\n\n"
                         "确定要重置吗？");
    return MessageService::instance().show(text, MessageService::defaultCaption(), MessageService::Icon::Exclamation,
                                           MessageService::Buttons::OkCancel)
        == MessageService::Answer::Ok;
}

void PracticeReset::saySharedRefused()
{
    say(QStringLiteral("当前登录的默认架构是 dbo，那里是全班共用的表，重置练习数据不会删除它们。"
                       "请用自己的学员登录名连接后再重置。"),
        MessageService::Icon::Exclamation);
}

void PracticeReset::sayFailure(const QString &why)
{
    say(QStringLiteral("重置练习数据没有成功，数据保持原样：") + why, MessageService::Icon::Error);
}

bool PracticeReset::run()
{
    const ProgramState &state = *m_c.state;
    const bool server = state.sqlServerMode == 1;
    const bool local = !server && state.accessMode == 1;
    if (!server && !local) {
        say(QStringLiteral("没有连接数据库，无法重置练习数据。"), MessageService::Icon::Exclamation);
        return false;
    }
    if (refusedNow())
        return false;
    // On the server: whose schema it would empty, asked before the question.
    QString schema;
    if (server) {
        if (!SchemaReset::defaultSchema(*m_c.数据库连接, schema)) {
            sayFailure(m_c.数据库连接->lastError());
            return false;
        }
        if (SchemaReset::isShared(schema)) {
            saySharedRefused();
            return false;
        }
    }
    if (!confirmed(schema))
        return false;
    // A statement may have started while the question was open.
    if (refusedNow())
        return false;

    if (server) {
        const SchemaReset::Result result = SchemaReset::resetOwnSchema(*m_c.数据库连接);
        switch (result.outcome) {
        case SchemaReset::Outcome::Shared:
            saySharedRefused();
            return false;
        case SchemaReset::Outcome::Failed:
            sayFailure(result.error);
            return false;
        case SchemaReset::Outcome::Done:
            break;
        }
    } else {
        const WorkspaceSchema::ResetResult result =
            WorkspaceSchema::resetPractice(AppPaths::databaseFile(), WorkspaceSchema::bundledReference());
        if (!result.ok) {
            sayFailure(result.error);
            return false;
        }
    }
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The results of a run in the tabs of page 查询显示: a script of the
// "数据库连接" mode run a statement at a time, each result in its own tab.
#include "ErrorExplainer.h"
#include "ResultRenderer.h"
#include "ResultTabs.h"
#include "RunWatcher.h"
#include "StatementExecutor.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/grid/GridControl.h"
#include "components/sql/SqlTokens.h"
#include "components/state/ProgramState.h"
#include "components/widgets/StatementText.h"
#include "components/widgets/StatusBar.h"

#include <QPlainTextEdit>

#include <algorithm>

namespace {

// One statement of a script: where it is in the text and whether it begins
// as a statement that reads rows.
struct ScriptPiece
{
    int start = 0;
    int end = 0;
    bool readsRows = false;
};

bool beginsReadingRows(const QString &word, SqlDialect dialect)
{
    static const QStringList both = {QStringLiteral("SELECT"), QStringLiteral("WITH"), QStringLiteral("VALUES")};
    if (both.contains(word))
        return true;
    return dialect == SqlDialect::Sqlite ? word == QLatin1String("PRAGMA")
                                         : word == QLatin1String("EXEC") || word == QLatin1String("EXECUTE");
}

// The statements of the script, split at its semicolons by the program's
// own token reader. Empty when the script must run as one batch: a T-SQL
// variable lives only within its batch, and the body of a trigger,
// procedure or function holds semicolons of its own.
QList<ScriptPiece> scriptPieces(const QString &text, SqlDialect dialect)
{
    static const QStringList routines = {QStringLiteral("TRIGGER"), QStringLiteral("PROCEDURE"), QStringLiteral("PROC"),
                                         QStringLiteral("FUNCTION")};
    QList<ScriptPiece> pieces;
    ScriptPiece piece;
    bool open = false;
    bool creates = false;
    for (const SqlTokens::Token &token : SqlTokens(text, dialect)) {
        if (dialect == SqlDialect::Tsql && token.text.startsWith(QLatin1Char('@')))
            return {};
        if (token.kind == SqlTokens::Kind::Semicolon) {
            if (open)
                pieces.append(piece);
            open = false;
            continue;
        }
        if (!open) {
            open = true;
            piece = ScriptPiece{token.start(), token.end(), beginsReadingRows(token.word, dialect)};
            creates = token.word == QLatin1String("CREATE") || token.word == QLatin1String("ALTER");
        } else if (creates && routines.contains(token.word)) {
            return {};
        }
        piece.end = token.end();
    }
    if (open)
        pieces.append(piece);
    return pieces;
}

} // namespace

bool StatementExecutor::runShowingResults(const QString &text)
{
    ResultTabs *tabs = m_c.resultTabs;
    m_mainGridShown = true;
    if (tabs)
        tabs->beginRun(text);
    bool bringPage = true;
    if (m_c.state->currentMode == QStringLiteral("记录集"))
        runQuery(text);
    else
        bringPage = runCommand(text);
    if (tabs)
        tabs->finishRun(m_mainGridShown);
    return bringPage;
}

bool StatementExecutor::runScriptWithResults(const QString &text)
{
    ResultTabs *tabs = m_c.resultTabs;
    DatabaseConnection &connection = *m_c.数据库连接;
    if (!tabs)
        return false;
    const QList<ScriptPiece> pieces = scriptPieces(text, connection.dialect());
    if (std::none_of(pieces.cbegin(), pieces.cend(), [](const ScriptPiece &piece) { return piece.readsRows; }))
        return false;

    GridControl &main = *m_c.高级表格1;
    main.clear();
    main.setRowCount(1);
    m_mainGridShown = false;
    QStringList changed;
    int failed = 0;
    int lastCount = -1;
    for (int i = 0; i < pieces.size() && failed == 0; ++i) {
        const ScriptPiece &piece = pieces.at(i);
        const QString statement = text.mid(piece.start, piece.end - piece.start);
        bool ok = false;
        {
            RunWatcher watcher(RunWatcherControls{m_c.进度条1, m_c.状态条1}, connection);
            if (piece.readsRows) {
                RecordSet records;
                records.bindConnection(&connection);
                ok = records.open(statement, 1);
                if (ok && records.fieldCount() > 0) {
                    tabs->takeMainGrid(statement);
                    ResultRenderer::renderRecordSet(records, statement, main, [&watcher] { watcher.serve(); });
                    ResultRenderer::stripeRows(main);
                    lastCount = records.recordCount();
                    m_mainGridShown = true;
                }
            } else {
                ok = connection.executeSql(statement);
                if (ok) {
                    for (const long long rows : connection.statementRows()) {
                        if (rows > 0 || (rows == 0 && connection.kind() == DatabaseConnection::Kind::Sqlite))
                            changed.append(QStringLiteral("\n修改了 %1 行").arg(rows));
                    }
                }
            }
        }
        if (ok)
            continue;
        failed = i + 1;
        const DatabaseError error = connection.lastErrorDetail();
        const QString said = QStringLiteral("第 %1 条语句失败：").arg(failed) + error.message;
        const QString details = ErrorExplainer::details(error);
        tabs->addFailure(statement,
                         details.isEmpty() || details == error.message ? said : said + QStringLiteral("\n\n") + details,
                         m_mainGridShown);
        const bool cancelled = ErrorExplainer::classify(error) == ErrorExplainer::Mistake::Cancelled;
        m_c.状态条1->setPartText(0, cancelled ? QStringLiteral(" 已取消") : QStringLiteral(" 执行失败"));
        m_c.状态条1->setPartText(1, QString());
        QString box = m_c.state->currentItemName + QStringLiteral("_执行失败！数据表是否存在？");
        if (!cancelled && pieces.size() > 1)
            box += QStringLiteral("\n第 %1 条语句失败，前 %2 条已执行").arg(failed).arg(failed - 1);
        // The error's place is read in the statement that failed, which
        // starts further on in the editor.
        const int runStart = m_runStart;
        m_runStart = StatementText::editorPosition(text, m_runStart, piece.start);
        sayFailure(box, MessageService::Icon::Information, error, statement);
        m_runStart = runStart;
    }
    if (failed > 0)
        return true;
    m_c.状态条1->setPartText(0,
                             lastCount >= 0 ? QStringLiteral(" 符合条件的记录有： ") + QString::number(lastCount)
                                     + QStringLiteral(" 条")
                                            : QStringLiteral(" 执行成功"));
    m_c.状态条1->setPartText(1, QString());
    MessageService::instance().show(m_c.state->currentItemName + QStringLiteral("_执行成功！")
                                        + changed.join(QString()),
                                    MessageService::defaultCaption(), MessageService::Icon::Information);
    return true;
}

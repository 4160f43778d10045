// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectWindow.h"

#include "components/data/DatabaseConnection.h"
#include "components/data/RecordSet.h"
#include "components/data/WorkspaceSchema.h"
#include "components/files/AppPaths.h"
#include "components/files/IniFile.h"
#include "components/state/ProgramState.h"
#include "components/widgets/MessageService.h"

#include <QPushButton>
#include <QWindow>

ConnectWindow::ConnectWindow(ProgramState &state, DatabaseConnection &connection, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("ConnectWindow"));
    setWindowTitle(QString());
    setModal(true);
    setGeometry(50, 50, 230, 178);
    setFixedSize(230, 178);

    按钮1 = new QPushButton(QStringLiteral("连接远程SQL数据库"), this);
    按钮1->setObjectName(QStringLiteral("按钮1"));
    按钮1->setGeometry(36, 22, 152, 32);
    按钮1->setAutoDefault(false);
    按钮2 = new QPushButton(QStringLiteral("连接本地MDB数据库"), this);
    按钮2->setObjectName(QStringLiteral("按钮2"));
    按钮2->setGeometry(36, 84, 152, 32);
    按钮2->setAutoDefault(false);

    connect(按钮1, &QPushButton::clicked, this, [this] { on按钮1Clicked(); });
    connect(按钮2, &QPushButton::clicked, this, [this] { on按钮2Clicked(); });

    m_state.sqlServerMode = 0;
    m_state.accessMode = 0;
    const QString config = AppPaths::configFile();
    const QString section = QStringLiteral("config");
    m_state.serverAddress = IniFile::readValue(config, section, QStringLiteral("ip"));
    m_state.serverUser = IniFile::readValue(config, section, QStringLiteral("用户名"));
    m_state.serverPassword = IniFile::readValue(config, section, QStringLiteral("密码"));
}

void ConnectWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window has no caption text, but the platform layer shows the
    // application's name in place of an empty title. A single blank is a
    // title that shows nothing; the widget's own title stays empty.
    if (QWindow *window = windowHandle())
        window->setTitle(QStringLiteral(" "));
}

void ConnectWindow::on按钮1Clicked()
{
    if (m_connection.connectSqlServer(m_state.serverAddress, QStringLiteral("mstest"), m_state.serverUser,
                                      m_state.serverPassword)) {
        m_state.sqlServerMode = 1;
        readServerIdentity();
        accept();
        return;
    }
    MessageService::instance().show(QStringLiteral("连接SQL失败!,远程服务器未开启或服务器忙!请使用MDB数据库连接."));
}

void ConnectWindow::readServerIdentity()
{
    // The learner's drafts and marks are kept under the server's own name
    // and database, whatever address reached it (another port after a
    // restart, a host name); read once here.
    m_state.serverName.clear();
    m_state.serverDatabase.clear();
    const auto read = [this](const QString &sql, QString &target) {
        RecordSet rs;
        rs.bindConnection(&m_connection);
        if (rs.open(sql, 1) && !rs.isEof())
            rs.readText(0, target);
        rs.close();
    };
    read(QStringLiteral("SELECT @@SERVERNAME"), m_state.serverName);
    read(QStringLiteral("SELECT DB_NAME()"), m_state.serverDatabase);
}

void ConnectWindow::on按钮2Clicked()
{
    // A workspace made by an older build is upgraded first; one made by a newer one is only read.
    const WorkspaceSchema::Result schema =
        WorkspaceSchema::upgrade(AppPaths::databaseFile(), WorkspaceSchema::bundledReference());
    if (!schema.message.isEmpty())
        MessageService::instance().show(schema.message, MessageService::defaultCaption(),
                                        MessageService::Icon::Exclamation);
    if (m_connection.connectAccess(AppPaths::databaseFile(), QString(),
                                   schema.outcome == WorkspaceSchema::Outcome::Newer))
        m_state.accessMode = 1;
    else
        MessageService::instance().show(QStringLiteral("连接MDB失败"));
    accept();
}

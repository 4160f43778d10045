// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassScript.h"

#include "components/sql/SqlText.h"
#include "components/text/Cp936.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace ClassScript {

namespace {

/// A T-SQL text literal: N'...' with every quote doubled.
QString unicodeText(const QString &text)
{
    return SqlText::nationalText(SqlDialect::Tsql, text);
}

/// A name in brackets, ] doubled.
QString bracketed(const QString &name)
{
    return SqlText::name(SqlDialect::Tsql, name);
}

/// Statements joined into one batch, ended by its GO line.
QString batch(const QStringList &statements)
{
    return statements.join(QLatin1Char('\n')) + QStringLiteral("\nGO\n");
}

/// The names SQL Server keeps for its own principals and schemas.
bool reservedName(const QString &login)
{
    static const QSet<QString> reserved{
        QStringLiteral("sa"),         QStringLiteral("dbo"),           QStringLiteral("guest"),
        QStringLiteral("sys"),        QStringLiteral("public"),        QStringLiteral("information_schema"),
        QStringLiteral("db_owner"),   QStringLiteral("db_datareader"), QStringLiteral("db_datawriter"),
        QStringLiteral("db_ddladmin")};
    return reserved.contains(login.toLower());
}

} // namespace

Roster readRoster(const QByteArray &bytes, const QHash<QString, QString> &earlier,
                  const std::function<QString()> &makePassword)
{
    // Only tabs part the fields: a name (or a password) may hold spaces, and
    // a run of tabs lines up the columns without leaving an empty field.
    static const QRegularExpression separators(QStringLiteral("\\t+"));
    static const QRegularExpression loginPattern(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    static const QRegularExpression space(QStringLiteral("\\s"));
    Roster roster;
    QSet<QString> seen;
    const QStringList lines = Cp936::decodeUtf8OrCp936(bytes).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("第 %1 行：").arg(i + 1);
        QStringList fields = line.split(separators, Qt::SkipEmptyParts);
        for (QString &field : fields)
            field = field.trimmed();
        // A login with a space in it is a line whose fields were parted by
        // spaces: where the name ends and the password begins is a guess.
        if (fields.first().contains(space)) {
            roster.problems.append(
                where
                + QStringLiteral("登录名“%1”里有空格。登录名、姓名和密码之间请用制表符（Tab 键）隔开，"
                                 "不要用空格。")
                      .arg(fields.first()));
            continue;
        }
        if (fields.size() < 2 || fields.size() > 3) {
            roster.problems.append(where
                                   + QStringLiteral("应写登录名、姓名和（可省略的）密码，用制表符（Tab 键）隔开。"));
            continue;
        }
        Learner learner{fields.at(0), fields.at(1), fields.value(2), fields.size() == 3};
        if (!loginPattern.match(learner.login).hasMatch()) {
            roster.problems.append(
                where + QStringLiteral("登录名“%1”只能由字母、数字和下划线组成（最多 64 个）。").arg(learner.login));
            continue;
        }
        if (reservedName(learner.login)) {
            roster.problems.append(where + QStringLiteral("登录名“%1”是 SQL Server 保留的名字。").arg(learner.login));
            continue;
        }
        if (seen.contains(learner.login.toLower())) {
            roster.problems.append(where + QStringLiteral("登录名“%1”重复了。").arg(learner.login));
            continue;
        }
        seen.insert(learner.login.toLower());
        if (!learner.passwordGiven) {
            learner.password = earlier.value(learner.login);
            learner.passwordGiven = !learner.password.isEmpty();
            if (!learner.passwordGiven)
                learner.password = makePassword();
        }
        roster.learners.append(learner);
    }
    return roster;
}

QString makePassword()
{
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
    QRandomGenerator *random = QRandomGenerator::system();
    QString password;
    for (int group = 0; group < 3; ++group) {
        if (group > 0)
            password += QLatin1Char('-');
        for (int i = 0; i < 4; ++i)
            password += alphabet.at(random->bounded(int(alphabet.size())));
    }
    return password;
}

QString loginsPart(const QList<Learner> &learners)
{
    QStringList statements{QStringLiteral("-- The learners' logins, in master; each logs in to mstest."),
                           QStringLiteral("USE [master];")};
    for (const Learner &learner : learners)
        statements << QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.server_principals WHERE name = %1)")
                          .arg(unicodeText(learner.login))
                   << QStringLiteral("    CREATE LOGIN %1 WITH PASSWORD = %2, DEFAULT_DATABASE = [mstest], "
                                     "CHECK_POLICY = OFF;")
                          .arg(bracketed(learner.login), unicodeText(learner.password));
    return batch(statements);
}

QString usersPart(const QList<Learner> &learners)
{
    QStringList statements{QStringLiteral("-- A user in mstest per login; its default schema has the login's name."),
                           QStringLiteral("USE [mstest];")};
    for (const Learner &learner : learners)
        statements << QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = %1)")
                          .arg(unicodeText(learner.login))
                   << QStringLiteral("    CREATE USER %1 FOR LOGIN %1 WITH DEFAULT_SCHEMA = %1;")
                          .arg(bracketed(learner.login));
    return batch(statements);
}

QString schemasPart(const QList<Learner> &learners)
{
    // CREATE SCHEMA must be alone in its batch: EXEC runs it as a batch of its own.
    QStringList statements{QStringLiteral("-- Each learner's own schema, owned by the learner's user.")};
    for (const Learner &learner : learners)
        statements << QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.schemas WHERE name = %1)")
                          .arg(unicodeText(learner.login))
                   << QStringLiteral("    EXEC(%1);")
                          .arg(unicodeText(
                              QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %1").arg(bracketed(learner.login))));
    return batch(statements);
}

QString rightsPart(const QList<Learner> &learners)
{
    QStringList statements{
        QStringLiteral("-- Tables and views in the own schema; dbo's tables to read and to name in a foreign key "
                       "(the course's own tables refer to 课程表), nothing more on dbo.")};
    for (const Learner &learner : learners)
        statements << QStringLiteral("GRANT CREATE TABLE, CREATE VIEW TO %1;").arg(bracketed(learner.login))
                   << QStringLiteral("GRANT SELECT, REFERENCES ON SCHEMA::dbo TO %1;").arg(bracketed(learner.login));
    return batch(statements);
}

QString guardPart()
{
    const QString name = bracketed(guardTrigger);
    const QString drop =
        batch({QStringLiteral("-- dbo's tables and views are the whole class's: a trigger refuses to change them"),
               QStringLiteral("-- for anyone who is not in db_owner (the teacher is). Made anew on every run."),
               QStringLiteral("IF EXISTS (SELECT * FROM sys.triggers WHERE name = %1 AND parent_class = 0)")
                   .arg(unicodeText(guardTrigger)),
               QStringLiteral("    DROP TRIGGER %1 ON DATABASE;").arg(name)});
    const QString create =
        batch({QStringLiteral("CREATE TRIGGER %1 ON DATABASE").arg(name),
               QStringLiteral("FOR DROP_TABLE, ALTER_TABLE, DROP_VIEW, ALTER_VIEW, CREATE_TRIGGER, ALTER_TRIGGER, "
                              "DROP_TRIGGER, CREATE_INDEX, ALTER_INDEX, DROP_INDEX, RENAME"),
               QStringLiteral("AS"), QStringLiteral("BEGIN"), QStringLiteral("    SET NOCOUNT ON;"),
               QStringLiteral("    IF EVENTDATA().value('(/EVENT_INSTANCE/SchemaName)[1]', 'nvarchar(128)') = N'dbo'"),
               QStringLiteral("       AND IS_MEMBER('db_owner') = 0"), QStringLiteral("    BEGIN"),
               QStringLiteral("        RAISERROR(%1, 16, 1);").arg(unicodeText(guardMessage)),
               QStringLiteral("        ROLLBACK;"), QStringLiteral("    END"), QStringLiteral("END;")});
    return drop + create;
}

/// The teacher's assignments, made when missing (data/mstest.sql makes them
/// too, with the view and procedure that keep an exam's answers from the
/// learners); learners read them by their SELECT on schema dbo.
QString assignmentsPart()
{
    const auto missing = [](const QString &table) {
        return QStringLiteral(
                   "IF NOT EXISTS (SELECT * FROM sys.tables WHERE name = %1 AND schema_id = SCHEMA_ID(N'dbo'))")
            .arg(unicodeText(table));
    };
    return batch({QStringLiteral("-- The teacher's assignments and their items (written by the teacher only)."),
                  missing(QStringLiteral("作业")),
                  QStringLiteral(
                      "    CREATE TABLE dbo.作业 (序号 int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_作业 PRIMARY KEY, "
                      "名称 nvarchar(100) NOT NULL, 开始 datetime NOT NULL, 截止 datetime NOT NULL, "
                      "考试 tinyint NOT NULL CONSTRAINT DF_作业_考试 DEFAULT 0, "
                      "显示判定 tinyint NOT NULL CONSTRAINT DF_作业_显示判定 DEFAULT 1, "
                      "CONSTRAINT CK_作业_时间 CHECK (截止 > 开始));")})
        + batch({missing(QStringLiteral("作业题目")),
                 QStringLiteral(
                     "    CREATE TABLE dbo.作业题目 (作业 int NOT NULL CONSTRAINT FK_作业题目_作业 REFERENCES "
                     "dbo.作业 (序号) ON DELETE CASCADE, 编号 int NOT NULL, 次序 int NOT NULL, "
                     "CONSTRAINT PK_作业题目 PRIMARY KEY (作业, 编号));")});
}

QString attemptsPart(const QList<Learner> &learners)
{
    const QString role = QStringLiteral("练习学员");
    QStringList statements{
        QStringLiteral("-- The record of attempts: learners add their own and read only those (mstest.sql grants it)."),
        QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = %1 AND type = 'R')")
            .arg(unicodeText(role)),
        QStringLiteral("    CREATE ROLE %1;").arg(bracketed(role))};
    for (const Learner &learner : learners)
        statements << QStringLiteral("ALTER ROLE %1 ADD MEMBER %2;").arg(bracketed(role), bracketed(learner.login));
    return batch(statements);
}

QString rosterPart(const QList<Learner> &learners)
{
    const QString table = SqlText::qualifiedName(SqlDialect::Tsql, QStringLiteral("dbo"), ProgramTables::rosterTable);
    QStringList statements{
        QStringLiteral("-- The roster: every learner's login and name, for the teacher's page 班级进度."),
        QStringLiteral("IF NOT EXISTS (SELECT * FROM sys.tables WHERE name = %1 AND schema_id = SCHEMA_ID(N'dbo'))")
            .arg(unicodeText(ProgramTables::rosterTable)),
        QStringLiteral("    CREATE TABLE %1 (登录名 nvarchar(128) NOT NULL CONSTRAINT PK_学员名单 PRIMARY KEY, "
                       "姓名 nvarchar(100) NOT NULL);")
            .arg(table)};
    QStringList rows;
    for (const Learner &learner : learners)
        rows << QStringLiteral("UPDATE %1 SET 姓名 = %2 WHERE 登录名 = %3;")
                    .arg(table, unicodeText(learner.name), unicodeText(learner.login))
             << QStringLiteral("IF NOT EXISTS (SELECT * FROM %1 WHERE 登录名 = %2)")
                    .arg(table, unicodeText(learner.login))
             << QStringLiteral("    INSERT INTO %1 (登录名, 姓名) VALUES (%2, %3);")
                    .arg(table, unicodeText(learner.login), unicodeText(learner.name));
    // The script runs as a member of sysadmin, whose default schema is dbo.
    rows << QStringLiteral("DENY SELECT ON %1 TO %2;")
                .arg(bracketed(ProgramTables::rosterTable), bracketed(QStringLiteral("练习学员")));
    return batch(statements) + batch(rows);
}

QString script(const QList<Learner> &learners)
{
    const QString heading = QStringLiteral(
        "-- Qorvex: a login, a user and a schema of their own on database mstest for every learner of the roster.\n"
        "-- Run it once as a member of sysadmin, e.g. sqlcmd -S <server> -U sa -i <this file>.\n"
        "-- Running it again adds new names and changes nothing for those that exist.\n");
    const QList<QString> parts{loginsPart(learners), usersPart(learners), schemasPart(learners),  rightsPart(learners),
                               assignmentsPart(),    guardPart(),         attemptsPart(learners), rosterPart(learners)};
    return heading + parts.join(QString());
}

QStringList batches(const QString &script)
{
    static const QRegularExpression goLine(QStringLiteral("^[ \\t]*GO[ \\t]*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QStringList current;
    const auto flush = [&] {
        const QString text = current.join(QLatin1Char('\n'));
        if (!text.trimmed().isEmpty())
            out.append(text);
        current.clear();
    };
    for (QString line : script.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (goLine.match(line).hasMatch())
            flush();
        else
            current.append(line);
    }
    flush();
    return out;
}

QByteArray handout(const QList<Learner> &learners, const QString &server)
{
    QString text = QStringLiteral("# 服务器：%1    数据库：mstest\n# 登录名\t姓名\t密码\n")
                       .arg(server.isEmpty() ? serverPlaceholder : server);
    for (const Learner &learner : learners)
        text +=
            learner.login + QLatin1Char('\t') + learner.name + QLatin1Char('\t') + learner.password + QLatin1Char('\n');
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray handoutPages(const QList<Learner> &learners, const QString &server)
{
    const auto html = [](const QString &text) { return text.toHtmlEscaped(); };
    const QString address = server.isEmpty() ? serverPlaceholder : server;
    QString text = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>学员账号</title>\n"
        "<style>\nbody { font-family: sans-serif; }\n"
        ".learner { page-break-after: always; break-after: page; padding: 2em; }\n"
        ".learner:last-child { page-break-after: auto; break-after: auto; }\n"
        "table { border-collapse: collapse; font-size: 1.3em; }\n"
        "th, td { border: 1px solid #444; padding: 0.4em 1em; text-align: left; }\n"
        "td.secret { font-family: monospace; font-size: 1.2em; }\n</style>\n</head>\n<body>\n");
    for (const Learner &learner : learners) {
        text += QStringLiteral("<section class=\"learner\">\n<h1>%1 的 SQL 练习账号</h1>\n<table>\n")
                    .arg(html(learner.name));
        text += QStringLiteral("<tr><th>登录名</th><td class=\"secret\">%1</td></tr>\n").arg(html(learner.login));
        text += QStringLiteral("<tr><th>密码</th><td class=\"secret\">%1</td></tr>\n").arg(html(learner.password));
        text += QStringLiteral("<tr><th>服务器</th><td>%1</td></tr>\n").arg(html(address));
        text += QStringLiteral("<tr><th>数据库</th><td>mstest</td></tr>\n</table>\n");
        text += QStringLiteral(
                    "<h2>怎样开始</h2>\n<ol>\n<li>把老师发的 config.ini 放在程序旁边（或在连接窗口里填上面的服务器、"
                    "登录名和密码）。</li>\n<li>启动程序，点“连接远程SQL数据库”。</li>\n"
                    "<li>在目录里选一道练习，写好语句后按 F5 执行；判定和语句会以登录名 %1 记录在服务器上，"
                    "老师可以看到。</li>\n</ol>\n<p>请保管好密码，不要告诉别人。</p>\n</section>\n")
                    .arg(html(learner.login));
    }
    text += QStringLiteral("</body>\n</html>\n");
    return text.toUtf8();
}

QHash<QString, QString> handoutPasswords(const QByteArray &bytes)
{
    QHash<QString, QString> passwords;
    for (const QString &line : Cp936::decodeUtf8OrCp936(bytes).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.trimmed().split(QLatin1Char('\t'));
        if (fields.size() == 3 && !fields.at(0).isEmpty() && !fields.at(2).isEmpty())
            passwords.insert(fields.at(0), fields.at(2));
    }
    return passwords;
}

QByteArray configIni(const Learner &learner, const QString &server)
{
    const QString text =
        QStringLiteral("; Qorvex: the SQL Server that the remote choice connects to (database "
                       "mstest), with %1's own login.\r\n"
                       "[config]\r\nip=%2\r\n用户名=%3\r\n密码=%4\r\n")
            .arg(learner.name, server.isEmpty() ? serverPlaceholder : server, learner.login, learner.password);
    return Cp936::encode(text);
}

bool writeOwnerOnly(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    // A new file is made with the owner's rights alone; one that existed
    // keeps its rights on open, so they are narrowed before a byte is written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) && file.setPermissions(ownerOnly)
        && file.write(bytes) == bytes.size() && file.flush())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace ClassScript

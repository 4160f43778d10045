// SPDX-License-Identifier: GPL-3.0-or-later
#include "TsqlScript.h"

#include "components/sql/SqlText.h"

#include <sqlite3.h>

#include <QLocale>
#include <QMap>
#include <QRegularExpression>

namespace TsqlScript {

namespace {

QString fromText(const unsigned char *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// Rows of a query as texts; NULL as a null QString.
QList<QStringList> query(sqlite3 *db, const QString &sql)
{
    QList<QStringList> rows;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            row.append(fromText(sqlite3_column_text(stmt, c)));
        rows.append(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Plain when every character may stand in a regular identifier, bracketed otherwise.
QString ident(const QString &name)
{
    bool plain = !name.isEmpty() && !name.at(0).isDigit();
    for (const QChar c : name)
        plain = plain && isIdentifierChar(c);
    return plain ? name : SqlText::name(SqlDialect::Tsql, name);
}

// A name in the statements read from the SQLite source.
QString sqlQuoted(const QString &name)
{
    return SqlText::name(SqlDialect::Sqlite, name);
}

QString stringLiteral(const QString &text)
{
    // Always a text here, never NULL: the callers write an absent value as NULL themselves.
    return SqlText::nationalText(SqlDialect::Tsql, text.isNull() ? QStringLiteral("") : text);
}

QString hexLiteral(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("NULL");
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

bool isDateType(const QString &declared)
{
    const QString t = declared.trimmed().toUpper();
    return t.startsWith(QLatin1String("DATE")) || t.startsWith(QLatin1String("TIME"));
}

// A date for a datetime column in a form SQL Server reads the same under
// every language setting: 'YYYYMMDD' or 'YYYY-MM-DDThh:mm:ss'.
QString dateLiteral(const QString &text)
{
    static const QRegularExpression dateOnly(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression dateTime(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{2}:\\d{2}:\\d{2})$"));
    QRegularExpressionMatch m = dateOnly.match(text);
    if (m.hasMatch())
        return QLatin1Char('\'') + m.captured(1) + m.captured(2) + m.captured(3) + QLatin1Char('\'');
    m = dateTime.match(text);
    if (m.hasMatch())
        return QLatin1Char('\'') + m.captured(1) + QLatin1Char('T') + m.captured(2) + QLatin1Char('\'');
    return QString();
}

// The table's foreign keys as constraint clauses, one per key, columns in
// sequence order. Each is named FK_<table>_<columns> (the test server names
// its copies the same), so a script and a learner can find it by name.
QStringList foreignKeys(sqlite3 *db, const QString &table)
{
    struct Key
    {
        QString target;
        QStringList from;
        QStringList to;
    };
    QMap<int, Key> keys;
    for (const QStringList &fk : query(db, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(sqlQuoted(table)))) {
        Key &k = keys[fk.at(0).toInt()];
        k.target = fk.at(2);
        k.from.append(fk.at(3));
        k.to.append(fk.at(4));
    }
    QStringList clauses;
    for (const Key &k : std::as_const(keys)) {
        QStringList from;
        QStringList to;
        for (const QString &c : k.from)
            from.append(ident(c));
        for (const QString &c : k.to)
            to.append(ident(c));
        const QString name = QStringLiteral("FK_%1_%2").arg(table, k.from.join(QLatin1Char('_')));
        clauses.append(
            QStringLiteral("    CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
                .arg(ident(name), from.join(QStringLiteral(", ")), ident(k.target), to.join(QStringLiteral(", "))));
    }
    return clauses;
}

struct Column
{
    QString name;
    QString declared;
    bool notNull = false;
    QString defaultValue;
    int pk = 0;
};

} // namespace

QStringList catalogueIndexes()
{
    return {
        QStringLiteral("-- 同一目录下两项不占同一个位置（编号是主键，本来就不重）：很多人同时编辑目录时，"),
        QStringLiteral("-- 这个唯一索引拒绝后到的那个。已有的目录先按原来的顺序把级别重排成 1、2、3……"),
        QStringLiteral("-- （旧版程序同时编辑时可能留下重号或空号），再建索引；索引已在就什么都不做。"),
        QStringLiteral("IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'sql信息表_位置' AND object_id = "
                       "OBJECT_ID(N'sql信息表'))"),
        QStringLiteral("BEGIN"),
        QStringLiteral("    UPDATE t SET 级别 = r.新级别 FROM sql信息表 AS t"),
        QStringLiteral(
            "        JOIN (SELECT 编号, ROW_NUMBER() OVER (PARTITION BY 父编号 ORDER BY 级别, 编号) AS 新级别 "
            "FROM sql信息表) AS r"),
        QStringLiteral("        ON r.编号 = t.编号 WHERE t.级别 <> r.新级别;"),
        QStringLiteral("    CREATE UNIQUE INDEX sql信息表_位置 ON sql信息表 (父编号, 级别);"),
        QStringLiteral("END"),
        QStringLiteral("GO"),
        QString(),
    };
}

QString columnType(const QString &declared)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z ]+?)\\s*(\\(\\s*(\\d+)\\s*(,\\s*(\\d+)\\s*)?\\))?\\s*$"));
    const QRegularExpressionMatch m = re.match(declared);
    if (!m.hasMatch())
        return QString();
    const QString base = m.captured(1).toUpper();
    const QString size = m.captured(3);
    const QString scale = m.captured(5);
    if (base == QLatin1String("INTEGER") || base == QLatin1String("INT"))
        return QStringLiteral("int");
    if (base == QLatin1String("SMALLINT"))
        return QStringLiteral("smallint");
    if (base == QLatin1String("TINYINT") || base == QLatin1String("BYTE"))
        return QStringLiteral("tinyint");
    if (base == QLatin1String("BIGINT"))
        return QStringLiteral("bigint");
    if (base == QLatin1String("REAL") || base == QLatin1String("FLOAT") || base == QLatin1String("DOUBLE"))
        return QStringLiteral("float");
    if (base == QLatin1String("SINGLE"))
        return QStringLiteral("real");
    if (base == QLatin1String("MONEY") || base == QLatin1String("CURRENCY"))
        return QStringLiteral("money");
    if (base == QLatin1String("DECIMAL") || base == QLatin1String("NUMERIC")) {
        if (size.isEmpty())
            return QStringLiteral("decimal(18,4)");
        return QStringLiteral("decimal(%1,%2)").arg(size, scale.isEmpty() ? QStringLiteral("0") : scale);
    }
    if (base == QLatin1String("DATE") || base == QLatin1String("DATETIME") || base == QLatin1String("TIME"))
        return QStringLiteral("datetime");
    if (base == QLatin1String("BIT") || base == QLatin1String("BOOLEAN") || base == QLatin1String("YESNO"))
        return QStringLiteral("bit");
    if (base == QLatin1String("CHAR") || base == QLatin1String("VARCHAR") || base == QLatin1String("NVARCHAR"))
        return QStringLiteral("nvarchar(%1)").arg(size.isEmpty() ? QStringLiteral("255") : size);
    if (base == QLatin1String("TEXT") || base == QLatin1String("MEMO") || base == QLatin1String("LONGTEXT")
        || base == QLatin1String("NTEXT"))
        return QStringLiteral("nvarchar(max)");
    if (base == QLatin1String("BLOB") || base == QLatin1String("IMAGE") || base == QLatin1String("LONGBINARY"))
        return QStringLiteral("varbinary(max)");
    return QString();
}

QString unicodeLiterals(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    enum { Code, Literal, Bracket, Quoted, LineComment } state = Code;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        switch (state) {
        case Code:
            if (c == QLatin1Char('\'')) {
                // Already N'...'? Only when the N is a word of its own.
                const bool prefixed = i > 0 && (sql.at(i - 1) == QLatin1Char('N') || sql.at(i - 1) == QLatin1Char('n'))
                    && (i < 2 || !isIdentifierChar(sql.at(i - 2)));
                // Right after a word (ELSE'低') the N would join the word
                // (ELSEN'低'): a space keeps the two apart.
                if (!prefixed && i > 0 && isIdentifierChar(sql.at(i - 1)))
                    out += QLatin1Char(' ');
                if (!prefixed)
                    out += QLatin1Char('N');
                state = Literal;
            } else if (c == QLatin1Char('[')) {
                state = Bracket;
            } else if (c == QLatin1Char('"')) {
                state = Quoted;
            } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
                state = LineComment;
            }
            break;
        case Literal:
            if (c == QLatin1Char('\'')) {
                if (i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('\'')) {
                    out += c;
                    ++i;
                } else {
                    state = Code;
                }
            }
            break;
        case Bracket:
            if (c == QLatin1Char(']'))
                state = Code;
            break;
        case Quoted:
            if (c == QLatin1Char('"'))
                state = Code;
            break;
        case LineComment:
            if (c == QLatin1Char('\n'))
                state = Code;
            break;
        }
        out += c;
    }
    return out;
}

QString textLiteral(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("NULL");
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = t.split(QLatin1Char('\n'));
    if (lines.size() == 1)
        return stringLiteral(text);
    // nvarchar(max) from the first piece on, so a long text is not cut at
    // 4000 characters; CR LF written as characters so the script's own line
    // ends do not matter.
    QString expr = QStringLiteral("CAST(") + stringLiteral(lines.first()) + QStringLiteral(" AS nvarchar(max))");
    for (qsizetype i = 1; i < lines.size(); ++i)
        expr += QStringLiteral(" + NCHAR(13) + NCHAR(10) + ") + stringLiteral(lines.at(i));
    return expr;
}

namespace {

// The lines before the tables: what the script is, and the database mstest
// with the collation the program's statements need.
QStringList scriptHeader()
{
    return {
        QStringLiteral("-- Qorvex 的 SQL Server 练习数据库 mstest：练习表、数据和 SQL Server 版的例程目录。"),
        QStringLiteral(
            "-- 本文件由 qorvex_makedb 从 data/sqlite/*.sql 和 data/course/*.txt 生成，请改那些文件，不要改这里。"),
        QStringLiteral(
            "-- 需要 SQL Server 2016 SP1 或更新的版本：脚本本身在更早的版本上也能执行，但例程目录里的 T-SQL"),
        QStringLiteral("-- 语句用到 DROP … IF EXISTS（2016 起）和 CREATE OR ALTER VIEW（2016 SP1 起）。"),
        QStringLiteral("-- 执行：sqlcmd -S 服务器 -U sa -P 密码 -C -f 65001 -b -i mstest.sql"),
        QStringLiteral("-- （-C 信任服务器的自签名证书，-f 65001 按 UTF-8 读本文件，-b 出错即停）"),
        QStringLiteral("-- 库 mstest 不存在时新建。只建还没有的表，并且只往本脚本刚建的表里插入行：已有的练习表、"),
        QStringLiteral("-- 例程目录（sql信息表）和学员自己的表都原样保留，脚本会列出保留了哪些表。想恢复成原来的"),
        QStringLiteral("-- 样子，先删除那些表（或 DROP DATABASE mstest），再执行本脚本。"),
        QStringLiteral("-- 已有的 mstest 的排序规则不是 Chinese_PRC_CI_AS 时改成它，改不了就报错停下："),
        QStringLiteral("-- 程序的语句里的中文不带 N 前缀，别的排序规则会把它们变成“?”。"),
        QString(),
        QStringLiteral("IF DB_ID(N'mstest') IS NULL"),
        QStringLiteral("    CREATE DATABASE mstest COLLATE Chinese_PRC_CI_AS;"),
        QStringLiteral("GO"),
        QStringLiteral("IF CONVERT(nvarchar(128), DATABASEPROPERTYEX(N'mstest', 'Collation')) <> N'Chinese_PRC_CI_AS'"),
        QStringLiteral("BEGIN"),
        QStringLiteral("    ALTER DATABASE mstest SET SINGLE_USER WITH ROLLBACK IMMEDIATE;"),
        QStringLiteral("    BEGIN TRY"),
        QStringLiteral("        ALTER DATABASE mstest COLLATE Chinese_PRC_CI_AS;"),
        QStringLiteral("    END TRY"),
        QStringLiteral("    BEGIN CATCH"),
        QStringLiteral("        PRINT ERROR_MESSAGE();"),
        QStringLiteral("    END CATCH"),
        QStringLiteral("    ALTER DATABASE mstest SET MULTI_USER;"),
        QStringLiteral("END"),
        QStringLiteral("GO"),
        QStringLiteral("-- 改不成时报错，并让本连接后面的批只编译、不执行（sqlcmd 没加 -b 时也停得住）。"),
        QStringLiteral("IF CONVERT(nvarchar(128), DATABASEPROPERTYEX(N'mstest', 'Collation')) <> N'Chinese_PRC_CI_AS'"),
        QStringLiteral("BEGIN"),
        QStringLiteral("    RAISERROR(N'库 mstest 的排序规则改不成 Chinese_PRC_CI_AS（库里有依赖排序规则的对象）。"
                       "请先删除 mstest（DROP DATABASE mstest）或自己改好，再执行本脚本。', 16, 1);"),
        QStringLiteral("    SET NOEXEC ON;"),
        QStringLiteral("END"),
        QStringLiteral("GO"),
        QStringLiteral("USE mstest;"),
        QStringLiteral("GO"),
        QStringLiteral("SET NOCOUNT ON;"),
        QStringLiteral("GO"),
        QString(),
    };
}

QList<Column> columnsOf(sqlite3 *db, const QString &table)
{
    QList<Column> columns;
    for (const QStringList &c : query(db, QStringLiteral("PRAGMA table_info(%1)").arg(sqlQuoted(table)))) {
        Column col;
        col.name = c.at(1);
        col.declared = c.at(2);
        col.notNull = c.at(3) == QLatin1String("1");
        col.defaultValue = c.at(4);
        col.pk = c.at(5).toInt();
        columns.append(col);
    }
    return columns;
}

// CREATE TABLE with its keys and UNIQUE constraints, then its other indexes.
QStringList tableDefinition(sqlite3 *db, const QString &table, const QList<Column> &columns, QStringList &errors)
{
    QStringList defs;
    QStringList keyColumns(columns.size());
    int keyCount = 0;
    for (const Column &col : columns) {
        const QString type = columnType(col.declared);
        if (type.isEmpty())
            errors.append(
                QStringLiteral("表 %1 列 %2：类型 %3 没有对应的 T-SQL 类型").arg(table, col.name, col.declared));
        QString def = QStringLiteral("    %1 %2").arg(ident(col.name), type);
        if (col.notNull || col.pk > 0)
            def += QStringLiteral(" NOT NULL");
        if (!col.defaultValue.isNull())
            def += QStringLiteral(" DEFAULT ") + unicodeLiterals(col.defaultValue);
        defs.append(def);
        if (col.pk > 0) {
            keyColumns[col.pk - 1] = ident(col.name);
            ++keyCount;
        }
    }
    if (keyCount > 0) {
        keyColumns.resize(keyCount);
        defs.append(QStringLiteral("    PRIMARY KEY (%1)").arg(keyColumns.join(QStringLiteral(", "))));
    }
    // UNIQUE constraints live in SQLite as automatic indexes.
    QStringList extraIndexes;
    for (const QStringList &idx : query(db, QStringLiteral("PRAGMA index_list(%1)").arg(sqlQuoted(table)))) {
        const QString origin = idx.at(3);
        if (origin == QLatin1String("pk"))
            continue;
        QStringList cols;
        for (const QStringList &ic : query(db, QStringLiteral("PRAGMA index_info(%1)").arg(sqlQuoted(idx.at(1)))))
            cols.append(ident(ic.at(2)));
        if (origin == QLatin1String("u"))
            defs.append(QStringLiteral("    UNIQUE (%1)").arg(cols.join(QStringLiteral(", "))));
        else
            extraIndexes.append(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4);")
                                    .arg(idx.at(2) == QLatin1String("1") ? QStringLiteral("UNIQUE ") : QString(),
                                         ident(idx.at(1)), ident(table), cols.join(QStringLiteral(", "))));
    }
    defs.append(foreignKeys(db, table));
    QStringList out;
    out << QStringLiteral("CREATE TABLE %1 (").arg(ident(table))
        << defs.join(QStringLiteral(",\n")).split(QLatin1Char('\n')) << QStringLiteral(");");
    // The catalogue's own indexes come after its rows (catalogueIndexes).
    if (table != QStringLiteral("sql信息表"))
        out << extraIndexes;
    return out;
}

// The table's rows as INSERT statements, in the file's order.
QStringList tableRows(sqlite3 *db, const QString &table, const QList<Column> &columns, QStringList &errors)
{
    QStringList out;
    QStringList colNames;
    for (const Column &c : columns)
        colNames.append(ident(c.name));
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(ident(table), colNames.join(QStringLiteral(", ")));
    sqlite3_stmt *stmt = nullptr;
    const QString select = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(sqlQuoted(table));
    if (sqlite3_prepare_v2(db, select.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        errors.append(QStringLiteral("表 %1：%2").arg(table, QString::fromUtf8(sqlite3_errmsg(db))));
        return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < columns.size(); ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                values.append(QStringLiteral("NULL"));
                break;
            case SQLITE_INTEGER:
                values.append(QString::number(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                values.append(QString::number(sqlite3_column_double(stmt, c), 'g', QLocale::FloatingPointShortest));
                break;
            case SQLITE_BLOB:
                values.append(hexLiteral(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                                    sqlite3_column_bytes(stmt, c))));
                break;
            default: {
                const QString text = fromText(sqlite3_column_text(stmt, c));
                QString date;
                if (isDateType(columns.at(c).declared))
                    date = dateLiteral(text);
                if (isDateType(columns.at(c).declared) && date.isEmpty())
                    errors.append(QStringLiteral("表 %1 列 %2：日期 %3 不是 YYYY-MM-DD 格式")
                                      .arg(table, columns.at(c).name, text));
                values.append(date.isEmpty() ? stringLiteral(text) : date);
                break;
            }
            }
        }
        out << head + values.join(QStringLiteral(", ")) + QStringLiteral(");");
    }
    sqlite3_finalize(stmt);
    return out;
}

// The SQL Server catalogue: directories have 父编号 0; 数据集 is the item's
// sheet in code page 936.
QStringList catalogueRows(const QList<Catalogue::Row> &rows)
{
    QStringList out;
    for (const Catalogue::Row &r : rows) {
        out << QStringLiteral("INSERT INTO sql信息表 (编号, 事件, 父编号, 级别, SQL语句, 执行方式, 源码段, 数据集) "
                              "VALUES (%1, %2, %3, %4, %5, %6, NULL, %7);")
                   .arg(r.id)
                   .arg(stringLiteral(r.name))
                   .arg(r.parent)
                   .arg(r.level)
                   .arg(r.sql.isEmpty() ? QStringLiteral("NULL") : textLiteral(r.sql),
                        r.mode.isEmpty() ? QStringLiteral("NULL") : stringLiteral(r.mode), hexLiteral(r.sheet));
    }
    return out;
}

// The answers and hints. Each goes in only beside the item it was written
// for (same 编号 and name), so a catalogue kept from before, which a teacher
// may have changed, never gets a stranger's answer.
QStringList exerciseRows(const QList<Catalogue::Row> &rows)
{
    QStringList out;
    for (const Catalogue::Row &r : rows) {
        if (r.answer.isEmpty())
            continue;
        out << QStringLiteral("INSERT INTO sql练习表 (编号, 答案, 提示) SELECT %1, %2, %3 WHERE EXISTS "
                              "(SELECT * FROM sql信息表 WHERE 编号 = %1 AND 事件 = %4);")
                   .arg(r.id)
                   .arg(textLiteral(r.answer), r.hint.isEmpty() ? QStringLiteral("NULL") : textLiteral(r.hint),
                        stringLiteral(r.name));
    }
    return out;
}

// One batch that makes the table and fills it when it is missing, and
// otherwise keeps it as it is and says so, with what to drop for a fresh copy.
QStringList ifMissing(const QString &table, const QStringList &body)
{
    QStringList out;
    out << QStringLiteral("IF OBJECT_ID(%1, N'U') IS NULL").arg(stringLiteral(ident(table))) << QStringLiteral("BEGIN");
    for (const QString &line : body)
        out << (line.isEmpty() ? line : QStringLiteral("    ") + line);
    out << QStringLiteral("END") << QStringLiteral("ELSE")
        << QStringLiteral("    PRINT %1;")
               .arg(stringLiteral(
                   QStringLiteral("表 %1 已经存在，保留原样（没有重建，也没有插入行）。要换成原来的表和行，"
                                  "先删除它（DROP TABLE %1，引用它的表要先删）再执行本脚本。")
                       .arg(ident(table))))
        << QStringLiteral("GO");
    return out;
}

} // namespace

QStringList attemptsScript()
{
    return {
        QStringLiteral("-- 练习记录：程序连着 SQL Server 时，把学员每次练习的判定（完成没有、差在哪里、执行的语句）"),
        QStringLiteral("-- 用学员自己的登录名写在这里，老师在“班级进度”页看全班。学员（角色 练习学员 的成员）"),
        QStringLiteral("-- 只能通过过程 记录练习 写记录：过程自己填登录名（SUSER_SNAME()）和时间（GETDATE()，"),
        QStringLiteral("-- 服务器收到记录的时间），调用的人改不了；这张表本身不能插入、读、改、删（DENY 胜过对"),
        QStringLiteral("-- 架构 dbo 的 GRANT）。自己的行从视图 我的练习记录 读（过程、视图和表同属 dbo，所有权链"),
        QStringLiteral("-- 不再查表的权限）。能 SELECT 这张表的登录（老师）看到全部；“班级进度”只把以学员身份"),
        QStringLiteral(
            "-- 重新执行、结果与答案相同的完成记录算作完成。学员每看一级“下一条提示”，过程 记录提示 把看过的各级"),
        QStringLiteral("-- 写在他这道题最后一条记录的 提示 里。"),
        QStringLiteral("IF OBJECT_ID(N'dbo.练习记录', N'U') IS NULL"),
        QStringLiteral("    CREATE TABLE dbo.练习记录 ("),
        QStringLiteral("        序号 int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_练习记录 PRIMARY KEY,"),
        QStringLiteral("        登录名 nvarchar(128) NOT NULL CONSTRAINT DF_练习记录_登录名 DEFAULT SUSER_SNAME(),"),
        QStringLiteral("        编号 int NOT NULL,"),
        QStringLiteral("        时间 datetime NOT NULL CONSTRAINT DF_练习记录_时间 DEFAULT GETDATE(),"),
        QStringLiteral("        完成 tinyint NOT NULL CONSTRAINT CK_练习记录_完成 CHECK (完成 IN (0, 1)),"),
        QStringLiteral("        差异 nvarchar(400) NULL,"),
        QStringLiteral("        语句 nvarchar(4000) NULL,"),
        QStringLiteral("        提示 nvarchar(100) NULL,"),
        QStringLiteral("        CONSTRAINT CK_练习记录_本人 CHECK (登录名 = SUSER_SNAME())"),
        QStringLiteral("    );"),
        QStringLiteral("GO"),
        QStringLiteral(
            "-- "
            "提示：学员在这次判定之后看过的“下一条提示”（方向、数据、定位、修改、答案）。早先建的表在这里补上这一列。"),
        QStringLiteral("IF COL_LENGTH(N'dbo.练习记录', N'提示') IS NULL"),
        QStringLiteral("    ALTER TABLE dbo.练习记录 ADD 提示 nvarchar(100) NULL;"),
        QStringLiteral("GO"),
        QStringLiteral("IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'练习记录_登录名' AND object_id = "
                       "OBJECT_ID(N'dbo.练习记录'))"),
        QStringLiteral("    CREATE INDEX 练习记录_登录名 ON dbo.练习记录 (登录名, 编号);"),
        QStringLiteral("GO"),
        QStringLiteral("CREATE OR ALTER VIEW dbo.我的练习记录 AS"),
        QStringLiteral(
            "    SELECT 序号, 登录名, 编号, 时间, 完成, 差异, 语句 FROM dbo.练习记录 WHERE 登录名 = SUSER_SNAME();"),
        QStringLiteral("GO"),
        QStringLiteral("IF DATABASE_PRINCIPAL_ID(N'练习学员') IS NULL"),
        QStringLiteral("    CREATE ROLE 练习学员;"),
        QStringLiteral("GO"),
        QStringLiteral("CREATE OR ALTER PROCEDURE dbo.记录练习"),
        QStringLiteral("    @编号 int,"),
        QStringLiteral("    @完成 tinyint,"),
        QStringLiteral("    @差异 nvarchar(400) = NULL,"),
        QStringLiteral("    @语句 nvarchar(4000) = NULL"),
        QStringLiteral("AS"),
        QStringLiteral("BEGIN"),
        QStringLiteral("    SET NOCOUNT ON;"),
        QStringLiteral("    INSERT INTO dbo.练习记录 (登录名, 编号, 时间, 完成, 差异, 语句)"),
        QStringLiteral("        VALUES (SUSER_SNAME(), @编号, GETDATE(), @完成, @差异, @语句);"),
        QStringLiteral("END;"),
        QStringLiteral("GO"),
        QStringLiteral("-- 早先的脚本让学员直接插入这张表：收回。"),
        QStringLiteral("REVOKE INSERT ON dbo.练习记录 FROM 练习学员;"),
        QStringLiteral("DENY INSERT, SELECT, UPDATE, DELETE ON dbo.练习记录 TO 练习学员;"),
        QStringLiteral("GRANT EXECUTE ON dbo.记录练习 TO 练习学员;"),
        QStringLiteral("GRANT SELECT ON dbo.我的练习记录 TO 练习学员;"),
        QStringLiteral("GO"),
        QStringLiteral("CREATE OR ALTER PROCEDURE dbo.记录提示"),
        QStringLiteral("    @编号 int,"),
        QStringLiteral("    @提示 nvarchar(100)"),
        QStringLiteral("AS"),
        QStringLiteral("BEGIN"),
        QStringLiteral("    SET NOCOUNT ON;"),
        QStringLiteral("    UPDATE dbo.练习记录 SET 提示 = @提示"),
        QStringLiteral("     WHERE 序号 = (SELECT MAX(序号) FROM dbo.练习记录 WHERE 登录名 = SUSER_SNAME() AND 编号 = "
                       "@编号);"),
        QStringLiteral("END;"),
        QStringLiteral("GO"),
        QStringLiteral("GRANT EXECUTE ON dbo.记录提示 TO 练习学员;"),
        QStringLiteral("GO"),
        QString(),
    };
}

QStringList rosterScript()
{
    return {
        QStringLiteral("-- 学员名单：班级脚本（qorvex --class-script）写入每个学员的登录名和姓名，“班级进度”页据此"),
        QStringLiteral("-- 显示姓名，并列出还没有开始练习的学员。只有老师读它。"),
        QStringLiteral("IF OBJECT_ID(N'dbo.学员名单', N'U') IS NULL"),
        QStringLiteral("    CREATE TABLE dbo.学员名单 ("),
        QStringLiteral("        登录名 nvarchar(128) NOT NULL CONSTRAINT PK_学员名单 PRIMARY KEY,"),
        QStringLiteral("        姓名 nvarchar(100) NOT NULL"),
        QStringLiteral("    );"),
        QStringLiteral("GO"),
        QStringLiteral("DENY SELECT ON dbo.学员名单 TO 练习学员;"),
        QStringLiteral("GO"),
        QString(),
    };
}

QString attemptsTableSqlite()
{
    return QStringLiteral("CREATE TABLE 练习记录 (序号 INTEGER PRIMARY KEY, 登录名 NVARCHAR(128) NOT NULL, "
                          "编号 INT NOT NULL, 时间 DATETIME NOT NULL, 完成 TINYINT NOT NULL, 差异 NVARCHAR(400), "
                          "语句 NVARCHAR(4000), 提示 NVARCHAR(100))");
}

QStringList assignmentsScript()
{
    return {
        QStringLiteral("-- 作业：老师在“班级进度”里布置的一组练习（名称、开始和截止时间、是不是考试、考试时是否"),
        QStringLiteral("-- 显示对错），题目是 sql信息表 的编号。老师的登录写，学员（角色 练习学员）只读。截止后"),
        QStringLiteral("-- 才交的记录不另外标记：读的时候拿 练习记录.时间 和 截止 比较，算作迟交。"),
        QStringLiteral("IF OBJECT_ID(N'dbo.作业', N'U') IS NULL"),
        QStringLiteral("    CREATE TABLE dbo.作业 ("),
        QStringLiteral("        序号 int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_作业 PRIMARY KEY,"),
        QStringLiteral("        名称 nvarchar(100) NOT NULL,"),
        QStringLiteral("        开始 datetime NOT NULL,"),
        QStringLiteral("        截止 datetime NOT NULL,"),
        QStringLiteral("        考试 tinyint NOT NULL CONSTRAINT DF_作业_考试 DEFAULT 0,"),
        QStringLiteral("        显示判定 tinyint NOT NULL CONSTRAINT DF_作业_显示判定 DEFAULT 1,"),
        QStringLiteral("        CONSTRAINT CK_作业_时间 CHECK (截止 > 开始)"),
        QStringLiteral("    );"),
        QStringLiteral("GO"),
        QStringLiteral("IF OBJECT_ID(N'dbo.作业题目', N'U') IS NULL"),
        QStringLiteral("    CREATE TABLE dbo.作业题目 ("),
        QStringLiteral(
            "        作业 int NOT NULL CONSTRAINT FK_作业题目_作业 REFERENCES dbo.作业 (序号) ON DELETE CASCADE,"),
        QStringLiteral("        编号 int NOT NULL,"),
        QStringLiteral("        次序 int NOT NULL,"),
        QStringLiteral("        CONSTRAINT PK_作业题目 PRIMARY KEY (作业, 编号)"),
        QStringLiteral("    );"),
        QStringLiteral("GO"),
        QStringLiteral("-- 考试进行中（开始 <= 现在 < 截止）的考试题目。"),
        QStringLiteral("CREATE OR ALTER VIEW dbo.考试中题目 AS"),
        QStringLiteral("    SELECT DISTINCT t.编号 FROM dbo.作业题目 AS t JOIN dbo.作业 AS a ON a.序号 = t.作业"),
        QStringLiteral("     WHERE a.考试 = 1 AND a.开始 <= GETDATE() AND GETDATE() < a.截止;"),
        QStringLiteral("GO"),
        QStringLiteral("-- 学员读答案和提示只通过这个视图：考试进行中的题目，答案和提示是 NULL（db_owner 照常看到）。"),
        QStringLiteral("-- 表 sql练习表 本身对学员 DENY SELECT；视图与表同属 dbo，所有权链不再查表的权限。"),
        QStringLiteral("CREATE OR ALTER VIEW dbo.练习答案 AS"),
        QStringLiteral("    SELECT e.编号,"),
        QStringLiteral("           CASE WHEN x.编号 IS NULL OR IS_MEMBER(N'db_owner') = 1 THEN e.答案 END AS 答案,"),
        QStringLiteral("           CASE WHEN x.编号 IS NULL OR IS_MEMBER(N'db_owner') = 1 THEN e.提示 END AS 提示"),
        QStringLiteral("      FROM dbo.sql练习表 AS e LEFT JOIN dbo.考试中题目 AS x ON x.编号 = e.编号;"),
        QStringLiteral("GO"),
        QStringLiteral("-- 考试中程序判对错用的：以所有者身份执行答案，只返回结果的行，不返回答案的文字。"),
        QStringLiteral("CREATE OR ALTER PROCEDURE dbo.答案结果"),
        QStringLiteral("    @编号 int"),
        QStringLiteral("WITH EXECUTE AS OWNER"),
        QStringLiteral("AS"),
        QStringLiteral("BEGIN"),
        QStringLiteral("    SET NOCOUNT ON;"),
        QStringLiteral("    DECLARE @答案 nvarchar(max) = (SELECT 答案 FROM dbo.sql练习表 WHERE 编号 = @编号);"),
        QStringLiteral("    IF @答案 IS NOT NULL"),
        QStringLiteral("        EXEC (@答案);"),
        QStringLiteral("END;"),
        QStringLiteral("GO"),
        QStringLiteral("GRANT SELECT ON dbo.作业 TO 练习学员;"),
        QStringLiteral("GRANT SELECT ON dbo.作业题目 TO 练习学员;"),
        QStringLiteral("GRANT SELECT ON dbo.考试中题目 TO 练习学员;"),
        QStringLiteral("GRANT SELECT ON dbo.练习答案 TO 练习学员;"),
        QStringLiteral("GRANT EXECUTE ON dbo.答案结果 TO 练习学员;"),
        QStringLiteral("DENY SELECT ON dbo.sql练习表 TO 练习学员;"),
        QStringLiteral("GO"),
        QString(),
    };
}

QString assignmentsTablesSqlite()
{
    return QStringLiteral("CREATE TABLE 作业 (序号 INTEGER PRIMARY KEY, 名称 NVARCHAR(100) NOT NULL, "
                          "开始 DATETIME NOT NULL, 截止 DATETIME NOT NULL, 考试 TINYINT NOT NULL, "
                          "显示判定 TINYINT NOT NULL); "
                          "CREATE TABLE 作业题目 (作业 INT NOT NULL, 编号 INT NOT NULL, 次序 INT NOT NULL, "
                          "PRIMARY KEY (作业, 编号))");
}

QString write(sqlite3 *db, const QList<Catalogue::Row> &rows, QStringList &errors)
{
    QStringList out = scriptHeader();

    // Tables in the order they were made, so a table a key refers to comes
    // before the key; a table already there is kept with its rows.
    const QList<QStringList> tables =
        query(db,
              QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                             "ORDER BY rowid"));
    out << QStringLiteral("-- 练习表和例程目录：只建还没有的表，只往刚建的表里插入行。");
    QStringList names;
    for (const QStringList &t : tables) {
        const QString &table = t.at(0);
        names.append(table);
        if (t.at(1).contains(QLatin1String("CHECK"), Qt::CaseInsensitive))
            errors.append(QStringLiteral("表 %1 有 CHECK 约束，生成 T-SQL 时不会带上它").arg(table));
        const QList<Column> columns = columnsOf(db, table);
        QStringList body = tableDefinition(db, table, columns, errors);
        if (table == QStringLiteral("sql信息表"))
            body << catalogueRows(rows);
        else if (table == QStringLiteral("sql练习表"))
            body << exerciseRows(rows);
        else
            body << tableRows(db, table, columns, errors);
        out << ifMissing(table, body);
    }
    out << QString();
    out << catalogueIndexes();

    if (names.contains(QStringLiteral("sql练习表"))) {
        // CREATE TRIGGER must be alone in its batch, hence EXEC.
        out << QStringLiteral("-- 删掉例程时一起删掉它的练习。")
            << QStringLiteral("IF OBJECT_ID(N'sql信息表_删除练习', N'TR') IS NULL")
            << QStringLiteral("    EXEC(N'CREATE TRIGGER sql信息表_删除练习 ON sql信息表 AFTER DELETE AS")
            << QStringLiteral("    DELETE FROM sql练习表 WHERE 编号 IN (SELECT 编号 FROM deleted);');")
            << QStringLiteral("GO") << QString();
    }
    out << attemptsScript();
    out << assignmentsScript();
    out << rosterScript();
    out << QStringLiteral("-- 上面因为排序规则停下时，这一句让连接恢复正常执行。") << QStringLiteral("SET NOEXEC OFF;")
        << QStringLiteral("GO") << QString();
    return out.join(QStringLiteral("\r\n"));
}

} // namespace TsqlScript

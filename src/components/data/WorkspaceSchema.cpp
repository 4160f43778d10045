// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkspaceSchema.h"

#include "components/sql/SqlText.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

namespace WorkspaceSchema {

namespace {

// What each layout adds, in the order it is created: tables before the
// triggers that name them. Taken from the reference's own definitions.
struct Step
{
    int version;
    std::vector<const char *> objects;
};
const std::vector<Step> &steps()
{
    static const std::vector<Step> list = {
        {1, {"sql练习表", "sql信息表_删除练习"}},
        {2, {"sql信息表_位置"}},
    };
    return list;
}

class Db
{
public:
    explicit Db(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        } else {
            sqlite3_busy_timeout(m_db, 5000);
        }
    }
    ~Db() { sqlite3_close(m_db); }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    sqlite3 *handle() const { return m_db; }
    bool exec(const QByteArray &sql)
    {
        char *error = nullptr;
        const bool ok = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!ok)
            m_error = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        return ok;
    }
    // The first column of the first row as an integer; fallback when there is none.
    qint64 integer(const QByteArray &sql, qint64 fallback, const QByteArray &bind = QByteArray())
    {
        sqlite3_stmt *stmt = nullptr;
        qint64 value = fallback;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK) {
            if (!bind.isNull())
                sqlite3_bind_text(stmt, 1, bind.constData(), int(bind.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
                value = sqlite3_column_int64(stmt, 0);
        } else {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        sqlite3_finalize(stmt);
        return value;
    }
    QByteArray text(const QByteArray &sql, const QByteArray &bind)
    {
        sqlite3_stmt *stmt = nullptr;
        QByteArray value;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, bind.constData(), int(bind.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
                value = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                   sqlite3_column_bytes(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return value;
    }
    QString error() const { return m_error; }
    void setError(const QString &error) { m_error = error; }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

bool hasObject(Db &db, const char *schema, const QByteArray &name)
{
    return db.integer("SELECT count(*) FROM " + QByteArray(schema) + ".sqlite_master WHERE name = ?", 0, name) > 0;
}

// The reference database, read into memory as the schema "ref".
bool attachReference(Db &db, const QByteArray &reference)
{
    if (!db.exec("ATTACH DATABASE ':memory:' AS ref"))
        return false;
    auto *bytes = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(reference.size())));
    if (!bytes)
        return false;
    std::memcpy(bytes, reference.constData(), size_t(reference.size()));
    // SQLite frees the copy when the schema is detached or the connection closed.
    return sqlite3_deserialize(db.handle(), "ref", bytes, reference.size(), reference.size(),
                               SQLITE_DESERIALIZE_FREEONCLOSE)
        == SQLITE_OK
        && db.integer("SELECT count(*) FROM ref.sqlite_master WHERE name = 'sql信息表'", 0) == 1;
}

QString failedMessage(const QString &path, const QString &why)
{
    return QStringLiteral("练习数据库 %1 无法升级到本程序的版本（%2），已保持原样。没有参考答案的练习不会被检查。")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

int versionOf(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return -1;
    sqlite3 *db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return version;
}

Result upgrade(const QString &path, const QByteArray &reference)
{
    Result result;
    // A file that is missing or not a database is for the normal open to report.
    const int found = versionOf(path);
    if (found < 0)
        return result;
    result.foundVersion = found;
    if (found == currentVersion) {
        result.outcome = Outcome::Current;
        return result;
    }
    if (found > currentVersion) {
        result.outcome = Outcome::Newer;
        result.message = QStringLiteral("练习数据库 %1 是较新版本的 Qorvex 建立的（数据库版本 %2，本程序是版本 %3）。"
                                        "为了不损坏它，本次以只读方式打开：可以浏览和查询，但不能修改目录和数据。"
                                        "请安装新版本的 Qorvex 后再修改。")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(found)
                             .arg(currentVersion);
        return result;
    }
    if (reference.isEmpty())
        return result;

    Db db(path);
    if (!db.handle() || !attachReference(db, reference)) {
        result.outcome = Outcome::Failed;
        result.message = failedMessage(path, db.handle() ? db.error() : QStringLiteral("无法写入"));
        return result;
    }
    // Only a practice database of this program: one whose catalogue shares
    // items with the reference. Any other SQLite file is left as it is.
    const qint64 shared = db.integer("SELECT count(*) FROM main.sql信息表 m JOIN ref.sql信息表 r ON r.编号 = m.编号 "
                                     "AND r.SQL语句 = m.SQL语句",
                                     0);
    if (shared <= 0) {
        db.exec("DETACH DATABASE ref");
        return result;
    }

    bool ok = db.exec("BEGIN IMMEDIATE");
    for (const Step &step : steps()) {
        if (!ok || step.version <= found)
            continue;
        for (const char *object : step.objects) {
            const QByteArray name(object);
            if (!ok || hasObject(db, "main", name) || !hasObject(db, "ref", name))
                continue;
            // Older programs editing at once could leave two siblings at one
            // place or a gap: the positions are renumbered 1..n in their
            // order before the index that keeps them unique is made.
            if (ok && name == "sql信息表_位置")
                ok = db.exec("CREATE TEMP TABLE 新位置 AS SELECT 编号, ROW_NUMBER() OVER "
                             "(PARTITION BY 父编号 ORDER BY 级别, 编号) AS 级别 FROM main.sql信息表")
                    && db.exec("UPDATE main.sql信息表 SET 级别 = (SELECT n.级别 FROM temp.新位置 AS n "
                               "WHERE n.编号 = sql信息表.编号)")
                    && db.exec("DROP TABLE temp.新位置");
            // The reference's own definition, unqualified: it is made in main.
            ok = ok && db.exec(db.text("SELECT sql FROM ref.sqlite_master WHERE name = ?", name));
        }
    }
    if (ok && hasObject(db, "main", "sql练习表") && hasObject(db, "ref", "sql练习表")) {
        // The answers of the items the learner has not changed: same 编号,
        // same statement text. An item the learner has rewritten, or whose
        // number now names one of the learner's own items, gets none; an
        // answer already there is kept.
        const qint64 before = db.integer("SELECT count(*) FROM main.sql练习表", 0);
        ok = db.exec("INSERT INTO main.sql练习表 (编号, 答案, 提示) "
                     "SELECT e.编号, e.答案, e.提示 FROM ref.sql练习表 e "
                     "JOIN ref.sql信息表 r ON r.编号 = e.编号 "
                     "JOIN main.sql信息表 m ON m.编号 = e.编号 "
                     "WHERE m.SQL语句 = r.SQL语句 "
                     "AND NOT EXISTS (SELECT 1 FROM main.sql练习表 x WHERE x.编号 = e.编号)");
        if (ok)
            result.answersAdded = int(db.integer("SELECT count(*) FROM main.sql练习表", 0) - before);
    }
    if (ok)
        ok = db.exec("PRAGMA main.user_version = " + QByteArray::number(currentVersion));
    if (ok)
        ok = db.exec("COMMIT");
    if (!ok) {
        const QString why = db.error();
        db.exec("ROLLBACK");
        result.outcome = Outcome::Failed;
        result.message = failedMessage(path, why);
        return result;
    }
    db.exec("DETACH DATABASE ref");
    result.outcome = Outcome::Upgraded;
    return result;
}

namespace {

std::function<bool(const QByteArray &)> &resetCheck()
{
    static std::function<bool(const QByteArray &)> check;
    return check;
}

QByteArray quotedName(const QByteArray &name)
{
    return SqlText::name(SqlDialect::Sqlite, QString::fromUtf8(name)).toUtf8();
}

// The names of one schema's objects of a kind, in the schema's own order.
QList<QByteArray> objectNames(Db &db, const char *schema, const char *type)
{
    QList<QByteArray> names;
    const QByteArray sql = "SELECT name FROM " + QByteArray(schema)
        + ".sqlite_master WHERE type = ? "
          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, type, -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names.append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                    sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return names;
}

bool isProgramTable(const QByteArray &name)
{
    return name == "sql信息表" || name == "sql练习表";
}

} // namespace

void setResetStatementCheck(std::function<bool(const QByteArray &sql)> check)
{
    resetCheck() = std::move(check);
}

ResetResult resetPractice(const QString &path, const QByteArray &reference)
{
    ResetResult result;
    if (reference.isEmpty()) {
        result.error = QStringLiteral("本程序没有内置的练习数据");
        return result;
    }
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("找不到练习数据库 ") + QDir::toNativeSeparators(path);
        return result;
    }
    if (versionOf(path) > currentVersion) {
        result.error = QStringLiteral("练习数据库是较新版本的 Qorvex 建立的，本程序不修改它");
        return result;
    }
    Db db(path);
    if (!db.handle() || !attachReference(db, reference)) {
        result.error = db.handle() ? db.error() : QStringLiteral("无法写入");
        return result;
    }
    const auto run = [&db](const QByteArray &sql) {
        if (resetCheck() && !resetCheck()(sql)) {
            db.setError(QStringLiteral("语句被拒绝：") + QString::fromUtf8(sql));
            return false;
        }
        return db.exec(sql);
    };
    // The practice tables refer to each other; their keys are not checked
    // while they are dropped and made again (a pragma, set outside the transaction).
    bool ok = db.exec("PRAGMA foreign_keys = OFF") && db.exec("BEGIN IMMEDIATE");
    const QByteArray definition = "SELECT sql FROM ref.sqlite_master WHERE name = ?";
    // Views first: a view may name any table.
    for (const QByteArray &view : objectNames(db, "main", "view")) {
        ok = ok && run("DROP VIEW main." + quotedName(view));
        if (ok && !hasObject(db, "ref", view))
            result.dropped.append(QString::fromUtf8(view));
    }
    const QList<QByteArray> referenceTables = objectNames(db, "ref", "table");
    for (const QByteArray &table : objectNames(db, "main", "table")) {
        if (!ok || isProgramTable(table))
            continue;
        ok = run("DROP TABLE main." + quotedName(table));
        if (ok && !referenceTables.contains(table))
            result.dropped.append(QString::fromUtf8(table));
    }
    for (const QByteArray &table : referenceTables) {
        if (!ok || isProgramTable(table))
            continue;
        // The reference's own definition, unqualified: it is made in main.
        ok = run(db.text(definition, table))
            && run("INSERT INTO main." + quotedName(table) + " SELECT * FROM ref." + quotedName(table));
        if (ok)
            result.restored.append(QString::fromUtf8(table));
    }
    // The practice tables' own indexes and triggers, then the reference's views.
    for (const char *type : {"index", "trigger"}) {
        for (const QByteArray &name : objectNames(db, "ref", type)) {
            if (!ok)
                break;
            const QByteArray owner = db.text("SELECT tbl_name FROM ref.sqlite_master WHERE name = ?", name);
            const QByteArray sql = db.text(definition, name);
            if (!isProgramTable(owner) && !sql.isEmpty())
                ok = run(sql);
        }
    }
    for (const QByteArray &view : objectNames(db, "ref", "view"))
        ok = ok && run(db.text(definition, view));
    if (ok)
        ok = db.exec("COMMIT");
    if (!ok) {
        result.error = db.error();
        db.exec("ROLLBACK");
        result.restored.clear();
        result.dropped.clear();
        return result;
    }
    db.exec("DETACH DATABASE ref");
    result.ok = true;
    return result;
}

QByteArray bundledReference()
{
    QFile file(QStringLiteral(":/qorvex/reference.mdb"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace WorkspaceSchema

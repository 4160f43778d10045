// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the practice database, its example pages and the SQL Server script
// from the SQL files in data/sqlite and the course files in data/course; on
// request also the SQL Server database's contents as a SQLite file, which the
// test server loads into its stand-in.
#include "Catalogue.h"
#include "CoursePages.h"
#include "CourseRun.h"
#include "CourseSource.h"
#include "TsqlScript.h"
#include "components/data/WorkspaceSchema.h"

#include <sqlite3.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <cstdio>

namespace {

// Rows a page shows of a query's result.
constexpr int pageRows = 40;

void report(const QStringList &errors)
{
    for (const QString &e : errors)
        std::fprintf(stderr, "qorvex_makedb: %s\n", qPrintable(e));
}

bool readText(const QString &path, QString &text, QStringList &errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors.append(QStringLiteral("%1: 无法读取").arg(path));
        return false;
    }
    text = QString::fromUtf8(file.readAll());
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes, QStringList &errors)
{
    // Through a temporary file, so an interrupted build never leaves half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        errors.append(QStringLiteral("%1: 无法写入").arg(path));
        return false;
    }
    return true;
}

bool insertCatalogue(sqlite3 *db, const QList<Catalogue::Row> &rows, QStringList &errors)
{
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "INSERT INTO sql信息表 (编号, 事件, 父编号, 级别, SQL语句, 执行方式, 源码段, 数据集) "
                      "VALUES (?, ?, ?, ?, ?, ?, NULL, ?)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        errors.append(QStringLiteral("sql信息表：%1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    for (const Catalogue::Row &r : rows) {
        const QByteArray name = r.name.toUtf8();
        const QByteArray text = r.sql.toUtf8();
        const QByteArray mode = r.mode.toUtf8();
        sqlite3_bind_int(stmt, 1, r.id);
        sqlite3_bind_text(stmt, 2, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 3, r.parent);
        sqlite3_bind_int(stmt, 4, r.level);
        if (r.sql.isEmpty())
            sqlite3_bind_null(stmt, 5);
        else
            sqlite3_bind_text(stmt, 5, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        if (r.mode.isEmpty())
            sqlite3_bind_null(stmt, 6);
        else
            sqlite3_bind_text(stmt, 6, mode.constData(), static_cast<int>(mode.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 7, r.sheet.constData(), static_cast<int>(r.sheet.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            errors.append(QStringLiteral("sql信息表 %1：%2").arg(r.name, QString::fromUtf8(sqlite3_errmsg(db))));
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return true;
}

// The checked exercises of the catalogue, beside its rows.
bool insertExercises(sqlite3 *db, const QList<Catalogue::Row> &rows, QStringList &errors)
{
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "INSERT INTO sql练习表 (编号, 答案, 提示) VALUES (?, ?, ?)";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        errors.append(QStringLiteral("sql练习表：%1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    for (const Catalogue::Row &r : rows) {
        if (r.answer.isEmpty())
            continue;
        const QByteArray answer = r.answer.toUtf8();
        const QByteArray hint = r.hint.toUtf8();
        sqlite3_bind_int(stmt, 1, r.id);
        sqlite3_bind_text(stmt, 2, answer.constData(), static_cast<int>(answer.size()), SQLITE_TRANSIENT);
        if (r.hint.isEmpty())
            sqlite3_bind_null(stmt, 3);
        else
            sqlite3_bind_text(stmt, 3, hint.constData(), static_cast<int>(hint.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            errors.append(QStringLiteral("sql练习表 %1：%2").arg(r.name, QString::fromUtf8(sqlite3_errmsg(db))));
            sqlite3_finalize(stmt);
            return false;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    return true;
}

// A copy of the database in memory, or null.
sqlite3 *copyOf(sqlite3 *source)
{
    sqlite3 *copy = nullptr;
    if (sqlite3_open(":memory:", &copy) != SQLITE_OK) {
        sqlite3_close(copy);
        return nullptr;
    }
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
    const bool copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    sqlite3_backup_finish(backup);
    if (!copied) {
        sqlite3_close(copy);
        return nullptr;
    }
    return copy;
}

// Runs the local catalogue in order, twice, on a copy of the database: every
// statement must work on a fresh copy and again after the whole course has
// run once. The first pass's results go on the pages.
bool runCourse(sqlite3 *source, const QList<Catalogue::Row> &rows, QHash<QString, CourseRun::Result> &results,
               QStringList &errors)
{
    sqlite3 *copy = copyOf(source);
    if (!copy) {
        errors.append(QStringLiteral("无法复制数据库来试运行课程"));
        return false;
    }
    // Checked like a careful database would: a course that breaks a foreign
    // key is wrong even where the program does not enforce them.
    QString ignored;
    CourseRun::exec(copy, QStringLiteral("PRAGMA foreign_keys = ON"), ignored);

    for (int pass = 1; pass <= 2; ++pass) {
        for (const Catalogue::Row &r : rows) {
            if (!r.example)
                continue;
            CourseRun::Result result = CourseRun::run(copy, r.sql, r.mode, pageRows);
            if (!result.ok) {
                errors.append(QStringLiteral("%1 例程“%2”第 %3 遍运行出错：%4")
                                  .arg(r.example->origin, r.name)
                                  .arg(pass)
                                  .arg(result.error));
                continue;
            }
            if (pass == 1)
                results.insert(r.name, result);
            // The reference answer runs where the learner would run theirs:
            // right after the example, on the data the course has made so far.
            if (r.answer.isEmpty())
                continue;
            const CourseRun::Result answer = CourseRun::run(copy, r.answer, QStringLiteral("记录集"), 0);
            if (!answer.ok)
                errors.append(QStringLiteral("%1 例程“%2”的答案第 %3 遍运行出错：%4")
                                  .arg(r.example->origin, r.name)
                                  .arg(pass)
                                  .arg(answer.error));
            else if (answer.total == 0)
                errors.append(
                    QStringLiteral("%1 例程“%2”的答案第 %3 遍没有返回行").arg(r.example->origin, r.name).arg(pass));
        }
    }
    sqlite3_close(copy);
    return errors.isEmpty();
}

bool saveDatabase(sqlite3 *db, const QString &path, QStringList &errors)
{
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    sqlite3 *file = nullptr;
    if (sqlite3_open(tmp.toUtf8().constData(), &file) != SQLITE_OK) {
        errors.append(QStringLiteral("%1: 无法建立").arg(tmp));
        sqlite3_close(file);
        return false;
    }
    sqlite3_backup *backup = sqlite3_backup_init(file, "main", db, "main");
    const bool copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    sqlite3_backup_finish(backup);
    QString error;
    const bool vacuumed = copied && CourseRun::exec(file, QStringLiteral("VACUUM"), error);
    sqlite3_close(file);
    if (!vacuumed) {
        errors.append(QStringLiteral("%1: 无法写入 %2").arg(tmp, error));
        return false;
    }
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        errors.append(QStringLiteral("%1: 无法写入").arg(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the practice database from SQL files and the course."));
    parser.addHelpOption();
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("The SQLite database to write."),
                                      QStringLiteral("file"));
    const QCommandLineOption courseOption(QStringLiteral("course"), QStringLiteral("Folder of course files (*.txt)."),
                                          QStringLiteral("folder"));
    const QCommandLineOption templateOption(QStringLiteral("template"), QStringLiteral("The template page."),
                                            QStringLiteral("file"));
    const QCommandLineOption pagesOption(QStringLiteral("pages"), QStringLiteral("Folder for the example pages."),
                                         QStringLiteral("folder"));
    const QCommandLineOption tsqlOption(QStringLiteral("tsql"), QStringLiteral("The SQL Server script to write."),
                                        QStringLiteral("file"));
    const QCommandLineOption serverDbOption(
        QStringLiteral("server-db"),
        QStringLiteral("The SQL Server database's tables and catalogue (as the script makes them) as a SQLite file."),
        QStringLiteral("file"));
    const QCommandLineOption stampOption(QStringLiteral("stamp"), QStringLiteral("File touched when all is written."),
                                         QStringLiteral("file"));
    parser.addOptions({dbOption, courseOption, templateOption, pagesOption, tsqlOption, serverDbOption, stampOption});
    parser.addPositionalArgument(QStringLiteral("sql"), QStringLiteral("SQL files, run in the order given."));
    parser.process(app);

    QStringList errors;
    const QStringList sqlFiles = parser.positionalArguments();
    if (sqlFiles.isEmpty() || (!parser.isSet(dbOption) && !parser.isSet(tsqlOption) && !parser.isSet(serverDbOption))) {
        std::fprintf(stderr,
                     "usage: qorvex_makedb [--db out.mdb] [--tsql out.sql] [--server-db out.sqlite] [--course dir] "
                     "[--template page.htm --pages dir] [--stamp file] file.sql...\n");
        return 2;
    }
    if (parser.isSet(pagesOption) && (!parser.isSet(templateOption) || !parser.isSet(courseOption))) {
        std::fprintf(stderr, "qorvex_makedb: --pages needs --template and --course\n");
        return 2;
    }

    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    for (const QString &path : sqlFiles) {
        QString text;
        QString error;
        if (readText(path, text, errors) && !CourseRun::exec(db, text, error))
            errors.append(QStringLiteral("%1: %2").arg(path, error));
    }

    QList<Course::Directory> course;
    if (parser.isSet(courseOption) && errors.isEmpty()) {
        course = Course::readFolder(parser.value(courseOption), errors);
        if (errors.isEmpty())
            Course::validate(course, errors);
    }
    const QList<Catalogue::Row> localRows = Catalogue::build(course, false);
    const QList<Catalogue::Row> serverRows = Catalogue::build(course, true);

    // The SQL Server database holds the same tables and rows, but the
    // catalogue and answers the script writes: copied before the local
    // catalogue goes in.
    sqlite3 *serverDb = nullptr;
    if (errors.isEmpty() && parser.isSet(serverDbOption)) {
        serverDb = copyOf(db);
        if (!serverDb)
            errors.append(QStringLiteral("无法复制数据库来写 SQL Server 的内容"));
    }

    QHash<QString, CourseRun::Result> results;
    if (errors.isEmpty())
        insertCatalogue(db, localRows, errors);
    if (errors.isEmpty() && !course.isEmpty())
        insertExercises(db, localRows, errors);
    if (errors.isEmpty() && !course.isEmpty())
        runCourse(db, localRows, results, errors);
    if (errors.isEmpty()) {
        // The layout's number: what a later program upgrades a workspace from.
        QString error;
        if (!CourseRun::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(WorkspaceSchema::currentVersion),
                             error))
            errors.append(error);
    }
    if (errors.isEmpty() && parser.isSet(dbOption))
        saveDatabase(db, parser.value(dbOption), errors);

    if (errors.isEmpty() && parser.isSet(pagesOption)) {
        QString templateText;
        if (readText(parser.value(templateOption), templateText, errors)) {
            if (!CoursePages::isUsableTemplate(templateText))
                errors.append(QStringLiteral("%1: 模板页缺少 <title>、charset 或 <!--内容--> … <!--/内容-->")
                                  .arg(parser.value(templateOption)));
            else
                CoursePages::writeAll(templateText, parser.value(pagesOption), course, results, errors);
        }
    }

    if (errors.isEmpty() && parser.isSet(tsqlOption)) {
        const QString script = TsqlScript::write(db, serverRows, errors);
        // With a byte order mark, so sqlcmd and Management Studio read it as UTF-8.
        if (errors.isEmpty())
            writeFile(parser.value(tsqlOption), QByteArray("\xEF\xBB\xBF") + script.toUtf8(), errors);
    }
    sqlite3_close(db);

    if (errors.isEmpty() && serverDb) {
        // The learners' attempts live only on the server: the local file has no such table.
        QString error;
        if (!CourseRun::exec(serverDb, TsqlScript::attemptsTableSqlite(), error))
            errors.append(error);
        if (errors.isEmpty() && !CourseRun::exec(serverDb, TsqlScript::assignmentsTablesSqlite(), error))
            errors.append(error);
        if (errors.isEmpty())
            insertCatalogue(serverDb, serverRows, errors);
        if (errors.isEmpty() && !course.isEmpty())
            insertExercises(serverDb, serverRows, errors);
        if (errors.isEmpty())
            saveDatabase(serverDb, parser.value(serverDbOption), errors);
    }
    sqlite3_close(serverDb);

    if (errors.isEmpty() && parser.isSet(stampOption))
        writeFile(parser.value(stampOption), QByteArray("generated\n"), errors);

    if (!errors.isEmpty()) {
        report(errors);
        return 1;
    }
    std::printf("qorvex_makedb: %lld catalogue rows (local), %lld (SQL Server)\n",
                static_cast<long long>(localRows.size()), static_cast<long long>(serverRows.size()));
    if (!course.isEmpty()) {
        // How many exercises of each directory have a reference answer that
        // ran above (local catalogue), and how many there are.
        QStringList counts;
        int checked = 0;
        int total = 0;
        for (const Course::Directory &d : course) {
            int dirChecked = 0;
            int dirTotal = 0;
            for (const Course::Example &e : d.examples) {
                if (!e.inLocal() || e.exercise.isEmpty())
                    continue;
                ++dirTotal;
                if (e.checkable())
                    ++dirChecked;
            }
            if (dirTotal == 0)
                continue;
            counts.append(QStringLiteral("%1 %2/%3").arg(d.name).arg(dirChecked).arg(dirTotal));
            checked += dirChecked;
            total += dirTotal;
        }
        std::printf("qorvex_makedb: checked exercises %d of %d: %s\n", checked, total,
                    qPrintable(counts.join(QStringLiteral(", "))));
    }
    return 0;
}

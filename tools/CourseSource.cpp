// SPDX-License-Identifier: GPL-3.0-or-later
#include "CourseSource.h"

#include "components/sql/StatementKind.h"
#include "components/text/Cp936.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace Course {

namespace {

// Reads the teacher's course files into Directory and Example values and checks them. readFolder
// takes each *.txt in name order, skips files that cannot be read or are not UTF-8, and passes the
// text to parseFile. parseFile walks the lines: a line that starts with a known key and a colon
// begins a field, and the lines up to the next key join its value. Each finished field is stored
// on the directory until the first 例程 line, and on the latest example after it. validate checks
// the whole list at once, so it runs after every file has been parsed.
const QStringList keys = {
    QStringLiteral("目录"), QStringLiteral("例程"),      QStringLiteral("方式"),  QStringLiteral("类型"),
    QStringLiteral("格式"), QStringLiteral("SQL"),       QStringLiteral("T-SQL"), QStringLiteral("T-SQL格式"),
    QStringLiteral("说明"), QStringLiteral("练习"),      QStringLiteral("页面"),  QStringLiteral("适用"),
    QStringLiteral("答案"), QStringLiteral("T-SQL答案"), QStringLiteral("提示"),  QStringLiteral("不检查"),
    QStringLiteral("差异"),
};

// The order matters: at(0) is the 记录集 mode and at(2), at(3) the two server-only modes, as validate
// and validateExercise index them.
const QStringList validModes = {QStringLiteral("记录集"), QStringLiteral("数据库连接"), QStringLiteral("创建"),
                                QStringLiteral("数据库改名")};

// A field line: a known key, then a half-width or full-width colon.
const QRegularExpression &fieldLine()
{
    // The key must open the line, so an indented line is always a value line, while a value line
    // that happens to begin with a key and a colon starts a new field.
    static const QRegularExpression re(QStringLiteral(
        "^(T-SQL格式|T-SQL答案|T-SQL|目录|例程|方式|类型|格式|SQL|说明|练习|页面|适用|答案|提示|不检查|差异)"
        "[ \\t]*[:：][ \\t]*(.*)$"));
    return re;
}

QString rightTrimmed(const QString &s)
{
    // Only the right end is cut, so the indentation of SQL lines survives.
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    return s.left(end);
}

// The lines of a field as one text: blank lines around it dropped, trailing
// blanks cut, TABs widened (a TAB would split a sheet cell in two).
QString joinValue(QStringList lines)
{
    for (QString &l : lines) {
        l.replace(QLatin1Char('\t'), QLatin1String("    "));
        l = rightTrimmed(l);
    }
    // Blank lines inside the value are kept; only those at either end go.
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

bool parseScope(const QString &text, Scope &scope)
{
    const QString t = text.trimmed();
    // 全部 and 本地 must match exactly after trimming; SQL Server matches in any case.
    if (t == QStringLiteral("全部"))
        scope = Scope::Both;
    else if (t == QStringLiteral("本地"))
        scope = Scope::LocalOnly;
    else if (t.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0)
        scope = Scope::ServerOnly;
    else
        return false;
    return true;
}

bool fitsCodePage(const QString &text)
{
    // A text fits when encoding it to code page 936 and decoding it back gives the same string.
    return Cp936::decode(Cp936::encode(text)) == text;
}

} // namespace

Directory parseFile(const QString &fileName, const QString &text, QStringList &errors)
{
    Directory dir;
    dir.origin = fileName + QStringLiteral(":1");
    QString dirType;
    QString dirMode;

    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.first().startsWith(QChar(0xFEFF)))
        lines.first().remove(0, 1);

    QString key; // field being read, empty before the first
    int keyLine = 0;
    QStringList value;
    // Cleared at each 例程 line, so a field may appear once on the directory and once in each
    // example.
    QSet<QString> seen; // fields of the current entry

    auto fail = [&](int line, const QString &message) {
        errors.append(QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(message));
    };

    auto flush = [&] {
        // 目录 and 例程 take their value on their own line inside the loop, so they have nothing to
        // flush.
        if (key.isEmpty() || key == QStringLiteral("目录") || key == QStringLiteral("例程"))
            return;
        const QString v = joinValue(value);
        const bool atDirectory = dir.examples.isEmpty();
        // The first value of a repeated field is kept; each later one only adds an error.
        if (seen.contains(key)) {
            fail(keyLine, QStringLiteral("字段“%1”重复").arg(key));
            return;
        }
        seen.insert(key);
        if (key == QStringLiteral("适用")) {
            Scope s;
            if (!parseScope(v, s))
                fail(keyLine, QStringLiteral("“适用”只能是 全部、本地 或 SQL Server"));
            else if (atDirectory)
                dir.scope = s;
            else
                dir.examples.last().scope = s;
            return;
        }
        // The directory also takes 类型 and 方式, which become the defaults of its examples after
        // parsing.
        if (atDirectory) {
            if (key == QStringLiteral("说明"))
                dir.explanation = v;
            else if (key == QStringLiteral("练习"))
                dir.exercise = v;
            else if (key == QStringLiteral("页面"))
                dir.pageBody = v;
            else if (key == QStringLiteral("类型"))
                dirType = v;
            else if (key == QStringLiteral("方式"))
                dirMode = v;
            else
                fail(keyLine, QStringLiteral("字段“%1”只能写在例程里").arg(key));
            return;
        }
        Example &e = dir.examples.last();
        if (key == QStringLiteral("方式"))
            e.mode = v;
        else if (key == QStringLiteral("类型"))
            e.type = v;
        else if (key == QStringLiteral("格式"))
            e.syntax = v;
        else if (key == QStringLiteral("SQL"))
            e.sql = v;
        else if (key == QStringLiteral("T-SQL"))
            e.tsql = v;
        else if (key == QStringLiteral("T-SQL格式"))
            e.tsqlSyntax = v;
        else if (key == QStringLiteral("说明"))
            e.explanation = v;
        else if (key == QStringLiteral("练习"))
            e.exercise = v;
        else if (key == QStringLiteral("页面"))
            e.pageBody = v;
        else if (key == QStringLiteral("答案"))
            e.answer = v;
        else if (key == QStringLiteral("T-SQL答案"))
            e.tsqlAnswer = v;
        else if (key == QStringLiteral("提示"))
            e.hint = v;
        else if (key == QStringLiteral("不检查"))
            e.unchecked = v;
        else if (key == QStringLiteral("差异"))
            e.difference = v;
    };

    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int lineNo = i + 1;
        // A line starting with # is dropped even inside a value, so a SQL line beginning with #
        // cannot be written.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = fieldLine().match(line);
        if (!m.hasMatch()) {
            // Text before the first field, or after a 目录 or 例程 line, is an error unless it is
            // blank.
            if (key.isEmpty() || key == QStringLiteral("目录") || key == QStringLiteral("例程")) {
                if (!line.trimmed().isEmpty())
                    fail(lineNo, QStringLiteral("这一行不属于任何字段：%1").arg(line.trimmed()));
                continue;
            }
            // Value lines are kept raw, blank lines included; joinValue cleans them when the field
            // is flushed.
            value.append(line);
            continue;
        }
        // The previous field is stored before the key and value are reset for the new one.
        flush();
        key = m.captured(1);
        keyLine = lineNo;
        value.clear();
        const QString rest = m.captured(2);
        if (key == QStringLiteral("目录")) {
            // A second 目录 line, or one after an example, is reported but still renames the
            // directory.
            if (!dir.name.isEmpty() || !dir.examples.isEmpty())
                fail(lineNo, QStringLiteral("一个文件只写一个目录，且写在最前面"));
            dir.name = rest.trimmed();
            dir.origin = QStringLiteral("%1:%2").arg(fileName).arg(lineNo);
            continue;
        }
        if (key == QStringLiteral("例程")) {
            // An example before any 目录 line is reported but still added.
            if (dir.name.isEmpty())
                fail(lineNo, QStringLiteral("例程之前缺少“目录：”"));
            Example e;
            e.name = rest.trimmed();
            e.origin = QStringLiteral("%1:%2").arg(fileName).arg(lineNo);
            dir.examples.append(e);
            seen.clear();
            continue;
        }
        // Text after the colon becomes the first value line; an empty rest adds nothing, so the
        // value may start on the next line.
        if (!rest.trimmed().isEmpty())
            value.append(rest);
    }
    // Stores the last field, which no following key line flushes.
    flush();

    if (dir.name.isEmpty())
        fail(1, QStringLiteral("缺少“目录：”"));
    for (Example &e : dir.examples) {
        if (e.type.isEmpty())
            e.type = dirType;
        if (e.mode.isEmpty())
            e.mode = dirMode;
        // A server-only directory forces each example to server-only; a local directory turns Both
        // into LocalOnly but leaves an example marked SQL Server as it is.
        if (dir.scope == Scope::ServerOnly)
            e.scope = Scope::ServerOnly;
        else if (dir.scope == Scope::LocalOnly && e.scope == Scope::Both)
            e.scope = Scope::LocalOnly;
    }
    return dir;
}

QList<Directory> readFolder(const QString &folder, QStringList &errors)
{
    QList<Directory> course;
    QDir dir(folder);
    // Errors do not stop the reading, so the course can hold fewer directories than the folder has
    // files.
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        errors.append(QStringLiteral("%1: 没有课程文件 (*.txt)").arg(folder));
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            errors.append(QStringLiteral("%1: 无法读取").arg(file.fileName()));
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (!Cp936::isValidUtf8(bytes)) {
            errors.append(QStringLiteral("%1: 不是 UTF-8 文本").arg(file.fileName()));
            continue;
        }
        course.append(parseFile(name, QString::fromUtf8(bytes), errors));
    }
    return course;
}

bool isSafeName(const QString &name)
{
    // Rejects leading or trailing blanks, names beginning or ending with a dot or holding "..",
    // control characters and the listed punctuation; for example "a..b" and "x/y" fail, as does
    // the name 模板.
    if (name.isEmpty() || name != name.trimmed())
        return false;
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        if (QStringLiteral("/\\:*?\"<>|'").contains(c))
            return false;
    }
    return name != QStringLiteral("模板");
}

namespace {

// An exercise either has a reference answer, a single query the program can
// run beside the learner's, or says why it has none.
void validateExercise(const Example &e, QStringList &errors)
{
    // Each problem adds its own message, and checking goes on after most of them.
    auto fail = [&](const QString &text) { errors.append(e.origin + QStringLiteral(": 例程“%1”").arg(e.name) + text); };
    // A blank exercise needs neither an answer nor a reason.
    if (e.exercise.trimmed().isEmpty())
        return;
    if (e.answer.isEmpty() && e.unchecked.isEmpty()) {
        fail(QStringLiteral("的练习缺少“答案”（不能用一条查询检查的练习写“不检查：原因”）"));
        return;
    }
    if (!e.answer.isEmpty() && !e.unchecked.isEmpty())
        fail(QStringLiteral("的练习既有“答案”又写了“不检查”"));
    if (e.answer.isEmpty()) {
        if (!e.tsqlAnswer.isEmpty())
            fail(QStringLiteral("有“T-SQL答案”却没有“答案”"));
        if (!e.difference.isEmpty())
            fail(QStringLiteral("有“差异”却没有“答案”"));
        return;
    }
    if (e.mode != validModes.at(0))
        fail(QStringLiteral("的方式不是“记录集”，它的练习不能检查，请写“不检查：原因”"));
    // The answer of an item for SQL Server only is T-SQL; the others' answer is SQLite's.
    const SqlDialect answerDialect = e.scope == Scope::ServerOnly ? SqlDialect::Tsql : SqlDialect::Sqlite;
    // An answer passes only when StatementKind judges it one read-only SELECT or WITH in the
    // dialect chosen above.
    if (!StatementKind::isSingleReadOnlySelect(e.answer, answerDialect))
        fail(QStringLiteral("的“答案”不是一条只读的查询（SELECT 或 WITH）"));
    if (!e.tsqlAnswer.isEmpty() && !StatementKind::isSingleReadOnlySelect(e.tsqlAnswer, SqlDialect::Tsql))
        fail(QStringLiteral("的“T-SQL答案”不是一条只读的查询（SELECT 或 WITH）"));
    if (e.scope == Scope::ServerOnly && !e.tsqlAnswer.isEmpty())
        fail(QStringLiteral("只用于 SQL Server，把 T-SQL 的答案写在“答案”里"));
    if (e.scope == Scope::LocalOnly && !e.tsqlAnswer.isEmpty())
        fail(QStringLiteral("只用于本地，不需要“T-SQL答案”"));
}

} // namespace

void validate(const QList<Directory> &course, QStringList &errors)
{
    // Directories and examples share one table of names, as writeAll puts all their pages in one
    // folder.
    QHash<QString, QString> names; // name -> where it was first used
    auto checkName = [&](const QString &name, const QString &origin) {
        if (name.isEmpty()) {
            errors.append(origin + QStringLiteral(": 名称为空"));
            return;
        }
        if (!isSafeName(name))
            errors.append(origin + QStringLiteral(": 名称“%1”不能用作文件名").arg(name));
        // The length is counted in QChar units.
        if (name.size() > maxNameLength)
            errors.append(origin + QStringLiteral(": 名称“%1”超过 %2 个字").arg(name).arg(maxNameLength));
        if (names.contains(name))
            errors.append(origin + QStringLiteral(": 名称“%1”与 %2 重复").arg(name, names.value(name)));
        else
            names.insert(name, origin);
    };
    // The fields of one entry are joined and checked together, so one message covers them all; the
    // label is the field text, for an example its name.
    auto checkText = [&](const QString &text, const QString &origin, const QString &field) {
        if (!fitsCodePage(text))
            errors.append(origin + QStringLiteral(": “%1”里有代码页 936 不能表示的字符").arg(field));
    };

    for (const Directory &d : course) {
        checkName(d.name, d.origin);
        checkText(d.name + d.explanation + d.exercise, d.origin, QStringLiteral("目录"));
        if (d.explanation.isEmpty())
            errors.append(d.origin + QStringLiteral(": 目录缺少“说明”"));
        if (d.examples.isEmpty())
            errors.append(d.origin + QStringLiteral(": 目录里没有例程"));
        for (const Example &e : d.examples) {
            checkName(e.name, e.origin);
            // 创建 and 数据库改名 are valid only on examples that end up server-only after parsing.
            if (!validModes.contains(e.mode)) {
                errors.append(e.origin
                              + QStringLiteral(": 方式“%1”不是 记录集、数据库连接、创建 或 数据库改名").arg(e.mode));
            } else if (e.mode == validModes.at(2) || e.mode == validModes.at(3)) {
                // These two modes always reach a SQL Server, so they only
                // make sense in the server's catalogue.
                if (e.scope != Scope::ServerOnly)
                    errors.append(e.origin + QStringLiteral(": 方式“%1”只能用于“适用：SQL Server”的例程").arg(e.mode));
            }
            const struct
            {
                const QString &text;
                const char *field;
            } required[] = {
                {e.type, "类型"}, {e.syntax, "格式"}, {e.sql, "SQL"}, {e.explanation, "说明"}, {e.exercise, "练习"},
            };
            for (const auto &r : required) {
                // A field holding only blanks counts as missing.
                if (r.text.trimmed().isEmpty())
                    errors.append(e.origin
                                  + QStringLiteral(": 例程“%1”缺少“%2”").arg(e.name, QString::fromUtf8(r.field)));
            }
            // A server-only example keeps its T-SQL in SQL, so a T-SQL field on it is refused, as
            // it is for a local example.
            if (e.scope == Scope::ServerOnly && !e.tsql.isEmpty())
                errors.append(e.origin + QStringLiteral(": 只用于 SQL Server 的例程把 T-SQL 写在“SQL”里"));
            if (e.scope == Scope::LocalOnly && !e.tsql.isEmpty())
                errors.append(e.origin + QStringLiteral(": 只用于本地的例程不需要“T-SQL”"));
            checkText(e.name + e.type + e.syntax + e.sql + e.tsql + e.tsqlSyntax + e.explanation + e.exercise + e.answer
                          + e.tsqlAnswer + e.hint + e.unchecked,
                      e.origin, e.name);
            validateExercise(e, errors);
        }
    }
}

} // namespace Course

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorExplainer.h"

#include "components/data/ProgramTables.h"

#include <QRegularExpression>

namespace ErrorExplainer {
namespace {

// SQLite's extended result codes for the failures told apart by code.
constexpr int kSqliteInterrupt = 9;
constexpr int kSqliteMismatch = 20;
constexpr int kSqliteCheck = 275;
constexpr int kSqliteForeignKey = 787;
constexpr int kSqliteNotNull = 1299;
constexpr int kSqlitePrimaryKey = 1555;
constexpr int kSqliteUnique = 2067;

Mistake fromSqlite(const DatabaseError &error)
{
    switch (error.code) {
    case kSqliteUnique:
    case kSqlitePrimaryKey:
        return Mistake::UniqueViolated;
    case kSqliteNotNull:
        return Mistake::NotNullViolated;
    case kSqliteCheck:
        return Mistake::CheckViolated;
    case kSqliteForeignKey:
        return Mistake::ForeignKeyViolated;
    case kSqliteMismatch:
        return Mistake::DatatypeMismatch;
    default:
        break;
    }
    const QString m = error.message.toLower();
    struct Rule
    {
        const char *words;
        Mistake mistake;
    };
    // By message, in this order: "aggregate functions are not allowed in the
    // GROUP BY clause" is a misuse of an aggregate, not a grouping mistake.
    static const Rule rules[] = {
        {"no such table", Mistake::NoSuchTable},
        {"no such column", Mistake::NoSuchColumn},
        {"ambiguous column name", Mistake::AmbiguousColumn},
        {"incomplete input", Mistake::IncompleteInput},
        {"syntax error", Mistake::SyntaxError},
        {"unrecognized token", Mistake::SyntaxError},
        {"misuse of aggregate", Mistake::AggregateMisuse},
        {"aggregate functions are not allowed", Mistake::AggregateMisuse},
        {"group by term out of range", Mistake::NotInGroupBy},
        {"group by clause is required", Mistake::NotInGroupBy},
        {"having clause on a non-aggregate query", Mistake::NotInGroupBy},
        {"no such function", Mistake::NoSuchFunction},
        {"wrong number of arguments", Mistake::WrongArgumentCount},
        {"unique constraint failed", Mistake::UniqueViolated},
        {"not null constraint failed", Mistake::NotNullViolated},
        {"check constraint failed", Mistake::CheckViolated},
        {"foreign key constraint failed", Mistake::ForeignKeyViolated},
        {"already exists", Mistake::TableExists},
        {"datatype mismatch", Mistake::DatatypeMismatch},
    };
    for (const Rule &rule : rules) {
        if (m.contains(QLatin1String(rule.words)))
            return rule.mistake;
    }
    return Mistake::Unknown;
}

// The texts between the quote marks of a message, in order.
QStringList quoted(const QString &message, QChar mark)
{
    QStringList names;
    const QStringList parts = message.split(mark);
    for (int i = 1; i + 1 < parts.size(); i += 2)
        names.append(parts.at(i));
    return names;
}

// SQL Server's native error numbers; the message's wording depends on the
// server's language, the number does not.
Mistake fromServerNumber(const DatabaseError &error)
{
    switch (error.code) {
    case 208: // Invalid object name '%.*ls'.
        return Mistake::NoSuchTable;
    case 207: // Invalid column name '%.*ls'.
        return Mistake::NoSuchColumn;
    case 102: // Incorrect syntax near '%.*ls'.
    case 156: // Incorrect syntax near the keyword '%.*ls'.
        return Mistake::SyntaxError;
    case 105: // Unclosed quotation mark after the character string '%.*ls'.
        return Mistake::IncompleteInput;
    case 209: // Ambiguous column name '%.*ls'.
        return Mistake::AmbiguousColumn;
    case 130: // Cannot perform an aggregate function on an expression containing an aggregate or a subquery.
    case 147: // An aggregate may not appear in the WHERE clause unless ...
    case 157: // An aggregate may not appear in the set list of an UPDATE statement.
        return Mistake::AggregateMisuse;
    case 8120: // Column '%.*ls' is invalid in the select list because it is not contained in ... GROUP BY clause.
    case 8121: // Column '%.*ls' is invalid in the HAVING clause because ...
        return Mistake::NotInGroupBy;
    case 195:  // '%.*ls' is not a recognized built-in function name.
    case 4121: // Cannot find either column "%.*ls" or the user-defined function or aggregate ...
        return Mistake::NoSuchFunction;
    case 174: // The %.*ls function requires %d argument(s).
    case 189: // The %ls function requires %d to %d arguments.
        return Mistake::WrongArgumentCount;
    case 2627: // Violation of %ls constraint '%.*ls'. Cannot insert duplicate key in object '%.*ls'. ...
    case 2601: // Cannot insert duplicate key row in object '%.*ls' with unique index '%.*ls'. ...
        return Mistake::UniqueViolated;
    case 515: // Cannot insert the value NULL into column '%.*ls', table '%.*ls'; column does not allow nulls. ...
        return Mistake::NotNullViolated;
    case 547: // The %ls statement conflicted with the %ls constraint "%.*ls". ...
        // One number for both kinds; the constraint's kind stays in English
        // in every language of the server.
        return error.message.contains(QLatin1String("CHECK"), Qt::CaseInsensitive) ? Mistake::CheckViolated
                                                                                   : Mistake::ForeignKeyViolated;
    case 2714: // There is already an object named '%.*ls' in the database.
        return Mistake::TableExists;
    case 245:  // Conversion failed when converting the %ls value '%.*ls' to data type %ls.
    case 206:  // Operand type clash: %ls is incompatible with %ls
    case 8114: // Error converting data type %ls to %ls.
        return Mistake::DatatypeMismatch;
    case 8134: // Divide by zero error encountered.
        return Mistake::DivideByZero;
    case 229: { // The %ls permission was denied on the object '%.*ls', database '%.*ls', schema '%.*ls'.
        // The object's and the schema's names are quoted in every language
        // of the server, the object first and the schema last.
        const QStringList names = quoted(error.message, QLatin1Char('\''));
        if (!names.isEmpty() && ProgramTables::isProgramTable(names.first()))
            return Mistake::CatalogueIsTeachers;
        if (names.size() < 2)
            return Mistake::Unknown;
        return names.last().compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0 ? Mistake::SharedTableGuarded
                                                                                    : Mistake::OthersTable;
    }
    case 2760: { // The specified schema name "%.*ls" either does not exist or you do not have permission to use it.
        const QStringList names = quoted(error.message, QLatin1Char('"'));
        return !names.isEmpty() && names.first().compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0
            ? Mistake::SharedSchema
            : Mistake::OthersTable;
    }
    case 3701:  // Cannot drop the %S_MSG '%.*ls', because it does not exist or you do not have permission.
    case 4902:  // Cannot find the object "%.*ls" because it does not exist or you do not have permissions.
    case 1088:  // Cannot find the object "%.*ls" because it does not exist or you do not have permissions.
    case 15151: // Cannot %S_MSG the %S_MSG '%.*ls', because it does not exist or you do not have permission.
        return Mistake::MissingOrNotYours;
    case 3609: // The transaction ended in the trigger. The batch has been aborted.
        return Mistake::SharedTableGuarded;
    case 50000: // RAISERROR of a trigger: the class's guard says so in its own words.
        return error.message.contains(ProgramTables::sharedTableGuardMessage) ? Mistake::SharedTableGuarded
                                                                              : Mistake::Unknown;
    default:
        return Mistake::Unknown;
    }
}

// ODBC's standard SQLSTATEs, for a driver whose native numbers are not
// SQL Server's.
Mistake fromSqlState(const DatabaseError &error)
{
    const QString &s = error.sqlState;
    if (s == QLatin1String("42S02"))
        return Mistake::NoSuchTable;
    if (s == QLatin1String("42S22"))
        return Mistake::NoSuchColumn;
    if (s == QLatin1String("42S01"))
        return Mistake::TableExists;
    if (s == QLatin1String("22018"))
        return Mistake::DatatypeMismatch;
    if (s == QLatin1String("22012"))
        return Mistake::DivideByZero;
    return Mistake::Unknown;
}

SqlDialect dialectOf(const DatabaseError &error)
{
    return error.engine == DatabaseError::Engine::Odbc ? SqlDialect::Tsql : SqlDialect::Sqlite;
}

// The name or token a message refers to, as the message quotes it.
QString namedToken(const QString &message)
{
    static const QRegularExpression patterns[] = {
        // near "SELEC": syntax error / syntax error at or near "SELEC"
        QRegularExpression(QStringLiteral("near \"([^\"]+)\"")),
        // Incorrect syntax near 'FORM'. / near the keyword 'FROM'.
        QRegularExpression(QStringLiteral("near (?:the keyword )?'([^']+)'")),
        // no such table: X / no such column: X / no such function: X / ambiguous column name: X
        QRegularExpression(QStringLiteral("(?:no such (?:table|column|function)|ambiguous column name): *(\\S+)")),
        // Any other quoted name: 'X', or "X" as a constraint's name.
        QRegularExpression(QStringLiteral("'([^']+)'")),
        QRegularExpression(QStringLiteral("\"([^\"]+)\"")),
    };
    for (const QRegularExpression &re : patterns) {
        const QRegularExpressionMatch m = re.match(message);
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

// The first place of the name in text[from, to) that begins and ends where
// tokens do (or where a quoted token's content does), so it is no part of
// a longer word and nothing inside a comment; for a qualified name
// (dbo.t.x), its last part.
Range findName(const QString &text, const QString &name, int from, int to, SqlDialect dialect)
{
    const QList<SqlToken> tokens = SqlLexer::tokenize(text, dialect);
    QList<bool> starts(text.size() + 1, false);
    QList<bool> ends(text.size() + 1, false);
    for (const SqlToken &t : tokens) {
        const int end = t.start + t.length;
        starts[t.start] = true;
        ends[end] = true;
        if (t.kind == SqlTokenKind::String || t.kind == SqlTokenKind::QuotedName) {
            const int open = text[t.start] == QLatin1Char('\'') || t.kind == SqlTokenKind::QuotedName ? 1 : 2;
            starts[std::min(end, t.start + open)] = true;
            if (!t.unterminated)
                ends[std::max(t.start, end - 1)] = true;
        }
    }
    QStringList candidates{name};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && dot + 1 < name.size())
        candidates.append(name.mid(dot + 1));
    for (const QString &candidate : std::as_const(candidates)) {
        qsizetype at = from;
        while ((at = text.indexOf(candidate, at, Qt::CaseInsensitive)) >= 0 && at + candidate.size() <= to) {
            const qsizetype end = at + candidate.size();
            if (starts[at] && ends[end])
                return {int(at), int(candidate.size())};
            ++at;
        }
    }
    return {};
}

} // namespace

Mistake classify(const DatabaseError &error)
{
    if (error.cancelled || error.sqlState == QLatin1String("HY008"))
        return Mistake::Cancelled;
    if (error.engine == DatabaseError::Engine::Sqlite) {
        if ((error.code & 0xff) == kSqliteInterrupt)
            return Mistake::Cancelled;
        return fromSqlite(error);
    }
    const Mistake byNumber = fromServerNumber(error);
    if (byNumber != Mistake::Unknown)
        return byNumber;
    return fromSqlState(error);
}

QString explanation(Mistake mistake)
{
    switch (mistake) {
    case Mistake::Unknown:
        return {};
    case Mistake::NoSuchTable:
        return QStringLiteral("表不存在：数据库里没有这个名字的表。提示：检查表名的拼写（全角、半角字符也算不同），"
                              "可在“数据表”页查看库中有哪些表。");
    case Mistake::NoSuchColumn:
        return QStringLiteral("列不存在：表里没有这个名字的列。提示：检查列名的拼写，或在“数据表”页查看这张表有哪些列；"
                              "文字常量要用单引号括起来，否则会被当成列名。");
    case Mistake::SyntaxError:
        return QStringLiteral(
            "语法错误：数据库读不懂标出的词附近的写法。提示：检查关键字是否拼错（如 SELECT、FROM、WHERE），"
            "逗号、括号和引号是否成对。");
    case Mistake::IncompleteInput:
        return QStringLiteral("语句不完整：语句没写完就结束了。提示：检查是否缺少右括号、结束的引号或语句的后半部分。");
    case Mistake::AmbiguousColumn:
        return QStringLiteral("列名不明确：几张表里都有这个列名。提示：在列名前加上表名或别名，如 人员信息表.姓名。");
    case Mistake::AggregateMisuse:
        return QStringLiteral(
            "聚合函数用错了地方：COUNT、SUM、AVG 等不能写在 WHERE 或 GROUP BY 里，也不能套在另一个聚合函数里。"
            "提示：对分组结果的条件请写在 HAVING 里。");
    case Mistake::NotInGroupBy:
        return QStringLiteral("分组有误：使用 GROUP BY 或聚合函数时，SELECT 中不在聚合函数里的列都必须写进 GROUP BY。"
                              "提示：把这一列加到 GROUP BY 后面，或把它放进聚合函数里。");
    case Mistake::NoSuchFunction:
        return QStringLiteral(
            "没有这个函数：数据库不认识这个函数名。提示：检查函数名的拼写；不同数据库的函数名可能不同。");
    case Mistake::WrongArgumentCount:
        return QStringLiteral("函数的参数个数不对。提示：检查括号里参数的个数是否符合这个函数的要求。");
    case Mistake::UniqueViolated:
        return QStringLiteral("违反唯一约束：要写入的值与已有的记录重复，而这一列（或主键）不允许重复。"
                              "提示：换一个值，或先查一查已有的记录。");
    case Mistake::NotNullViolated:
        return QStringLiteral("违反非空约束：这一列不允许为空，语句却没有给它值（或给了 NULL）。"
                              "提示：在 INSERT 的列名表里加上这一列并给出值。");
    case Mistake::CheckViolated:
        return QStringLiteral(
            "违反检查约束：写入的值不满足建表时定义的 CHECK 条件。提示：查看表的定义，换一个符合条件的值。");
    case Mistake::ForeignKeyViolated:
        return QStringLiteral("违反外键约束：引用的记录在主表中不存在，或要删除的记录还被别的表引用。"
                              "提示：先在主表中插入（或保留）被引用的记录。");
    case Mistake::TableExists:
        return QStringLiteral("表已经存在：库里已有同名的表。提示：换一个表名，或先用 DROP TABLE 删除旧表。");
    case Mistake::DatatypeMismatch:
        return QStringLiteral("数据类型不匹配：值的类型与列或运算要求的类型不一致。提示：数字不加引号，文字要加单引号，"
                              "并检查列的类型。");
    case Mistake::DivideByZero:
        return QStringLiteral("除数为零：表达式中除以了 0。提示：用 WHERE 排除除数为 0 的行，或写成 NULLIF(除数, 0)。");
    case Mistake::SharedTableGuarded:
        return QStringLiteral("这是全班共用的表，不能修改：dbo 里的表和视图全班同学都在用，只能查询。"
                              "提示：请在自己的练习表上练习，例如先用 SELECT * INTO 我的人员表 FROM dbo.人员信息表 "
                              "复制一份，再修改这一份；自己建的表不写 dbo. 前缀。");
    case Mistake::MissingOrNotYours:
        return QStringLiteral("找不到这张表，或者没有修改它的权限：表名可能拼错了、表已经删掉了，"
                              "也可能它是全班共用的表（dbo 里的表只能查询，不能修改），"
                              "或者是别的同学的表（只有他自己能查看和修改）。"
                              "提示：在“数据表”页查看有哪些表；要练习修改，请在自己的练习表上练习。");
    case Mistake::OthersTable:
        return QStringLiteral("这是别的同学的表，或者架构名写错了：每个同学的表在他自己的架构里，"
                              "只有他自己能查看和修改。"
                              "提示：在“数据表”页查看你能用的表；自己的表不写架构前缀，如 SELECT * FROM 我的表。");
    case Mistake::SharedSchema:
        return QStringLiteral("不能在 dbo 里建表：dbo 是全班共用的架构，只能查询其中的表。"
                              "提示：建表时不写 dbo. 前缀，如 CREATE TABLE 我的表 (…)，表就建在你自己的架构里。");
    case Mistake::CatalogueIsTeachers:
        return QStringLiteral("目录和练习是老师的，学员不能修改：程序自己的表（sql信息表、sql练习表等）只有老师能改。"
                              "提示：你写的语句会留在草稿里，不会丢失；要改目录请告诉老师。");
    case Mistake::Cancelled:
        return QStringLiteral("已取消");
    }
    return {};
}

QString details(const DatabaseError &error)
{
    const Mistake mistake = classify(error);
    if (mistake == Mistake::Cancelled)
        return explanation(mistake);
    if (mistake == Mistake::Unknown)
        return error.message;
    return QStringLiteral("数据库的信息：") + error.message + QLatin1Char('\n') + explanation(mistake);
}

SqlDialect dialect(const DatabaseError &error)
{
    return dialectOf(error);
}

int explainingSlip(const DatabaseError &error, const QString &text, const QList<SqlSlip> &slips)
{
    const Mistake mistake = classify(error);
    const QString named = namedToken(error.message);
    for (int i = 0; i < slips.size(); ++i) {
        const SqlSlip &slip = slips.at(i);
        const QString slipText = text.mid(slip.start, slip.length);
        switch (slip.kind) {
        case SqlSlipKind::FullWidth:
        case SqlSlipKind::Invisible:
            // A mark, letter or invisible character the database does not
            // know breaks the statement's syntax, or becomes part of a name
            // (SQLite takes 姓名，工资 for one column's name, ＳＥＬＥＣＴ
            // or a SELECT with a zero-width space inside for a name).
            if (mistake == Mistake::SyntaxError || mistake == Mistake::IncompleteInput)
                return i;
            if ((mistake == Mistake::NoSuchColumn || mistake == Mistake::NoSuchTable
                 || mistake == Mistake::NoSuchFunction || mistake == Mistake::AmbiguousColumn
                 || mistake == Mistake::WrongArgumentCount)
                && (named.isEmpty() || named.contains(slipText)))
                return i;
            break;
        case SqlSlipKind::DoubleQuotedString:
            // The server looks for a column of that name.
            if (mistake == Mistake::NoSuchColumn) {
                const QList<SqlToken> tokens = SqlLexer::tokenize(slipText, dialectOf(error));
                const QString value =
                    tokens.size() == 1 ? SqlLexer::unquoted(slipText, tokens.first(), dialectOf(error)) : slipText;
                if (named.isEmpty() || named.compare(value, Qt::CaseInsensitive) == 0
                    || named.endsWith(QLatin1Char('.') + value, Qt::CaseInsensitive))
                    return i;
            }
            break;
        case SqlSlipKind::NotGrouped:
            // SQLite accepts the column; its grouping errors have other causes.
            if (mistake == Mistake::NotInGroupBy && error.engine != DatabaseError::Engine::Sqlite)
                return i;
            break;
        case SqlSlipKind::NullComparison:
            break; // never an error, only an empty result
        }
    }
    return -1;
}

QString details(const DatabaseError &error, const SqlSlip &slip)
{
    return QStringLiteral("数据库的信息：") + error.message + QLatin1Char('\n') + slip.message;
}

Range tokenAt(const QString &text, int index, SqlDialect dialect)
{
    if (index < 0 || index > text.size())
        return {};
    if (index == text.size())
        return {index, 0};
    for (const SqlToken &t : SqlLexer::tokenize(text, dialect)) {
        if (index >= t.start + t.length)
            continue;
        // Within white space, the one character; within a token, the rest of it.
        if (t.kind == SqlTokenKind::Whitespace)
            return {index, 1};
        return {index, t.start + t.length - index};
    }
    return {index, 1};
}

Range locate(const DatabaseError &error, const QString &text)
{
    if (error.byteOffset >= 0) {
        const QByteArray bytes = text.toUtf8();
        if (error.byteOffset <= bytes.size()) {
            // The characters before the offset, counted from their UTF-8 bytes.
            const int index = int(QString::fromUtf8(bytes.constData(), error.byteOffset).size());
            return tokenAt(text, index, dialectOf(error));
        }
    }
    const QString name = namedToken(error.message);
    if (error.line > 0) {
        int start = 0;
        for (int line = 1; line < error.line && start >= 0; ++line) {
            const qsizetype next = text.indexOf(QLatin1Char('\n'), start);
            start = next < 0 ? -1 : int(next + 1);
        }
        if (start >= 0) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = text.size();
            if (end > start && text[end - 1] == QLatin1Char('\r'))
                --end;
            if (!name.isEmpty()) {
                const Range inLine = findName(text, name, start, int(end), dialectOf(error));
                if (inLine.isValid())
                    return inLine;
            }
            return {start, int(end - start)};
        }
    }
    if (!name.isEmpty())
        return findName(text, name, 0, int(text.size()), dialectOf(error));
    return {};
}

} // namespace ErrorExplainer

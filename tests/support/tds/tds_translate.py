# SPDX-License-Identifier: GPL-3.0-or-later
"""T-SQL text for the PostgreSQL stand-in of the test server (tds_server.py):
the batch split at semicolons with [name], N'' and parameters turned into
PostgreSQL's forms, TOP n as LIMIT n, table hints as LOCK TABLE, and the
session commands (SET, USE, BEGIN TRAN, ...) that the server answers itself."""

import datetime
import decimal
import re

from tds_protocol import SERVER_NAME

TOKEN_RE = re.compile(r"""
    (?P<str>(?:(?<![A-Za-z0-9_$\#@])[Nn])?'(?:[^']|'')*'?)
  | (?P<qid>"(?:[^"]|"")*"?)
  | (?P<bid>\[(?:[^\]]|\]\])*\]?)
  | (?P<line>--[^\n]*)
  | (?P<block>/\*.*?(?:\*/|$))
  | (?P<dollar>\$(?P<tag>[A-Za-z_]*)\$.*?(?:\$(?P=tag)\$|$))
  | (?P<var>@@?[A-Za-z_][A-Za-z0-9_@#$]*)
  | (?P<semi>;)
  | (?P<other>[^'"\[\-/$@;Nn]+|.)
""", re.S | re.X)


def pg_literal(v):
    if v is None:
        return 'NULL'
    if isinstance(v, bool):
        return 'TRUE' if v else 'FALSE'
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        if v != v or v in (float('inf'), float('-inf')):
            return "'%s'::float8" % ('NaN' if v != v else 'Infinity' if v > 0 else '-Infinity')
        return repr(v) + '::float8'
    if isinstance(v, decimal.Decimal):
        return str(v)
    if isinstance(v, (bytes, bytearray, memoryview)):
        return "'\\x%s'::bytea" % bytes(v).hex()
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return "'%s'" % v.isoformat()
    return "'" + str(v).replace("'", "''").replace('\x00', '') + "'"


def translate(text, params=None):
    """T-SQL text for PostgreSQL: split at semicolons, [name] and N'' turned into
    PostgreSQL's forms, parameters (@P1, @name) put in as literals. Returns a
    list of (statement, offset of its first character in the text)."""
    params = params or {}
    statements = []
    current = []
    start = 0
    for m in TOKEN_RE.finditer(text):
        kind = m.lastgroup if m.lastgroup != 'tag' else 'dollar'
        piece = m.group(0)
        if kind == 'semi':
            statements.append((''.join(current), start))
            current = []
            start = m.end()
            continue
        if kind == 'str' and piece[0] in 'Nn':
            piece = piece[1:]
        elif kind == 'bid':
            piece = '"' + piece[1:-1].replace(']]', ']').replace('"', '""') + '"'
        elif kind == 'var' and not piece.startswith('@@') and piece.lower() in params:
            piece = pg_literal(params[piece.lower()])
        elif kind == 'var' and piece.lower() in SERVER_VALUES:
            piece = SERVER_VALUES[piece.lower()]
        current.append(piece)
    statements.append((''.join(current), start))
    return [(tsql_forms(temp_tables(top_to_limit(s))), o) for s, o in statements if s.strip()]


# The server's own values that a statement may use anywhere (SELECT
# @@SERVERNAME AS 名称, N'版本：' + @@VERSION): the texts SQL Server gives.
SERVER_VALUES = {
    '@@servername': "CAST('%s' AS varchar(128))" % SERVER_NAME,
    '@@version': "CAST('Microsoft SQL Server 2016 (test server in front of PostgreSQL)' AS text)",
}


def masked_text(statement):
    """The statement with its strings, quoted names and comments blanked out
    (same length), for finding T-SQL's words only where they are words."""
    return PG_SKIP_RE.sub(lambda m: 'x' * len(m.group(0)), statement)


def top_level_commas(masked, start, end):
    """Places of the commas between start and end outside brackets."""
    depth, found = 0, []
    for i in range(start, end):
        c = masked[i]
        if c == '(':
            depth += 1
        elif c == ')':
            depth -= 1
        elif c == ',' and depth == 0:
            found.append(i)
    return found


# SQL Server's type names and PostgreSQL's: n-types hold the same texts,
# bit is boolean (sent back as bit), datetime keeps milliseconds.
TYPE_NAMES = [
    (re.compile(r'\b(?:n?varchar|nvarchar)\s*\(\s*max\s*\)', re.I), 'text'),
    (re.compile(r'\bvarbinary\s*\(\s*max\s*\)', re.I), 'bytea'),
    (re.compile(r'\b(?:var)?binary\s*\(\s*\d+\s*\)', re.I), 'bytea'),
    (re.compile(r'\bnvarchar\b', re.I), 'varchar'),
    (re.compile(r'\bnchar\b', re.I), 'char'),
    (re.compile(r'\bntext\b', re.I), 'text'),
    (re.compile(r'\bdatetime2\b(?:\s*\(\s*\d+\s*\))?', re.I), 'timestamp'),
    (re.compile(r'\bsmalldatetime\b', re.I), 'timestamp(0)'),
    (re.compile(r'\bdatetime\b', re.I), 'timestamp(3)'),
    (re.compile(r'\btinyint\b', re.I), 'smallint'),
    (re.compile(r'\bbit\b', re.I), 'boolean'),
    (re.compile(r'\buniqueidentifier\b', re.I), 'uuid'),
]

# Functions whose first argument is a date part written as a word
# (DATEADD(day, 1, d)): the word becomes a text for the fixture's functions.
DATE_PART_RE = re.compile(r'\b(dateadd|datediff|datepart)\s*\(\s*([a-z]+)\s*,', re.I)
CONVERT_RE = re.compile(r'\bconvert\s*\(', re.I)

# Statements of T-SQL's own form, PostgreSQL's counterpart beside each.
CREATE_OR_ALTER_RE = re.compile(r'^(\s*create\s+or\s+)alter(\s+view\b)', re.I)
DROP_INDEX_ON_RE = re.compile(r'^(\s*drop\s+index\s+(?:if\s+exists\s+)?)(%s)\s+on\s+(?:(%s)\s*\.\s*)?(%s)\s*$'
                              % ((r'(?:"(?:[^"]|"")*"|[^\s;,()".]+)',) * 3), re.I)
EXEC_PROC_RE = re.compile(r'^\s*exec(?:ute)?\s+(?!sp_executesql\b|as\b)((?:"(?:[^"]|"")*"|[^\s;,()"@]+)'
                          r'(?:\.(?:"(?:[^"]|"")*"|[^\s;,()"@]+))*)(?:\s+(.*?))?\s*$', re.I | re.S)
NAMED_ARGUMENT_RE = re.compile(r'(?:^|(?<=,))(\s*)@([^\W\d]\w*)\s*=(?!>)')


def sub_outside(pattern, replacement, statement):
    """pattern replaced where it matches outside strings, quoted names and
    comments; replacement is a text with group references."""
    masked = masked_text(statement)
    pieces, last = [], 0
    for m in pattern.finditer(masked):
        pieces.append(statement[last:m.start()])
        pieces.append(m.expand(replacement))
        last = m.end()
    pieces.append(statement[last:])
    return ''.join(pieces)


def convert_calls(statement):
    """CONVERT(type, value[, style]) as CAST(value AS type), with the style
    applied by sys.convert_style (pg_fixture.sql)."""
    while True:
        masked = masked_text(statement)
        m = CONVERT_RE.search(masked)
        if not m:
            return statement
        end = closing_bracket(statement, m.end())
        if end is None:
            return statement
        commas = top_level_commas(masked, m.end(), end)
        if len(commas) not in (1, 2):
            return statement
        bounds = [m.end()] + [c + 1 for c in commas]
        args = [statement[a:b].strip() for a, b in zip(bounds, commas + [end])]
        value = args[1] if len(args) == 2 else 'sys.convert_style(%s, %s)' % (args[1], args[2])
        statement = statement[:m.start()] + 'CAST(%s AS %s)' % (value, args[0]) + statement[end + 1:]


ORDER_BY_RE = re.compile(r'\border\s+by\b', re.I)
# What ends an ORDER BY list besides a bracket that closes around it and the
# statement's end: the limit clauses, a window's frame, FOR.
ORDER_END_RE = re.compile(r'\b(?:limit|offset|fetch|for|rows|range|groups)\b', re.I)
NULLS_RE = re.compile(r'\bnulls\s+(?:first|last)\s*$', re.I)
DESC_RE = re.compile(r'\bdesc\s*$', re.I)


def null_order(statement):
    """SQL Server's place of NULL in an order: below every value, so first
    in an ascending order and last in a descending one (PostgreSQL's is the
    other way round). Every item of every ORDER BY (a window's too) gets
    NULLS FIRST or NULLS LAST unless it names one."""
    masked = masked_text(statement)
    inserts = []
    for m in ORDER_BY_RE.finditer(masked):
        depth, end = 0, len(masked)
        items, item_start = [], m.end()
        i = m.end()
        while i < len(masked):
            c = masked[i]
            if c == '(':
                depth += 1
            elif c == ')':
                if depth == 0:
                    end = i
                    break
                depth -= 1
            elif depth == 0 and c == ',':
                items.append((item_start, i))
                item_start = i + 1
            elif depth == 0 and c.isalpha() and (i == 0 or not (masked[i - 1].isalnum() or masked[i - 1] == '_')):
                word = ORDER_END_RE.match(masked, i)
                if word:
                    end = i
                    break
            i += 1
        items.append((item_start, end))
        for a, b in items:
            text = masked[a:b].rstrip()
            if not text.strip() or NULLS_RE.search(text):
                continue
            inserts.append((a + len(text), ' NULLS LAST' if DESC_RE.search(text) else ' NULLS FIRST'))
    for at, words in sorted(inserts, reverse=True):
        statement = statement[:at] + words + statement[at:]
    return statement


def tsql_forms(statement):
    """T-SQL's forms that PostgreSQL spells differently, outside strings,
    quoted names and comments: type names, date parts, CONVERT, the place of
    NULL in an order, CREATE OR ALTER VIEW, DROP INDEX name ON table, EXEC
    procedure arguments (as CALL)."""
    for pattern, name in TYPE_NAMES:
        statement = sub_outside(pattern, name, statement)
    statement = sub_outside(DATE_PART_RE, r"\1('\2',", statement)
    statement = convert_calls(statement)
    statement = null_order(statement)
    masked = masked_text(statement)
    if CREATE_OR_ALTER_RE.match(masked):
        return CREATE_OR_ALTER_RE.sub(r'\1REPLACE\2', statement, count=1)
    m = DROP_INDEX_ON_RE.match(masked)
    if m:
        # An index's name is the table's in SQL Server, the schema's here:
        # a table named with its schema names the index's schema.
        schema = statement[m.start(3):m.end(3)] + '.' if m.group(3) else ''
        return m.group(1) + schema + statement[m.start(2):m.end(2)]
    m = EXEC_PROC_RE.match(masked)
    if m:
        name = statement[m.start(1):m.end(1)]
        args = statement[m.start(2):m.end(2)] if m.group(2) else ''
        args = NAMED_ARGUMENT_RE.sub(r'\1\2 =>', args)
        return 'CALL %s(%s)' % (name, args)
    return statement


# A session temp table's name: #x outside strings, quoted names and comments
# (## global ones too), not inside a longer word.
TEMP_NAME_RE = re.compile(r'(?<![\w$@#"])(##?[^\W\d][\w$@#]*)', re.U)
SELECT_INTO_TEMP_RE = re.compile(r'\binto(\s+)(?=")', re.I)
CREATE_TEMP_RE = re.compile(r'^(\s*create\s+)(table\s+"##?)', re.I)


def temp_tables(statement):
    """T-SQL's session temp tables: #x is the quoted name "#x", which
    PostgreSQL keeps private to the session when it is made as a TEMP table:
    CREATE TABLE #x as CREATE TEMP TABLE "#x", SELECT … INTO #x as SELECT …
    INTO TEMP "#x". Other statements find "#x" in the session's temp schema."""
    masked = PG_SKIP_RE.sub(lambda m: 'x' * len(m.group(0)), statement)
    if '#' not in masked:
        return statement
    pieces = []
    last = 0
    for m in TEMP_NAME_RE.finditer(masked):
        pieces.append(statement[last:m.start()])
        pieces.append('"' + m.group(1) + '"')
        last = m.end()
    pieces.append(statement[last:])
    statement = ''.join(pieces)
    masked = PG_SKIP_RE.sub(lambda m: m.group(0)[0] + 'x' * (len(m.group(0)) - 2) + m.group(0)[-1]
                            if len(m.group(0)) > 1 else 'x', statement)
    if re.match(r'\s*(select|with)\b', masked, re.I):
        m = SELECT_INTO_TEMP_RE.search(masked)
        if m and statement.startswith('"#', m.end()):
            statement = statement[:m.start()] + 'INTO TEMP' + m.group(1) + statement[m.end():]
    return CREATE_TEMP_RE.sub(r'\1TEMP \2', statement)


# Pieces of PostgreSQL text that TOP must not be looked for in: strings,
# quoted names, comments.
PG_SKIP_RE = re.compile(r"""'(?:[^']|'')*'?|"(?:[^"]|"")*"?|--[^\n]*|/\*.*?(?:\*/|$)""", re.S)
TOP_RE = re.compile(r'\b(select\s+(?:distinct\s+|all\s+)?)top\s*(?:\(\s*(\d+(?:\.\d+)?)\s*\)|(\d+(?:\.\d+)?))'
                    r'(\s+percent\b)?(\s+with\s+ties)?\s+', re.I)


def top_to_limit(statement):
    """T-SQL's SELECT [DISTINCT] TOP n [WITH TIES] as PostgreSQL's LIMIT n (FETCH
    FIRST n ROWS WITH TIES) at the end of that SELECT: the end of the statement,
    or the bracket that closes the subquery. Outside strings, quoted names and
    comments. TOP n PERCENT keeps n per cent of the rows, a part of a row
    counting as a whole one, as SQL Server does: the limit is the count of
    that SELECT's rows, read by a subquery of its own."""
    while True:
        masked = PG_SKIP_RE.sub(lambda m: 'x' * len(m.group(0)), statement)
        m = TOP_RE.search(masked)
        if not m:
            return statement
        n = m.group(2) or m.group(3)
        depth = 0
        end = len(masked)
        for i in range(m.end(), len(masked)):
            if masked[i] == '(':
                depth += 1
            elif masked[i] == ')':
                if depth == 0:
                    end = i
                    break
                depth -= 1
        body = statement[m.end():end].rstrip()
        if m.group(4):
            n = '(SELECT ceil(count(*) * %s / 100.0)::bigint FROM (%s%s\n) AS qx_percent)' % (n, m.group(1), body)
        # On a line of its own: a line comment at the end must not swallow it.
        tail = '\nFETCH FIRST %s ROWS WITH TIES' % n if m.group(5) else '\nLIMIT %s' % n
        statement = statement[:m.start()] + m.group(1) + body + tail + statement[end:]


# Table hints: a table name followed by WITH (hint, ...). PostgreSQL has no
# key-range locks; the hints that make SQL Server hold locks to the end of the
# transaction lock the whole table instead, in a mode that conflicts as the
# hint's locks do: UPDLOCK (or XLOCK, TABLOCKX) with every other such reader
# and every writer, HOLDLOCK alone (REPEATABLEREAD, SERIALIZABLE, TABLOCK)
# with writers only. Other hints (NOLOCK, ROWLOCK, READPAST, ...) are dropped.
TABLE_HINT_RE = re.compile(
    r'("(?:[^"]|"")*"|[^\s(),;"]+)(\s+with\s*\(\s*((?:updlock|holdlock|xlock|rowlock|paglock|tablock|tablockx|nolock|'
    r'readpast|readcommitted|repeatableread|serializable|readuncommitted)(?:\s*,\s*(?:updlock|holdlock|xlock|rowlock|'
    r'paglock|tablock|tablockx|nolock|readpast|readcommitted|repeatableread|serializable|readuncommitted))*)\s*\))',
    re.I)


HINT_START_RE = re.compile(r'\bwith\s*\(\s*(?:updlock|holdlock|xlock|rowlock|paglock|tablock|tablockx|nolock|'
                           r'readpast|readcommitted|repeatableread|serializable|readuncommitted)\b', re.I)


def table_hints(sql):
    """The statement without its table hints, and the LOCK TABLE statements
    that stand in for the hints that hold locks: [(table, mode)]."""
    locks = []
    # The full pattern backtracks over every long token (a parameter of
    # hundreds of kilobytes put in as a literal): only a text that has a hint
    # at all is searched with it.
    if not HINT_START_RE.search(sql):
        return sql, locks

    def strip(m):
        hints = {h.strip().lower() for h in m.group(3).split(',')}
        if hints & {'updlock', 'xlock', 'tablockx'}:
            locks.append((m.group(1), 'EXCLUSIVE' if hints & {'xlock', 'tablockx'} else 'SHARE ROW EXCLUSIVE'))
        elif hints & {'holdlock', 'repeatableread', 'serializable', 'tablock'}:
            locks.append((m.group(1), 'SHARE'))
        return m.group(1)

    return TABLE_HINT_RE.sub(strip, sql), locks


def leading_offset(text):
    return len(text) - len(text.lstrip())


# Words that begin a statement: after ROLLBACK TRANSACTION they are the next
# statement, not the name of a savepoint.
STATEMENT_WORDS = ('select', 'insert', 'update', 'delete', 'set', 'use', 'begin', 'commit', 'rollback', 'save', 'if',
                   'waitfor', 'with', 'exec', 'execute', 'declare', 'print', 'while', 'return', 'create', 'alter',
                   'drop', 'truncate', 'merge', 'throw', 'end')

SESSION_RE = [
    # What a client sends to end a transaction that a failed or cancelled
    # batch may have left open.
    ('rollback_if_open', re.compile(r'\s*if\s+@@trancount\s*>\s*0\s+rollback(?:\s+(?:tran|transaction|work))?\b\s*', re.I)),
    ('set', re.compile(r'\s*set\s+(?!transaction\b)([a-z_]+)\s+(on|off|-?\d+|[a-z_]+)\b\s*', re.I)),
    ('use', re.compile(r'\s*use\s+("(?:[^"]|"")*"|[^\s;]+)\s*', re.I)),
    ('xact_state', re.compile(r'\s*select\s+xact_state\s*\(\s*\)\s*(?=$|set\b|use\b|select\b)', re.I)),
    ('global', re.compile(r'\s*select\s+@@([a-z_]+)\s*(?=$|set\b|use\b|select\b)', re.I)),
    ('begin', re.compile(r'\s*begin\s+tran(?:saction)?\b\s*', re.I)),
    ('commit', re.compile(r'\s*commit(?:\s+(?:tran|transaction|work))?\b\s*', re.I)),
    # A savepoint, and the rollback to one (a name after TRANSACTION that is
    # no keyword), before the rollback of the whole transaction.
    ('save', re.compile(r'\s*save\s+tran(?:saction)?\s+([^\W\d]\w*)\b\s*', re.I)),
    ('rollback_to', re.compile(r'\s*rollback\s+tran(?:saction)?\s+(?!(?:' + '|'.join(STATEMENT_WORDS) + r')\b)'
                               r'([^\W\d]\w*)\b\s*', re.I)),
    ('rollback', re.compile(r'\s*rollback(?:\s+(?:tran|transaction|work))?\b\s*', re.I)),
    ('waitfor', re.compile(r"\s*waitfor\s+delay\s+'(\d+):(\d+):(\d+(?:\.\d+)?)'\s*", re.I)),
    # THROW number, 'message', state; THROW alone passes on the error a
    # CATCH block caught.
    ('throw', re.compile(r"\s*throw\b(?:\s*(\d+)\s*,\s*'((?:[^']|'')*)'\s*,\s*(\d+))?\s*", re.I)),
    # Impersonation (see execute_as_statements).
    ('execute_as', re.compile(r"\s*exec(?:ute)?\s+as\s+(user|login)\s*=\s*'((?:[^']|'')*)'\s*", re.I)),
    ('revert', re.compile(r'\s*revert\b\s*', re.I)),
]


TRY_CATCH_RE = re.compile(r'\bbegin\s+try\b(.*?)\bend\s+try\b\s*;?\s*begin\s+catch\b(.*?)\bend\s+catch\b\s*;?',
                          re.I | re.S)


def try_catch_parts(text):
    """The batch in parts, [(start, end, part)]: 'plain' outside any TRY
    block, 'try' between BEGIN TRY and END TRY, 'catch' between BEGIN CATCH
    and END CATCH. A batch without TRY is one plain part."""
    masked = masked_text(text)
    parts, last = [], 0
    for m in TRY_CATCH_RE.finditer(masked):
        parts += [(last, m.start(), 'plain'), (m.start(1), m.end(1), 'try'), (m.start(2), m.end(2), 'catch')]
        last = m.end()
    parts.append((last, len(text), 'plain'))
    return [p for p in parts if p[1] > p[0]] if len(parts) > 1 else parts


def session_commands(statement):
    """Splits off the T-SQL commands that begin the statement and that this
    server answers itself: [(kind, match)], and the rest of the statement."""
    found = []
    rest = statement
    while True:
        for kind, pattern in SESSION_RE:
            m = pattern.match(rest)
            if m:
                found.append((kind, m))
                rest = rest[m.end():]
                break
        else:
            return found, rest


# ---------------------------------------------------------------- a class's set-up

# The statements a teacher's set-up script for a class sends (logins, users,
# schemas, rights, the DDL trigger that guards dbo) and PostgreSQL's
# counterparts: a login is a role that may log in, a database user is that
# role with a search path of its own in the database (its default schema,
# then dbo), a schema is a schema. Names arrive in PostgreSQL's quoting, as
# translate() leaves them.
NAME = r'(?:"(?:[^"]|"")*"|[^\s;,()"=]+)'
LEADING_COMMENTS_RE = re.compile(r'(?:\s+|--[^\n]*(?:\n|$)|/\*.*?\*/)*', re.S)
CREATE_LOGIN_RE = re.compile(r'create\s+login\s+(%s)\s+with\s+password\s*=\s*(\'(?:[^\']|\'\')*\')(.*)$' % NAME,
                             re.I | re.S)
ALTER_LOGIN_RE = re.compile(r'alter\s+login\s+(%s)\s+with\s+(.*)$' % NAME, re.I | re.S)
USER_RE = re.compile(r'(create|alter)\s+user\s+(%s)(?:\s+(?:for|from)\s+login\s+(%s))?'
                     r'(?:\s+with\s+default_schema\s*=\s*(%s))?\s*$' % (NAME, NAME, NAME), re.I | re.S)
GRANT_DATABASE_RE = re.compile(r'grant\s+(?:create\s+(?:table|view|procedure|function)\s*,?\s*)+to\s+'
                               r'%s(?:\s*,\s*%s)*\s*$' % (NAME, NAME), re.I | re.S)
GRANT_SCHEMA_RE = re.compile(r'grant\s+([a-z,\s]+?)\s+on\s+schema\s*::\s*(%s)\s+to\s+(%s(?:\s*,\s*%s)*)\s*$'
                             % (NAME, NAME, NAME), re.I | re.S)
GRANT_OBJECT_RE = re.compile(r'(grant\s+[a-z,\s]+?\s+on\s+)object\s*::\s*', re.I)
DDL_TRIGGER_RE = re.compile(r'(?:create|alter)(?:\s+or\s+alter)?\s+trigger\s+%s\s+on\s+(?:database|all\s+server)\b'
                            % NAME, re.I)
DROP_DDL_TRIGGER_RE = re.compile(r'drop\s+trigger\s+(?:if\s+exists\s+)?%s\s+on\s+(?:database|all\s+server)\s*$'
                                 % NAME, re.I)
ALTER_ROLE_MEMBER_RE = re.compile(r'alter\s+role\s+(%s)\s+add\s+member\s+(%s)\s*$' % (NAME, NAME), re.I | re.S)
DENY_RE = re.compile(r'deny\s+[a-z,\s]+?\s+on\s+(?:object\s*::\s*)?%s\s+to\s+%s(?:\s*,\s*%s)*\s*$'
                     % (NAME, NAME, NAME), re.I | re.S)
IF_EXISTS_RE = re.compile(r'if\s+(not\s+)?exists\s*\(', re.I)
EXEC_TEXT_RE = re.compile(r'exec(?:ute)?\s*(?:\(\s*(\'(?:[^\']|\'\')*\')\s*\)|\s+sp_executesql\s+(\'(?:[^\']|\'\')*\'))'
                          r'\s*$', re.I | re.S)


def without_leading_comments(text):
    return text[LEADING_COMMENTS_RE.match(text).end():]


def is_ddl_trigger(batch):
    """A batch that creates or alters a database's (or the server's) DDL
    trigger: the stand-in accepts it and leaves the guarding to rights."""
    return DDL_TRIGGER_RE.match(without_leading_comments(batch)) is not None


def unquote_name(name):
    return name[1:-1].replace('""', '"') if name.startswith('"') else name


def quote_name(name):
    return '"' + name.replace('"', '""') + '"'


def closing_bracket(text, start):
    """Index of the bracket that closes the one opened just before start,
    outside strings, quoted names and comments; None without one."""
    masked = PG_SKIP_RE.sub(lambda m: 'x' * len(m.group(0)), text)
    depth = 0
    for i in range(start, len(masked)):
        if masked[i] == '(':
            depth += 1
        elif masked[i] == ')':
            if depth == 0:
                return i
            depth -= 1
    return None


TABLE_RIGHTS = ('select', 'insert', 'update', 'delete', 'references')


def class_statement(sql, database, grantor):
    """PostgreSQL's statements for a statement of a class's set-up, [] for one
    that needs nothing here (rights that owning a schema gives, a DDL trigger
    dropped), None for any other statement. A second element tells what to
    check first: ('login', name) or ('user', name) must not exist yet."""
    text = without_leading_comments(sql).rstrip()
    rights = procedure_rights(text)
    if rights is not None:
        return [rights], None
    m = CREATE_LOGIN_RE.match(text)
    if m:
        return ['CREATE ROLE %s LOGIN PASSWORD %s' % (m.group(1), m.group(2))], ('login', unquote_name(m.group(1)))
    m = ALTER_LOGIN_RE.match(text)
    if m:
        p = re.search(r'\bpassword\s*=\s*(\'(?:[^\']|\'\')*\')', m.group(2), re.I)
        return (['ALTER ROLE %s PASSWORD %s' % (m.group(1), p.group(1))] if p else []), None
    m = USER_RE.match(text)
    if m:
        login = m.group(3) or m.group(2)
        path = '%s, dbo, sys, pg_catalog' % quote_name(unquote_name(m.group(4))) if m.group(4) else 'dbo, sys, pg_catalog'
        statements = ['ALTER ROLE %s IN DATABASE %s SET search_path = %s' % (login, quote_name(database), path)]
        if m.group(1).lower() == 'alter' and not m.group(4):
            statements = []
        return statements, ('user', unquote_name(login)) if m.group(1).lower() == 'create' else None
    if GRANT_DATABASE_RE.match(text) or DROP_DDL_TRIGGER_RE.match(text):
        return [], None
    m = ALTER_ROLE_MEMBER_RE.match(text)
    if m:
        return ['GRANT %s TO %s' % (m.group(1), m.group(2))], None
    # PostgreSQL has no DENY: a table that learners are denied is guarded by
    # row security in the fixture instead (pg_attempts.sql).
    if DENY_RE.match(text):
        return [], None
    m = GRANT_SCHEMA_RE.match(text)
    if m:
        rights = [r.strip().upper() for r in m.group(1).split(',') if r.strip().lower() in TABLE_RIGHTS]
        schema, grantees = m.group(2), m.group(3)
        statements = ['GRANT USAGE ON SCHEMA %s TO %s' % (schema, grantees)]
        if rights:
            statements += ['GRANT %s ON ALL TABLES IN SCHEMA %s TO %s' % (', '.join(rights), schema, grantees),
                           'ALTER DEFAULT PRIVILEGES FOR ROLE %s IN SCHEMA %s GRANT %s ON TABLES TO %s'
                           % (quote_name(grantor), schema, ', '.join(rights), grantees)]
        return statements, None
    m = GRANT_OBJECT_RE.match(text)
    if m:
        return [m.group(1) + text[m.end():]], None
    return None


# ---------------------------------------------------------------- procedures and impersonation

# T-SQL's stored procedures and PostgreSQL's counterparts. CREATE [OR ALTER]
# PROCEDURE name @a type [= default], ... AS [BEGIN] body [END] is a
# PostgreSQL procedure in LANGUAGE sql that runs with its owner's rights
# (SECURITY DEFINER: SQL Server's ownership chain lets a procedure write a
# table of the same owner that the caller may not touch) while
# sys.suser_sname() (session_user) still names the caller. The body's @a are
# its positional parameters; its SET options (SET NOCOUNT ON) are dropped.
# A tinyint or smallint parameter is an integer here: SQL Server converts a
# number argument to the parameter's type, PostgreSQL would find no
# procedure for CALL p(1) with a smallint parameter.
CREATE_PROCEDURE_RE = re.compile(r'(?:create(?:\s+or\s+alter)?|alter)\s+proc(?:edure)?\s+(%s(?:\s*\.\s*%s)?)'
                                 % (NAME, NAME), re.I)
PROCEDURE_AS_RE = re.compile(r'\bas\b', re.I)
PARAMETER_RE = re.compile(r'\s*@([^\W\d]\w*)\s+(.*?)(?:\s*=\s*(.*?))?(?:\s+(?:out|output|readonly))?\s*$',
                          re.I | re.S)
BODY_BEGIN_RE = re.compile(r'^\s*begin\b(?!\s+(?:tran|transaction|try|catch)\b)', re.I)
BODY_END_RE = re.compile(r'\bend\s*;?\s*$', re.I)
PARAMETER_USE_RE = re.compile(r'@([^\W\d]\w*)')
GRANT_EXECUTE_RE = re.compile(r'(grant|revoke)\s+exec(?:ute)?\s+on\s+(?:object\s*::\s*)?(%s(?:\s*\.\s*%s)?)\s+'
                              r'(to|from)\s+(%s(?:\s*,\s*%s)*)\s*$' % (NAME, NAME, NAME, NAME), re.I | re.S)


def quoted_names(text):
    """[name] as "name" (translate's quoting) without cutting at semicolons."""
    return ';'.join(s for s, _ in translate(text)) if text.strip() else text


def procedure_parameter_type(tsql_type):
    pg_type = tsql_type.strip()
    for pattern, name in TYPE_NAMES:
        pg_type = sub_outside(pattern, name, pg_type)
    return re.sub(r'^smallint$', 'integer', pg_type, flags=re.I)


def create_procedure(batch):
    """PostgreSQL's CREATE OR REPLACE PROCEDURE for a batch that creates or
    alters a T-SQL procedure; None for any other batch."""
    text = without_leading_comments(batch).rstrip()
    masked = masked_text(text)
    m = CREATE_PROCEDURE_RE.match(masked)
    if not m:
        return None
    as_word = PROCEDURE_AS_RE.search(masked, m.end())
    if not as_word:
        return None
    name = quoted_names(text[m.start(1):m.end(1)])
    header = text[m.end():as_word.start()].strip()
    header_masked = masked[m.end():as_word.start()].strip()
    if header.startswith('(') and header.endswith(')'):
        header, header_masked = header[1:-1], header_masked[1:-1]
    names, declared = [], []
    bounds = [0] + [c + 1 for c in top_level_commas(header_masked, 0, len(header_masked))] + [len(header) + 1]
    for a, b in zip(bounds, bounds[1:]):
        piece = header[a:b - 1]
        if not piece.strip():
            continue
        p = PARAMETER_RE.match(piece)
        if not p:
            return None
        names.append(p.group(1).lower())
        default = ' DEFAULT %s' % quoted_names(p.group(3)) if p.group(3) else ''
        declared.append('%s %s%s' % (quote_name(p.group(1)), procedure_parameter_type(p.group(2)), default))
    body = text[as_word.end():]
    begin = BODY_BEGIN_RE.match(masked_text(body))
    if begin:
        end = BODY_END_RE.search(masked_text(body))
        if not end or end.start() < begin.end():
            return None
        body = body[begin.end():end.start()]
    statements = []
    for statement, _ in translate(body):
        _, rest = session_commands(without_leading_comments(statement))
        if not rest.strip():
            continue

        def parameter(p):
            name = p.group(1).lower()
            return '$%d' % (names.index(name) + 1) if name in names else p.group(0)

        statements.append(_replace_outside(PARAMETER_USE_RE, parameter, rest.strip()))
    schema = name.split('.')[0] + ', ' if '.' in name else ''
    return ('CREATE OR REPLACE PROCEDURE %s(%s) LANGUAGE sql SECURITY DEFINER SET search_path = %ssys, pg_catalog '
            'AS $tds_procedure$\n%s;\n$tds_procedure$' % (name, ', '.join(declared), schema,
                                                          ';\n'.join(statements)))


def _replace_outside(pattern, function, statement):
    masked = masked_text(statement)
    pieces, last = [], 0
    for m in pattern.finditer(masked):
        pieces.append(statement[last:m.start()])
        pieces.append(function(m))
        last = m.end()
    pieces.append(statement[last:])
    return ''.join(pieces)


def procedure_rights(sql):
    """GRANT or REVOKE EXECUTE ON a procedure as PostgreSQL names the right
    (ON ROUTINE); None for any other statement."""
    m = GRANT_EXECUTE_RE.match(without_leading_comments(sql).rstrip())
    if not m:
        return None
    return '%s EXECUTE ON ROUTINE %s %s %s' % (m.group(1).upper(), m.group(2), m.group(3).upper(), m.group(4))


def execute_as_statements(login):
    """EXECUTE AS USER = N'login': the session takes the login's identity
    (session_user, so SUSER_SNAME(), USER_NAME() and the rights are the
    learner's) and the learner's name resolution (the search path the class
    set-up gave the learner in this database: the learner's schema first,
    then dbo). REVERT is revert_statements()."""
    name = quote_name(login)
    return ['SET SESSION AUTHORIZATION %s' % name,
            "SELECT pg_catalog.set_config('search_path', coalesce((SELECT substr(c, 13) FROM pg_catalog.pg_db_role_setting "
            "s JOIN pg_catalog.pg_roles r ON r.oid = s.setrole JOIN pg_catalog.pg_database d ON d.oid = s.setdatabase, "
            "unnest(s.setconfig) c WHERE r.rolname = %s AND d.datname = current_database() AND c LIKE 'search_path=%%'), "
            "'dbo, sys, pg_catalog'), false)" % pg_literal(login)]


def revert_statements():
    return ['RESET SESSION AUTHORIZATION', 'RESET search_path']

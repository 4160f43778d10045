# SPDX-License-Identifier: GPL-3.0-or-later
"""SQL Server's errors for the test server (tds_server.py): PostgreSQL's
SQLSTATEs mapped to SQL Server's error numbers, severities, states and
message texts, and which errors end the statement, the batch or the
transaction."""

import re

ERROR_MAP = {
    '42P01': (208, 16, 1, lambda n: "Invalid object name '%s'." % n),
    '42703': (207, 16, 1, lambda n: "Invalid column name '%s'." % n),
    '42601': (102, 15, 1, lambda n: "Incorrect syntax near '%s'." % n),
    '42883': (195, 15, 10, lambda n: "'%s' is not a recognized built-in function name." % n),
    '42P07': (2714, 16, 6, lambda n: "There is already an object named '%s' in the database." % n),
    '23505': (2627, 14, 1, lambda n: "Violation of PRIMARY KEY constraint '%s'. Cannot insert duplicate key." % n),
    # SQL Server's deadlock victim: its whole transaction is rolled back. Under
    # SERIALIZABLE SQL Server reports a write conflict as a deadlock too, so
    # PostgreSQL's serialization failure comes as 1205 as well.
    '40P01': (1205, 13, 51, lambda n: 'Transaction (Process ID %s) was deadlocked on lock resources with another '
              'process and has been chosen as the deadlock victim. Rerun the transaction.' % n),
    '40001': (1205, 13, 51, lambda n: 'Transaction (Process ID %s) was deadlocked on lock resources with another '
              'process and has been chosen as the deadlock victim. Rerun the transaction.' % n),
    '23502': (515, 16, 2, lambda n: "Cannot insert the value NULL into column '%s'; column does not allow nulls." % n),
    '23503': (547, 16, 0, lambda n: "The statement conflicted with the FOREIGN KEY constraint \"%s\"." % n),
    '23514': (547, 16, 0, lambda n: "The statement conflicted with the CHECK constraint \"%s\"." % n),
    '2BP01': (3726, 16, 1, lambda n: "Could not drop object '%s' because it is referenced by a FOREIGN KEY constraint." % n),
    # A subquery used as a value that gave more than one row: SQL Server's 512,
    # which ends only its statement.
    '21000': (512, 16, 1, lambda n: 'Subquery returned more than 1 value. This is not permitted when the subquery '
              'follows =, !=, <, <= , >, >= or when the subquery is used as an expression.'),
    '22012': (8134, 16, 1, lambda n: 'Divide by zero error encountered.'),
    '22P02': (245, 16, 1, lambda n: 'Conversion failed: %s' % n),
    '22003': (8115, 16, 2, lambda n: 'Arithmetic overflow error converting expression to data type.'),
    '3D000': (911, 16, 1, lambda n: "Database '%s' does not exist. Make sure that the name is entered correctly." % n),
    '42P04': (1801, 16, 3, lambda n: "Database '%s' already exists. Choose a different database name." % n),
    '55006': (5030, 16, 2, lambda n: 'The database could not be exclusively locked to perform the operation.'),
}
# Errors that end only their statement on SQL Server; the others end the batch.
STATEMENT_LEVEL = ('21', '22', '23')
# Errors after which SQL Server has rolled back the whole transaction.
TRANSACTION_LEVEL = ('40P01', '40001')


def quoted_name(message):
    m = re.search(r'"([^"]*)"', message)
    return m.group(1) if m else ''


def map_error(error, spid=0):
    code = error.pgcode or ''
    message = (error.diag.message_primary or str(error)).strip()
    if code == '42601':
        m = re.search(r'at or near "([^"]*)"', message)
        name = m.group(1) if m else ('' if 'end of input' not in message else message)
        return 102, 15, 1, "Incorrect syntax near '%s'." % name
    if code in ERROR_MAP:
        number, severity, state, text = ERROR_MAP[code]
        name = quoted_name(message)
        if code == '23505':
            # SQL Server: 2627 for a PRIMARY KEY or UNIQUE constraint, 2601
            # for a unique index made by CREATE UNIQUE INDEX. PostgreSQL names
            # a key's index <table>_pkey and a constraint's <table>_..._key.
            name = error.diag.constraint_name or name
            if name.endswith('_pkey'):
                return number, severity, state, text(name)
            table = error.diag.table_name or ''
            if name.endswith('_key'):
                return (2627, 14, 1, "Violation of UNIQUE KEY constraint '%s'. Cannot insert duplicate key in "
                        "object 'dbo.%s'." % (name, table))
            return 2601, 14, 1, ("Cannot insert duplicate key row in object 'dbo.%s' with unique index '%s'."
                                 % (table, name))
        if code in ('40P01', '40001'):
            return number, severity, state, text(spid)
        if code in ('23503', '23514'):
            name = error.diag.constraint_name or name
        elif code == '23502':
            name = error.diag.column_name or name
        elif code == '22P02':
            name = message
        elif code == '42883':
            # "function year(integer) does not exist" names the function
            # unquoted. A missing operator ("operator does not exist:
            # boolean = integer") has no counterpart in SQL Server, which
            # converts the operands: PostgreSQL's own message says more.
            missing = missing_procedure(message)
            if missing:
                return missing
            m = re.match(r'function ([^\s(]+)\(', message)
            if not m:
                return 50000, 16, 1, message
            name = m.group(1).split('.')[-1].strip('"')
        elif code == '2BP01':
            m = re.search(r'cannot drop table (\S+)', message)
            name = m.group(1) if m else name
        return number, severity, state, text(name)
    return 50000, 16, 1, message


def missing_procedure(message):
    """EXEC of a procedure that is not there (CALL's "procedure
    dbo.p(integer) does not exist"): SQL Server's 2812; None for another
    message."""
    m = re.match(r'procedure ([^\s(]+)\(', message)
    if not m:
        return None
    return 2812, 16, 62, "Could not find stored procedure '%s'." % m.group(1).replace('"', '')


# The DDL trigger a class's set-up script creates in mstest (ClassScript in
# the program): for a login that is not in db_owner it refuses changes to
# dbo's tables and views with this message and rolls the transaction back.
CLASS_GUARD_TRIGGER = '班级共用表保护'
CLASS_GUARD_TEXT = '这是全班共用的表，不能修改。请在自己的练习表上练习。'

DENIED_RE = re.compile(r'permission denied for (table|view|relation|sequence) (.+)$')
NOT_OWNER_RE = re.compile(r'must be owner of (table|view|relation|index|materialized view) (.+)$')
SCHEMA_DENIED_RE = re.compile(r'permission denied for schema (.+)$')


def privilege_error(error, sql, database, object_schema, line=1):
    """SQL Server's refusal for PostgreSQL's insufficient_privilege: the
    permission error of a learner's INSERT, UPDATE or DELETE on dbo's table
    (229), and, for what the class's DDL trigger guards (DROP or ALTER of
    dbo's table or view, refused on the stand-in by ownership), the trigger's
    message followed by 3609. object_schema(name, only_foreign) says which
    schema the refused object is in."""
    message = (error.diag.message_primary or str(error)).strip()
    words = re.findall(r'[A-Za-z]+', re.sub(r'--[^\n]*|/\*.*?\*/', ' ', sql, flags=re.S))
    verb = words[0].upper() if words else ''
    m = NOT_OWNER_RE.match(message)
    if m:
        name = m.group(2).strip('"')
        schema = object_schema(name, True)
        if schema == 'dbo':
            refusal = SqlError(3609, 16, 2, 'The transaction ended in the trigger. The batch has been aborted.', line)
            refusal.leading = [(50000, 16, 1, CLASS_GUARD_TEXT, CLASS_GUARD_TRIGGER)]
            refusal.ends_transaction = True
            return refusal
        kind = 'view' if m.group(1) == 'view' else 'table'
        if verb == 'DROP':
            return SqlError(3701, 11, 5, "Cannot drop the %s '%s', because it does not exist or you do not have "
                            "permission." % (kind, name), line, False)
        return SqlError(1088, 16, 7, 'Cannot find the object "%s" because it does not exist or you do not have '
                        'permissions.' % name, line, False)
    m = DENIED_RE.match(message)
    if m:
        name = m.group(2).strip('"')
        schema = object_schema(name, False)
        if verb == 'TRUNCATE':
            return SqlError(1088, 16, 7, 'Cannot find the object "%s" because it does not exist or you do not have '
                            'permissions.' % name, line, False)
        right = verb if verb in ('SELECT', 'INSERT', 'UPDATE', 'DELETE') else \
            'REFERENCES' if verb in ('CREATE', 'ALTER') else 'SELECT'
        return SqlError(229, 14, 5, "The %s permission was denied on the object '%s', database '%s', schema '%s'."
                        % (right, name, database, schema), line, False)
    m = SCHEMA_DENIED_RE.match(message)
    name = m.group(1).strip('"') if m else ''
    return SqlError(2760, 16, 1, 'The specified schema name "%s" either does not exist or you do not have '
                    'permission to use it.' % name, line, False)


class SqlError(Exception):
    def __init__(self, number, severity, state, text, line=1, ends_batch=True):
        super().__init__(text)
        self.number, self.severity, self.state, self.text, self.line = number, severity, state, text, line
        self.ends_batch = ends_batch
        # Messages sent before this one: (number, severity, state, text, procedure).
        self.leading = []
        # SQL Server has rolled the whole transaction back.
        self.ends_transaction = False

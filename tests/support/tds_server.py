#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A test server that speaks TDS 7.4 (Microsoft SQL Server's protocol) on
127.0.0.1 and runs what it is sent on the PostgreSQL stand-in.

Test support only: it lets the SQL Server tests reach the stand-in through
FreeTDS, the driver users have. The protocol side follows Microsoft's TDS
documentation: pre-login without encryption, login, SQL batches, the RPC
calls FreeTDS makes (sp_executesql, sp_prepare, sp_execute, sp_prepexec,
sp_unprepare, sp_pkeys), transaction manager requests and attention.
Results use SQL Server's types (int, bit, money, decimal, float, datetime,
date, nvarchar(n), nvarchar(max) and varbinary(max) as PLP streams), row
counts in DONE tokens, and errors as ERROR tokens with SQL Server's numbers
where a PostgreSQL error maps to one. What a statement means is decided by
PostgreSQL; the few T-SQL forms it does not know that FreeTDS or the tests
send are answered here (SET options, USE, SELECT @@SPID, WAITFOR DELAY,
BEGIN TRAN, [name] quoting, N'' literals).

Usage: tds_server.py --pg-host DIR --pg-port N --port-file FILE [--port N]
The chosen port is written to FILE once the server listens. The server
stops on SIGTERM, and by itself when the stand-in's data folder
(--pg-data) has had no running cluster for two minutes.
"""

import argparse
import datetime
import decimal
import os
import queue
import re
import signal
import socket
import struct
import sys
import threading
import time
import uuid

import psycopg2
import psycopg2.extensions

# Packet types
PKT_BATCH, PKT_LOGIN_OLD, PKT_RPC, PKT_REPLY, PKT_ATTENTION = 1, 2, 3, 4, 6
PKT_TRANSACTION, PKT_LOGIN7, PKT_PRELOGIN = 14, 16, 18

# Tokens
TOK_COLMETADATA, TOK_ROW, TOK_DONE, TOK_DONEPROC, TOK_DONEINPROC = 0x81, 0xD1, 0xFD, 0xFE, 0xFF
TOK_ERROR, TOK_INFO, TOK_LOGINACK, TOK_ENVCHANGE = 0xAA, 0xAB, 0xAD, 0xE3
TOK_RETURNSTATUS, TOK_RETURNVALUE = 0x79, 0xAC

DONE_FINAL, DONE_MORE, DONE_ERROR, DONE_INXACT, DONE_COUNT, DONE_ATTN = 0, 1, 2, 4, 0x10, 0x20

# Data types
T_NULL, T_INT1, T_BIT, T_INT2, T_INT4, T_DATETIM4, T_FLT4 = 0x1F, 0x30, 0x32, 0x34, 0x38, 0x3A, 0x3B
T_MONEY, T_DATETIME, T_FLT8, T_MONEY4, T_INT8 = 0x3C, 0x3D, 0x3E, 0x7A, 0x7F
T_GUID, T_INTN, T_DECIMAL, T_NUMERIC, T_BITN = 0x24, 0x26, 0x37, 0x3F, 0x68
T_DECIMALN, T_NUMERICN, T_FLTN, T_MONEYN, T_DATETIMN = 0x6A, 0x6C, 0x6D, 0x6E, 0x6F
T_DATEN, T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN = 0x28, 0x29, 0x2A, 0x2B
T_CHAR, T_VARCHAR, T_BINARY, T_VARBINARY = 0x2F, 0x27, 0x2D, 0x25
T_BIGVARBIN, T_BIGVARCHR, T_BIGBINARY, T_BIGCHAR, T_NVARCHAR, T_NCHAR = 0xA5, 0xA7, 0xAD, 0xAF, 0xE7, 0xEF
T_TEXT, T_IMAGE, T_NTEXT = 0x23, 0x22, 0x63

FIXED_SIZES = {T_NULL: 0, T_INT1: 1, T_BIT: 1, T_INT2: 2, T_INT4: 4, T_DATETIM4: 4, T_FLT4: 4,
               T_MONEY: 8, T_DATETIME: 8, T_FLT8: 8, T_MONEY4: 4, T_INT8: 8}
BYTE_LEN_TYPES = {T_GUID, T_INTN, T_DECIMAL, T_NUMERIC, T_BITN, T_DECIMALN, T_NUMERICN, T_FLTN,
                  T_MONEYN, T_DATETIMN, T_CHAR, T_VARCHAR, T_BINARY, T_VARBINARY}
SHORT_LEN_TYPES = {T_BIGVARBIN, T_BIGVARCHR, T_BIGBINARY, T_BIGCHAR, T_NVARCHAR, T_NCHAR}
LONG_LEN_TYPES = {T_TEXT, T_IMAGE, T_NTEXT}
COLLATED_TYPES = {T_BIGVARCHR, T_BIGCHAR, T_NVARCHAR, T_NCHAR, T_TEXT, T_NTEXT}
NARROW_TEXT_TYPES = {T_CHAR, T_VARCHAR, T_BIGVARCHR, T_BIGCHAR, T_TEXT}
WIDE_TEXT_TYPES = {T_NVARCHAR, T_NCHAR, T_NTEXT}

# Chinese_PRC_CI_AS: LCID 0x0804, case-, kana- and width-insensitive, sort id 0.
COLLATION = struct.pack('<I', 0x0804 | (0x0D << 20)) + b'\x00'
NARROW_CODEC = 'gbk'

SERVER_NAME = 'QORVEXTDS'
PLP_NULL = 0xFFFFFFFFFFFFFFFF
DATETIME_EPOCH = datetime.datetime(1900, 1, 1)
DATE_EPOCH = datetime.date(1, 1, 1)

# RPC procedure ids of TDS 7.1 and later.
PROC_IDS = {10: 'sp_executesql', 11: 'sp_prepare', 12: 'sp_execute', 13: 'sp_prepexec', 15: 'sp_unprepare'}

# PostgreSQL type oids
OID_BOOL, OID_BYTEA, OID_CHAR, OID_NAME, OID_INT8, OID_INT2, OID_INT4, OID_TEXT, OID_OID = \
    16, 17, 18, 19, 20, 21, 23, 25, 26
OID_FLOAT4, OID_FLOAT8, OID_MONEY, OID_BPCHAR, OID_VARCHAR, OID_DATE = 700, 701, 790, 1042, 1043, 1082
OID_TIMESTAMP, OID_TIMESTAMPTZ, OID_NUMERIC = 1114, 1184, 1700

log_lock = threading.Lock()
verbose = False


def log(*parts):
    if verbose:
        with log_lock:
            print(time.strftime('%H:%M:%S'), *parts, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- writing

def b_varchar(text):
    data = text.encode('utf-16-le')
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = text.encode('utf-16-le')
    return struct.pack('<H', len(data) // 2) + data


def done_token(token, status, count=0, curcmd=0xC1):
    return struct.pack('<BHHQ', token, status, curcmd, count)


def message_token(token, number, state, severity, text, line, proc=''):
    body = (struct.pack('<iBB', number, state, severity) + us_varchar(text) + b_varchar(SERVER_NAME)
            + b_varchar(proc) + struct.pack('<i', line))
    return struct.pack('<BH', token, len(body)) + body


def envchange(kind, new, old):
    if kind in (7, 8, 9, 10):
        body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    else:
        body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return struct.pack('<BH', TOK_ENVCHANGE, len(body)) + body


class Column:
    """How one result column travels: its TYPE_INFO and its value writer."""

    def __init__(self, name, kind, size=0, precision=0, scale=0):
        self.name = name
        self.kind = kind          # int, bigint, smallint, bit, float, real, money, decimal, datetime, date,
        self.size = size          # nvarchar, nchar, ntext (max), varbinary (max)
        self.precision = precision
        self.scale = scale

    def type_info(self):
        k = self.kind
        if k in ('int', 'bigint', 'smallint'):
            return bytes([T_INTN, {'int': 4, 'bigint': 8, 'smallint': 2}[k]])
        if k == 'bit':
            return bytes([T_BITN, 1])
        if k in ('float', 'real'):
            return bytes([T_FLTN, 8 if k == 'float' else 4])
        if k == 'money':
            return bytes([T_MONEYN, 8])
        if k == 'decimal':
            return bytes([T_DECIMALN, decimal_bytes(self.precision), self.precision, self.scale])
        if k == 'datetime':
            return bytes([T_DATETIMN, 8])
        if k == 'date':
            return bytes([T_DATEN])
        if k in ('nvarchar', 'nchar'):
            return bytes([T_NVARCHAR if k == 'nvarchar' else T_NCHAR]) + struct.pack('<H', self.size * 2) + COLLATION
        if k == 'ntext':
            return bytes([T_NVARCHAR]) + b'\xff\xff' + COLLATION
        return bytes([T_BIGVARBIN]) + b'\xff\xff'

    def value(self, v):
        k = self.kind
        if k in ('int', 'bigint', 'smallint'):
            if v is None:
                return b'\x00'
            fmt = {'int': '<Bi', 'bigint': '<Bq', 'smallint': '<Bh'}[k]
            return struct.pack(fmt, struct.calcsize(fmt) - 1, int(v))
        if k == 'bit':
            return b'\x00' if v is None else bytes([1, 1 if v else 0])
        if k in ('float', 'real'):
            if v is None:
                return b'\x00'
            return struct.pack('<Bd', 8, float(v)) if k == 'float' else struct.pack('<Bf', 4, float(v))
        if k == 'money':
            if v is None:
                return b'\x00'
            if isinstance(v, str):
                v = decimal.Decimal(v.replace('$', '').replace(',', ''))
            units = int((decimal.Decimal(v) * 10000).to_integral_value(rounding=decimal.ROUND_HALF_UP))
            return struct.pack('<BiI', 8, units >> 32, units & 0xFFFFFFFF)
        if k == 'decimal':
            if v is None:
                return b'\x00'
            n = decimal_bytes(self.precision)
            units = int((decimal.Decimal(v) * (decimal.Decimal(10) ** self.scale)).to_integral_value(
                rounding=decimal.ROUND_HALF_UP))
            return bytes([n, 0 if units < 0 else 1]) + abs(units).to_bytes(n - 1, 'little')
        if k == 'datetime':
            if v is None:
                return b'\x00'
            if isinstance(v, datetime.date) and not isinstance(v, datetime.datetime):
                v = datetime.datetime(v.year, v.month, v.day)
            v = v.replace(tzinfo=None)
            delta = v - DATETIME_EPOCH
            ticks = round((delta.seconds + delta.microseconds / 1e6) * 300)
            days = delta.days
            if ticks >= 300 * 86400:
                days, ticks = days + 1, ticks - 300 * 86400
            return struct.pack('<BiI', 8, days, ticks)
        if k == 'date':
            if v is None:
                return b'\x00'
            return b'\x03' + (v - DATE_EPOCH).days.to_bytes(3, 'little')
        if k in ('nvarchar', 'nchar'):
            if v is None:
                return b'\xff\xff'
            data = text_of(v).encode('utf-16-le')
            return struct.pack('<H', len(data)) + data
        if v is None:
            return struct.pack('<Q', PLP_NULL)
        data = text_of(v).encode('utf-16-le') if k == 'ntext' else bytes(v)
        out = [struct.pack('<Q', len(data))]
        for start in range(0, len(data), 8000):
            piece = data[start:start + 8000]
            out.append(struct.pack('<I', len(piece)) + piece)
        out.append(b'\x00\x00\x00\x00')
        return b''.join(out)


def decimal_bytes(precision):
    return 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17


def text_of(v):
    if isinstance(v, str):
        return v
    if isinstance(v, bool):
        return '1' if v else '0'
    if isinstance(v, (bytes, memoryview)):
        return bytes(v).hex()
    if isinstance(v, datetime.datetime):
        return v.isoformat(sep=' ')
    return str(v)


def colmetadata(columns):
    out = [struct.pack('<BH', TOK_COLMETADATA, len(columns))]
    for c in columns:
        # UserType 0, flags: nullable, updatable-unknown.
        out.append(struct.pack('<IH', 0, 0x0001 | 0x0008) + c.type_info() + b_varchar(c.name))
    return b''.join(out)


# ---------------------------------------------------------------- reading

class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError('message too short')
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack('<H', self.take(2))[0]

    def u32(self):
        return struct.unpack('<I', self.take(4))[0]

    def at_end(self):
        return self.pos >= len(self.data)

    def skip_all_headers(self):
        total = struct.unpack('<I', self.data[self.pos:self.pos + 4])[0]
        if 4 <= total <= len(self.data) - self.pos:
            self.pos += total


def read_type_info(r):
    t = r.u8()
    info = {'type': t}
    if t in FIXED_SIZES:
        info['size'] = FIXED_SIZES[t]
    elif t in BYTE_LEN_TYPES:
        info['size'] = r.u8()
        if t in (T_DECIMALN, T_NUMERICN, T_DECIMAL, T_NUMERIC):
            info['precision'] = r.u8()
            info['scale'] = r.u8()
    elif t == T_DATEN:
        pass
    elif t in (T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN):
        info['scale'] = r.u8()
    elif t in SHORT_LEN_TYPES:
        info['size'] = r.u16()
        if t in COLLATED_TYPES:
            r.take(5)
    elif t in LONG_LEN_TYPES:
        info['size'] = r.u32()
        if t in COLLATED_TYPES:
            r.take(5)
    else:
        raise ValueError('parameter type 0x%02x is not supported' % t)
    return info


def read_plp(r):
    total = struct.unpack('<Q', r.take(8))[0]
    if total == PLP_NULL:
        return None
    parts = []
    while True:
        n = r.u32()
        if n == 0:
            break
        parts.append(r.take(n))
    return b''.join(parts)


def read_value(r, info):
    t = info['type']
    if t in FIXED_SIZES:
        raw = r.take(info['size'])
    elif t in (T_DATEN, T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN) or t in BYTE_LEN_TYPES:
        n = r.u8()
        if n == 0 and t not in (T_CHAR, T_VARCHAR, T_BINARY, T_VARBINARY):
            return None
        raw = r.take(n)
    elif t in SHORT_LEN_TYPES:
        if info['size'] == 0xFFFF:
            raw = read_plp(r)
            if raw is None:
                return None
        else:
            n = r.u16()
            if n == 0xFFFF:
                return None
            raw = r.take(n)
    else:
        n = r.u32()
        if n == 0xFFFFFFFF:
            return None
        raw = r.take(n)
    return decode_value(t, info, raw)


def decode_value(t, info, raw):
    if t == T_NULL:
        return None
    if t in (T_INT1, T_INT2, T_INT4, T_INT8, T_INTN):
        return int.from_bytes(raw, 'little', signed=len(raw) > 1)
    if t in (T_BIT, T_BITN):
        return raw[0] != 0
    if t in (T_FLT4, T_FLT8, T_FLTN):
        return struct.unpack('<f' if len(raw) == 4 else '<d', raw)[0]
    if t in (T_MONEY, T_MONEY4, T_MONEYN):
        if len(raw) == 4:
            units = struct.unpack('<i', raw)[0]
        else:
            high, low = struct.unpack('<iI', raw)
            units = (high << 32) | low
        return decimal.Decimal(units) / 10000
    if t in (T_DECIMALN, T_NUMERICN, T_DECIMAL, T_NUMERIC):
        units = int.from_bytes(raw[1:], 'little')
        value = decimal.Decimal(units).scaleb(-info.get('scale', 0))
        return value if raw[0] else -value
    if t in (T_DATETIME, T_DATETIMN, T_DATETIM4):
        if len(raw) == 4:
            days, minutes = struct.unpack('<HH', raw)
            return DATETIME_EPOCH + datetime.timedelta(days=days, minutes=minutes)
        days, ticks = struct.unpack('<iI', raw)
        return DATETIME_EPOCH + datetime.timedelta(days=days, milliseconds=round(ticks * 10 / 3))
    if t == T_DATEN:
        return DATE_EPOCH + datetime.timedelta(days=int.from_bytes(raw, 'little'))
    if t in (T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN):
        scale = info.get('scale', 7)
        tlen = 3 if scale <= 2 else 4 if scale <= 4 else 5
        units = int.from_bytes(raw[:tlen], 'little')
        time_of_day = datetime.timedelta(microseconds=units * 10 ** 6 // 10 ** scale)
        if t == T_TIMEN:
            return (datetime.datetime.min + time_of_day).time()
        day = DATE_EPOCH + datetime.timedelta(days=int.from_bytes(raw[tlen:tlen + 3], 'little'))
        return datetime.datetime.combine(day, datetime.time()) + time_of_day
    if t == T_GUID:
        return str(uuid.UUID(bytes_le=bytes(raw)))
    if t in WIDE_TEXT_TYPES:
        return raw.decode('utf-16-le')
    if t in NARROW_TEXT_TYPES:
        return raw.decode(NARROW_CODEC, errors='replace')
    return bytes(raw)


def read_rpc(payload):
    """Every call of an RPC request: [(name or id, [(param name, value, is output)])]."""
    r = Reader(payload)
    r.skip_all_headers()
    calls = []
    while not r.at_end():
        n = r.u16()
        name = PROC_IDS.get(r.u16(), 'unknown procedure') if n == 0xFFFF else r.take(2 * n).decode('utf-16-le')
        r.u16()  # option flags
        params = []
        while not r.at_end():
            marker = r.data[r.pos]
            if marker in (0x80, 0xFF, 0xFE):  # next call in the same request
                r.pos += 1
                break
            pname = r.take(2 * r.u8()).decode('utf-16-le')
            status = r.u8()
            info = read_type_info(r)
            params.append((pname, read_value(r, info), bool(status & 1)))
        calls.append((name.lower(), params))
    return calls


# ---------------------------------------------------------------- T-SQL text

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
        current.append(piece)
    statements.append((''.join(current), start))
    return [(top_to_limit(s), o) for s, o in statements if s.strip()]


# Pieces of PostgreSQL text that TOP must not be looked for in: strings,
# quoted names, comments.
PG_SKIP_RE = re.compile(r"""'(?:[^']|'')*'?|"(?:[^"]|"")*"?|--[^\n]*|/\*.*?(?:\*/|$)""", re.S)
TOP_RE = re.compile(r'\b(select\s+(?:distinct\s+|all\s+)?)top\s*(?:\(\s*(\d+)\s*\)|(\d+))(?!\s*percent\b)(\s+with\s+ties)?\s+',
                    re.I)


def top_to_limit(statement):
    """T-SQL's SELECT [DISTINCT] TOP n [WITH TIES] as PostgreSQL's LIMIT n (FETCH
    FIRST n ROWS WITH TIES) at the end of that SELECT: the end of the statement,
    or the bracket that closes the subquery. Outside strings, quoted names and
    comments. TOP n PERCENT stays as it is (PostgreSQL then reports it)."""
    while True:
        masked = PG_SKIP_RE.sub(lambda m: 'x' * len(m.group(0)), statement)
        m = TOP_RE.search(masked)
        if not m:
            return statement
        n = m.group(2) or m.group(3)
        # On a line of its own: a line comment at the end must not swallow it.
        tail = '\nFETCH FIRST %s ROWS WITH TIES' % n if m.group(4) else '\nLIMIT %s' % n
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


SESSION_RE = [
    # What a client sends to end a transaction that a failed or cancelled
    # batch may have left open.
    ('rollback_if_open', re.compile(r'\s*if\s+@@trancount\s*>\s*0\s+rollback(?:\s+(?:tran|transaction|work))?\b\s*', re.I)),
    ('set', re.compile(r'\s*set\s+(?!transaction\b)([a-z_]+)\s+(on|off|-?\d+|[a-z_]+)\b\s*', re.I)),
    ('use', re.compile(r'\s*use\s+("(?:[^"]|"")*"|[^\s;]+)\s*', re.I)),
    ('global', re.compile(r'\s*select\s+@@([a-z_]+)\s*(?=$|set\b|use\b|select\b)', re.I)),
    ('begin', re.compile(r'\s*begin\s+tran(?:saction)?\b\s*', re.I)),
    ('commit', re.compile(r'\s*commit(?:\s+(?:tran|transaction|work))?\b\s*', re.I)),
    ('rollback', re.compile(r'\s*rollback(?:\s+(?:tran|transaction|work))?\b\s*', re.I)),
    ('waitfor', re.compile(r"\s*waitfor\s+delay\s+'(\d+):(\d+):(\d+(?:\.\d+)?)'\s*", re.I)),
]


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


# ---------------------------------------------------------------- errors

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
    '22012': (8134, 16, 1, lambda n: 'Divide by zero error encountered.'),
    '22P02': (245, 16, 1, lambda n: 'Conversion failed: %s' % n),
    '22003': (8115, 16, 2, lambda n: 'Arithmetic overflow error converting expression to data type.'),
    '3D000': (911, 16, 1, lambda n: "Database '%s' does not exist. Make sure that the name is entered correctly." % n),
    '42P04': (1801, 16, 3, lambda n: "Database '%s' already exists. Choose a different database name." % n),
    '55006': (5030, 16, 2, lambda n: 'The database could not be exclusively locked to perform the operation.'),
}
# Errors that end only their statement on SQL Server; the others end the batch.
STATEMENT_LEVEL = ('22', '23')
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
        elif code == '2BP01':
            m = re.search(r'cannot drop table (\S+)', message)
            name = m.group(1) if m else name
        return number, severity, state, text(name)
    return 50000, 16, 1, message


class SqlError(Exception):
    def __init__(self, number, severity, state, text, line=1, ends_batch=True):
        super().__init__(text)
        self.number, self.severity, self.state, self.text, self.line = number, severity, state, text, line
        self.ends_batch = ends_batch


# ---------------------------------------------------------------- sessions

class Cancelled(Exception):
    pass


class Session:
    def __init__(self, server, sock):
        self.server = server
        self.sock = sock
        self.packet_size = 4096
        self.inbox = queue.Queue()
        self.attention = threading.Event()
        self.pg = None
        self.database = 'master'
        self.user = ''
        self.password = ''
        self.nocount = False
        self.xact_abort = False
        self.prepared = {}
        self.next_handle = 1
        self.transaction_serial = 0
        self.domains = {}
        self.closed = False

    # -- transport

    def read_exact(self, n):
        data = b''
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def read_loop(self):
        """Reads whole messages into the inbox; an attention cancels the running
        statement at once."""
        try:
            payload = b''
            while True:
                header = self.read_exact(8)
                kind, status, length = header[0], header[1], struct.unpack('>H', header[2:4])[0]
                payload += self.read_exact(max(length - 8, 0))
                if not status & 1:
                    continue
                if kind == PKT_ATTENTION:
                    self.attention.set()
                    pg = self.pg
                    if pg is not None:
                        try:
                            pg.cancel()
                        except Exception:
                            pass
                self.inbox.put((kind, payload))
                payload = b''
        except (EOFError, OSError):
            self.inbox.put(None)

    def send(self, data, kind=PKT_REPLY):
        size = self.packet_size - 8
        pieces = [data[i:i + size] for i in range(0, len(data), size)] or [b'']
        for i, piece in enumerate(pieces):
            last = i == len(pieces) - 1
            header = struct.pack('>BBHHBB', kind, 1 if last else 0, len(piece) + 8, 0, (i + 1) % 256, 0)
            self.sock.sendall(header + piece)

    # -- main loop

    def run(self):
        threading.Thread(target=self.read_loop, daemon=True).start()
        try:
            while True:
                item = self.inbox.get()
                if item is None:
                    break
                kind, payload = item
                if kind == PKT_ATTENTION:
                    self.attention.clear()
                    self.send(done_token(TOK_DONE, DONE_ATTN, curcmd=0))
                    continue
                if kind == PKT_PRELOGIN:
                    self.send(self.prelogin_reply())
                elif kind == PKT_LOGIN7:
                    if not self.login(payload):
                        break
                elif self.pg is None:
                    break
                elif kind == PKT_BATCH:
                    r = Reader(payload)
                    r.skip_all_headers()
                    self.reply(self.run_batch, r.data[r.pos:].decode('utf-16-le', errors='replace'))
                elif kind == PKT_RPC:
                    self.reply(self.run_rpc, payload)
                elif kind == PKT_TRANSACTION:
                    self.reply(self.run_transaction_request, payload)
                else:
                    log('unsupported packet type', kind)
                    break
                if self.pg is not None and self.pg.closed:
                    # The stand-in went away: so does this server's side of the link.
                    break
        except (OSError, EOFError) as e:
            log('session ended:', e)
        finally:
            self.close()

    def close(self):
        if self.closed:
            return
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        if self.pg is not None:
            try:
                self.pg.close()
            except Exception:
                pass

    def reply(self, handler, payload):
        out = []
        try:
            handler(payload, out)
        except (psycopg2.OperationalError, psycopg2.InterfaceError) as e:
            if self.pg is not None and self.pg.closed:
                log('stand-in connection lost:', e)
                return
            raise
        except Exception as e:  # a fault of this server: the client gets it as an error
            log('internal error:', repr(e))
            out = [message_token(TOK_ERROR, 50000, 1, 16, 'test server: %r' % e, 1),
                   done_token(TOK_DONE, DONE_ERROR)]
        data = b''.join(out)
        if self.attention.is_set():
            # The client discards everything up to the acknowledgement, which
            # answers the attention message still in the inbox.
            return
        self.send(data)

    # -- pre-login and login

    def prelogin_reply(self):
        options = [(0, bytes([13, 0, 0x13, 0x88, 0, 0])), (1, b'\x02'), (2, b'\x00'), (3, b''), (4, b'\x00')]
        head_len = 5 * len(options) + 1
        head, body = b'', b''
        for token, data in options:
            head += struct.pack('>BHH', token, head_len + len(body), len(data))
            body += data
        return head + b'\xff' + body

    def login(self, payload):
        def field(index):
            offset, length = struct.unpack('<HH', payload[36 + 4 * index:40 + 4 * index])
            return payload[offset:offset + 2 * length]

        requested = struct.unpack('<I', payload[8:12])[0]
        self.packet_size = min(max(requested, 512), 32767) if requested else 4096
        self.tds_version = min(struct.unpack('<I', payload[4:8])[0], 0x74000004)
        self.user = field(1).decode('utf-16-le')
        self.password = bytes((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4) for b in field(2)).decode('utf-16-le')
        # A login without a database lands in mstest, as for a login whose
        # default database is mstest (ALTER LOGIN ... WITH DEFAULT_DATABASE).
        database = field(8).decode('utf-16-le') or 'mstest'
        try:
            self.pg = self.connect(database)
        except psycopg2.OperationalError as e:
            text = str(e)
            if 'does not exist' in text and 'database' in text:
                msg = 'Cannot open database "%s" requested by the login. The login failed.' % database
                number = 4060
            else:
                msg = "Login failed for user '%s'." % self.user
                number = 18456
            self.send(message_token(TOK_ERROR, number, 1, 14, msg, 1) + done_token(TOK_DONE, DONE_ERROR, curcmd=0))
            return False
        self.database = database
        out = [envchange(1, database, 'master'),
               message_token(TOK_INFO, 5701, 2, 0, "Changed database context to '%s'." % database, 1),
               envchange(7, COLLATION, b''),
               envchange(2, 'us_english', ''),
               message_token(TOK_INFO, 5703, 1, 0, 'Changed language setting to us_english.', 1)]
        ack = bytes([1]) + struct.pack('>I', self.tds_version) + b_varchar('Microsoft SQL Server') + bytes([13, 0, 0x13, 0x88])
        out.append(struct.pack('<BH', TOK_LOGINACK, len(ack)) + ack)
        out.append(envchange(4, str(self.packet_size), str(self.packet_size)))
        out.append(done_token(TOK_DONE, DONE_FINAL, curcmd=0))
        self.send(b''.join(out))
        return True

    def connect(self, database):
        conn = psycopg2.connect(host=self.server.pg_host, port=self.server.pg_port, user=self.user,
                                password=self.password, dbname=database, connect_timeout=10,
                                application_name='tds:' + self.user)
        conn.autocommit = True
        with conn.cursor() as cur:
            cur.execute("SET client_min_messages = warning")
        return conn

    # -- transactions

    def in_transaction(self):
        return self.pg.get_transaction_status() in (psycopg2.extensions.TRANSACTION_STATUS_INTRANS,
                                                    psycopg2.extensions.TRANSACTION_STATUS_INERROR)

    def descriptor(self):
        return struct.pack('<Q', self.transaction_serial)

    def transaction_changes(self, was_in, out, rolled_back=False):
        now_in = self.in_transaction()
        if was_in and (not now_in or rolled_back):
            out.append(envchange(10 if rolled_back else 9, b'', self.descriptor()))
        if now_in and (not was_in or rolled_back):
            self.transaction_serial += 1
            out.append(envchange(8, self.descriptor(), b''))

    def pg_run(self, sql):
        with self.pg.cursor() as cur:
            cur.execute(sql)

    def run_transaction_request(self, payload, out):
        r = Reader(payload)
        r.skip_all_headers()
        request = r.u16()
        was_in = self.in_transaction()
        if request == 5:  # begin
            if not was_in:
                self.pg_run('BEGIN')
            self.transaction_changes(was_in, out)
        elif request in (7, 8):  # commit, rollback
            r.take(2 * r.u8())
            begin_again = not r.at_end() and r.u8() == 1
            if was_in:
                self.pg_run('COMMIT' if request == 7 else 'ROLLBACK')
            self.transaction_changes(was_in, out, rolled_back=request == 8 and was_in)
            if begin_again:
                was_in = self.in_transaction()
                self.pg_run('BEGIN')
                self.transaction_changes(was_in, out)
        out.append(done_token(TOK_DONE, DONE_FINAL, curcmd=0))

    # -- statements

    def run_batch(self, text, out, params=None, in_proc=False):
        """Runs every statement of the text; tokens go to out. True without error."""
        done = TOK_DONEINPROC if in_proc else TOK_DONE
        statements = translate(text, params)
        ok = True
        count = len(statements)
        if count == 0:
            if not in_proc:
                out.append(done_token(done, DONE_FINAL))
            return True
        for index, (statement, offset) in enumerate(statements):
            more = DONE_MORE if index + 1 < count or in_proc else 0
            base_line = text.count('\n', 0, offset + leading_offset(statement)) + 1
            try:
                self.run_statement(statement.lstrip(), base_line, out, done, more)
            except SqlError as e:
                ok = False
                out.append(message_token(TOK_ERROR, e.number, e.state, e.severity, e.text, e.line))
                status = DONE_ERROR | (DONE_INXACT if self.in_transaction() else 0)
                if e.ends_batch or index + 1 == count:
                    out.append(done_token(done, status | (DONE_MORE if in_proc else 0)))
                    break
                out.append(done_token(done, status | DONE_MORE))
            except Cancelled:
                return False
        return ok

    def run_statement(self, statement, base_line, out, done, more):
        commands, rest = session_commands(statement)
        for kind, m in commands:
            self.session_command(kind, m, out, done, DONE_MORE if rest.strip() else more, base_line)
        if rest.strip():
            self.run_sql(rest, base_line + statement[:len(statement) - len(rest)].count('\n'), out, done, more)

    def session_command(self, kind, m, out, done, more, line):
        was_in = self.in_transaction()
        if kind == 'set':
            option, value = m.group(1).lower(), m.group(2).lower()
            if option == 'nocount':
                self.nocount = value == 'on'
            elif option == 'xact_abort':
                self.xact_abort = value == 'on'
        elif kind == 'use':
            name = m.group(1)
            name = name[1:-1].replace('""', '"') if name.startswith('"') else name
            if name != self.database:
                if was_in:
                    raise SqlError(3902, 16, 1, 'USE is not allowed inside a transaction here.', line)
                try:
                    conn = self.connect(name)
                except psycopg2.OperationalError:
                    raise SqlError(911, 16, 1, "Database '%s' does not exist. Make sure that the name is "
                                   "entered correctly." % name, line)
                old = self.database
                self.pg.close()
                self.pg, self.database, self.domains = conn, name, {}
                out.append(envchange(1, name, old))
                out.append(message_token(TOK_INFO, 5701, 1, 0, "Changed database context to '%s'." % name, line))
        elif kind == 'global':
            name = m.group(1).lower()
            values = {'spid': ('int', self.pg.get_backend_pid() % 32000 + 51),
                      'trancount': ('int', 1 if was_in else 0),
                      'version': ('ntext', 'Microsoft SQL Server 2016 (test server in front of PostgreSQL)'),
                      'servername': ('nvarchar', SERVER_NAME)}
            if name not in values:
                raise SqlError(137, 15, 2, 'Must declare the scalar variable "@@%s".' % name, line)
            col = Column('', values[name][0], 128)
            out.append(colmetadata([col]) + bytes([TOK_ROW]) + col.value(values[name][1]))
            out.append(done_token(done, more | (0 if self.nocount else DONE_COUNT), 1))
            return
        elif kind == 'begin':
            self.pg_run('BEGIN' if not was_in else 'SELECT 1')
        elif kind == 'rollback_if_open':
            if was_in:
                self.pg_run('ROLLBACK')
        elif kind in ('commit', 'rollback'):
            if not was_in:
                raise SqlError(3902 if kind == 'commit' else 3903, 16, 1,
                               'The %s TRANSACTION request has no corresponding BEGIN TRANSACTION.' % kind.upper(),
                               line)
            self.pg_run(kind.upper())
        elif kind == 'waitfor':
            seconds = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
            self.execute_pg('SELECT pg_sleep(%r)' % seconds, line)
        self.transaction_changes(was_in, out, rolled_back=kind in ('rollback', 'rollback_if_open') and was_in)
        out.append(done_token(done, more | (DONE_INXACT if self.in_transaction() else 0)))

    def execute_pg(self, sql, line):
        """Runs one statement on the stand-in; a failure becomes SQL Server's error."""
        cur = self.pg.cursor()
        savepoint = self.in_transaction()
        try:
            if savepoint:
                cur.execute('SAVEPOINT tds_statement')
            cur.execute(sql)
            if savepoint:
                rows = cur.fetchall() if cur.description is not None else None
                desc, rowcount, status = cur.description, cur.rowcount, cur.statusmessage
                cur.execute('RELEASE SAVEPOINT tds_statement')
                return desc, rows, rowcount, status
            rows = cur.fetchall() if cur.description is not None else None
            return cur.description, rows, cur.rowcount, cur.statusmessage
        except psycopg2.Error as e:
            if self.pg.closed:
                raise psycopg2.OperationalError(str(e))
            if e.pgcode == '57014' and self.attention.is_set():
                raise Cancelled()
            number, severity, state, text = map_error(e, self.pg.get_backend_pid() % 32000 + 51)
            position = getattr(e.diag, 'statement_position', None)
            if position and position.isdigit():
                line += sql.count('\n', 0, int(position) - 1)
            ends_batch = not (e.pgcode or '').startswith(STATEMENT_LEVEL)
            if savepoint:
                if self.xact_abort or e.pgcode in TRANSACTION_LEVEL:
                    self.pg_run('ROLLBACK')
                    ends_batch = True
                else:
                    # SQL Server undoes only the failed statement and keeps the transaction.
                    self.pg_run('ROLLBACK TO SAVEPOINT tds_statement')
            raise SqlError(number, severity, state, text, line, ends_batch)
        finally:
            cur.close()

    def run_sql(self, sql, line, out, done, more):
        if self.attention.is_set():
            raise Cancelled()
        was_in = self.in_transaction()
        sql, locks = table_hints(sql)
        try:
            if was_in:
                # Outside a transaction the hint's locks end with the statement.
                for table, mode in locks:
                    self.execute_pg('LOCK TABLE %s IN %s MODE' % (table, mode), line)
            desc, rows, rowcount, status = self.execute_pg(sql, line)
        except SqlError:
            self.transaction_changes(was_in, out, rolled_back=was_in and not self.in_transaction())
            raise
        self.transaction_changes(was_in, out, rolled_back=was_in and status == 'ROLLBACK')
        flags = more | (DONE_INXACT if self.in_transaction() else 0)
        if desc is not None:
            columns = self.describe(desc, rows)
            out.append(colmetadata(columns))
            for row in rows:
                out.append(bytes([TOK_ROW]) + b''.join(c.value(v) for c, v in zip(columns, row)))
            out.append(done_token(done, flags | (0 if self.nocount else DONE_COUNT), len(rows), 0xC1))
            return
        verb = (status or '').split(' ')[0]
        counted = verb in ('INSERT', 'UPDATE', 'DELETE', 'MERGE', 'SELECT', 'COPY') and rowcount >= 0
        out.append(done_token(done, flags | (DONE_COUNT if counted and not self.nocount else 0),
                              rowcount if counted else 0, 0xC3 if verb == 'INSERT' else 0xC5
                              if verb == 'UPDATE' else 0xC4 if verb == 'DELETE' else 0xC1))

    def column_domain(self, column):
        """Name of the declared type of a table column the result comes from."""
        key = (getattr(column, 'table_oid', None), getattr(column, 'table_column', None))
        if not key[0] or not key[1]:
            return ''
        if key not in self.domains:
            with self.pg.cursor() as cur:
                cur.execute('SELECT t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid '
                            'WHERE a.attrelid = %s AND a.attnum = %s', key)
                row = cur.fetchone()
            self.domains[key] = row[0] if row else ''
        return self.domains[key]

    def describe(self, desc, rows):
        columns = []
        for i, d in enumerate(desc):
            oid, name = d.type_code, d.name if d.name != '?column?' else ''
            if oid == OID_INT4:
                c = Column(name, 'int')
            elif oid in (OID_INT8, OID_OID):
                c = Column(name, 'bigint')
            elif oid == OID_INT2:
                c = Column(name, 'smallint')
            elif oid == OID_BOOL:
                c = Column(name, 'bit')
            elif oid == OID_FLOAT8:
                c = Column(name, 'float')
            elif oid == OID_FLOAT4:
                c = Column(name, 'real')
            elif oid == OID_MONEY:
                c = Column(name, 'money')
            elif oid == OID_NUMERIC:
                if self.column_domain(d) == 'money':
                    c = Column(name, 'money')
                elif d.precision and d.precision <= 1000:
                    # numeric(p, s); an unconstrained one (an aggregate's
                    # result) is reported with precision and scale 65535.
                    c = Column(name, 'decimal', precision=min(d.precision, 38), scale=d.scale or 0)
                else:
                    # An unconstrained number: as many decimals as its values have.
                    scale = 0
                    for row in rows:
                        v = row[i]
                        if isinstance(v, decimal.Decimal) and v.is_finite():
                            scale = max(scale, -v.as_tuple().exponent)
                    c = Column(name, 'decimal', precision=38, scale=min(scale, 18))
            elif oid in (OID_TIMESTAMP, OID_TIMESTAMPTZ):
                c = Column(name, 'datetime')
            elif oid == OID_DATE:
                c = Column(name, 'date')
            elif oid == OID_BYTEA:
                c = Column(name, 'varbinary')
            elif oid in (OID_VARCHAR, OID_BPCHAR) and d.internal_size and 0 < d.internal_size <= 4000:
                # psycopg2 gives the declared length of varchar(n) and char(n) as internal_size.
                c = Column(name, 'nvarchar' if oid == OID_VARCHAR else 'nchar', d.internal_size)
            elif oid in (OID_NAME, OID_CHAR):
                c = Column(name, 'nvarchar', 128)
            else:
                c = Column(name, 'ntext')
            columns.append(c)
        return columns

    # -- remote procedure calls

    def run_rpc(self, payload, out):
        try:
            calls = read_rpc(payload)
        except (ValueError, struct.error, UnicodeDecodeError) as e:
            out.append(message_token(TOK_ERROR, 8009, 1, 16, 'The incoming RPC request is incorrect: %s' % e, 1))
            out.append(done_token(TOK_DONE, DONE_ERROR))
            return
        for number, (name, params) in enumerate(calls):
            last = number + 1 == len(calls)
            status, returns = 0, []
            try:
                status, returns = self.call(name, params, out)
            except SqlError as e:
                out.append(message_token(TOK_ERROR, e.number, e.state, e.severity, e.text, e.line, name))
                status = 1
            except Cancelled:
                return
            out.append(struct.pack('<Bi', TOK_RETURNSTATUS, status))
            for ordinal, col, value in returns:
                body = (struct.pack('<H', ordinal) + b_varchar('') + b'\x01' + struct.pack('<IH', 0, 1)
                        + col.type_info() + col.value(value))
                out.append(bytes([TOK_RETURNVALUE]) + body)
            out.append(done_token(TOK_DONEPROC, (0 if last else DONE_MORE) | (DONE_ERROR if status else 0)))

    def call(self, name, params, out):
        values = [p[1] for p in params]
        handle_col = Column('', 'int')

        def run(text, defs, args):
            names = [m.group(1).lower() for m in re.finditer(r'(@[A-Za-z0-9_]+)\s', (defs or '') + ' ')]
            bound = {n: v for n, v in zip(names, args)}
            for pname, value, _ in params:
                if pname and pname.lower() not in bound:
                    bound[pname.lower()] = value
            return self.run_batch(text or '', out, bound, in_proc=True)

        if name == 'sp_executesql':
            ok = run(values[0], values[1] if len(values) > 1 else '', values[2:])
            return (0 if ok else 1), []
        if name in ('sp_prepare', 'sp_prepexec'):
            handle = self.next_handle
            self.next_handle += 1
            self.prepared[handle] = (values[2], values[1])
            ok = True
            if name == 'sp_prepexec':
                ok = run(values[2], values[1], values[3:])
            return (0 if ok else 1), [(0, handle_col, handle)]
        if name == 'sp_execute':
            if values[0] not in self.prepared:
                raise SqlError(8179, 16, 2, 'Could not find prepared statement with handle %s.' % values[0])
            text, defs = self.prepared[values[0]]
            return (0 if run(text, defs, values[1:]) else 1), []
        if name == 'sp_unprepare':
            self.prepared.pop(values[0], None)
            return 0, []
        if name == 'sp_pkeys':
            named = {p[0].lower(): p[1] for p in params}
            table = named.get('@table_name', values[0] if values else '')
            table = table.strip('"[]') if table else table
            sql = ("SELECT current_database()::varchar(128) AS TABLE_QUALIFIER, n.nspname::varchar(128) AS TABLE_OWNER, "
                   "c.relname::varchar(128) AS TABLE_NAME, a.attname::varchar(128) AS COLUMN_NAME, "
                   "(array_position(i.indkey::int2[], a.attnum))::int2 AS KEY_SEQ, ic.relname::varchar(128) AS PK_NAME "
                   "FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid JOIN pg_class ic ON ic.oid = i.indexrelid "
                   "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON a.attrelid = c.oid "
                   "AND a.attnum = ANY(i.indkey) WHERE i.indisprimary AND lower(c.relname) = lower(%s) "
                   "AND n.nspname NOT IN ('pg_catalog', 'information_schema') ORDER BY 1, 2, 3, 5"
                   % pg_literal(table))
            self.run_sql(sql, 1, out, TOK_DONEINPROC, DONE_MORE)
            return 0, []
        raise SqlError(2812, 16, 62, "Could not find stored procedure '%s'." % name)


class Server:
    def __init__(self, args):
        self.pg_host = args.pg_host
        self.pg_port = args.pg_port
        self.pg_data = args.pg_data
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(('127.0.0.1', args.port))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]

    def serve(self):
        while True:
            sock, _ = self.listener.accept()
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=Session(self, sock).run, daemon=True).start()

    def watch_cluster(self):
        """Ends the process once the stand-in has been gone for two minutes."""
        missing_since = None
        while True:
            time.sleep(2)
            running = os.path.exists(os.path.join(self.pg_data, 'postmaster.pid'))
            if running:
                missing_since = None
            elif missing_since is None:
                missing_since = time.monotonic()
            elif time.monotonic() - missing_since > 120:
                log('the stand-in is gone: stopping')
                os._exit(0)


def main():
    global verbose
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--port-file', required=True)
    parser.add_argument('--pg-host', required=True)
    parser.add_argument('--pg-port', type=int, required=True)
    parser.add_argument('--pg-data', required=True)
    parser.add_argument('--verbose', action='store_true')
    args = parser.parse_args()
    verbose = args.verbose
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    try:
        server = Server(args)
    except OSError:
        if not args.port:
            raise
        args.port = 0  # taken after all: any free port
        server = Server(args)
    with open(args.port_file + '.tmp', 'w') as f:
        f.write('%d\n' % server.port)
    os.replace(args.port_file + '.tmp', args.port_file)
    threading.Thread(target=server.watch_cluster, daemon=True).start()
    server.serve()


if __name__ == '__main__':
    main()

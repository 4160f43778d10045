# SPDX-License-Identifier: GPL-3.0-or-later
"""TDS 7.4 on the wire for the test server (tds_server.py): packet and token
numbers, the data types, the tokens the server writes (DONE, ERROR/INFO,
ENVCHANGE, COLMETADATA and the row values of a result column) and the reader
of the parameters of an RPC request. Knows nothing of PostgreSQL."""

import datetime
import decimal
import struct
import uuid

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

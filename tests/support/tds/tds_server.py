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
send are answered here (SET options, USE, SELECT @@SPID, @@TRANCOUNT and
@@OPTIONS, WAITFOR DELAY, BEGIN TRAN, SAVE TRAN and the rollback to a
savepoint, [name] quoting, N'' literals), and those of a class's set-up
script (CREATE LOGIN, CREATE USER ... WITH DEFAULT_SCHEMA, GRANT ... ON
SCHEMA::, IF [NOT] EXISTS, EXEC('...'), a DDL trigger that is accepted and
ignored). A login is a PostgreSQL role; SQL Server's schemas are schemas
(dbo holds the shared tables; a learner owns a schema of their own name).

The protocol encoding is in tds_protocol.py, the T-SQL to PostgreSQL
translation in tds_translate.py, the error mapping in tds_errors.py; this
file is the SQL Server facade (one session per connection) and the server.

Usage: tds_server.py --pg-host DIR --pg-port N --port-file FILE [--port N [--fixed-port]]
The chosen port is written to FILE once the server listens; without
--fixed-port a taken --port makes the server take any free one. The server
stops on SIGTERM, and by itself when the stand-in's data folder
(--pg-data) has had no running cluster for two minutes.
"""

import argparse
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

import psycopg2
import psycopg2.extensions

# The server runs from the source tree: its modules leave no __pycache__ there.
sys.dont_write_bytecode = True

# The server's parts, beside this file: Python puts the script's own folder
# first on sys.path, so they are found from any working directory.
from tds_errors import STATEMENT_LEVEL, TRANSACTION_LEVEL, SqlError, map_error, privilege_error
from tds_protocol import (COLLATION, DONE_ATTN, DONE_COUNT, DONE_ERROR, DONE_FINAL, DONE_INXACT, DONE_MORE,
                          PKT_ATTENTION, PKT_BATCH, PKT_LOGIN7, PKT_PRELOGIN, PKT_REPLY, PKT_RPC, PKT_TRANSACTION,
                          SERVER_NAME, TOK_DONE, TOK_DONEINPROC, TOK_DONEPROC, TOK_ERROR, TOK_INFO, TOK_LOGINACK,
                          TOK_RETURNSTATUS, TOK_RETURNVALUE, TOK_ROW, Column, Reader, b_varchar, colmetadata,
                          done_token, envchange, message_token, read_rpc)
from tds_translate import (EXEC_TEXT_RE, IF_EXISTS_RE, called_procedure, class_statement, closing_bracket, create_procedure,
                           exec_result_lookup, execute_as_statements, is_ddl_trigger, leading_offset, pg_literal, procedure_rights,
                           revert_statements, session_commands, table_hints, translate, try_catch_parts,
                           without_leading_comments)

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


# ---------------------------------------------------------------- sessions

# A statement whose rows are sent as they are read (Session.stream_select).
STREAMED_RE = re.compile(r'\s*SELECT\b', re.I)
INTO_RE = re.compile(r'\bINTO\b|\bFOR\s+(UPDATE|SHARE|NO\s+KEY|KEY)\b', re.I)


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
        # Savepoints as (transaction serial, name): only those of the
        # transaction that is open now count.
        self.savepoints = []
        self.domains = {}
        self.closed = False
        # The error a CATCH block handles while its statements run (THROW
        # passes it on).
        self.catching = None
        self.reply_out = None
        self.packets_sent = 0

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

    def send(self, data, kind=PKT_REPLY, first=1):
        size = self.packet_size - 8
        pieces = [data[i:i + size] for i in range(0, len(data), size)] or [b'']
        for i, piece in enumerate(pieces):
            last = i == len(pieces) - 1
            header = struct.pack('>BBHHBB', kind, 1 if last else 0, len(piece) + 8, 0, (first + i) % 256, 0)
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
        # A long result sends its packets while its rows are read (flush);
        # the rest of the message follows at the end.
        self.reply_out, self.packets_sent = out, 0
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
        self.reply_out = None
        if self.attention.is_set():
            # The client discards everything up to the acknowledgement, which
            # answers the attention message still in the inbox; a message
            # begun is ended first.
            if self.packets_sent:
                self.send(data, first=self.packets_sent + 1)
            return
        self.send(data, first=self.packets_sent + 1)

    def flush(self, out):
        """Sends the whole packets of what out holds as the first ones of the
        reply's message, keeping the rest in out; only for the reply's own out."""
        if out is not self.reply_out or self.attention.is_set():
            return
        size = self.packet_size - 8
        data = b''.join(out)
        whole = (len(data) - 1) // size * size
        if whole <= 0:
            return
        for start in range(0, whole, size):
            self.packets_sent += 1
            header = struct.pack('>BBHHBB', PKT_REPLY, 0, size + 8, 0, self.packets_sent % 256, 0)
            self.sock.sendall(header + data[start:start + size])
        out[:] = [data[whole:]]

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
        if is_ddl_trigger(text):
            # The stand-in has no DDL triggers: the trigger a class's set-up
            # creates is accepted, and rights refuse what it refuses (see
            # privilege_error in tds_errors.py).
            out.append(done_token(done, (DONE_MORE if in_proc else 0)
                                  | (DONE_INXACT if self.in_transaction() else 0)))
            return True
        procedure = create_procedure(text)
        if procedure is not None:
            return self.run_procedure_batch(procedure, out, in_proc)
        parts = try_catch_parts(text)
        if len(parts) > 1:
            return self.run_try_catch(text, parts, out, params, in_proc)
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
                for number, severity, state, text, proc in e.leading:
                    out.append(message_token(TOK_ERROR, number, state, severity, text, e.line, proc))
                out.append(message_token(TOK_ERROR, e.number, e.state, e.severity, e.text, e.line))
                status = DONE_ERROR | (DONE_INXACT if self.in_transaction() else 0)
                if e.ends_batch or index + 1 == count:
                    out.append(done_token(done, status | (DONE_MORE if in_proc else 0)))
                    break
                out.append(done_token(done, status | DONE_MORE))
            except Cancelled:
                return False
        return ok

    def run_procedure_batch(self, sql, out, in_proc):
        """A batch that creates or alters a procedure: one statement (its
        PostgreSQL form, tds_translate.create_procedure)."""
        done = TOK_DONEINPROC if in_proc else TOK_DONE
        try:
            self.execute_pg(sql, 1)
        except SqlError as e:
            out.append(message_token(TOK_ERROR, e.number, e.state, e.severity, e.text, e.line))
            out.append(done_token(done, DONE_ERROR | (DONE_INXACT if self.in_transaction() else 0)
                                  | (DONE_MORE if in_proc else 0)))
            return False
        out.append(done_token(done, (DONE_INXACT if self.in_transaction() else 0) | (DONE_MORE if in_proc else 0)))
        return True

    def impersonation(self, kind, m, line):
        """EXECUTE AS USER|LOGIN = N'name' and REVERT (tds_translate's
        execute_as_statements and revert_statements)."""
        if kind == 'revert':
            for statement in revert_statements():
                self.execute_pg(statement, line)
            return
        name = m.group(2).replace("''", "'")
        _, rows, _, _ = self.execute_pg('SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname = %s AND rolcanlogin'
                                        % pg_literal(name), line)
        try:
            if not rows[0][0]:
                raise SqlError(15517, 16, 1, '')
            for statement in execute_as_statements(name):
                self.execute_pg(statement, line)
        except SqlError:
            raise SqlError(15517, 16, 1, 'Cannot execute as the database principal because the principal "%s" does '
                           'not exist, this type of principal cannot be impersonated, or you do not have permission.'
                           % name, line, False)

    def run_try_catch(self, text, parts, out, params, in_proc):
        """A batch with BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH: the
        first error in a TRY block is not sent; its CATCH block runs instead
        (ERROR_MESSAGE() and the like read the error, THROW passes it on).
        Without an error the CATCH block is skipped."""
        done = TOK_DONEINPROC if in_proc else TOK_DONE
        statements = []
        for start, end, part in parts:
            statements += [(s, start + o, part) for s, o in translate(text[start:end], params)]
        ok = True
        caught = None
        for statement, offset, part in statements:
            if part == 'try' and caught is not None or part == 'catch' and caught is None:
                continue
            base_line = text.count('\n', 0, offset + leading_offset(statement)) + 1
            self.catching = caught if part == 'catch' else None
            try:
                self.run_statement(statement.lstrip(), base_line, out, done, DONE_MORE)
            except SqlError as e:
                if part == 'try':
                    caught = e
                    self.error_context(e)
                    # The block ends at its first error (the loop skips the
                    # rest of it); the CATCH block runs next.
                    continue
                ok = False
                for number, severity, state, message, proc in e.leading:
                    out.append(message_token(TOK_ERROR, number, state, severity, message, e.line, proc))
                out.append(message_token(TOK_ERROR, e.number, e.state, e.severity, e.text, e.line))
                out.append(done_token(done, DONE_ERROR | DONE_MORE | (DONE_INXACT if self.in_transaction() else 0)))
                if e.ends_batch:
                    break
            except Cancelled:
                return False
            finally:
                self.catching = None
        if not in_proc:
            out.append(done_token(done, DONE_INXACT if self.in_transaction() else 0))
        return ok

    def error_context(self, e):
        """What ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_SEVERITY(),
        ERROR_STATE() and ERROR_LINE() answer in the CATCH block (see
        pg_fixture.sql)."""
        with self.pg.cursor() as cur:
            cur.execute("SELECT set_config('tds.error_number', %s, false), set_config('tds.error_message', %s, false), "
                        "set_config('tds.error_severity', %s, false), set_config('tds.error_state', %s, false), "
                        "set_config('tds.error_line', %s, false)",
                        (str(e.number), e.text, str(e.severity), str(e.state), str(e.line)))

    def run_statement(self, statement, base_line, out, done, more):
        # Comments before a statement (a script's notes) hide no session command.
        uncommented = without_leading_comments(statement)
        if uncommented.strip():
            base_line += statement[:len(statement) - len(uncommented)].count('\n')
            statement = uncommented
        commands, rest = session_commands(statement)
        for kind, m in commands:
            self.session_command(kind, m, out, done, DONE_MORE if rest.strip() else more, base_line)
        if rest.strip():
            line = base_line + statement[:len(statement) - len(rest)].count('\n')
            if self.exec_result(rest, line, out, done, more):
                return
            if not self.run_class_statement(rest, line, out, done, more):
                self.run_sql(rest, line, out, done, more)

    def exec_result(self, sql, line, out, done, more):
        """A call of a procedure that runs a statement it reads (marked by
        tds_translate.EXEC_RESULT_MARK): the function gives the text with
        its owner's rights, and the text runs here as a batch inside the
        call, its rows sent to the caller. False for any other statement."""
        call = called_procedure(sql)
        if call is None:
            return False
        schema, name, args = call
        _, rows, _, _ = self.execute_pg(exec_result_lookup(schema, name), line)
        if not rows:
            return False
        _, rows, _, _ = self.execute_pg('SELECT %s(%s)' % (rows[0][0], args), line)
        text = rows[0][0] if rows else None
        if text:
            self.run_batch(text, out, in_proc=True)
        out.append(done_token(done, more | (DONE_INXACT if self.in_transaction() else 0)))
        return True

    def run_class_statement(self, sql, line, out, done, more):
        """Runs a statement of a class's set-up script (IF [NOT] EXISTS (query)
        statement, EXEC('text'), logins, users, rights); False for any other."""
        text = without_leading_comments(sql)
        m = IF_EXISTS_RE.match(text)
        if m:
            end = closing_bracket(text, m.end())
            if end is None:
                return False
            _, rows, _, _ = self.execute_pg('SELECT EXISTS (%s)' % text[m.end():end], line)
            rest = text[end + 1:]
            if bool(rows[0][0]) != bool(m.group(1)) and rest.strip():
                self.run_statement(rest.lstrip(), line, out, done, more)
            else:
                out.append(done_token(done, more | (DONE_INXACT if self.in_transaction() else 0)))
            return True
        m = EXEC_TEXT_RE.match(text)
        if m:
            # Dynamic SQL runs as a batch of its own (CREATE SCHEMA must be
            # the only statement of its batch).
            inner = (m.group(1) or m.group(2))[1:-1].replace("''", "'")
            self.run_batch(inner, out, in_proc=True)
            out.append(done_token(done, more | (DONE_INXACT if self.in_transaction() else 0)))
            return True
        found = class_statement(text, self.database, self.user)
        if found is None:
            return False
        statements, absent = found
        if absent:
            kind, name = absent
            view = 'sys.server_principals' if kind == 'login' else 'sys.database_principals'
            _, rows, _, _ = self.execute_pg('SELECT count(*) FROM %s WHERE name = %s' % (view, pg_literal(name)), line)
            if rows[0][0]:
                if kind == 'login':
                    raise SqlError(15025, 16, 1, "The server principal '%s' already exists." % name, line, False)
                raise SqlError(15023, 16, 1, "User, group, or role '%s' already exists in the current database."
                               % name, line, False)
        for statement in statements:
            self.execute_pg(statement, line)
        out.append(done_token(done, more | (DONE_INXACT if self.in_transaction() else 0)))
        return True

    def session_command(self, kind, m, out, done, more, line):
        was_in = self.in_transaction()
        if kind in ('execute_as', 'revert'):
            self.impersonation(kind, m, line)
        elif kind == 'set':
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
                      'options': ('int', (512 if self.nocount else 0) | (16384 if self.xact_abort else 0)),
                      'version': ('ntext', 'Microsoft SQL Server 2016 (test server in front of PostgreSQL)'),
                      'servername': ('nvarchar', SERVER_NAME)}
            if name not in values:
                raise SqlError(137, 15, 2, 'Must declare the scalar variable "@@%s".' % name, line)
            col = Column('', values[name][0], 128)
            out.append(colmetadata([col]) + bytes([TOK_ROW]) + col.value(values[name][1]))
            out.append(done_token(done, more | (0 if self.nocount else DONE_COUNT), 1))
            return
        elif kind == 'xact_state':
            # -1: a transaction the server no longer commits (see execute_pg).
            status = self.pg.get_transaction_status()
            state = -1 if status == psycopg2.extensions.TRANSACTION_STATUS_INERROR else 1 if was_in else 0
            col = Column('', 'smallint', 2)
            out.append(colmetadata([col]) + bytes([TOK_ROW]) + col.value(state))
            out.append(done_token(done, more | (0 if self.nocount else DONE_COUNT), 1))
            return
        elif kind == 'begin':
            self.pg_run('BEGIN' if not was_in else 'SELECT 1')
        elif kind == 'save':
            if not was_in:
                raise SqlError(628, 16, 1, 'Cannot issue SAVE TRANSACTION when there is no active transaction.', line)
            name = m.group(1)
            self.pg_run('SAVEPOINT "%s"' % name)
            self.savepoints = [(serial, n) for serial, n in self.savepoints
                               if serial == self.transaction_serial and n != name] + [(self.transaction_serial, name)]
        elif kind == 'rollback_to':
            name = m.group(1)
            if not was_in:
                raise SqlError(3903, 16, 1, 'The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.',
                               line)
            names = [n for serial, n in self.savepoints if serial == self.transaction_serial]
            if name not in names:
                raise SqlError(6401, 16, 1, 'Cannot roll back %s. No transaction or savepoint of that name was found.'
                               % name, line)
            # The savepoint stays, as on SQL Server; later ones go.
            self.pg_run('ROLLBACK TO SAVEPOINT "%s"' % name)
            self.savepoints = [(self.transaction_serial, n) for n in names[:names.index(name) + 1]]
        elif kind == 'rollback_if_open':
            if was_in:
                self.pg_run('ROLLBACK')
        elif kind in ('commit', 'rollback'):
            if not was_in:
                raise SqlError(3902 if kind == 'commit' else 3903, 16, 1,
                               'The %s TRANSACTION request has no corresponding BEGIN TRANSACTION.' % kind.upper(),
                               line)
            self.pg_run(kind.upper())
        elif kind == 'throw':
            if m.group(1):
                raise SqlError(int(m.group(1)), 16, int(m.group(3)), m.group(2).replace("''", "'"), line)
            if self.catching is None:
                raise SqlError(10704, 15, 1, 'To rethrow an error, a THROW statement must be used inside a CATCH '
                               'block. Insert the THROW statement inside a CATCH block, or add error parameters to '
                               'the THROW statement.', line)
            e = self.catching
            raise SqlError(e.number, e.severity, e.state, e.text, e.line)
        elif kind == 'waitfor':
            seconds = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
            self.execute_pg('SELECT pg_sleep(%r)' % seconds, line)
        self.transaction_changes(was_in, out, rolled_back=kind in ('rollback', 'rollback_if_open') and was_in)
        out.append(done_token(done, more | (DONE_INXACT if self.in_transaction() else 0)))

    def execute_pg(self, sql, line):
        """Runs one statement on the stand-in; a failure becomes SQL Server's error."""
        if self.pg.get_transaction_status() == psycopg2.extensions.TRANSACTION_STATUS_INERROR:
            raise SqlError(3930, 16, 1, 'The current transaction cannot be committed and cannot support operations '
                           'that write to the log file. Roll back the transaction.', line, True)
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
            raise self.failure(e, sql, line, savepoint)
        finally:
            cur.close()

    def failure(self, e, sql, line, savepoint, shift=0):
        """SQL Server's error for a failure of the stand-in on sql (which
        ran shift characters into the text PostgreSQL got), the statement's
        savepoint undone where it has one."""
        try:
            if self.pg.closed:
                return psycopg2.OperationalError(str(e))
            if e.pgcode == '57014' and self.attention.is_set():
                # A cancelled statement undoes itself; its transaction stays.
                if savepoint:
                    self.pg_run('ROLLBACK TO SAVEPOINT tds_statement')
                return Cancelled()
            number, severity, state, text = map_error(e, self.pg.get_backend_pid() % 32000 + 51)
            position = getattr(e.diag, 'statement_position', None)
            if position and position.isdigit():
                line += sql.count('\n', 0, max(int(position) - 1 - shift, 0))
            ends_batch = not (e.pgcode or '').startswith(STATEMENT_LEVEL)
            if savepoint:
                if self.xact_abort:
                    # The transaction is doomed: it stays open until the
                    # client rolls it back, and nothing more runs in it.
                    ends_batch = True
                elif e.pgcode in TRANSACTION_LEVEL:
                    self.pg_run('ROLLBACK')
                    ends_batch = True
                else:
                    # SQL Server undoes only the failed statement and keeps the transaction.
                    self.pg_run('ROLLBACK TO SAVEPOINT tds_statement')
            if e.pgcode == '42501':
                refusal = privilege_error(e, sql, self.database, self.object_schema, line)
                if refusal.ends_transaction and self.in_transaction():
                    # The guarding trigger's ROLLBACK.
                    self.pg_run('ROLLBACK')
                return refusal
            return SqlError(number, severity, state, text, line, ends_batch)
        except psycopg2.Error as again:
            return again

    def object_schema(self, name, only_foreign):
        """The schema of the table or view called name that an unqualified
        name finds first (with only_foreign, among those the login does not
        own); dbo when none is found."""
        with self.pg.cursor() as cur:
            cur.execute("SELECT n.nspname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                        "ON n.oid = c.relnamespace WHERE c.relname = %s AND c.relkind IN ('r', 'p', 'v') "
                        "AND (NOT %s OR NOT pg_catalog.pg_has_role(c.relowner, 'USAGE')) "
                        "ORDER BY array_position(current_schemas(false), n.nspname::text) NULLS LAST LIMIT 1",
                        (name, only_foreign))
            row = cur.fetchone()
        return row[0] if row else 'dbo'

    def run_sql(self, sql, line, out, done, more):
        if self.attention.is_set():
            raise Cancelled()
        was_in = self.in_transaction()
        sql, locks = table_hints(sql)
        if not was_in and out is self.reply_out and STREAMED_RE.match(sql) and not INTO_RE.search(sql):
            self.stream_select(sql, line, out, done, more)
            return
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

    def stream_select(self, sql, line, out, done, more):
        """A SELECT outside a transaction, read through a cursor of the
        stand-in and sent a batch of rows at a time as SQL Server sends rows
        as it finds them: the client has the first ones before the last is
        read, and an error part-way comes after the rows before it."""
        prefix = 'DECLARE tds_stream NO SCROLL CURSOR FOR '
        cur = self.pg.cursor()
        count = 0
        columns = None
        try:
            cur.execute('BEGIN')
            cur.execute(prefix + sql)
            size = 500
            while True:
                if self.attention.is_set():
                    raise psycopg2.extensions.QueryCanceledError('canceled')
                cur.execute('FETCH %d FROM tds_stream' % size)
                rows = cur.fetchall()
                if columns is None:
                    columns = self.describe(cur.description, rows)
                    out.append(colmetadata(columns))
                for row in rows:
                    out.append(bytes([TOK_ROW]) + b''.join(c.value(v) for c, v in zip(columns, row)))
                count += len(rows)
                if len(rows) < size:
                    break
                self.flush(out)
                size = 5000
            cur.execute('CLOSE tds_stream')
            cur.execute('COMMIT')
        except psycopg2.Error as e:
            if not self.pg.closed:
                try:
                    self.pg_run('ROLLBACK')
                except psycopg2.Error:
                    pass
            if isinstance(e, psycopg2.extensions.QueryCanceledError) and self.attention.is_set():
                raise Cancelled()
            raise self.failure(e, sql, line, False, len(prefix))
        finally:
            cur.close()
        flags = more | (DONE_INXACT if self.in_transaction() else 0)
        out.append(done_token(done, flags | (0 if self.nocount else DONE_COUNT), count, 0xC1))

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
                for number, severity, state, text, proc in e.leading:
                    out.append(message_token(TOK_ERROR, number, state, severity, text, e.line, proc))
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
    parser.add_argument('--fixed-port', action='store_true', help='fail when --port is taken, rather than take another')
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
        if not args.port or args.fixed_port:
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

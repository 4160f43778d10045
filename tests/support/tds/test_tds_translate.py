#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The test server's T-SQL to PostgreSQL translation, one table of cases per
kind of form: what translate() makes of a statement, how a batch is cut into
TRY and CATCH parts, and which statements the server answers itself."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tds_translate import (class_statement, create_procedure, execute_as_statements, session_commands,  # noqa: E402
                           table_hints, translate, try_catch_parts)


def one(text, params=None):
    statements = translate(text, params)
    assert len(statements) == 1, statements
    return statements[0][0]


class TranslateTest(unittest.TestCase):
    def check(self, cases):
        for tsql, expected in cases:
            with self.subTest(tsql=tsql):
                self.assertEqual(one(tsql), expected)

    def test_quoting_and_literals(self):
        self.check([
            ("SELECT [姓名] FROM [人员信息表]", 'SELECT "姓名" FROM "人员信息表"'),
            ("SELECT [a]]b], [c\"d]", 'SELECT "a]b", "c""d"'),
            ("SELECT N'张伟', n'x'", "SELECT '张伟', 'x'"),
            # N inside a word is no literal's prefix.
            ("SELECT ABN'x'", "SELECT ABN'x'"),
            ("SELECT @@SERVERNAME AS 名称", "SELECT CAST('QORVEXTDS' AS varchar(128)) AS 名称"),
        ])

    def test_parameters(self):
        for tsql, params, expected in [
            ('SELECT @P1, @P2', {'@p1': 5, '@p2': "O'Neil"}, "SELECT 5, 'O''Neil'"),
            ('SELECT @P1', {'@p1': None}, 'SELECT NULL'),
            ('SELECT @P1', {'@p1': True}, 'SELECT TRUE'),
            ('SELECT @P1', {'@p1': b'\x01\xff'}, "SELECT '\\x01ff'::bytea"),
            # An unknown variable stays for the server to refuse.
            ('SELECT @x', {}, 'SELECT @x'),
        ]:
            with self.subTest(tsql=tsql, params=params):
                self.assertEqual(one(tsql, params), expected)

    def test_top(self):
        self.check([
            ('SELECT TOP 3 * FROM t', 'SELECT * FROM t\nLIMIT 3'),
            ('SELECT DISTINCT TOP (2) a FROM t', 'SELECT DISTINCT a FROM t\nLIMIT 2'),
            ('SELECT TOP 1 WITH TIES a FROM t ORDER BY a',
             'SELECT a FROM t ORDER BY a NULLS FIRST\nFETCH FIRST 1 ROWS WITH TIES'),
            ('SELECT a FROM t WHERE b IN (SELECT TOP 1 b FROM u)', 'SELECT a FROM t WHERE b IN (SELECT b FROM u\nLIMIT 1)'),
            ("SELECT 'TOP 3' FROM t", "SELECT 'TOP 3' FROM t"),
        ])

    def test_type_names(self):
        self.check([
            ('CREATE TABLE t (a NVARCHAR(20), b NCHAR(2), c NTEXT, d DATETIME2, e DATETIME2(7))',
             'CREATE TABLE t (a varchar(20), b char(2), c text, d timestamp, e timestamp)'),
            ('CREATE TABLE t (a NVARCHAR(MAX), b VARCHAR(max), c VARBINARY(MAX), d VARBINARY(16))',
             'CREATE TABLE t (a text, b text, c bytea, d bytea)'),
            ('CREATE TABLE t (a BIT DEFAULT 1, b DATETIME, c SMALLDATETIME, d TINYINT)',
             'CREATE TABLE t (a boolean DEFAULT 1, b timestamp(3), c timestamp(0), d smallint)'),
            ('SELECT CAST(工资 AS NVARCHAR(20)) + N\'元\' FROM t', "SELECT CAST(工资 AS varchar(20)) + '元' FROM t"),
            # Strings and quoted names keep their words.
            ("SELECT 'nvarchar bit' AS [datetime]", 'SELECT \'nvarchar bit\' AS "datetime"'),
            # A longer word is not a type name.
            ('SELECT bits, nvarchar_x FROM t', 'SELECT bits, nvarchar_x FROM t'),
        ])

    def test_functions(self):
        self.check([
            ('SELECT DATEADD(day, 100, d), DATEDIFF(YEAR, a, b), DATEPART(mm, d) FROM t',
             "SELECT DATEADD('day', 100, d), DATEDIFF('YEAR', a, b), DATEPART('mm', d) FROM t"),
            ('SELECT CONVERT(CHAR(8), GETDATE(), 112)', 'SELECT CAST(sys.convert_style(GETDATE(), 112) AS CHAR(8))'),
            ('SELECT CONVERT(NCHAR(10), d, 111) FROM t', 'SELECT CAST(sys.convert_style(d, 111) AS char(10)) FROM t'),
            ("SELECT CONVERT(int, '5')", "SELECT CAST('5' AS int)"),
            ('SELECT CAST(CONVERT(CHAR(8), CONVERT(DATETIME, x), 112) AS INT)',
             'SELECT CAST(CAST(sys.convert_style(CAST(x AS timestamp(3)), 112) AS CHAR(8)) AS INT)'),
        ])

    def test_null_order(self):
        # NULL below every value, as SQL Server sorts it.
        self.check([
            ('SELECT a FROM t ORDER BY a', 'SELECT a FROM t ORDER BY a NULLS FIRST'),
            ('SELECT TOP 3 a FROM t ORDER BY a DESC, b ASC',
             'SELECT a FROM t ORDER BY a DESC NULLS LAST, b ASC NULLS FIRST\nLIMIT 3'),
            ('SELECT RANK() OVER (PARTITION BY x ORDER BY y DESC) AS r FROM t ORDER BY 1',
             'SELECT RANK() OVER (PARTITION BY x ORDER BY y DESC NULLS LAST) AS r FROM t ORDER BY 1 NULLS FIRST'),
            ('SELECT a FROM t ORDER BY CASE WHEN a = 1 THEN 0 ELSE 1 END, f(b, c) DESC',
             'SELECT a FROM t ORDER BY CASE WHEN a = 1 THEN 0 ELSE 1 END NULLS FIRST, f(b, c) DESC NULLS LAST'),
            ('SELECT SUM(a) OVER (ORDER BY b ROWS UNBOUNDED PRECEDING) FROM t',
             'SELECT SUM(a) OVER (ORDER BY b NULLS FIRST ROWS UNBOUNDED PRECEDING) FROM t'),
            ('SELECT a FROM t ORDER BY a OFFSET 2 ROWS', 'SELECT a FROM t ORDER BY a NULLS FIRST OFFSET 2 ROWS'),
            ('SELECT a FROM t ORDER BY a NULLS LAST', 'SELECT a FROM t ORDER BY a NULLS LAST'),
            ("SELECT 'ORDER BY a' FROM t", "SELECT 'ORDER BY a' FROM t"),
        ])

    def test_statement_forms(self):
        self.check([
            ('CREATE OR ALTER VIEW v AS SELECT 1', 'CREATE OR REPLACE VIEW v AS SELECT 1'),
            ('create or alter view [v] as select 1', 'create or REPLACE view "v" as select 1'),
            ('DROP INDEX ix_通讯录_姓名 ON 通讯录', 'DROP INDEX ix_通讯录_姓名'),
            ('DROP INDEX IF EXISTS [ix] ON dbo.[t]', 'DROP INDEX IF EXISTS dbo."ix"'),
            ("EXEC sp_rename N'学员表.电话', N'联系电话', N'COLUMN'",
             "CALL sp_rename('学员表.电话', '联系电话', 'COLUMN')"),
            ("EXECUTE sp_rename @objname = N'a', @newname = N'b'", "CALL sp_rename(objname => 'a', newname => 'b')"),
            ('EXEC dbo.my_procedure', 'CALL dbo.my_procedure()'),
            # Dynamic SQL is the server's own: left as it is.
            ("EXEC('CREATE SCHEMA s')", "EXEC('CREATE SCHEMA s')"),
            ("EXEC sp_executesql N'SELECT 1'", "EXEC sp_executesql 'SELECT 1'"),
        ])

    def test_temp_tables(self):
        self.check([
            ('CREATE TABLE #x (a int)', 'CREATE TEMP TABLE "#x" (a int)'),
            ('SELECT a INTO #x FROM t', 'SELECT a INTO TEMP "#x" FROM t'),
            ('SELECT * FROM #x', 'SELECT * FROM "#x"'),
            ("SELECT '#x'", "SELECT '#x'"),
        ])

    def test_batch_split(self):
        self.assertEqual(translate("SELECT 1; SELECT ';'"), [('SELECT 1', 0), (" SELECT ';'", 9)])
        self.assertEqual(translate('SELECT 1;;  '), [('SELECT 1', 0)])


class BatchPartsTest(unittest.TestCase):
    def test_try_catch_parts(self):
        batch = ('SELECT 1;\nBEGIN TRY\n INSERT INTO t VALUES (1);\nEND TRY\nBEGIN CATCH\n'
                 ' IF @@TRANCOUNT > 0 ROLLBACK;\n THROW;\nEND CATCH;\nSELECT 2')
        for text, expected in [
            ('SELECT 1', [('plain', 'SELECT 1')]),
            ("SELECT 'BEGIN TRY'", [('plain', "SELECT 'BEGIN TRY'")]),
            (batch, [('plain', 'SELECT 1;'), ('try', 'INSERT INTO t VALUES (1);'),
                     ('catch', 'IF @@TRANCOUNT > 0 ROLLBACK;\n THROW;'), ('plain', 'SELECT 2')]),
        ]:
            with self.subTest(text=text):
                parts = [(part, text[a:b].strip()) for a, b, part in try_catch_parts(text)]
                self.assertEqual([p for p in parts if p[1]], expected)

    def test_session_commands(self):
        for statement, kinds, rest in [
            ('BEGIN TRANSACTION', ['begin'], ''),
            ('SET NOCOUNT ON SELECT 1', ['set'], 'SELECT 1'),
            ('IF @@TRANCOUNT > 0 ROLLBACK', ['rollback_if_open'], ''),
            ('SAVE TRANSACTION 加息之前', ['save'], ''),
            ('ROLLBACK TRANSACTION 加息之前', ['rollback_to'], ''),
            ('THROW', ['throw'], ''),
            ("THROW 50001, 'no', 1", ['throw'], ''),
            ('SELECT 1', [], 'SELECT 1'),
        ]:
            with self.subTest(statement=statement):
                found, left = session_commands(statement)
                self.assertEqual([k for k, _ in found], kinds)
                self.assertEqual(left.strip(), rest)

    def test_table_hints(self):
        for sql, stripped, locks in [
            ('SELECT * FROM t WITH (UPDLOCK, HOLDLOCK) WHERE a = 1', 'SELECT * FROM t WHERE a = 1',
             [('t', 'SHARE ROW EXCLUSIVE')]),
            ('SELECT * FROM t WITH (NOLOCK)', 'SELECT * FROM t', []),
            ('SELECT * FROM t', 'SELECT * FROM t', []),
        ]:
            with self.subTest(sql=sql):
                self.assertEqual(table_hints(sql), (stripped, locks))



class ProcedureTest(unittest.TestCase):
    """Stored procedures, their rights and calls, and impersonation."""

    RECORD = ("CREATE OR ALTER PROCEDURE dbo.记录练习\n    @编号 int,\n    @完成 tinyint,\n"
              "    @差异 nvarchar(400) = NULL,\n    @语句 nvarchar(4000) = NULL\nAS\nBEGIN\n    SET NOCOUNT ON;\n"
              "    INSERT INTO dbo.练习记录 (登录名, 编号, 时间, 完成, 差异, 语句)\n"
              "        VALUES (SUSER_SNAME(), @编号, GETDATE(), @完成, @差异, @语句);\nEND;")

    def test_create_procedure(self):
        for tsql, expected in [
            # The record of attempts' procedure: parameters by place in the
            # body, SET NOCOUNT dropped, a tinyint widened to integer.
            (self.RECORD,
             'CREATE OR REPLACE PROCEDURE dbo.记录练习("编号" int, "完成" integer, "差异" varchar(400) DEFAULT NULL, '
             '"语句" varchar(4000) DEFAULT NULL) LANGUAGE sql SECURITY DEFINER SET search_path = dbo, sys, pg_catalog '
             'AS $tds_procedure$\nINSERT INTO dbo.练习记录 (登录名, 编号, 时间, 完成, 差异, 语句)\n'
             '        VALUES (SUSER_SNAME(), $1, GETDATE(), $2, $3, $4);\n$tds_procedure$'),
            # Brackets round the parameters, no BEGIN/END, a default text, a
            # name in brackets; '@x' in a string is no parameter.
            ("-- note\nCREATE PROC [p] (@a NVARCHAR(10) = N'x') AS SELECT @a, '@a'",
             'CREATE OR REPLACE PROCEDURE "p"("a" varchar(10) DEFAULT \'x\') LANGUAGE sql SECURITY DEFINER '
             "SET search_path = sys, pg_catalog AS $tds_procedure$\nSELECT $1, '@a';\n$tds_procedure$"),
            ('CREATE PROCEDURE p AS BEGIN SELECT 1; SELECT 2; END',
             'CREATE OR REPLACE PROCEDURE p() LANGUAGE sql SECURITY DEFINER SET search_path = sys, pg_catalog '
             'AS $tds_procedure$\nSELECT 1;\nSELECT 2;\n$tds_procedure$'),
            # Not a procedure's batch.
            ('SELECT 1', None),
            ('CREATE OR ALTER VIEW v AS SELECT 1', None),
        ]:
            with self.subTest(tsql=tsql):
                self.assertEqual(create_procedure(tsql), expected)

    def test_calls_and_rights(self):
        for tsql, expected in [
            ("EXEC dbo.记录练习 @编号 = 5, @完成 = 1, @差异 = NULL, @语句 = N'SELECT 1'",
             "CALL dbo.记录练习(编号 => 5, 完成 => 1, 差异 => NULL, 语句 => 'SELECT 1')"),
            ("EXECUTE dbo.记录练习 5, 0, N'少了 1 行', N'a, b'", "CALL dbo.记录练习(5, 0, '少了 1 行', 'a, b')"),
            # EXECUTE AS is impersonation, no call of a procedure AS.
            ("EXECUTE AS USER = N'stu01'", "EXECUTE AS USER = 'stu01'"),
        ]:
            with self.subTest(tsql=tsql):
                self.assertEqual(one(tsql), expected)
        for tsql, expected in [
            ('GRANT EXECUTE ON dbo.记录练习 TO 练习学员', ['GRANT EXECUTE ON ROUTINE dbo.记录练习 TO 练习学员']),
            ('GRANT EXEC ON OBJECT::dbo.p TO a, b', ['GRANT EXECUTE ON ROUTINE dbo.p TO a, b']),
            ('REVOKE EXECUTE ON dbo.p FROM r', ['REVOKE EXECUTE ON ROUTINE dbo.p FROM r']),
        ]:
            with self.subTest(tsql=tsql):
                self.assertEqual(class_statement(one(tsql), 'mstest', 'sa'), (expected, None))

    def test_impersonation(self):
        for statement, kinds, rest in [
            ("EXECUTE AS USER = 'stu01'", ['execute_as'], ''),
            ("EXEC AS LOGIN = 'o''neil' SELECT SUSER_SNAME()", ['execute_as'], 'SELECT SUSER_SNAME()'),
            ('REVERT', ['revert'], ''),
            ('REVERTED', [], 'REVERTED'),
        ]:
            with self.subTest(statement=statement):
                found, left = session_commands(statement)
                self.assertEqual([k for k, _ in found], kinds)
                self.assertEqual(left.strip(), rest)
        first, path = execute_as_statements('o"x')
        self.assertEqual(first, 'SET SESSION AUTHORIZATION "o""x"')
        self.assertIn("r.rolname = 'o\"x'", path)


if __name__ == '__main__':
    unittest.main(verbosity=1)

-- The few SQL Server catalogue objects the program asks for, supplied by the
-- PostgreSQL server that stands in for SQL Server in the tests, in the schema
-- sys (last on the search path, as SQL Server's built-in objects are found
-- without a schema name). Loaded into the database mstest after pg_reset.sql,
-- before the tables, and into master once.

-- SQL Server compares texts without regard to case under its default
-- collation; the program's table listing asks for xtype='u'.
CREATE COLLATION sys.sqlserver_ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

-- SQL Server's money: a number with four decimals. The TDS test server
-- recognises columns of this domain and sends them as money. sys comes before
-- pg_catalog on the search path, so a table a statement creates with MONEY
-- gets this type too (not PostgreSQL's money, which has no arithmetic with
-- numbers).
CREATE DOMAIN sys.money AS numeric(19,4);

-- sysobjects: one row per user table (xtype 'U') and per view (xtype 'V')
-- that the user may see (owns or holds a right on: a learner sees dbo's and
-- their own), in the order the objects were created; uid is the schema's id.
-- status is never negative for them.
CREATE VIEW sys.sysobjects AS
SELECT c.relname::varchar(128) AS name,
       (CASE WHEN c.relkind = 'v' THEN 'V' ELSE 'U' END)::varchar(2) COLLATE sys.sqlserver_ci AS xtype,
       0 AS status,
       c.oid::integer AS id,
       n.oid::integer AS uid
  FROM pg_catalog.pg_class c
  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
 WHERE n.nspname NOT IN ('sys', 'public', 'information_schema') AND n.nspname NOT LIKE 'pg\_%'
   AND c.relkind IN ('r', 'p', 'v')
   AND (pg_catalog.pg_has_role(c.relowner, 'USAGE')
        OR pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER'))
 ORDER BY c.oid;

-- The catalogue views of SQL Server that set up and reset a class use:
-- schemas, objects (tables, views, their primary and foreign keys), database
-- users (a role with a search path of its own in this database, see CREATE
-- USER in tds_server.py; dbo is sa), logins, and the database's triggers
-- (none: the stand-in accepts a DDL trigger and leaves the guarding to rights).
CREATE VIEW sys.schemas AS
SELECT n.nspname::varchar(128) AS name, n.oid::integer AS schema_id, n.nspowner::integer AS principal_id
  FROM pg_catalog.pg_namespace n
 WHERE n.nspname <> 'public' AND n.nspname NOT LIKE 'pg\_%'
 ORDER BY n.oid;

CREATE VIEW sys.objects AS
SELECT o.name::varchar(128) AS name, o.object_id, o.schema_id, o.parent_object_id,
       o.type::char(2) COLLATE sys.sqlserver_ci AS type, o.type_desc::varchar(60) AS type_desc
  FROM (SELECT c.relname AS name, c.oid::integer AS object_id, c.relnamespace::integer AS schema_id,
               0 AS parent_object_id, CASE WHEN c.relkind = 'v' THEN 'V' ELSE 'U' END AS type,
               CASE WHEN c.relkind = 'v' THEN 'VIEW' ELSE 'USER_TABLE' END AS type_desc, c.oid AS created
          FROM pg_catalog.pg_class c
         WHERE c.relkind IN ('r', 'p', 'v')
        UNION ALL
        SELECT k.conname, k.oid::integer, k.connamespace::integer, k.conrelid::integer,
               CASE k.contype WHEN 'f' THEN 'F' WHEN 'p' THEN 'PK' ELSE 'UQ' END,
               CASE k.contype WHEN 'f' THEN 'FOREIGN_KEY_CONSTRAINT' WHEN 'p' THEN 'PRIMARY_KEY_CONSTRAINT'
                              ELSE 'UNIQUE_CONSTRAINT' END, k.oid
          FROM pg_catalog.pg_constraint k
         WHERE k.contype IN ('f', 'p', 'u')) o
  JOIN pg_catalog.pg_class t ON t.oid = CASE WHEN o.parent_object_id = 0 THEN o.object_id ELSE o.parent_object_id END
  JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace
 WHERE n.nspname NOT IN ('sys', 'public', 'information_schema') AND n.nspname NOT LIKE 'pg\_%'
   AND (pg_catalog.pg_has_role(t.relowner, 'USAGE')
        OR pg_catalog.has_table_privilege(t.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER'))
 ORDER BY o.created;

CREATE VIEW sys.tables AS
SELECT name, object_id, schema_id, type, type_desc FROM sys.objects WHERE type = 'U';

CREATE VIEW sys.views AS
SELECT name, object_id, schema_id, type, type_desc FROM sys.objects WHERE type = 'V';

CREATE VIEW sys.foreign_keys AS
SELECT o.name, o.object_id, o.schema_id, o.parent_object_id, k.confrelid::integer AS referenced_object_id
  FROM sys.objects o JOIN pg_catalog.pg_constraint k ON k.oid = o.object_id
 WHERE o.type = 'F';

CREATE VIEW sys.database_principals AS
SELECT 'dbo'::varchar(128) AS name, 1 AS principal_id, 'S'::char(1) AS type,
       'dbo'::varchar(128) AS default_schema_name
UNION ALL
SELECT r.rolname::varchar(128), r.oid::integer, 'S'::char(1),
       coalesce(trim(both '"' from split_part(substring(cfg FROM '^search_path=(.*)$'), ',', 1)), 'dbo')::varchar(128)
  FROM pg_catalog.pg_db_role_setting s
  JOIN pg_catalog.pg_roles r ON r.oid = s.setrole
  JOIN pg_catalog.pg_database d ON d.oid = s.setdatabase AND d.datname = current_database()
  CROSS JOIN LATERAL unnest(s.setconfig) AS cfg
 WHERE cfg LIKE 'search\_path=%'
UNION ALL
-- Database roles (type 'R'): the roles that cannot log in, such as 练习学员.
SELECT r.rolname::varchar(128), r.oid::integer, 'R'::char(1), NULL::varchar(128)
  FROM pg_catalog.pg_roles r
 WHERE NOT r.rolcanlogin AND r.rolname NOT LIKE 'pg\_%';

CREATE VIEW sys.server_principals AS
SELECT r.rolname::varchar(128) AS name, r.oid::integer AS principal_id, 'S'::char(1) AS type,
       (NOT r.rolcanlogin)::boolean AS is_disabled
  FROM pg_catalog.pg_roles r
 WHERE r.rolcanlogin AND r.rolname <> 'postgres';

CREATE VIEW sys.triggers AS
SELECT NULL::varchar(128) AS name, NULL::integer AS object_id, 0::smallint AS parent_class, 0 AS parent_id
 WHERE false;

GRANT SELECT ON ALL TABLES IN SCHEMA sys TO PUBLIC;

-- SCHEMA_NAME(): the login's default schema (the first schema of the search
-- path that exists: dbo for sa); SCHEMA_NAME(id), SCHEMA_ID(name), the
-- login's name (SUSER_SNAME), its user in the database (USER_NAME: dbo for
-- sa), OBJECT_ID(name) and OBJECT_NAME(id).
CREATE FUNCTION sys.schema_name() RETURNS varchar(128)
    LANGUAGE sql STABLE AS 'SELECT current_schema()::varchar(128)';
CREATE FUNCTION sys.schema_name(integer) RETURNS varchar(128)
    LANGUAGE sql STABLE STRICT AS 'SELECT nspname::varchar(128) FROM pg_catalog.pg_namespace WHERE oid = $1';
CREATE FUNCTION sys.schema_id(text) RETURNS integer
    LANGUAGE sql STABLE STRICT AS 'SELECT oid::integer FROM pg_catalog.pg_namespace WHERE nspname = $1';
CREATE FUNCTION sys.schema_id() RETURNS integer
    LANGUAGE sql STABLE AS 'SELECT oid::integer FROM pg_catalog.pg_namespace WHERE nspname = current_schema()';
CREATE FUNCTION sys.suser_sname() RETURNS varchar(128)
    LANGUAGE sql STABLE AS 'SELECT session_user::varchar(128)';
CREATE FUNCTION sys.user_name() RETURNS varchar(128)
    LANGUAGE sql STABLE AS
    'SELECT (CASE WHEN rolsuper THEN ''dbo'' ELSE rolname END)::varchar(128) FROM pg_catalog.pg_roles WHERE rolname = session_user';
CREATE FUNCTION sys.object_id(text) RETURNS integer
    LANGUAGE sql STABLE STRICT AS 'SELECT to_regclass($1)::oid::integer';
CREATE FUNCTION sys.object_name(integer) RETURNS varchar(128)
    LANGUAGE sql STABLE STRICT AS 'SELECT relname::varchar(128) FROM pg_catalog.pg_class WHERE oid = $1';

-- ISNULL(a, b): the first argument unless it is NULL. One definition serves
-- every pair of argument types that have a common type.
CREATE FUNCTION sys.isnull(anycompatible, anycompatible) RETURNS anycompatible
    LANGUAGE sql IMMUTABLE AS 'SELECT coalesce($1, $2)';

-- SQL Server's date parts of a datetime (or of a date, or a text that reads
-- as one) as int, its current time as datetime (to the millisecond), and the
-- length of a text without its trailing blanks (LEN). Same results as SQL
-- Server's functions for every argument the stand-in can hold.
CREATE FUNCTION sys.year(timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT extract(year FROM $1)::integer';
CREATE FUNCTION sys.month(timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT extract(month FROM $1)::integer';
CREATE FUNCTION sys.day(timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT extract(day FROM $1)::integer';
CREATE FUNCTION sys.getdate() RETURNS timestamp(3)
    LANGUAGE sql STABLE AS 'SELECT localtimestamp(3)';
CREATE FUNCTION sys.len(text) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT length(rtrim($1, '' ''))';

-- SQL Server answers information_schema.columns in column order; PostgreSQL's
-- view answers in whatever order its join produces (text columns tend to come
-- last). And SQL Server's INFORMATION_SCHEMA.TABLES and COLUMNS report the
-- user's tables and views only (dbo's and a learner's own), not the system's.
-- Ordered and filtered views take the place of PostgreSQL's, which are
-- renamed once per database.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_views
                    WHERE schemaname = 'information_schema' AND viewname = 'columns_unordered') THEN
        ALTER VIEW information_schema.columns RENAME TO columns_unordered;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_views
                    WHERE schemaname = 'information_schema' AND viewname = 'tables_unfiltered') THEN
        ALTER VIEW information_schema.tables RENAME TO tables_unfiltered;
    END IF;
END
$$;
CREATE OR REPLACE VIEW information_schema.columns AS
    SELECT * FROM information_schema.columns_unordered
     WHERE table_schema NOT IN ('sys', 'public', 'information_schema', 'pg_catalog')
     ORDER BY table_catalog, table_schema, table_name, ordinal_position;
CREATE OR REPLACE VIEW information_schema.tables AS
    SELECT * FROM information_schema.tables_unfiltered
     WHERE table_schema NOT IN ('sys', 'public', 'information_schema', 'pg_catalog');
GRANT SELECT ON information_schema.columns, information_schema.tables TO PUBLIC;

-- SQL Server's INFORMATION_SCHEMA.TABLE_CONSTRAINTS and REFERENTIAL_CONSTRAINTS
-- show the keys of every table the user may read; PostgreSQL's only those of
-- tables the user owns or holds more than SELECT on, so a learner would not
-- see dbo's keys. Their definitions are taken over with SELECT counted too.
DO $$
DECLARE
    v text;
BEGIN
    FOREACH v IN ARRAY ARRAY['table_constraints', 'referential_constraints'] LOOP
        EXECUTE pg_catalog.format('CREATE OR REPLACE VIEW information_schema.%I AS %s', v,
                       replace(pg_get_viewdef(pg_catalog.format('information_schema.%I', v)::regclass),
                               '''INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER''',
                               '''SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER'''));
    END LOOP;
END
$$;

-- HAS_PERMS_BY_NAME(object, 'OBJECT', permission): 1 when the session's login
-- holds the permission on the table or view, 0 when not, NULL when there is
-- no such object. A table whose rows row security hides from the login (the
-- stand-in's form of SQL Server's DENY, see pg_attempts.sql) is not readable.
CREATE FUNCTION sys.has_perms_by_name(text, text, text) RETURNS integer
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    rel regclass := to_regclass($1);
BEGIN
    IF rel IS NULL OR upper($2) <> 'OBJECT' THEN
        RETURN NULL;
    END IF;
    IF NOT has_table_privilege(session_user, rel, $3) THEN
        RETURN 0;
    END IF;
    IF upper($3) = 'SELECT' AND EXISTS (
           SELECT 1 FROM pg_catalog.pg_class c, pg_catalog.pg_roles r
            WHERE c.oid = rel AND c.relrowsecurity AND r.rolname = session_user
              AND NOT r.rolsuper AND NOT r.rolbypassrls AND c.relowner <> r.oid) THEN
        RETURN 0;
    END IF;
    RETURN 1;
END
$$;

-- A bit column holds PostgreSQL's boolean here (the TDS server sends it as
-- bit). SQL Server compares a bit with a number (在职 = 1, CASE 在职 WHEN 1)
-- as numbers: the bit becomes the int 0 or 1 (int ranks above bit), so
-- 在职 = 2 holds for no row. It stores a number in a bit column as 1 when
-- it is not 0: the comparisons as operators on boolean and integer, and the
-- number's cast to boolean allowed in an assignment (INSERT, UPDATE,
-- DEFAULT). pg_cast belongs to the database: this runs in each database
-- once the fixture loads.
CREATE FUNCTION sys.bit_eq(boolean, integer) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1::integer = $2';
CREATE FUNCTION sys.bit_eq(integer, boolean) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1 = $2::integer';
CREATE FUNCTION sys.bit_ne(boolean, integer) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1::integer <> $2';
CREATE FUNCTION sys.bit_ne(integer, boolean) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1 <> $2::integer';
CREATE OPERATOR sys.= (LEFTARG = boolean, RIGHTARG = integer, FUNCTION = sys.bit_eq, COMMUTATOR = OPERATOR(sys.=), NEGATOR = OPERATOR(sys.<>));
CREATE OPERATOR sys.= (LEFTARG = integer, RIGHTARG = boolean, FUNCTION = sys.bit_eq, COMMUTATOR = OPERATOR(sys.=), NEGATOR = OPERATOR(sys.<>));
CREATE OPERATOR sys.<> (LEFTARG = boolean, RIGHTARG = integer, FUNCTION = sys.bit_ne, COMMUTATOR = OPERATOR(sys.<>), NEGATOR = OPERATOR(sys.=));
CREATE OPERATOR sys.<> (LEFTARG = integer, RIGHTARG = boolean, FUNCTION = sys.bit_ne, COMMUTATOR = OPERATOR(sys.<>), NEGATOR = OPERATOR(sys.=));
UPDATE pg_catalog.pg_cast SET castcontext = 'a'
 WHERE castsource = 'integer'::regtype AND casttarget = 'boolean'::regtype;

-- + joins texts in T-SQL (NULL when either is NULL, as textcat gives).
CREATE OPERATOR sys.+ (LEFTARG = text, RIGHTARG = text, FUNCTION = pg_catalog.textcat);

-- ROUND(x, n) of a float (PostgreSQL rounds a float to whole numbers only),
-- and ROUND(x, n, f): a third argument other than 0 cuts instead of rounding.
CREATE FUNCTION sys.round(double precision, integer) RETURNS double precision
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT pg_catalog.round($1::numeric, $2)::double precision';
CREATE FUNCTION sys.round(numeric, integer, integer) RETURNS numeric
    LANGUAGE sql IMMUTABLE STRICT AS
    'SELECT CASE WHEN $3 = 0 THEN pg_catalog.round($1, $2) ELSE pg_catalog.trunc($1, $2) END';
CREATE FUNCTION sys.round(double precision, integer, integer) RETURNS double precision
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT sys.round($1::numeric, $2, $3)::double precision';

-- CHARINDEX(what, text[, start]): the 1-based place of what in text from
-- start on, 0 when it is not there; compared as SQL Server's default
-- collation compares, without regard to case.
CREATE FUNCTION sys.charindex(text, text, integer) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS $$
SELECT CASE WHEN p = 0 THEN 0 ELSE p + s - 1 END
  FROM (SELECT greatest($3, 1) AS s) AS a,
       LATERAL (SELECT pg_catalog.strpos(lower(substr($2, greatest($3, 1))), lower($1)) AS p) AS b
$$;
CREATE FUNCTION sys.charindex(text, text) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT sys.charindex($1, $2, 1)';

-- DATEADD, DATEDIFF and DATEPART with the date part as a text (the server
-- turns DATEADD(day, ...) into DATEADD('day', ...)), SQL Server's
-- abbreviations included. DATEDIFF counts the boundaries crossed, as SQL
-- Server does: from 31 December to 1 January is one year.
CREATE FUNCTION sys.datepart_unit(text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT AS $$
SELECT CASE lower($1)
    WHEN 'yy' THEN 'year' WHEN 'yyyy' THEN 'year' WHEN 'year' THEN 'year'
    WHEN 'qq' THEN 'quarter' WHEN 'q' THEN 'quarter' WHEN 'quarter' THEN 'quarter'
    WHEN 'mm' THEN 'month' WHEN 'm' THEN 'month' WHEN 'month' THEN 'month'
    WHEN 'dy' THEN 'dayofyear' WHEN 'y' THEN 'dayofyear' WHEN 'dayofyear' THEN 'dayofyear'
    WHEN 'dd' THEN 'day' WHEN 'd' THEN 'day' WHEN 'day' THEN 'day'
    WHEN 'wk' THEN 'week' WHEN 'ww' THEN 'week' WHEN 'week' THEN 'week'
    WHEN 'dw' THEN 'weekday' WHEN 'weekday' THEN 'weekday'
    WHEN 'hh' THEN 'hour' WHEN 'hour' THEN 'hour'
    WHEN 'mi' THEN 'minute' WHEN 'n' THEN 'minute' WHEN 'minute' THEN 'minute'
    WHEN 'ss' THEN 'second' WHEN 's' THEN 'second' WHEN 'second' THEN 'second'
    WHEN 'ms' THEN 'millisecond' WHEN 'millisecond' THEN 'millisecond'
END
$$;
CREATE FUNCTION sys.dateadd(text, integer, timestamp) RETURNS timestamp(3)
    LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    unit text := sys.datepart_unit($1);
BEGIN
    IF unit IS NULL THEN
        RAISE EXCEPTION 'dateadd: invalid date part %', $1 USING ERRCODE = '22023';
    END IF;
    RETURN CASE unit
        WHEN 'quarter' THEN $3 + make_interval(months => 3 * $2)
        WHEN 'dayofyear' THEN $3 + make_interval(days => $2)
        WHEN 'weekday' THEN $3 + make_interval(days => $2)
        WHEN 'millisecond' THEN $3 + $2 * interval '1 millisecond'
        ELSE $3 + ($2 || ' ' || unit)::interval END;
END
$$;
CREATE FUNCTION sys.datediff(text, timestamp, timestamp) RETURNS integer
    LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    unit text := sys.datepart_unit($1);
BEGIN
    RETURN CASE unit
        WHEN 'year' THEN extract(year FROM $3) - extract(year FROM $2)
        WHEN 'quarter' THEN (extract(year FROM $3) - extract(year FROM $2)) * 4
                            + extract(quarter FROM $3) - extract(quarter FROM $2)
        WHEN 'month' THEN (extract(year FROM $3) - extract(year FROM $2)) * 12
                          + extract(month FROM $3) - extract(month FROM $2)
        WHEN 'week' THEN ($3::date - extract(dow FROM $3)::integer - ($2::date - extract(dow FROM $2)::integer)) / 7
        WHEN 'hour' THEN extract(epoch FROM date_trunc('hour', $3) - date_trunc('hour', $2)) / 3600
        WHEN 'minute' THEN extract(epoch FROM date_trunc('minute', $3) - date_trunc('minute', $2)) / 60
        WHEN 'second' THEN extract(epoch FROM date_trunc('second', $3) - date_trunc('second', $2))
        WHEN 'millisecond' THEN extract(epoch FROM date_trunc('milliseconds', $3) - date_trunc('milliseconds', $2)) * 1000
        WHEN NULL THEN NULL
        ELSE $3::date - $2::date END;
END
$$;
CREATE FUNCTION sys.datepart(text, timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS $$
SELECT CASE sys.datepart_unit($1)
    WHEN 'dayofyear' THEN extract(doy FROM $2)
    WHEN 'weekday' THEN extract(dow FROM $2) + 1
    WHEN 'week' THEN extract(week FROM $2)
    WHEN 'millisecond' THEN extract(milliseconds FROM $2)::integer % 1000
    ELSE date_part(sys.datepart_unit($1), $2) END::integer
$$;

-- FORMAT(date, pattern) with .NET's pattern letters (yyyy, MM, dd, HH, mm,
-- ss, fff); other characters are kept as they are. It comes before
-- PostgreSQL's format(text, ...) on the search path: the fixture's own code
-- calls that one as pg_catalog.format.
CREATE FUNCTION sys.format(timestamp, text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    piece text;
    result text := '';
BEGIN
    FOR piece IN SELECT m[1] FROM regexp_matches($2, 'yyyy|yy|MM|M|dd|d|HH|H|hh|h|mm|m|ss|s|fff|tt|.', 'g') AS m LOOP
        result := result || CASE piece
            WHEN 'yyyy' THEN to_char($1, 'YYYY') WHEN 'yy' THEN to_char($1, 'YY')
            WHEN 'MM' THEN to_char($1, 'MM') WHEN 'M' THEN to_char($1, 'FMMM')
            WHEN 'dd' THEN to_char($1, 'DD') WHEN 'd' THEN to_char($1, 'FMDD')
            WHEN 'HH' THEN to_char($1, 'HH24') WHEN 'H' THEN to_char($1, 'FMHH24')
            WHEN 'hh' THEN to_char($1, 'HH12') WHEN 'h' THEN to_char($1, 'FMHH12')
            WHEN 'mm' THEN to_char($1, 'MI') WHEN 'm' THEN to_char($1, 'FMMI')
            WHEN 'ss' THEN to_char($1, 'SS') WHEN 's' THEN to_char($1, 'FMSS')
            WHEN 'fff' THEN to_char($1, 'MS') WHEN 'tt' THEN to_char($1, 'AM')
            ELSE piece END;
    END LOOP;
    RETURN result;
END
$$;

-- CONVERT(type, value, style): the server turns it into
-- CAST(sys.convert_style(value, style) AS type). A date's style picks its
-- text (112 yyyymmdd, 111 yyyy/mm/dd, 120 yyyy-mm-dd hh:mi:ss, ...); other
-- values ignore the style.
CREATE FUNCTION sys.convert_style(timestamp, integer) RETURNS text
    LANGUAGE sql IMMUTABLE AS $$
SELECT to_char($1, CASE $2
    WHEN 1 THEN 'MM/DD/YY' WHEN 101 THEN 'MM/DD/YYYY'
    WHEN 2 THEN 'YY.MM.DD' WHEN 102 THEN 'YYYY.MM.DD'
    WHEN 3 THEN 'DD/MM/YY' WHEN 103 THEN 'DD/MM/YYYY'
    WHEN 4 THEN 'DD.MM.YY' WHEN 104 THEN 'DD.MM.YYYY'
    WHEN 5 THEN 'DD-MM-YY' WHEN 105 THEN 'DD-MM-YYYY'
    WHEN 8 THEN 'HH24:MI:SS' WHEN 108 THEN 'HH24:MI:SS'
    WHEN 10 THEN 'MM-DD-YY' WHEN 110 THEN 'MM-DD-YYYY'
    WHEN 11 THEN 'YY/MM/DD' WHEN 111 THEN 'YYYY/MM/DD'
    WHEN 12 THEN 'YYMMDD' WHEN 112 THEN 'YYYYMMDD'
    WHEN 20 THEN 'YYYY-MM-DD HH24:MI:SS' WHEN 120 THEN 'YYYY-MM-DD HH24:MI:SS'
    WHEN 21 THEN 'YYYY-MM-DD HH24:MI:SS.MS' WHEN 121 THEN 'YYYY-MM-DD HH24:MI:SS.MS'
    WHEN 23 THEN 'YYYY-MM-DD' WHEN 126 THEN 'YYYY-MM-DD"T"HH24:MI:SS.MS'
    ELSE 'Mon DD YYYY HH12:MIAM' END)
$$;
CREATE FUNCTION sys.convert_style(date, integer) RETURNS text
    LANGUAGE sql IMMUTABLE AS 'SELECT sys.convert_style($1::timestamp, $2)';
CREATE FUNCTION sys.convert_style(text, integer) RETURNS text
    LANGUAGE sql IMMUTABLE AS 'SELECT $1';
CREATE FUNCTION sys.convert_style(double precision, integer) RETURNS text
    LANGUAGE sql IMMUTABLE AS 'SELECT $1::text';
CREATE FUNCTION sys.convert_style(numeric, integer) RETURNS text
    LANGUAGE sql IMMUTABLE AS 'SELECT $1::text';

-- DB_NAME(), DB_ID(name) and sys.databases: the cluster's databases that a
-- login can connect to, as SQL Server lists its own (master, mstest, ...).
-- PostgreSQL keeps no creation time: a database's is the time of its first
-- file, read by the function's owner (sa).
CREATE FUNCTION sys.db_name() RETURNS varchar(128)
    LANGUAGE sql STABLE AS 'SELECT current_database()::varchar(128)';
CREATE FUNCTION sys.db_name(integer) RETURNS varchar(128)
    LANGUAGE sql STABLE STRICT AS 'SELECT datname::varchar(128) FROM pg_catalog.pg_database WHERE oid = $1';
CREATE FUNCTION sys.db_id(text) RETURNS integer
    LANGUAGE sql STABLE STRICT AS 'SELECT oid::integer FROM pg_catalog.pg_database WHERE datname = $1';
CREATE FUNCTION sys.database_created(oid) RETURNS timestamp(3)
    LANGUAGE sql STABLE STRICT SECURITY DEFINER AS
    $$SELECT (pg_catalog.pg_stat_file('base/' || $1 || '/PG_VERSION', true)).modification::timestamp(3)$$;
CREATE VIEW sys.databases AS
SELECT d.datname::varchar(128) AS name, d.oid::integer AS database_id, sys.database_created(d.oid) AS create_date
  FROM pg_catalog.pg_database d
 WHERE d.datallowconn AND NOT d.datistemplate AND d.datname <> 'postgres'
 ORDER BY d.oid;

-- sys.indexes: the indexes of the tables the user may see, primary keys and
-- unique constraints among them; index_id 1 is the primary key's.
CREATE VIEW sys.indexes AS
SELECT ic.relname::varchar(128) AS name, c.oid::integer AS object_id,
       (CASE WHEN i.indisprimary THEN 1 ELSE 1 + row_number() OVER (PARTITION BY c.oid, i.indisprimary ORDER BY ic.oid) END)::integer
           AS index_id,
       (CASE WHEN i.indisprimary THEN 1 ELSE 2 END)::smallint AS type,
       (CASE WHEN i.indisprimary THEN 'CLUSTERED' ELSE 'NONCLUSTERED' END)::varchar(60) AS type_desc,
       i.indisunique AS is_unique, i.indisprimary AS is_primary_key,
       EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.conindid = ic.oid AND k.contype = 'u')
           AS is_unique_constraint
  FROM pg_catalog.pg_index i
  JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid
  JOIN pg_catalog.pg_class c ON c.oid = i.indrelid
  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
 WHERE n.nspname NOT IN ('sys', 'public', 'information_schema') AND n.nspname NOT LIKE 'pg\_%'
   AND (pg_catalog.pg_has_role(c.relowner, 'USAGE')
        OR pg_catalog.has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER'));

GRANT SELECT ON sys.databases, sys.indexes TO PUBLIC;

-- sp_rename 'table', 'new name' and sp_rename 'table.column', 'new name',
-- 'COLUMN' (the server turns EXEC name arguments into CALL name(arguments));
-- an index by 'table.index' with 'INDEX'. The names are found as an
-- unqualified name is: the user's own schema first.
CREATE PROCEDURE sys.sp_rename(objname text, newname text, objtype text DEFAULT NULL)
    LANGUAGE plpgsql AS $$
DECLARE
    parts text[] := parse_ident(objname, false);
    rel regclass;
BEGIN
    IF upper(coalesce(objtype, 'OBJECT')) = 'COLUMN' THEN
        rel := to_regclass(array_to_string(parts[1:array_length(parts, 1) - 1], '.'));
        IF rel IS NULL OR array_length(parts, 1) < 2 THEN
            RAISE EXCEPTION 'Either the parameter @objname is ambiguous or the claimed @objtype (COLUMN) is wrong.'
                USING ERRCODE = '42P01';
        END IF;
        EXECUTE pg_catalog.format('ALTER TABLE %s RENAME COLUMN %I TO %I', rel, parts[array_length(parts, 1)], newname);
    ELSIF upper(objtype) = 'INDEX' THEN
        rel := to_regclass(array_to_string(parts[1:array_length(parts, 1) - 1], '.'));
        EXECUTE pg_catalog.format('ALTER INDEX %I.%I RENAME TO %I',
                       (SELECT n.nspname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n
                            ON n.oid = c.relnamespace WHERE c.oid = rel),
                       parts[array_length(parts, 1)], newname);
    ELSE
        rel := to_regclass(objname);
        IF rel IS NULL THEN
            RAISE EXCEPTION 'No item by the name of ''%'' could be found in the current database.', objname
                USING ERRCODE = '42P01';
        END IF;
        EXECUTE pg_catalog.format('ALTER TABLE %s RENAME TO %I', rel, newname);
    END IF;
    RAISE WARNING 'Caution: Changing any part of an object name could break scripts and stored procedures.';
END
$$;

-- ERROR_NUMBER(), ERROR_MESSAGE(), ERROR_SEVERITY(), ERROR_STATE() and
-- ERROR_LINE() in a CATCH block: the TDS server keeps the caught error in
-- the session's settings tds.error_*.
CREATE FUNCTION sys.error_number() RETURNS integer
    LANGUAGE sql STABLE AS $$SELECT nullif(current_setting('tds.error_number', true), '')::integer$$;
CREATE FUNCTION sys.error_message() RETURNS varchar(4000)
    LANGUAGE sql STABLE AS $$SELECT nullif(current_setting('tds.error_message', true), '')::varchar(4000)$$;
CREATE FUNCTION sys.error_severity() RETURNS integer
    LANGUAGE sql STABLE AS $$SELECT nullif(current_setting('tds.error_severity', true), '')::integer$$;
CREATE FUNCTION sys.error_state() RETURNS integer
    LANGUAGE sql STABLE AS $$SELECT nullif(current_setting('tds.error_state', true), '')::integer$$;
CREATE FUNCTION sys.error_line() RETURNS integer
    LANGUAGE sql STABLE AS $$SELECT nullif(current_setting('tds.error_line', true), '')::integer$$;

-- DATALENGTH: the bytes SQL Server keeps for a value; a text is nvarchar
-- there, two bytes a character.
CREATE FUNCTION sys.datalength(text) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT 2 * length($1)';
CREATE FUNCTION sys.datalength(bytea) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT octet_length($1)';
CREATE FUNCTION sys.datalength(integer) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT 4';
CREATE FUNCTION sys.datalength(bigint) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT 8';
CREATE FUNCTION sys.datalength(double precision) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT 8';
CREATE FUNCTION sys.datalength(timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT 8';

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
-- sa), OBJECT_ID(name) and OBJECT_NAME(id); DB_NAME(), the database's name.
CREATE FUNCTION sys.schema_name() RETURNS varchar(128)
    LANGUAGE sql STABLE AS 'SELECT current_schema()::varchar(128)';
CREATE FUNCTION sys.schema_name(integer) RETURNS varchar(128)
    LANGUAGE sql STABLE STRICT AS 'SELECT nspname::varchar(128) FROM pg_catalog.pg_namespace WHERE oid = $1';
CREATE FUNCTION sys.schema_id(text) RETURNS integer
    LANGUAGE sql STABLE STRICT AS 'SELECT oid::integer FROM pg_catalog.pg_namespace WHERE nspname = $1';
CREATE FUNCTION sys.schema_id() RETURNS integer
    LANGUAGE sql STABLE AS 'SELECT oid::integer FROM pg_catalog.pg_namespace WHERE nspname = current_schema()';
CREATE FUNCTION sys.db_name() RETURNS varchar(128)
    LANGUAGE sql STABLE AS 'SELECT current_database()::varchar(128)';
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
        EXECUTE format('CREATE OR REPLACE VIEW information_schema.%I AS %s', v,
                       replace(pg_get_viewdef(format('information_schema.%I', v)::regclass),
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

-- The few SQL Server catalogue objects the program asks for, supplied by the
-- PostgreSQL server that stands in for SQL Server in the tests. Loaded into
-- the database mstest after its schema public was emptied, before the tables.

-- SQL Server compares texts without regard to case under its default
-- collation; the program's table listing asks for xtype='u'.
CREATE COLLATION public.sqlserver_ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

-- SQL Server's money: a number with four decimals. The TDS test server
-- recognises columns of this domain and sends them as money.
CREATE DOMAIN public.money AS numeric(19,4);

-- sysobjects: one row per user table (xtype 'U') and per view (xtype 'V'),
-- in the order the objects were created. status is never negative for them.
CREATE VIEW public.sysobjects AS
SELECT c.relname::varchar(128) AS name,
       (CASE WHEN c.relkind = 'v' THEN 'V' ELSE 'U' END)::varchar(2) COLLATE public.sqlserver_ci AS xtype,
       0 AS status,
       c.oid::integer AS id
  FROM pg_catalog.pg_class c
  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
 WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p', 'v')
 ORDER BY c.oid;

-- ISNULL(a, b): the first argument unless it is NULL. One definition serves
-- every pair of argument types that have a common type.
CREATE FUNCTION public.isnull(anycompatible, anycompatible) RETURNS anycompatible
    LANGUAGE sql IMMUTABLE AS 'SELECT coalesce($1, $2)';

-- SQL Server's date parts of a datetime (or of a date, or a text that reads
-- as one) as int, its current time as datetime (to the millisecond), and the
-- length of a text without its trailing blanks (LEN). Same results as SQL
-- Server's functions for every argument the stand-in can hold.
CREATE FUNCTION public.year(timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT extract(year FROM $1)::integer';
CREATE FUNCTION public.month(timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT extract(month FROM $1)::integer';
CREATE FUNCTION public.day(timestamp) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT extract(day FROM $1)::integer';
CREATE FUNCTION public.getdate() RETURNS timestamp(3)
    LANGUAGE sql STABLE AS 'SELECT localtimestamp(3)';
CREATE FUNCTION public.len(text) RETURNS integer
    LANGUAGE sql IMMUTABLE STRICT AS 'SELECT length(rtrim($1, '' ''))';

-- SQL Server answers information_schema.columns in column order; PostgreSQL's
-- view answers in whatever order its join produces (text columns tend to come
-- last). Put an ordered view in its place, once per database.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_views
                    WHERE schemaname = 'information_schema' AND viewname = 'columns_unordered') THEN
        ALTER VIEW information_schema.columns RENAME TO columns_unordered;
        CREATE VIEW information_schema.columns AS
            SELECT * FROM information_schema.columns_unordered
             ORDER BY table_catalog, table_schema, table_name, ordinal_position;
        GRANT SELECT ON information_schema.columns TO PUBLIC;
    END IF;
END
$$;

-- SUSER_SNAME(): the login of the session. The TDS server connects to the
-- stand-in as the login itself, so that is PostgreSQL's session user.
CREATE FUNCTION public.suser_sname() RETURNS varchar(128)
    LANGUAGE sql STABLE AS 'SELECT session_user::varchar(128)';

-- HAS_PERMS_BY_NAME(object, 'OBJECT', permission): 1 when the session's login
-- holds the permission on the table or view, 0 when not, NULL when there is
-- no such object. A name in schema dbo is looked up in public, where the
-- stand-in keeps dbo's objects.
CREATE FUNCTION public.has_perms_by_name(text, text, text) RETURNS integer
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    rel regclass := to_regclass(regexp_replace($1, '^(dbo|\[dbo\])\.', 'public.', 'i'));
BEGIN
    IF rel IS NULL OR upper($2) <> 'OBJECT' THEN
        RETURN NULL;
    END IF;
    RETURN CASE WHEN has_table_privilege(session_user, rel, $3) THEN 1 ELSE 0 END;
END
$$;

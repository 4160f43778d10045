-- Empties the database mstest of the PostgreSQL stand-in before the fixture
-- fills it again: the learners' schemas and logins that tests made, the
-- shared schema dbo (SQL Server's dbo: the practice tables) and the schema
-- sys of compatibility objects (pg_fixture.sql). A login is a cluster-wide
-- role: only sa (the teacher, superuser) and postgres stay.
SET client_min_messages = warning;
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT nspname FROM pg_catalog.pg_namespace
              WHERE nspname NOT IN ('dbo', 'sys', 'public', 'information_schema') AND nspname NOT LIKE 'pg\_%'
    LOOP
        EXECUTE pg_catalog.format('DROP SCHEMA %I CASCADE', r.nspname);
    END LOOP;
    FOR r IN SELECT rolname FROM pg_catalog.pg_roles
              WHERE rolname NOT IN ('sa', 'postgres') AND rolname NOT LIKE 'pg\_%'
    LOOP
        EXECUTE pg_catalog.format('DROP OWNED BY %I CASCADE', r.rolname);
        EXECUTE pg_catalog.format('DROP ROLE %I', r.rolname);
    END LOOP;
END
$$;
DROP SCHEMA IF EXISTS dbo CASCADE;
DROP SCHEMA IF EXISTS sys CASCADE;
DROP SCHEMA IF EXISTS public CASCADE;
CREATE SCHEMA sys;
GRANT USAGE ON SCHEMA sys TO PUBLIC;
CREATE SCHEMA dbo;
-- SQL Server's name resolution: an unqualified name is looked up in the
-- login's default schema (a learner's schema of the same name), then in dbo;
-- sys holds what SQL Server has built in. An unqualified CREATE lands in the
-- first schema that exists: the learner's own, or dbo for sa.
ALTER DATABASE mstest SET search_path = "$user", dbo, sys, pg_catalog;
SET search_path = dbo, sys, pg_catalog;

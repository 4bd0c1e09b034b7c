-- SPDX-License-Identifier: BSD-2-Clause
-- The extension's SQL objects (installed as enkripsi--VERSION.sql).
--
-- Every function is STABLE, not IMMUTABLE: its result depends on the key file that the setting
-- enkripsi.key_file names, and a new key file gives new results for the same arguments. STABLE
-- is what an equality search needs: in WHERE secret = enkripsi_encrypt('...') the function is
-- evaluated once, before an index on the column is searched. An expression index on
-- enkripsi_decrypt(column) would be wrong after a change of key, so none can be made.
-- PARALLEL SAFE: a parallel worker gets the leader's settings and reads the same key file.
-- STRICT: NULL in, NULL out.

\echo Use "CREATE EXTENSION enkripsi" to load this file. \quit

CREATE FUNCTION enkripsi_encrypt(data bytea) RETURNS text
  AS 'MODULE_PATHNAME', 'enkripsi_pg_encrypt'
  LANGUAGE C STRICT STABLE PARALLEL SAFE;
COMMENT ON FUNCTION enkripsi_encrypt(bytea) IS
  'the Base64 text of the bytes encrypted under the key file of enkripsi.key_file';

CREATE FUNCTION enkripsi_encrypt(value text, encoding name) RETURNS text
  AS 'MODULE_PATHNAME', 'enkripsi_pg_encrypt_text'
  LANGUAGE C STRICT STABLE PARALLEL SAFE;
COMMENT ON FUNCTION enkripsi_encrypt(text, name) IS
  'the Base64 text of the value''s characters in that encoding (such as WIN1252), encrypted';

CREATE FUNCTION enkripsi_decrypt(stored text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'enkripsi_pg_decrypt'
  LANGUAGE C STRICT STABLE PARALLEL SAFE;
COMMENT ON FUNCTION enkripsi_decrypt(text) IS
  'the bytes that a stored Base64 text encrypts under the key file of enkripsi.key_file';

CREATE FUNCTION enkripsi_decrypt(stored text, encoding name) RETURNS text
  AS 'MODULE_PATHNAME', 'enkripsi_pg_decrypt_text'
  LANGUAGE C STRICT STABLE PARALLEL SAFE;
COMMENT ON FUNCTION enkripsi_decrypt(text, name) IS
  'the decrypted bytes read as characters of that encoding (such as WIN1252)';

CREATE FUNCTION enkripsi_rekey(stored text) RETURNS text
  AS 'MODULE_PATHNAME', 'enkripsi_pg_rekey'
  LANGUAGE C STRICT STABLE PARALLEL SAFE;
COMMENT ON FUNCTION enkripsi_rekey(text) IS
  'the stored text decrypted under enkripsi.old_key_file, encrypted under enkripsi.key_file';

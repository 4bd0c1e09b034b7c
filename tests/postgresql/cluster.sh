# SPDX-License-Identifier: BSD-2-Clause
# shellcheck shell=bash
# A private PostgreSQL 15 server with the extension, for the tests and the benchmark (sourced):
#
#   pg_cluster_start WORK MODULE_DIR   lays out a server tree under WORK, starts a cluster there
#   pg_psql ARGS...                    psql as the cluster's superuser postgres
#   pg_cluster_stop                    stops it (call it from an EXIT trap)
#
# The server is Debian's own postgresql-15, run from a copy of its programs under WORK/root,
# which mirrors Debian's folders: the server finds its library and share folders relative to its
# own program, so the copies find WORK/root's, where every file of Debian's stands as a
# symbolic link and the extension's files (enkripsi.so, enkripsi.control, enkripsi--*.sql from
# MODULE_DIR, the build folder db/postgresql) beside them. Nothing is written outside WORK.
# The cluster listens on a Unix socket in WORK alone (listen_addresses = ''). The server never
# runs as root: as root the cluster belongs to the account nobody; otherwise to the caller.
# Afterwards: PG_WORK, PG_DATA, PG_LOG (the server's log), PG_SOCKET, PG_OWNER (the server's
# account), as_pg COMMAND... (a command as that account).

pg_bin=$(pg_config --bindir)

as_pg() {
  if [[ $(id -u) -eq 0 ]]; then
    # From a folder of its own: the caller's may be closed to that account.
    (cd "$PG_WORK" && runuser -u "$PG_OWNER" -- "$@")
  else
    "$@"
  fi
}

# pg_mirror FROM TO: TO gets a symbolic link to each entry of FROM.
pg_mirror() {
  local entry
  mkdir -p "$2"
  for entry in "$1"/*; do
    ln -s "$entry" "$2/${entry##*/}"
  done
}

pg_cluster_start() {
  PG_WORK=$1
  local module_dir=$2 root=$1/root libdir sharedir bindir
  libdir=$(pg_config --pkglibdir)
  sharedir=$(pg_config --sharedir)
  bindir=$root$pg_bin
  PG_OWNER=$(id -un)
  [[ $(id -u) -ne 0 ]] || PG_OWNER=nobody
  mkdir -p "$PG_WORK"
  chmod 755 "$PG_WORK"

  mkdir -p "$bindir"
  cp "$pg_bin/postgres" "$pg_bin/initdb" "$pg_bin/pg_ctl" "$bindir/"
  pg_mirror "$libdir" "$root$libdir"
  cp "$module_dir/enkripsi.so" "$root$libdir/"
  mkdir -p "$root$sharedir"
  local entry
  for entry in "$sharedir"/*; do
    [[ ${entry##*/} == extension ]] || ln -s "$entry" "$root$sharedir/${entry##*/}"
  done
  pg_mirror "$sharedir/extension" "$root$sharedir/extension"
  rm -f "$root$sharedir"/extension/enkripsi[.-]*
  cp "$module_dir/enkripsi.control" "$module_dir"/enkripsi--*.sql "$root$sharedir/extension/"
  chmod -R a+rX "$root"

  PG_DATA=$PG_WORK/data
  PG_SOCKET=$PG_WORK/socket
  PG_LOG=$PG_WORK/server.log
  mkdir -p "$PG_DATA" "$PG_SOCKET"
  touch "$PG_LOG"
  [[ $(id -u) -ne 0 ]] || chown "$PG_OWNER:" "$PG_DATA" "$PG_SOCKET" "$PG_LOG"
  PG_CTL=$bindir/pg_ctl
  as_pg "$bindir/initdb" -D "$PG_DATA" -U postgres -E UTF8 --locale=C --auth=trust \
    --no-sync >"$PG_WORK/initdb.log" 2>&1 ||
    { cat "$PG_WORK/initdb.log" >&2; return 1; }
  cat >>"$PG_DATA/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$PG_SOCKET'
port = 5432
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 64MB
max_connections = 20
max_worker_processes = 8
max_parallel_workers = 8
log_line_prefix = '%m [%p] %q%u@%d '
EOF
  as_pg "$PG_CTL" -D "$PG_DATA" -l "$PG_LOG" -w -t 60 start >/dev/null ||
    { cat "$PG_LOG" >&2; return 1; }
}

pg_psql() {
  "$pg_bin/psql" -X -q -h "$PG_SOCKET" -U postgres -d postgres -v ON_ERROR_STOP=1 "$@"
}

pg_cluster_stop() {
  [[ -n ${PG_DATA:-} && -f $PG_DATA/postmaster.pid ]] || return 0
  as_pg "$PG_CTL" -D "$PG_DATA" -m immediate -w stop >/dev/null 2>&1 || true
}

# Sourced by run-tests.sh: starts a throw-away PostgreSQL server on loopback for the tests and
# exports where it is (ORVANE_TEST_PG_*). It is stopped and removed when the calling shell exits.

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pg_bin/initdb" ] || { echo "PostgreSQL's initdb was not found" >&2; exit 1; }

pg_dir=$(mktemp -d /tmp/orvane-pg.XXXXXX)
pg_password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
printf '%s\n' "$pg_password" >"$pg_dir/pwfile"

# A certificate for "localhost" alone, from an authority of the run's own (ORVANE_TEST_PG_CA), so that
# the tests can see a certificate checked, refused for another name, or taken as it comes.
pg_ssl=()
if command -v openssl >/dev/null &&
  (cd "$pg_dir" && ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes) &&
    openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.crt -days 2 -subj "/CN=Orvane test authority" &&
    openssl req "${ec[@]}" -keyout server.key -out server.csr -subj "/CN=localhost" &&
    printf 'subjectAltName=DNS:localhost\n' >server.ext &&
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 \
      -extfile server.ext && chmod 600 server.key) >"$pg_dir/openssl.log" 2>&1; then
  pg_ssl=(-c ssl=on -c "ssl_cert_file=$pg_dir/server.crt" -c "ssl_key_file=$pg_dir/server.key")
  export ORVANE_TEST_PG_CA=$pg_dir/ca.crt
else
  echo "openssl could not make the test server's certificate; its tests of certificates are skipped" >&2
fi
as_pg=()
if [ "$(id -u)" -eq 0 ]; then # the server refuses to run as root
  chown -R postgres "$pg_dir"
  as_pg=(runuser -u postgres --)
fi

pg_port=
for p in $(seq 55432 55532); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then pg_port=$p; break; fi
done
[ -n "$pg_port" ] || { echo "No free port for the test PostgreSQL server" >&2; exit 1; }

stop_test_postgres() {
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pg_dir"
}
trap stop_test_postgres EXIT

"${as_pg[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U orvane --pwfile="$pg_dir/pwfile" -A scram-sha-256 \
  -E UTF8 --no-locale >"$pg_dir/initdb.log" 2>&1 || { cat "$pg_dir/initdb.log" >&2; exit 1; }
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
  -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off ${pg_ssl[*]}" \
  start >/dev/null \
  || { cat "$pg_dir/server.log" >&2; exit 1; }

export ORVANE_TEST_PG_PORT=$pg_port ORVANE_TEST_PG_USER=orvane ORVANE_TEST_PG_PASSWORD=$pg_password
export ORVANE_TEST_PG_DATABASE=postgres
echo "Test PostgreSQL server on 127.0.0.1:$pg_port"

#!/usr/bin/env bash
# Counts the user-space instructions per MiB uploaded by bench_http3_upload, by thread role
# (client, server, set-up), under callgrind: a figure that does not depend on the machine's load.
#
#   bench/uploadInstructionCounts.sh BENCH_BINARY http3|http11 [CHUNKS (8 MiB each), default 8]
set -euo pipefail
bench=$1
path=$2
chunks=${3:-8}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out/cg.%p" \
  "$bench" --only "$path" --runs 1 --chunks "$chunks" >/dev/null 2>&1
python3 - "$out" "$((chunks * 8))" <<'PY'
import glob, re, subprocess, sys

out, mib = sys.argv[1], int(sys.argv[2])
roles = {}
for f in sorted(glob.glob(out + '/cg.*-*')):
    text = subprocess.run(['callgrind_annotate', '--inclusive=yes', '--threshold=100', f],
                          capture_output=True, text=True).stdout
    total = int(re.search(r'([\d,]+) \(100.0%\)\s+PROGRAM TOTALS', text).group(1).replace(',', ''))
    # The route's SHA-256 runs on the server of either path; valgrind hides SHA-NI, so it is shown apart.
    sha = max((int(m.group(1).replace(',', '')) for m in re.finditer(r'^\s*([\d,]+) .*SHA256_Update', text, re.M)),
              default=0)
    if f.endswith('-01'):
        role, sha = 'main thread (set-up)', 0
    elif 'Http3Connection::run' in text:
        role, sha = 'client (HTTP/3)', 0
    elif 'NodeInboxNW::request' in text:
        role, sha = 'client (HTTP/1.1)', 0
    elif 'Http3Listener::Loop::run' in text:
        role = 'server (HTTP/3 listener)'
    elif 'PeerServer' in text:
        role = 'server (HTTPS workers)'
    else:
        continue
    r = roles.setdefault(role, [0, 0])
    r[0] += total
    r[1] += sha
for role, (total, sha) in sorted(roles.items()):
    if total < mib * 1e4:
        continue  # a thread of the other path, idle
    extra = f', without the route\'s SHA-256 {(total - sha) / mib / 1e6:.2f} M' if sha else ''
    print(f'{role}: {total / mib / 1e6:.2f} M instructions per MiB{extra}')
PY

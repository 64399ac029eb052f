#!/usr/bin/env bash
# tromlex-break on published messages (what is known narrowing the search so
# that each case takes seconds), its output fed back to tromlex, its exit
# statuses and messages, repeatable runs and SIGINT.
set -uo pipefail
breaker=$1 tromlex=$2 messages=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { awk -F'\t' -v id="$1" -v n="$2" '$1 == id { print $n }' "$messages"; }

# Broken messages: the key line given to tromlex gives the plaintext line,
# which is the published plaintext.
while IFS='|' read -r name id options; do
  field "$id" 4 > "$work/cipher"
  expected=$(field "$id" 5)
  # shellcheck disable=SC2086
  "$breaker" --quiet $options "$work/cipher" > "$work/out"
  status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  key=$(sed -n 1p "$work/out")
  plain=$(sed -n 2p "$work/out")
  [ "$plain" = "$expected" ] || fail "$name: plaintext $plain"
  # shellcheck disable=SC2086
  again=$("$tromlex" $key < "$work/cipher")
  [ "$again" = "$expected" ] || fail "$name: tromlex $key gives $again"
done <<'CASES'
1930 message, rings known|H1-manual1930|--wheels=123 --reflectors=A --order=213 --rings=AMV
Barbarossa, order and rings known|H2-barbarossa1|--order=245 --rings=AUL
Barbarossa, order known, 20-letter crib at 1|H2-barbarossa1|--order=245 --crib=AUFKLXABTEILUNGXVONX --at=1
Barbarossa, order known, crib at 41|H2-barbarossa1|--order=245 --crib=NORDWESTLXSEBEZXSEBEZ --at=41
Barbarossa, order known, crib somewhere in 30-50|H2-barbarossa1|--order=245 --crib=NORDWESTLXSEBEZXSEBEZ --at=30-50
U-264, M4 with order, rings and cables known|H5-u264-looks|--machine=M4 --order=B241 --rings=AAAV --plugs=AT,BL,DF,GJ,HM,NW,OP,QY,RZ,VX
CASES

# The same seed gives the same candidates whatever the number of threads:
# a Bombe run over many parts, and the seeded last stage of a climb.
field H2-barbarossa1 4 > "$work/cipher"
for args in "--order=245 --rings=AUL --positions=ALA" "--order=245 --crib=NORDWESTLXSEBEZXSEBEZ --at=41"; do
  # shellcheck disable=SC2086
  "$breaker" --quiet --top=3 --threads=1 --seed=9 $args "$work/cipher" > "$work/one"
  # shellcheck disable=SC2086
  "$breaker" --quiet --top=3 --threads=5 --seed=9 $args "$work/cipher" > "$work/five"
  cmp -s "$work/one" "$work/five" || fail "$args: --threads changes the result: $(diff "$work/one" "$work/five")"
done
lines=$(wc -l < "$work/one")
{ [ "$lines" -ge 6 ] && [ "$lines" -le 9 ] && [ $((lines % 3)) -eq 0 ]; } ||
  fail "--top=3 prints up to three candidates of three lines: $lines lines"
grep -q '^score -[0-9.]* ' "$work/one" || fail "--top prints no score lines"

# Noise breaks nowhere: status 1, the best candidate still printed.
echo "QWERTYUIOPASDFGHJKLZXCVBNMQWERTYUIOPLKJHGFDSAMNBVCXZPOIUYTREWQ" > "$work/noise"
"$breaker" --quiet --order=123 --rings=AAA "$work/noise" > "$work/out"
status=$?
[ "$status" -eq 1 ] || fail "noise: exit status $status"
[ "$(wc -l < "$work/out")" -eq 2 ] || fail "noise: no candidate printed"

# Bad input and options: status 2, a message naming the fault, nothing on
# standard output.
while IFS='|' read -r args input message; do
  # shellcheck disable=SC2086
  printf '%s' "$input" | "$breaker" --quiet $args > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$args: exit status $status"
  [ ! -s "$work/out" ] || fail "$args: wrote to standard output"
  grep -qF -- "$message" "$work/err" || fail "$args: message $(cat "$work/err")"
done <<'CASES'
--order=123|AB 12|fewer than three letters
--order=123 --crib=ABCDEFGH|ABCDEF|longer than the ciphertext
--order=123 --crib=ABC --at=5|QQQQQQ|runs past
--order=123 --crib=ABC --at=1|XBZZZZ|letter B would meet itself at letter 2
--order=123 --crib=AAA|AAAAAA|fits nowhere
--order=123 --crib=ABC --at=1-3|AABBCCQQQ|fits nowhere from letter 1 to 3
--order=123 /nonexistent/cipher|ABC|cannot read /nonexistent/cipher
--order=123 --ngrams=/nonexistent/tables|ABCDEF|cannot open the n-gram file
--machine=I --wheels=678|ABCDEF|no wheel 6
CASES

# SIGINT stops a long search at once and prints the best so far.
field H2-barbarossa1 4 > "$work/cipher"
"$breaker" --quiet --machine=M3 "$work/cipher" > "$work/out" &
pid=$!
sleep 2
kill -INT "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "SIGINT did not stop the search within 10 seconds"
  kill -KILL "$pid"
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 1 ] || fail "SIGINT: exit status $status"
[ "$(wc -l < "$work/out")" -eq 2 ] || fail "SIGINT: the best so far was not printed"

[ "$failures" -eq 0 ] && echo ok
exit "$failures"

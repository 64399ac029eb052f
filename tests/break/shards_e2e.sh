#!/usr/bin/env bash
# A search cut into shards, stopped and resumed, and run over MPI ranks gives
# what one process gives with the same seed; --merge names what is missing;
# damaged results files are refused and left as they are.
# Arguments: tromlex-break, the messages table, and where --mpi is built the
# MPI launcher.
set -uo pipefail
breaker=$1 messages=$2 mpi=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1
awk -F'\t' '$1 == "H2-barbarossa1" { print $4 }' "$messages" > cipher

# Ciphertext only, wheel order and rings known; and a crib somewhere in
# letters 1 to 5 (the Bombe's units).
plain=(--quiet --order=245 --rings=AUL --seed=3 --top=2)
loud=(--order=245 --crib=AUFKLXABTEILUNGXVONX --at=1-5 --seed=3 --top=2)
crib=(--quiet "${loud[@]}")
"$breaker" "${plain[@]}" cipher > one || fail "one process: status $?"
"$breaker" "${crib[@]}" cipher > one-crib || fail "one process with a crib: status $?"
grep -q AUFKLXABTEILUNG one || fail "one process does not break the message: $(cat one)"

# Four shards, each with its results file, merged in any order.
for i in 1 2 3 4; do
  "$breaker" "${plain[@]}" --shard=$i/4 --results=part$i cipher > /dev/null
done
"$breaker" --merge part1 part2 part3 part4 > merged || fail "merge: status $?"
cmp -s one merged || fail "four shards merged differ from one process: $(diff one merged)"
"$breaker" --merge part3 part1 part4 part2 > merged
cmp -s one merged || fail "the order of the files changes the merge"
# Disjoint, whole and balanced: the shards' units add up to the search's,
# and differ by one at most.
units=$(awk '/^units / { print $2; exit }' part1)
counts=$(for i in 1 2 3 4; do
  awk -F'[ -]' '/^done / { n += $3 - $2 + 1 } END { print n + 0 }' part$i
done | sort -n)
[ "$(echo "$counts" | awk '{ n += $1 } END { print n }')" -eq "$units" ] || fail "shards cover $counts of $units units"
[ $(($(echo "$counts" | tail -1) - $(echo "$counts" | head -1))) -le 1 ] ||
  fail "shards unbalanced: $counts units"

# A shard missing: status 1, the shard named.
"$breaker" --merge part1 part2 part4 > /dev/null 2> err
status=$?
[ "$status" -eq 1 ] || fail "merge without shard 3: status $status"
grep -q 'shard 3/4' err || fail "merge without shard 3 does not name it: $(cat err)"

# Stopped by SIGTERM (or killed after a checkpoint) and started again with
# the same options: the same result, and the results file was never whole
# before the end.
for how in TERM KILL; do
  rm -f resumed
  "$breaker" "${crib[@]}" --threads=2 --checkpoint=1 --results=resumed cipher > /dev/null 2>&1 &
  pid=$!
  sleep 1.5
  kill -s "$how" "$pid"
  wait "$pid" 2> /dev/null
  if [ -f resumed ]; then
    "$breaker" --merge resumed > /dev/null 2> err
    [ $? -eq 1 ] && grep -q 'shard 1/1: [0-9]* of [0-9]* units not searched' err ||
      fail "$how: the stopped run's file does not say what is missing: $(cat err)"
  else
    fail "$how: no results file after a second and a half"
  fi
  done=$(awk -F'[ -]' '/^done / { n += $3 - $2 + 1 } END { print n + 0 }' resumed)
  "$breaker" "${loud[@]}" --threads=2 --results=resumed cipher > again 2> err ||
    fail "$how: resumed run: status $?"
  grep -q "going on from $done of [0-9]* units done" err ||
    fail "$how: the resumed run does not go on from the $done units done: $(cat err)"
  cmp -s one-crib again || fail "$how: resumed run differs: $(diff one-crib again)"
done

# Damaged or foreign results files: refused with a message naming the fault,
# status 2, the file left as it is.
good=$(cat part2)
{ echo "$good" | head -c -30; } > cut
{ echo "$good" | sed 's/^units \([0-9]*\)/units 9\1/'; } > changed
printf 'tromlex-break results 1\narg --order=245\n' > short
head -c 300 /dev/urandom > noise
: > empty
cp part2 foreign
while IFS='|' read -r file args expect; do
  cp "$file" before
  # shellcheck disable=SC2086
  "$breaker" $args > out 2> err
  status=$?
  [ "$status" -eq 2 ] || fail "$file ($args): status $status"
  grep -q "$expect" err || fail "$file ($args): message $(cat err)"
  [ -s out ] && fail "$file ($args): prints $(cat out)"
  cmp -s "$file" before || fail "$file ($args): the file was changed"
done <<CASES
cut|--merge cut|ends before its closing line
changed|--merge changed|fails its check
short|--merge part1 short|ends before its closing line
noise|--merge noise|not a results file
empty|--merge empty|not a results file
foreign|--quiet --order=245 --rings=AUM --results=foreign cipher|another search
foreign|--top 2 --seed=3 --quiet --order=245 --rings=AUL --shard=1/4 --results=foreign cipher|holds shard 2/4
cut|--quiet --order=245 --results=cut cipher|ends before its closing line
CASES
"$breaker" "${crib[@]}" --results=other cipher > /dev/null
"$breaker" --merge part1 other > /dev/null 2> err
[ $? -eq 2 ] && grep -q 'another search' err || fail "merge of two searches: $(cat err)"

# MPI: three ranks, twelve shards, one result from rank 0; each shard in its
# own file, so a rank's lost shard is named by --merge.
if [ -n "$mpi" ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_rmaps_base_oversubscribe=1
  export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0
  "$mpi" -np 3 "$breaker" --mpi "${plain[@]}" --shards=12 --results=ranks cipher > mpi 2> err ||
    fail "MPI run: status $? $(cat err)"
  cmp -s one mpi || fail "three MPI ranks differ from one process: $(diff one mpi)"
  [ "$(ls ranks.*-of-12 | wc -l)" -eq 12 ] || fail "MPI shards' files: $(ls)"
  rm ranks.5-of-12
  "$breaker" --merge ranks.* > /dev/null 2> err
  [ $? -eq 1 ] && grep -q 'shard 5/12' err || fail "merge without a rank's shard: $(cat err)"
  "$mpi" -np 2 "$breaker" --mpi "${crib[@]}" cipher > mpi 2> err || fail "MPI run with a crib: $(cat err)"
  cmp -s one-crib mpi || fail "two MPI ranks with a crib differ: $(diff one-crib mpi)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "all shard, resume, merge and MPI checks passed"

#!/usr/bin/env bash
# bench/tree.sh TREE PROGRAM [ROUNDS]: renpairs-tree over 1,000 directories
# of 10 pairs each against a plain shell loop that runs the program in each
# directory, one after another, on fresh trees, interleaved round by round.
# Prints each round's times and the median ratio, tree ÷ loop.
set -eu
tree_program=$(realpath "$1") program=$(realpath "$2") rounds=${3:-3}
source "$(dirname "$0")/../tests/common/pairs.sh"
work=$(mktemp -d)
remove_at_exit "$work"
fresh() { # DIR: 1,000 directories of 10 pairs
    rm -rf "$1" && mkdir -p "$1" && cd "$1"
    for ((d = 1; d <= 1000; d++)); do mkdir "p$d" && (cd "p$d" && make_pairs 10); done
    cd "$work"
}
seconds() { # COMMAND...: its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
loop() { for d in */; do (cd "$d" && echo 10 | "$program"); done; }
ratios=()
for ((r = 1; r <= rounds; r++)); do
    fresh "$work/a" && cd "$work/a" && t_loop=$(seconds loop) && cd "$work"
    fresh "$work/b" && t_tree=$(seconds "$tree_program" "$work/b")
    ratio=$(echo "$t_tree / $t_loop" | bc -l)
    ratios+=("$ratio")
    printf 'round %d: renpairs-tree %.2f s, shell loop %.2f s, %.3f x\n' "$r" "$t_tree" "$t_loop" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")
printf 'tree: 1,000 directories x 10 pairs, %d processors: renpairs-tree %.3f x a shell loop (median of %d rounds)\n' \
    "$(nproc)" "$median" "$rounds"

# Helpers for the tests that make many pairs. Each file holds its own name,
# so bytes show where a file came from wherever it ends up.
source "${BASH_SOURCE[0]%/*}/exit.sh"

# A scratch directory holding `count` pairs, as the current directory; it goes
# when the script ends.
in_scratch_with_pairs() { # count
    scratch=$(mktemp -d)
    remove_at_exit "$scratch"
    cd "$scratch" || exit 1
    make_pairs "$1"
}

# Prints a line unless .info holds exactly the count, CR LF, 1000, and the
# manifest's temporary name is gone.
check_info() { # count
    [[ $(<.info) == "$1"$'\r\n'1000 && $(wc -c <.info) == $((${#1} + 6)) ]] || echo ".info: $(od -An -c .info)"
    [[ ! -e .info.tmp ]] || echo ".info.tmp left behind"
}

# Starts RUNS runs of PROGRAM at once in the current directory, each with
# COUNT on its standard input and its standard error added to ERRORS; prints
# a line for each run that did not exit 0, and fails if any did not.
runs_at_once() { # runs count errors program...
    local runs=$1 count=$2 errors=$3 pids=() pid run failed=0
    shift 3
    for ((run = 0; run < runs; run++)); do
        "$@" <<<"$count" >/dev/null 2>>"$errors" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || { echo "a run exited $?"; failed=1; }
    done
    return "$failed"
}

make_pairs() { # count
    local k
    for ((k = 1; k <= $1; k++)); do
        printf '%s' "$k.in.txt" >"$k.in.txt"
        printf '%s' "$k.out.txt" >"$k.out.txt"
    done
}

# Prints one line per file that is lost, duplicated or damaged: every file must
# stand under exactly one of its two names, holding its original bytes; with
# `done`, under its target name. The source names given after `done` may stand
# under both names, holding the same bytes, as an interrupted link and unlink
# leaves a file where the two names cannot be told to be one.
check_pairs() { # count [done [source...]]
    local count=$1 mode=${2-} k side src dst both=0 e
    local allowed=" ${*:3} "
    # Which names exist, from the directory itself: a network client's cache
    # of single names can outlive a name another process removed.
    local -A present=()
    # The manifest's temporary name, left by a cut or a kill, is the rerun's to remove.
    while IFS= read -r -d '' e; do present[$e]=1; done < <(find . -mindepth 1 -maxdepth 1 ! -name .info ! -name .info.tmp -printf '%f\0')
    for ((k = 1; k <= count; k++)); do
        for side in in out; do
            src=$k.$side.txt dst=.$k.$side
            if [[ -n ${present[$src]-} && -n ${present[$dst]-} ]]; then
                if [[ $allowed == *" $src "* ]]; then
                    ((both++))
                    [[ $(<"$dst") == "$src" && $(<"$src") == "$src" ]] || echo "$src: bytes changed"
                else
                    echo "$src: under both names"
                fi
            elif [[ -n ${present[$dst]-} ]]; then
                [[ $(<"$dst") == "$src" ]] || echo "$dst: bytes changed"
            elif [[ -n ${present[$src]-} ]]; then
                [[ $(<"$src") == "$src" ]] || echo "$src: bytes changed"
                [[ $mode == done ]] && echo "$src: not renamed"
            else
                echo "$src: lost"
            fi
        done
    done
    ((${#present[@]} == 2 * count + both)) || echo "${#present[@]} entries, expected $((2 * count + both))"
    local other=()
    for e in "${!present[@]}"; do
        [[ $e =~ ^[0-9]+\.(in|out)\.txt$ || $e =~ ^\.[0-9]+\.(in|out)$ ]] || other+=("$e")
    done
    ((${#other[@]} == 0)) || echo "other entries: ${other[*]}"
}

# Prints a line unless DIR holds exactly the ENTRIES named, in any order.
check_entries() { # DIR ENTRIES...
    local dir=$1 got want
    shift
    got=$(cd -- "$dir" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
    want=$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')
    [[ $got == "$want" ]] || echo "$dir holds: $got"
}

# A contest for the tree commands, in DIR: a gap in the pairs (1, 2, 4), a
# space in a name, a directory without pairs, a taken target, one whose pairs
# start at 2, and one with a stray pair number far beyond its files.
make_contest() { # DIR
    mkdir -p "$1"/{gap,'with space',empty,taken,late,stray}
    (cd "$1/gap" && make_pairs 4 && rm 3.in.txt 3.out.txt)
    (cd "$1/with space" && make_pairs 12)
    (cd "$1/empty" && echo notes >readme.txt)
    (cd "$1/taken" && make_pairs 2 && printf keep >.2.out)
    (cd "$1/late" && make_pairs 3 && rm 1.in.txt 1.out.txt)
    (cd "$1/stray" && make_pairs 1 && printf stray >2147483647.in.txt)
}

# Mends what make_contest broke, in the current directory: the gap's and the
# late one's missing pairs are supplied, the taken target and the stray file
# removed, as a user would before a rerun.
fix_contest() {
    printf 3.in.txt >gap/3.in.txt && printf 3.out.txt >gap/3.out.txt && rm taken/.2.out
    printf 1.in.txt >late/1.in.txt && printf 1.out.txt >late/1.out.txt && rm stray/2147483647.in.txt
}

# Prints a line for each directory of make_contest, in the current directory,
# that a rerun after fix_contest did not finish.
check_fixed_contest() {
    check_entries gap .info $(target_names 4)
    check_entries 'with space' .info $(target_names 12)
    check_entries empty readme.txt
    check_entries taken .info $(target_names 2)
    [[ $(<taken/.2.out) == 2.out.txt ]] || echo "taken/.2.out holds $(<taken/.2.out)"
    check_entries late .info $(target_names 3)
    check_entries stray .info $(target_names 1)
}

# The source names of pairs 1 to COUNT.
pairs_sources() { # count
    local k
    for ((k = 1; k <= $1; k++)); do printf '%s.in.txt %s.out.txt ' "$k" "$k"; done
}

# The target names of pairs 1 to COUNT.
target_names() { # count
    local k
    for ((k = 1; k <= $1; k++)); do printf '.%s.in .%s.out ' "$k" "$k"; done
}

# Prints a line for each directory of make_contest, in the current directory,
# that was not prepared as it should be: every pair present renamed, the
# taken target kept, the gap's .info counting to its highest pair.
check_contest() {
    check_entries gap .info .1.in .1.out .2.in .2.out .4.in .4.out
    check_entries 'with space' .info $(target_names 12)
    check_entries empty readme.txt
    check_entries taken .info .1.in .1.out .2.in 2.out.txt .2.out
    check_entries late .info .2.in .2.out .3.in .3.out
    check_entries stray 1.in.txt 1.out.txt 2147483647.in.txt
    [[ $(<gap/.info) == 4$'\r\n'1000 ]] || echo "gap/.info: $(od -c gap/.info)"
    [[ $(<'with space/.info') == 12$'\r\n'1000 ]] || echo "with space/.info: $(od -c 'with space/.info')"
    [[ $(<taken/.2.out) == keep ]] || echo "taken/.2.out was replaced"
}

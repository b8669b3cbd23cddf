# Helpers for the tests that make many pairs. Each file holds its own name,
# so bytes show where a file came from wherever it ends up.

# A scratch directory holding `count` pairs, as the current directory; it goes
# when the script ends.
in_scratch_with_pairs() { # count
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    cd "$scratch" || exit 1
    make_pairs "$1"
}

# Prints a line unless .info holds exactly the count, CR LF, 1000.
check_info() { # count
    [[ $(<.info) == "$1"$'\r\n'1000 && $(wc -c <.info) == $((${#1} + 6)) ]] || echo ".info: $(od -An -c .info)"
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
# `done`, under its target name. With `killed`, one file may stand under both
# names as two links of itself, as a kill between link and unlink leaves it;
# that prints a line starting "note:".
check_pairs() { # count [done|killed]
    local k side src dst in_flight=0
    for ((k = 1; k <= $1; k++)); do
        for side in in out; do
            src=$k.$side.txt dst=.$k.$side
            if [[ -e $src && -e $dst ]]; then
                if [[ ${2-} == killed && $src -ef $dst ]] && ((in_flight++ == 0)); then
                    echo "note: $src under both names"
                    [[ $(<"$dst") == "$src" ]] || echo "$dst: bytes changed"
                else
                    echo "$src: under both names"
                fi
            elif [[ -e $dst ]]; then
                [[ $(<"$dst") == "$src" ]] || echo "$dst: bytes changed"
            elif [[ -e $src ]]; then
                [[ $(<"$src") == "$src" ]] || echo "$src: bytes changed"
                [[ ${2-} == done ]] && echo "$src: not renamed"
            else
                echo "$src: lost"
            fi
        done
    done
    local entries
    entries=$(find . -mindepth 1 -maxdepth 1 ! -name .info | wc -l)
    ((entries == 2 * $1 + in_flight)) || echo "$entries entries, expected $((2 * $1 + in_flight))"
}

# Rows of the tree program's tests that hold alike on every platform. Each
# calls `run ARG...` (the test's own: the program's lines, then
# "status: N", into `got`) in the contest and `expect` (common/expect.sh).

tree_usage='usage: renpairs-tree [-n] [-j N] [DIR]...'

# tree_options VERSION HELP_OPTION...: the version, the help, an unknown
# option, no runs at once and a missing root; none touches the tree.
tree_options() {
    local version=$1 option
    shift
    run --version
    expect '--version' "renpairs-tree $version
status: 0"
    for option in "$@"; do
        run "$option"
        [[ $got == "$tree_usage"$'\n'*'status: 0' ]] || { echo "FAIL: $option printed: $got"; failed=1; }
    done
    run --bogus
    expect 'an unknown option' "renpairs-tree: unknown option --bogus
$tree_usage
status: 2"
    run -j 0
    expect 'no runs at once' "renpairs-tree: -j takes a number from 1 to 1000, not 0
$tree_usage
status: 2"
    run gap nosuchdir
    expect 'a missing root' "renpairs-tree: nosuchdir: No such file or directory
status: 2"
}

# tree_roots_and_zeros: several roots, one that looks like an option after
# --, all prepared; names with leading zeros named, not skipped in silence.
tree_roots_and_zeros() {
    local problems
    mkdir -- -dash && (cd -- -dash && make_pairs 2) && mkdir more && (cd more && make_pairs 1)
    run -- -dash more
    expect 'several roots after --' "status: 0"
    problems=$(check_entries -dash .info $(target_names 2); check_entries more .info $(target_names 1))
    [[ -z $problems ]] || { echo "FAIL: several roots: $problems"; failed=1; }
    mkdir zeros && (cd zeros && for k in 1 2; do printf x >"0$k.in.txt" && printf x >"0$k.out.txt"; done)
    run zeros
    expect 'leading zeros' "zeros: 01.in.txt: pair files are named without leading zeros (1.in.txt)
renpairs-tree: 1 of 1 directory has problems (above)
status: 1"
}

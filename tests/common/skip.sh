# Sourced by tests that need something the machine may lack.

# skip WHAT REASON...: says why the test cannot run and exits 77, a skip to
# CTest; in CI (CI set) that is a failure, so CI never passes on a skip.
skip() {
    local what=$1
    shift
    if [[ -n ${CI-} ]]; then
        echo "FAIL $what: $* (a skip is a failure in CI)"
        exit 1
    fi
    echo "SKIP $what: $*"
    exit 77
}

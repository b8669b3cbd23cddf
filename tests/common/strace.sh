# Runs under strace: slowed down, or with faults injected.
command -v strace >/dev/null || { echo "FAIL: strace is not installed"; exit 1; }

# LeakSanitizer cannot run under strace; the sanitizer build's other tests
# look for leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# slowed_program DEST PROGRAM: DEST becomes PROGRAM with about 300 µs more per
# rename, so a run of thousands of files takes seconds. The tracer runs
# detached (-D): DEST's process is PROGRAM's, and a signal sent to it
# reaches PROGRAM itself.
slowed_program() {
    printf '#!/bin/sh\nexec strace -D -qq -o /dev/null -e trace=renameat2,linkat,rename -e inject=renameat2:delay_exit=300 %q "$@"\n' \
        "$2" >"$1"
    chmod +x "$1"
}

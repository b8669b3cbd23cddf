# One trap for every test: what a test or a helper made goes when the script
# ends, however it ends, and the processes it started are stopped first.
# Each adds to the lists; none sets a trap of its own over another's.
at_exit_paths=() at_exit_pids=()

remove_at_exit() { # PATH...
    at_exit_paths+=("$@")
    trap run_at_exit EXIT
}

kill_at_exit() { # PID...
    at_exit_pids+=("$@")
    trap run_at_exit EXIT
}

run_at_exit() {
    if ((${#at_exit_pids[@]} > 0)); then
        kill "${at_exit_pids[@]}" 2>/dev/null
        wait "${at_exit_pids[@]}" 2>/dev/null
    fi
    ((${#at_exit_paths[@]} == 0)) || rm -rf "${at_exit_paths[@]}"
}

# What a person at a terminal does and sees: a pseudo-terminal from script(1),
# keys typed into it, and the screen it is left showing.

# at_terminal OUT UNTIL KEYS COMMAND: runs the bash COMMAND on a terminal,
# what it shows going to OUT; once the shell test UNTIL holds (or COMMAND
# has ended), types KEYS (printf's format: '\003' is Ctrl-C), then waits
# for COMMAND to end.
at_terminal() {
    local out=$1 until=$2 keys=$3 command=$4 fifo pid typing
    command -v script >/dev/null || { echo "FAIL: needs script(1)"; exit 1; }
    fifo=$(mktemp -u -p /tmp)
    mkfifo "$fifo"
    SHELL=/bin/bash script -qec "$command" /dev/null >"$out" <"$fifo" &
    pid=$!
    exec {typing}>"$fifo"
    until eval "$until" || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    # shellcheck disable=SC2059 # the keys are a format
    printf "$keys" >&"$typing"
    wait "$pid"
    exec {typing}>&-
    rm -f "$fifo"
}

# ctrl_c_at_terminal OUT UNTIL COMMAND: Ctrl-C typed once UNTIL holds;
# prints COMMAND's status. Only COMMAND hears it: the shell around it waits
# to write the status.
ctrl_c_at_terminal() {
    local status_file
    status_file=$(mktemp -p /tmp)
    at_terminal "$1" "$2" '\003' "trap '' INT; env --default-signal=INT $3; echo \$? >$status_file"
    cat "$status_file"
    rm -f "$status_file"
}

# The screen at the end, from what a terminal was sent on standard input:
# each carriage return goes back to the start of the line and what follows
# overwrites it; blanks at line ends, empty lines and the ^C echoed vanish.
screen() {
    tr -d '\0' | awk '{
        line = ""
        n = split($0, parts, "\r")
        for (i = 1; i <= n; i++)
            line = parts[i] substr(line, length(parts[i]) + 1)
        sub(/ +$/, "", line)
        if (line != "" && line != "^C")
            print line
    }'
}

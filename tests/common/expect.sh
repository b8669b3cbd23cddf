# For tests that compare what a run said, as `got` holds it (its lines, then
# "status: N"), with what it should have said.

# expect WHAT WANT: `got` holds WANT's lines, in any order (runs at once end
# in any order); else says what it printed and sets `failed`.
expect() {
    [[ $(sort <<<"$got") == "$(sort <<<"$2")" ]] || { echo "FAIL: $1 printed:"; echo "$got"; failed=1; }
}

# Sourced by the scripts and tests that need an X display: starts a virtual one (Xvfb) of its own.
# The server picks a free display number itself and writes it once it is ready (-displayfd), so
# any number of these run side by side without racing for a number.
#   start_virtual_display [WxHxDEPTH]   exports DISPLAY; default 1920x1200x24
#   stop_virtual_display                 (put it in the caller's EXIT trap)
start_virtual_display () {
    local screen="${1:-1920x1200x24}"
    virtual_display_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$virtual_display_file" >/dev/null 2>&1 &
    virtual_display_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$virtual_display_file" ] && break
        kill -0 "$virtual_display_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$virtual_display_file" ]; then
        echo "no virtual display: Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(head -1 "$virtual_display_file")"
}

stop_virtual_display () {
    [ -n "${virtual_display_pid:-}" ] && kill "$virtual_display_pid" 2>/dev/null
    [ -n "${virtual_display_pid:-}" ] && wait "$virtual_display_pid" 2>/dev/null
    rm -f "${virtual_display_file:-}"
    virtual_display_pid=""
    return 0
}

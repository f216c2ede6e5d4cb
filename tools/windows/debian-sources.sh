# Sourced by build-deps.sh and build-ffmpeg.sh: a private apt configuration that adds source lines
# for the Debian archive this machine already uses, so `apt-get source` can fetch Debian's own
# sources; the system's sources stay untouched. Exports APT_CONFIG.
#   use_debian_sources <folder for the apt state>
use_debian_sources () {
    local apt_dir="$1"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
    {
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]\+\(.*debian.*\)$/deb-src \1/p' "$f"
        done
    } > "$apt_dir/sources.list"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 entries: every entry of a Debian archive gains deb-src.
        awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs:[^\n]*debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" \
            > "$apt_dir/sources.list.d/$(basename "$f")"
    done
    cat > "$apt_dir/apt.conf" <<CONF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
CONF
    export APT_CONFIG="$apt_dir/apt.conf"
    if [ -z "$(ls "$apt_dir/lists" | grep Sources || true)" ] || [ -n "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime +1)" ]; then
        apt-get update -qq -o APT::Sandbox::User=root
    fi
}

#!/bin/sh
# Installs OA Veldrin @VERSION@ from this folder.
#   ./install.sh               for you alone: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   ./install.sh --system      for everybody (as root): /usr/local/lib/vst3, /usr/local/lib/lv2,
#                              /usr/local/bin, /usr/local/share
#   ./install.sh --uninstall   removes what an install put there (with --system: the system one)
#   ./install.sh --force       installs even when a shared library the programs need is missing
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
system=0 uninstall=0 force=0
for argument in "$@"; do
    case "$argument" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        --force) force=1 ;;
        -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown option $argument (try --help)" >&2; exit 2 ;;
    esac
done

if [ "$system" = 1 ]; then
    vst3_dir=/usr/local/lib/vst3
    lv2_dir=/usr/local/lib/lv2
    lib_dir=/usr/local/lib/oa-veldrin
    bin_dir=/usr/local/bin
    share_dir=/usr/local/share
    if [ "$(id -u)" -ne 0 ]; then
        echo "install.sh: --system writes to /usr/local; run it as root (sudo ./install.sh --system)" >&2
        exit 1
    fi
else
    : "${HOME:?install.sh: HOME is not set}"
    vst3_dir="$HOME/.vst3"
    lv2_dir="$HOME/.lv2"
    lib_dir="$HOME/.local/lib/oa-veldrin"
    bin_dir="$HOME/.local/bin"
    share_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
fi
icon_sizes="$(cd "$here/share/icons/hicolor" && ls)"

# The system's menu and icon caches; the per-user folders are watched by the desktops directly.
refresh_menus() {
    [ "$system" = 1 ] || return 0
    command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$share_dir/applications" 2>/dev/null || true
    command -v gtk-update-icon-cache >/dev/null 2>&1 && gtk-update-icon-cache -q -t "$share_dir/icons/hicolor" 2>/dev/null || true
}

remove_installed() {
    rm -rf "$vst3_dir/OA Veldrin.vst3" "$lv2_dir/OA Veldrin.lv2" "$lib_dir"
    for program in oa-veldrin veldrin-render; do
        # Only our own links, never a program of the same name from elsewhere.
        if [ -L "$bin_dir/$program" ] && [ "$(readlink "$bin_dir/$program")" = "$lib_dir/$program" ]; then
            rm -f "$bin_dir/$program"
        fi
    done
    rm -f "$share_dir/applications/oa-veldrin.desktop" \
          "$share_dir/man/man1/oa-veldrin.1.gz" "$share_dir/man/man1/veldrin-render.1.gz"
    for size in $icon_sizes; do
        rm -f "$share_dir/icons/hicolor/$size/apps/oa-veldrin.png"
    done
}

# Folders an install made and left empty by the removal, up to (never including) the home folder.
remove_empty_folders() {
    [ "$system" = 1 ] && return 0
    for folder in "$vst3_dir" "$lv2_dir" "$lib_dir" "$bin_dir" "$share_dir/applications" "$share_dir/man/man1" \
                  $(for size in $icon_sizes; do echo "$share_dir/icons/hicolor/$size/apps"; done); do
        while [ "$folder" != "$HOME" ] && [ "${folder#"$HOME"/}" != "$folder" ]; do
            if [ -d "$folder" ]; then rmdir "$folder" 2>/dev/null || break; fi
            folder="$(dirname "$folder")"
        done
    done
}

if [ "$uninstall" = 1 ]; then
    remove_installed
    remove_empty_folders
    refresh_menus
    echo "OA Veldrin removed."
    exit 0
fi

# Every shared library the binaries need must be on this machine: name the missing ones now
# rather than leave a plug-in that a host silently skips.
missing=""
for binary in "$here/lib/oa-veldrin" "$here/lib/veldrin-render" "$here/lib/veldrin-decoder" \
              "$here/vst3/OA Veldrin.vst3/Contents/x86_64-linux/OA Veldrin.so" \
              "$here/lv2/OA Veldrin.lv2/libOA Veldrin.so"; do
    if ! listing="$(ldd "$binary" 2>&1)"; then
        echo "install.sh: $binary does not run on this machine:" >&2
        echo "$listing" >&2
        exit 1
    fi
    for library in $(printf '%s\n' "$listing" | awk '/not found/ { print $1 }'); do
        case " $missing " in *" $library "*) ;; *) missing="$missing $library" ;; esac
    done
done
if [ -n "$missing" ]; then
    echo "install.sh: this machine lacks shared libraries OA Veldrin needs:" >&2
    for library in $missing; do echo "  $library" >&2; done
    echo "Install them with your distribution's package manager (or pass --force to install anyway)." >&2
    [ "$force" = 1 ] || exit 1
fi

remove_installed
mkdir -p "$vst3_dir" "$lv2_dir" "$lib_dir" "$bin_dir" "$share_dir/applications" "$share_dir/man/man1"
cp -R "$here/vst3/OA Veldrin.vst3" "$vst3_dir/"
cp -R "$here/lv2/OA Veldrin.lv2" "$lv2_dir/"
# The programs sit with the decoder, which each finds beside its own binary; the links in the
# bin folder lead to them.
cp "$here/lib/oa-veldrin" "$here/lib/veldrin-render" "$here/lib/veldrin-decoder" "$lib_dir/"
for program in oa-veldrin veldrin-render; do
    if [ -e "$bin_dir/$program" ] && ! [ -L "$bin_dir/$program" ]; then
        echo "install.sh: leaving $bin_dir/$program alone (not ours); run $lib_dir/$program" >&2
    else
        ln -sf "$lib_dir/$program" "$bin_dir/$program"
    fi
done
# The menu entry starts the program by its full path: the bin folder may not be on the PATH.
sed "s|^Exec=oa-veldrin|Exec=\"$lib_dir/oa-veldrin\"|" "$here/share/applications/oa-veldrin.desktop" \
    > "$share_dir/applications/oa-veldrin.desktop"
for size in $icon_sizes; do
    mkdir -p "$share_dir/icons/hicolor/$size/apps"
    cp "$here/share/icons/hicolor/$size/apps/oa-veldrin.png" "$share_dir/icons/hicolor/$size/apps/"
done
cp "$here/share/man/man1/oa-veldrin.1.gz" "$here/share/man/man1/veldrin-render.1.gz" "$share_dir/man/man1/"
refresh_menus

echo "OA Veldrin @VERSION@ installed:"
echo "  VST3        $vst3_dir/OA Veldrin.vst3"
echo "  LV2         $lv2_dir/OA Veldrin.lv2"
echo "  Standalone  $bin_dir/oa-veldrin (and in the applications menu)"
echo "  Render      $bin_dir/veldrin-render"
case ":$PATH:" in *":$bin_dir:"*) ;; *) echo "Note: $bin_dir is not on your PATH." ;; esac

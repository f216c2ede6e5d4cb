#!/usr/bin/env bash
# Every relative link and picture in the README and the pages under docs/ points at a file that
# exists, and every #anchor at a heading of the page it names (headings turned into anchors the way
# Markdown renderers do: lower case, punctuation dropped, spaces to hyphens).
# Usage: check-links.sh <project root>
set -euo pipefail
root="$1"
cd "$root"
failures=0

anchors_of () {   # the anchors of a Markdown file's headings
    sed -n 's/^#\{1,6\} \+//p' "$1" | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

for page in README.md CHANGELOG.md docs/*.md; do
    [ -f "$page" ] || continue
    dir="$(dirname "$page")"
    # [text](target) and ![alt](target), one per line; skip web links and mail.
    while IFS= read -r target; do
        case "$target" in
            http://*|https://*|mailto:*) continue ;;
        esac
        file="${target%%#*}"
        anchor=""
        [[ "$target" == *#* ]] && anchor="${target#*#}"
        if [ -z "$file" ]; then
            resolved="$page"
        else
            resolved="$dir/$file"
        fi
        if [ ! -e "$resolved" ]; then
            echo "$page: the link to '$target' points at nothing ($resolved)"
            failures=$((failures + 1))
            continue
        fi
        if [ -n "$anchor" ] && [[ "$resolved" == *.md ]]; then
            if ! anchors_of "$resolved" | grep -qx -- "$anchor"; then
                echo "$page: '$target' names no heading of $resolved"
                failures=$((failures + 1))
            fi
        fi
    done < <(grep -o '\]([^)]*)' "$page" | sed -e 's/^](//' -e 's/)$//' -e 's/ .*//')
done

if [ "$failures" -gt 0 ]; then
    echo "$failures broken link(s)"
    exit 1
fi
echo "every link in the README and docs/ resolves"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs scripts/setup against stand-ins for apt-get, dpkg-query and npm and checks the order of what
# it asks of apt-get: on a fresh image the package lists are empty, so any install before an update
# fails. Usage: SetupTest.sh <scripts folder>
set -euo pipefail
scripts="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A PATH that holds only the stand-ins and the few tools the script itself uses, so that whether
# npm "is installed" is up to each case.
make_bin() {
    local bin="$work/bin"
    rm -rf "$bin" && mkdir -p "$bin"
    for tool in bash env cat dirname grep mkdir id sed chmod; do
        ln -s "$(command -v "$tool")" "$bin/$tool"
    done
    cat > "$bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
# Every package is installed unless it is named in $MISSING_PACKAGES.
for a in "$@"; do pkg="$a"; done
for m in ${MISSING_PACKAGES:-}; do [ "$m" = "$pkg" ] && exit 1; done
echo "install ok installed"
STUB
    cat > "$bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*" >> "$APT_LOG"
for a in "$@"; do
    if [ "$a" = npm ]; then printf '#!/usr/bin/env bash\nexit 0\n' > "$(dirname "$0")/npm"; chmod +x "$(dirname "$0")/npm"; fi
done
STUB
    cat > "$bin/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
    chmod +x "$bin"/*
    if [ "${1:-}" = with-npm ]; then
        printf '#!/usr/bin/env bash\nexit 0\n' > "$bin/npm"
        chmod +x "$bin/npm"
    fi
}

# run_case <name> <missing packages> <with-npm|no-npm> <expected number of apt-get calls>
run_case() {
    local name="$1" missing="$2" npm="$3" expected_calls="$4"
    local repo="$work/repo"
    rm -rf "$repo" && mkdir -p "$repo/scripts"
    cp "$scripts/setup" "$repo/scripts/setup"
    [ -f "$scripts/fonts.txt" ] && cp "$scripts/fonts.txt" "$repo/scripts/fonts.txt"
    make_bin "$npm"
    local log="$work/apt.log"
    : > "$log"
    if ! env -i PATH="$work/bin" HOME="$work" APT_LOG="$log" MISSING_PACKAGES="$missing" \
        bash "$repo/scripts/setup" > "$work/out.txt" 2>&1; then
        echo "FAIL $name: setup exited non-zero"; cat "$work/out.txt"; failures=$((failures + 1)); return
    fi
    local calls updates first
    calls="$(grep -c . "$log" || true)"
    updates="$(grep -c ' update' "$log" || true)"
    first="$(head -n 1 "$log")"
    local problems=()
    [ "$calls" -eq "$expected_calls" ] || problems+=("expected $expected_calls apt-get calls, saw $calls")
    if [ "$calls" -gt 0 ]; then
        [ "$updates" -eq 1 ] || problems+=("expected exactly one update, saw $updates")
        case "$first" in *" update"*) ;; *) problems+=("the first apt-get call is not the update") ;; esac
        while read -r line; do
            case "$line" in
                *" install "*)
                    case "$line" in *"DEBIAN_FRONTEND=noninteractive "*) ;; *) problems+=("install without DEBIAN_FRONTEND=noninteractive: $line") ;; esac ;;
            esac
            case "$line" in *"DPkg::Lock::Timeout="*) ;; *) problems+=("apt-get without a lock timeout: $line") ;; esac
        done < "$log"
    fi
    if [ "${#problems[@]}" -gt 0 ]; then
        echo "FAIL $name:"; printf '  %s\n' "${problems[@]}"; echo "  apt-get calls:"; sed 's/^/    /' "$log"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

run_case "all packages there, npm missing" "" no-npm 2
run_case "packages and npm missing" "cmake ninja-build" no-npm 3
run_case "packages missing, npm there" "cmake" with-npm 2
run_case "everything there" "" with-npm 0

[ "$failures" -eq 0 ] && echo "4 passed, 0 failed" || { echo "$((4 - failures)) passed, $failures failed"; exit 1; }

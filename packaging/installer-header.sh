#!/bin/sh
{
# Каталог VEXO @PROJECT_VERSION@: installs the program for the user who runs it, without root and
# without questions. The program tree goes to PREFIX/lib/vexo-catalog/<version>-<id> and becomes
# the current one by the rename of one symbolic link, so that an interrupted or damaged
# installation never leaves a half-installed program; PREFIX/bin/VexoCatalog points at it, and
# the desktop entry (which takes precedence over the system's) and the icons go to the user's
# data folder. The payload, a gzip tar of the install tree, follows the closing brace: the shell
# reads the whole group before it runs any of it, so a file cut short anywhere fails as a whole.
set -eu
umask 022

version='@PROJECT_VERSION@'
app_id='@VEXO_APP_ID@'
payload_size=@PAYLOAD_SIZE@
payload_sha256='@PAYLOAD_SHA256@'

self=$0
prefix=
remove_self=false
result=
stage=

say() { printf 'vexosetup: %s\n' "$*"; }
fail() {
    printf 'vexosetup: %s\n' "$*" >&2
    exit 1
}
usage() {
    cat <<USAGE
Установка программы «Каталог VEXO» $version для текущего пользователя.
Использование: $self [--prefix КАТАЛОГ] [--remove-self] [--result ФАЙЛ]
  --prefix КАТАЛОГ  установить в КАТАЛОГ вместо ~/.local
  --remove-self     удалить этот файл по окончании
  --result ФАЙЛ     записать в ФАЙЛ код завершения установки (0 — установлено)
  --version         показать версию программы в этом файле
USAGE
}

while [ $# -gt 0 ]; do
    case $1 in
    --prefix)
        [ $# -ge 2 ] || fail "--prefix: не указан каталог"
        prefix=$2
        shift 2
        ;;
    --prefix=*)
        prefix=${1#--prefix=}
        shift
        ;;
    --remove-self)
        remove_self=true
        shift
        ;;
    --result)
        [ $# -ge 2 ] || fail "--result: не указан файл"
        result=$2
        shift 2
        ;;
    --version)
        printf '%s\n' "$version"
        exit 0
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        usage >&2
        exit 2
        ;;
    esac
done

# The program that started the installation reads the outcome at its next start: the exit status,
# written whole (a rename) however the installation ended, before this file goes.
finish() {
    status=$?
    if [ -n "$result" ] && printf '%s\n' "$status" 2>/dev/null >"$result.new"; then
        mv -f -- "$result.new" "$result" 2>/dev/null || :
    fi
    if [ -n "$stage" ]; then rm -rf -- "$stage"; fi
    if $remove_self; then rm -f -- "$self"; fi
}
trap finish EXIT
trap 'exit 1' HUP INT TERM

[ -n "${HOME:-}" ] || fail "переменная HOME не задана"
if [ -z "$prefix" ]; then
    prefix=$HOME/.local
    data_home=${XDG_DATA_HOME:-$HOME/.local/share}
    # The base directory specification ignores a relative XDG_DATA_HOME.
    case $data_home in /*) ;; *) data_home=$HOME/.local/share ;; esac
else
    case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
    data_home=$prefix/share
fi
# The desktop entry cannot name a path with a line break: refused before anything is written.
nl='
'
case $prefix$data_home in *"$nl"*) fail "путь установки содержит перевод строки: $prefix" ;; esac

# Nothing is touched before the whole payload is known to be the one this header was made for.
total=$(wc -c <"$self")
[ "$total" -gt "$payload_size" ] || fail "файл установки неполон, загрузите его снова"
sum=$(tail -c "$payload_size" "$self" | sha256sum | cut -d ' ' -f 1)
[ "$sum" = "$payload_sha256" ] || fail "файл установки повреждён, загрузите его снова"

root=$prefix/lib/vexo-catalog
mkdir -p "$root" "$prefix/bin"
# One installation at a time.
exec 9>"$root/.lock"
flock 9

stage=$(mktemp -d "$root/.new-XXXXXX")
tail -c "$payload_size" "$self" | tar -xzf - -C "$stage"
[ -x "$stage/bin/VexoCatalog" ] && [ -d "$stage/share/vexo-catalog" ] ||
    fail "в файле установки нет программы"
# A program that cannot start here (a missing library) is not made the current one.
"$stage/bin/VexoCatalog" --version >/dev/null || fail "программа не запускается на этой системе"
chmod 755 "$stage"
tree=$root/$version-${stage##*/.new-}
mv -T "$stage" "$tree"
stage=$tree

# The switch: one rename replaces the link to the previous tree.
rm -f -- "$root/.current.new"
ln -s "${tree##*/}" "$root/.current.new"
mv -T "$root/.current.new" "$root/current"
stage=
say "Каталог VEXO $version: $tree"

exe=$prefix/bin/VexoCatalog
rm -f -- "$prefix/bin/.VexoCatalog.new"
ln -s ../lib/vexo-catalog/current/bin/VexoCatalog "$prefix/bin/.VexoCatalog.new"
mv -T "$prefix/bin/.VexoCatalog.new" "$exe"

# The desktop entry starts the program by its full path (the user's PATH need not hold it),
# quoted as the desktop entry specification asks: \ " ` $ escaped for the quoting, every
# backslash doubled again for the string, % doubled for the field codes. GLib looks for the
# entry's program before it turns %% back into % and drops an entry whose program it does not
# find: a path with % is started through env, which it finds.
quoted=$(printf '%s\n' "$exe" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
case $exe in
*%*) exec_line="env \"$quoted\"" ;;
*) exec_line="\"$quoted\"" ;;
esac
apps=$data_home/applications
mkdir -p "$apps"
entry=$apps/$app_id.desktop
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
    Exec=*) printf 'Exec=%s\n' "$exec_line" ;;
    TryExec=*) ;;
    *) printf '%s\n' "$line" ;;
    esac
done <"$tree/share/applications/$app_id.desktop" >"$entry.new"
mv -f -- "$entry.new" "$entry"

for icon in "$tree"/share/icons/hicolor/*/apps/"$app_id".png; do
    [ -f "$icon" ] || continue
    target=$data_home/icons/${icon#"$tree/share/icons/"}
    mkdir -p "${target%/*}"
    cp -f -- "$icon" "$target.new"
    mv -f -- "$target.new" "$target"
done
# Icon caches compare the theme folder's time.
touch -c "$data_home/icons/hicolor" || true

# Earlier trees and what interrupted installations left behind.
for old in "$root"/* "$root"/.new-*; do
    [ -e "$old" ] || [ -L "$old" ] || continue
    case ${old##*/} in current | "${tree##*/}") continue ;; esac
    rm -rf -- "$old"
done
say "установлено: $exe"
exit 0
}

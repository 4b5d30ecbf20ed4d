#!/bin/sh
# Run by `cmake --install` once scan/ is installed (scanlinkdaemon/CMakeLists.txt):
# lays out the folder every user's ScanStudio and ScanLogViewer share.
# - scan/ and scan/tmp/ are the installer's (root's) with mode 1777, like
#   /tmp: every user may make entries there, and only an entry's owner (and
#   root) may rename, replace or remove it, so no user can swap the backend
#   object or touch another user's files.
# - The five files the programs share are the installer's with mode 0777, so
#   no user is first to make one with a mode that keeps the others out. One
#   already there is kept when it is the installer's own regular file; any
#   other entry at its name (another user's file, a link) is replaced by an
#   empty file, never followed.
# Installed by root, everything is root's; a staging install by another user
# (DESTDIR) leaves the owners to the package.
# Usage: install-scan-folder.sh <install root, DESTDIR included>
set -eu
root=${1%/}
scan=$root/scan
me=$(id -u)

# own <path>: the installer's, a link itself rather than its target.
own() {
    [ "$me" -ne 0 ] || chown -h 0:0 "$1"
}

# Once scan/ is sticky and root's, no user may rename root's entries in it.
own "$scan"
chmod 1777 "$scan"

# A link or anything but a folder at scan/tmp gives way to a folder of ours;
# the check follows the chown, after which only root may swap the entry.
tmp=$scan/tmp
if [ -e "$tmp" ] || [ -L "$tmp" ]; then
    own "$tmp"
fi
if [ -L "$tmp" ] || [ ! -d "$tmp" ]; then
    rm -f "$tmp"
    mkdir "$tmp"
fi
chmod 1777 "$tmp"

for name in auth scanApp.conf scanAppLog.log talirodaemon.pid taliroLogDaemon.pid; do
    file=$scan/$name
    case $(stat -c '%u %h %F' -- "$file" 2>/dev/null || true) in
    "$me 1 regular file" | "$me 1 regular empty file")
        chmod 0777 "$file"
        ;;
    *)
        # Made in the install root, which only the installer may write, and
        # renamed over the name.
        new=$(mktemp "$root/.$name.XXXXXX")
        chmod 0777 "$new"
        mv -f -T "$new" "$file"
        ;;
    esac
done

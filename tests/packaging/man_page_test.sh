#!/usr/bin/env bash
# The man page and grimbo --help describe one command line: every command of
# the help has its .SS in the page, every option of a command is a .TP tag of
# that command's .SS (the global ones under OPTIONS), and the page names no
# command or option the help does not know. groff finds nothing to warn of.
# Usage: man_page_test.sh GRIMBO MAN_PAGE
set -eu
grimbo=$1 page=$2
fail=0

# "COMMAND<TAB>--option" for every option of every command of the help, and
# "COMMAND<TAB>" for every command that has no sub-commands.
from_help() {
  local path=$1 help subs
  help=$("$grimbo" $path --help)
  # An option line starts with its names: "  --user TEXT ...", "  -h,--help ...".
  awk -v path="$path" '
    /^[A-Za-z]+:$/ { section = $1; next }
    section == "Options:" && /^  -/ {
      n = split($1, names, ",")
      for (i = 1; i <= n; i++)
        if (names[i] ~ /^--/ && names[i] != "--help") print path "|" names[i]
    }' <<<"$help"
  subs=$(awk '/^[A-Za-z]+:$/ { section = $1; next }
              section == "Subcommands:" && /^  [a-z]/ { print $1 }' <<<"$help")
  if [ -z "$subs" ]; then
    [ -n "$path" ] && printf '%s|\n' "$path"
  else
    for sub in $subs; do from_help "${path:+$path }$sub"; done
  fi
  return 0
}

# The same from the page: a .SS heading's leading lower-case words are its
# command; the line after .TP is a tag, and its --words are options.
from_page() {
  sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" | awk '
    /^\.SH/ { section = $2; command = ""; next }
    /^\.SS/ {
      line = $0; sub(/^\.SS */, "", line); gsub(/"/, "", line)
      n = split(line, words, " "); command = ""
      for (i = 1; i <= n && words[i] ~ /^[a-z][a-z0-9-]*$/; i++)
        command = command (command == "" ? "" : " ") words[i]
      print command "|"
      next
    }
    /^\.TP/ { tag = 1; next }
    tag {
      tag = 0
      if (section != "OPTIONS" && section != "COMMANDS") next
      line = $0
      while (match(line, /--[a-z0-9-]+/)) {
        option = substr(line, RSTART, RLENGTH)
        if (option != "--help") print command "|" option
        line = substr(line, RSTART + RLENGTH)
      }
    }'
}

help_items=$(from_help "" | sort -u)
page_items=$(from_page | sort -u)
while IFS="|" read -r command option; do
  if [ -n "$option" ]; then
    echo "FAIL: the man page lacks ${option} of 'grimbo ${command}'" >&2
  else
    echo "FAIL: the man page lacks the command 'grimbo ${command}'" >&2
  fi
  fail=1
done < <(comm -23 <(echo "$help_items") <(echo "$page_items") | grep -v '^$' || true)
while IFS="|" read -r command option; do
  if [ -n "$option" ]; then
    echo "FAIL: the man page gives ${option} to 'grimbo ${command}'; its --help has no such option" >&2
  else
    echo "FAIL: the man page has the command 'grimbo ${command}'; grimbo --help has none" >&2
  fi
  fail=1
done < <(comm -13 <(echo "$help_items") <(echo "$page_items") | grep -v '^$' || true)

warnings=$(groff -man -ww -z "$page" 2>&1 || true)
if [ -n "$warnings" ]; then
  echo "FAIL: groff warns about the man page:" >&2
  echo "$warnings" >&2
  fail=1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS FILES ENVIRONMENT "EXIT STATUS"; do
  grep -qx "\.SH \"\?$section\"\?" "$page" || { echo "FAIL: the man page has no $section" >&2; fail=1; }
done

checked=$(grep -c . <<<"$help_items")
[ "$fail" -eq 0 ] && echo "man page matches grimbo --help ($checked commands and options)"
exit "$fail"

#!/usr/bin/env bash
# Symcon on a real terminal: tmux runs the program in a detached pane, keys
# are typed into it and the pane is read back. On a terminal every screen is
# cleared first, so after entering the space-group menu the principal menu
# is gone from the pane. Exit 77 (skipped) without tmux.
set -u
exe=$1
command -v tmux >/dev/null 2>&1 || exit 77
sock="symcon_smoke_$$"
session="sc"
t() { tmux -L "$sock" "$@"; }
cleanup() { t kill-server >/dev/null 2>&1 || true; }
trap cleanup EXIT

# Waits until the pane shows the text (at most about 10 s).
wait_for() {
  local i
  for i in $(seq 1 100); do
    t capture-pane -p -t "$session" 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "pane never showed: $1"
  t capture-pane -p -t "$session" 2>/dev/null
  return 1
}

t new-session -d -x 100 -y 60 -s "$session" "$exe; echo \"symcon exit status \$?\"; sleep 30" || exit 1
wait_for "Principal Menu" || exit 1
wait_for " OPTION:" || exit 1
t send-keys -t "$session" 1 Enter
wait_for "Space Groups Menu" || exit 1
if t capture-pane -p -t "$session" | grep -qF "Principal Menu"; then
  echo "the screen was not cleared before the space-group menu"
  t capture-pane -p -t "$session"
  exit 1
fi
# Option 1 with group 225: the report, then back to the menus and out.
t send-keys -t "$session" 1 Enter
wait_for "Space Group (HM/Hall/Num):" || exit 1
t send-keys -t "$session" 225 Enter
wait_for "Press <enter> to continue" || exit 1
t send-keys -t "$session" Enter
wait_for "Space Group (HM/Hall/Num):" || exit 1
t send-keys -t "$session" Enter
wait_for "Space Groups Menu" || exit 1
t send-keys -t "$session" 0 Enter
wait_for "Principal Menu" || exit 1
t send-keys -t "$session" Enter
wait_for "Press <enter> to close the program" || exit 1
t send-keys -t "$session" Enter
wait_for "symcon exit status 0" || exit 1
exit 0

#!/usr/bin/env bash
# Keys and focus under a real window system, as a teacher meets them: the installed program on a
# virtual display (Xvfb) with a window manager (openbox), driven by xdotool like a keyboard.
# The offscreen platform of the other tests has no window activation, so it cannot show these.
#
#  1. log-in: the name, Tab, a wrong password, Enter -> the refusal; Enter closes it and the
#     password box has the focus again, emptied: the password, Enter -> the main window shows;
#  2. a question list opened from the navigation tree takes the keyboard: F5 starts a new
#     question (an edit in it, then Esc asks the save question, which only a changed question on
#     the detail page does);
#  3. on a 1366x768 screen every window opened from the tree, the menus and the tool bar shows
#     its controls inside the work area, alone and beside a maximised window, and a window's own
#     close button closes its frame. The program writes how it placed each window, and where
#     its keys, menus and close buttons are, to the file QUORIN_WINDOW_REPORT names; the clicks
#     go through the window system like a mouse's.
#  4. the password change the built-in password asks for: Enter walks from the new password to
#     the confirmation and confirms there; the next start logs in with the new password.
#
# Usage: desktop_keyboard_check.sh <build folder>. Exits 77 (skipped) when a tool is missing;
# ./test.sh installs them.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
for tool in Xvfb openbox xdotool python3 timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (./test.sh installs it)"
    exit 77
  fi
done

WORK=$(mktemp -d /tmp/quorin-desktop.XXXXXX)
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  echo "--- program output" >&2
  cat "$WORK"/program-*.log >&2 2>/dev/null || true
  echo "--- xdotool" >&2
  cat "$WORK/xdotool.log" >&2 2>/dev/null || true
  exit 1
}
# Waits for a visible window whose title matches the pattern; prints its id.
# Waits are long: the program starts under the address sanitizer, and the machine may be busy with
# other builds; a window that never comes still fails the check. A search ends with an X error when
# a window it looks at is destroyed meanwhile (the program makes and drops windows as it starts):
# the wait then goes on with a new search until the time is up.
window() {
  local deadline=$((SECONDS + ${2:-180})) id=""
  while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
    id=$(timeout "$((deadline - SECONDS))" xdotool search --sync --onlyvisible --name "$1" 2>>"$WORK/xdotool.log" | head -n1) || true
    [ -n "$id" ] || sleep 0.2
  done
  [ -n "$id" ] && echo "$id"
}

export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/quorin" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE=zh_CN
# Leak detection stays on, with the toolkit's own allocations suppressed as in every other test.
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/../support" && pwd)/lsan.supp:print_suppressions=0"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"

# The program as ./run.sh installs it, in a folder of its own.
PROGRAM="$WORK/Quorin"
cmake --install "$BUILD" --prefix "$PROGRAM" >/dev/null
# The embedded database without the connection dialog, and the navigation bar shown.
cat > "$XDG_CONFIG_HOME/quorin/墨棱题库管理系统.ini" <<'INI'
[ServerSetting]
Data%20Source=.
Initial%20CataLog=QuorinDB
LoginMode=SQLServer
Visible=False
INI
printf '[SystemConfig]\r\nNavigationVisible=1\r\n' > "$PROGRAM/Config.ini"
PASSWORD='Desk-Check-7'

# The display and its window manager, each waited for by what it writes when it is ready.
Xvfb -displayfd 9 -screen 0 1366x768x24 -nolisten tcp 9>"$WORK/display" 2>"$WORK/xvfb.log" &
PIDS+=($!)
for _ in $(seq 600); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "the virtual display did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
openbox --startup "touch $WORK/wm-ready" >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 600); do [ -e "$WORK/wm-ready" ] && break; sleep 0.1; done
[ -e "$WORK/wm-ready" ] || fail "the window manager did not start"

REPORT="$WORK/windows.log"
start_program() {
  PROGRAM_LOG="$WORK/program-$1.log"
  : >"$REPORT"
  QUORIN_WINDOW_REPORT="$REPORT" QUORIN_ADMIN_PASSWORD="$PASSWORD" "$PROGRAM/quorin" >"$PROGRAM_LOG" 2>&1 &
  PROGRAM_PID=$!
  PIDS+=("$PROGRAM_PID")
}
stop_program() {
  kill "$PROGRAM_PID" 2>/dev/null || true
  wait "$PROGRAM_PID" 2>/dev/null || true
  # A sanitizer report of the program (a leak when it ended by itself, or any other fault) fails the check.
  if grep -q 'ERROR: \(Leak\|Address\|UndefinedBehavior\)Sanitizer\|runtime error:' "$PROGRAM_LOG" 2>/dev/null; then
    fail "the program reported a sanitizer fault: $(grep -m1 'Sanitizer\|runtime error:' "$PROGRAM_LOG")"
  fi
}
# log_in [password [wrong password first]]
log_in() {
  local login refusal password="${1:-$PASSWORD}" wrong="${2:-}"
  login=$(window '^登录系统$') || true
  [ -n "$login" ] || fail "no log-in window"
  xdotool windowactivate --sync "$login"
  # The proposed name is selected: typing replaces it.
  xdotool type --delay 30 admin
  xdotool key --delay 30 Tab
  if [ -n "$wrong" ]; then
    xdotool type --delay 30 "$wrong"
    xdotool key Return
    refusal=$(window '系统警告' 120) || true
    [ -n "$refusal" ] || fail "a wrong password was not refused"
    xdotool key Return
    # The box gone, the password box has the focus and is empty: the password goes there, and the
    # name stays as typed.
    for _ in $(seq 100); do [ -z "$(xdotool search --onlyvisible --name '系统警告' 2>/dev/null)" ] && break; sleep 0.1; done
  fi
  xdotool type --delay 30 "$password"
  xdotool key Return
  MAIN=$(window '^墨棱题库管理系统$') || true
  [ -n "$MAIN" ] || fail "Enter in the password box did not open the main window"
}

# 1. The log-in by keyboard (it also creates the database), after a wrong password.
start_program first
log_in "$PASSWORD" 'Wrong-Pass-1'
echo "ok: a wrong password left the focus in the emptied password box; the password, Enter opened the main window"
# The new database's tables are in the file (read by another connection) before the program goes.
tables() {
  python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(\"SELECT count(*) FROM sqlite_master WHERE name='t_QuestionLibrary'\").fetchone()[0])" \
    "$PROGRAM/Data/QuorinDB.db" 2>/dev/null || echo 0
}
for _ in $(seq 300); do [ "$(tables)" = 1 ] && break; sleep 0.1; done
[ "$(tables)" = 1 ] || fail "the new database's tables did not reach its file"
stop_program

# A library with two question types, written as another program would (docs/accounts.md).
python3 - "$PROGRAM/Data/QuorinDB.db" <<'PY'
import sqlite3, sys, uuid
db = sqlite3.connect(sys.argv[1])
db.create_function("cpbytes", 1, lambda s: None if s is None else len(str(s).encode("gbk", "replace")), deterministic=True)
db.create_function("newid", 0, lambda: str(uuid.uuid4()).upper())
db.execute("INSERT INTO t_QuestionLibrary (QuestionLibraryNo, QuestionLibraryName, Level, ParentNode, ContainQuestionType) "
           "VALUES ('0001', 'Algebra', 2, '0', ',1,2')")
db.commit()
PY

# 2. The question list from the tree by keyboard, then F5 at once.
start_program second
log_in
xdotool windowactivate --sync "$MAIN"
# The tree has the keyboard: the root, the library branch, the library, its first type.
xdotool key --delay 80 Home Down Right Down Right Down Return
xdotool key --delay 80 F5
# The walk from the library box to the knowledge point, and a letter there.
xdotool key --delay 80 Down Down
xdotool type --delay 30 k
xdotool key --delay 80 Escape
ASKED=$(window '^试题管理 - ' 120) || true
[ -n "$ASKED" ] || fail "F5 in the question list just opened from the tree did not start a new question"
echo "ok: F5 in the question list opened from the tree started a new question"
xdotool key Escape || true   # Cancel: the question stays
shown=$(grep -m1 '^shown frmQuestion ' "$REPORT") || fail "the question list opened from the tree was not reported"
[[ "$shown" == *" fits=1 sized=1 cut=0 "* ]] || fail "the question list does not show its controls: $shown"
stop_program

# 3. Every window at 1366x768, alone and beside a maximised window; its own close button.
# The report's lines after line $1 that match $2: the first, once it is there.
await() {
  local deadline=$((SECONDS + 120)) line
  while [ "$SECONDS" -lt "$deadline" ]; do
    line=$(tail -n +"$(($1 + 1))" "$REPORT" | grep -m1 -E "$2") && { echo "$line"; return 0; }
    sleep 0.2
  done
  return 1
}
lines() { wc -l <"$REPORT"; }
# The last reported place of a key, a menu or a menu item ("key NewExam" ...).
place() { grep -E "^$1 " "$REPORT" | tail -n1 | awk '{print $3}' | tr ',' ' '; }
click_at() { # x y
  xdotool mousemove --sync "$1" "$2" click 1
}
click() { # what name: a tool-bar key, or a menu and its item
  local at
  at=$(place "$1 $2") || true
  [ -n "$at" ] || fail "no place reported for $1 $2"
  # shellcheck disable=SC2086
  click_at $at
}
# Opens a window ($1: its name) by the action that follows and checks how it is shown.
SHOWN=""
open_window() {
  local name=$1 from
  shift
  from=$(lines)
  case "$1" in
    key) xdotool key --delay 80 "$2" ;;
    toolbar) click key "$2" ;;
    menu)
      local menu_from
      menu_from=$(lines)
      click menu "$2"
      await "$menu_from" "^item $3 " >/dev/null || fail "the menu $2 did not open"
      click item "$3" ;;
  esac
  SHOWN=$(await "$from" "^shown $name ") || fail "$name did not open ($*)"
  [[ "$SHOWN" == *" fits=1 sized=1 cut=0 "* ]] || fail "$name does not show its controls ($*): $SHOWN"
  # The first window opened beside the maximised one opens maximised too (the workspace's rule).
  if [ "$BESIDE_MAXIMISED" = 1 ]; then
    [[ "$SHOWN" == *" maximised=1 "* ]] || fail "$name did not open maximised beside a maximised window: $SHOWN"
    BESIDE_MAXIMISED=0
  fi
  local height=${SHOWN#* height=}
  [ "${height%% *}" -ge 120 ] || fail "$name opened as a bare title bar: $SHOWN"
  echo "ok: $name ($*) shows its controls"
}
# Closes the window just shown by its own close button (Esc where it has none) and checks that
# its frame went, leaving $2 frames.
close_window() {
  local name=$1 frames=$2 from at
  from=$(lines)
  if [[ "$SHOWN" == *" close="* ]]; then
    at=${SHOWN##* close=}
    # shellcheck disable=SC2086
    click_at $(echo "${at%% *}" | tr ',' ' ')
  else
    xdotool key --delay 80 Escape
  fi
  await "$from" "^closed $name frames=$frames\$" >/dev/null || fail "closing $name left its frame: $(tail -n3 "$REPORT")"
}
# Every window the tree, the menus and the tool bar open, one after another; $1 frames stay open.
every_window() {
  local frames=$1
  open_window frmUser key ctrl+y; close_window frmUser "$frames"
  open_window frmUserGroup key ctrl+r; close_window frmUserGroup "$frames"
  open_window frmQuestionType key ctrl+x; close_window frmQuestionType "$frames"
  open_window frmKnowledge key ctrl+k; close_window frmKnowledge "$frames"
  open_window frmShowTestPaper key ctrl+m; close_window frmShowTestPaper "$frames"
  open_window frmNewTestPaper toolbar NewExam; close_window frmNewTestPaper "$frames"
  open_window frmImportUser menu mnuUserManage mnuUserManageImportUser; close_window frmImportUser "$frames"
  open_window frmExportUser menu mnuUserManage mnuUserManageExportUser; close_window frmExportUser "$frames"
  open_window frmImport menu mnuLibraryManage mnuLibraryManageImportQuestion; close_window frmImport "$frames"
  open_window frmExportQuestion menu mnuLibraryManage mnuLibraryManageExportQuestion; close_window frmExportQuestion "$frames"
  open_window frmHelp toolbar Help; close_window frmHelp "$frames"
}
BESIDE_MAXIMISED=0
start_program third
log_in
xdotool windowactivate --sync "$MAIN"
every_window 0
# Beside a maximised window: the library list, maximised by a double click on its title bar.
open_window frmQuestionLibrary key ctrl+d
title=${SHOWN##* title=}
# shellcheck disable=SC2086
xdotool mousemove --sync $(echo "${title%% *}" | tr ',' ' ') click --repeat 2 --delay 80 1
BESIDE_MAXIMISED=1
every_window 1
stop_program

# 4. The built-in password, as a database of an earlier version holds it, makes the program ask
# for a new one at the log-in.
python3 - "$PROGRAM/Data/QuorinDB.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.create_function("cpbytes", 1, lambda s: None if s is None else len(str(s).encode("gbk", "replace")), deterministic=True)
db.execute("UPDATE t_User SET LoginPassword = 'admin' WHERE UserNo = '000001'")
db.commit()
PY
NEW_PASSWORD='New-Desk-8'
start_program fourth
login=$(window '^登录系统$') || true
[ -n "$login" ] || fail "no log-in window"
xdotool windowactivate --sync "$login"
xdotool type --delay 30 admin
xdotool key --delay 30 Tab
xdotool type --delay 30 admin
xdotool key Return
NOTICE=$(window '系统信息' 180) || true
[ -n "$NOTICE" ] || fail "the built-in password did not ask for a new one"
xdotool key Return
CHANGE=$(window '^修改密码$' 120) || true
[ -n "$CHANGE" ] || fail "no password change dialog"
xdotool windowactivate --sync "$CHANGE" || true
# The old password is filled in; the focus is in the new one. Enter moves to the confirmation.
xdotool type --delay 30 "$NEW_PASSWORD"
xdotool key Return
xdotool type --delay 30 "$NEW_PASSWORD"
xdotool key Return
DONE=$(window '系统信息' 120) || true
[ -n "$DONE" ] || fail "Enter in the confirmation did not change the password"
xdotool key Return
MAIN=$(window '^墨棱题库管理系统$') || true
[ -n "$MAIN" ] || fail "the main window did not open after the password change"
stop_program
start_program fifth
log_in "$NEW_PASSWORD"
echo "ok: Enter walked the password change and confirmed in the last field; the new password logs in"
stop_program
exit 0

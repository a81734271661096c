#!/usr/bin/env bash
# What one guest must have shown, from its event lines (second serial port)
# and its console; prints one line of what it saw and its times.
# Arguments: the scenario's name and its run directory.
set -uo pipefail
name=$1 run=$2
events=$(tr -d '\r' <"$run/events.log")
console=$(tr -d '\r' <"$run/console.log")
read -r status seconds <"$run/exit"
problems=()
expect() {  # a fixed string the events must hold
  grep -qF -- "$1" <<<"$events" || problems+=("no \"$1\"")
}
session() {  # the session as logind described it to the agent, matching a pattern
  grep -qE -- "agent user $1 session $2" <<<"$events" || problems+=("no session of $1 like \"$2\"")
}
at() {  # the uptime of the first event holding the string, after the second if given
  sed -n "/${2:-^}/,\$p" <<<"$events" | grep -F -- "$1" | head -1 | cut -d' ' -f2
}

[ "$status" = 0 ] || problems+=("qemu ended with $status after $seconds s")
expect "setup installed vespra"
# Root logs in before the user sessions are open: systemd 257 calls that
# class user-early.
case $name in
  active | restart) session ann "Active=yes Class=user Seat=seat0 Type=tty" ;;
  root) session root "Active=yes Class=user(-early)? Seat=seat0 Type=tty" ;;
  inactive) session ann "Active=no Class=user Seat=seat0 Type=tty" ;;
  seatless) session ann "Active=yes Class=[a-z-]+ Seat= Type=" ;;
esac
expect "agent window "
grep -q "agent window missing" <<<"$events" && problems+=("no window")
# The idle lock in every kind of session; the sleep lock where logind's
# policy grants it, on a seat.
locks=idle,sleep
[ "$name" = seatless ] && locks=idle
expect "observer locks $locks"
expect "observer listed $locks"
grep -F "vespra said:" <<<"$events" | grep -q . && problems+=("Vespra complained: $(grep -F "vespra said:" <<<"$events" | head -3)")
case $name in
  active | restart | root)
    expect "member=PowerOff"
    expect "boolean false"
    request=$(at "member=PowerOff")
    locked=$(at "observer locks $locks")
    # The lock goes at the request, before the machine is down.
    awk -v l="${locked:-999999}" -v r="${request:-0}" 'BEGIN {exit !(l < r)}' || problems+=("the lock was not held before the request")
    # The request is logged through dbus-monitor, the release through an
    # inotify watch: the release, sent right after the request, can be logged
    # a little before it on a busy guest (0.16 s seen), never seconds before.
    released=$(awk -v r="${request:-0}" '$3 == "observer" && $4 == "locks" && $5 == "none" && $2 >= r - 2 {print $2; exit}' <<<"$events")
    [ -n "$released" ] || problems+=("the lock was not seen released after the request")
    grep -q "reboot: Power down" <<<"$console" || problems+=("no power-down on the console")
    grep -q "System Power Off" <<<"$console" || problems+=("no System Power Off target on the console")
    grep -q "agent done" <<<"$events" && problems+=("the observer powered off, not Vespra")
    if [ "$name" = restart ]; then
      expect "logind restarted, listed $locks"
      restarted=$(at "logind restarted")
      awk -v a="${restarted:-0}" -v b="${request:-0}" 'BEGIN {exit !(b > a)}' || problems+=("the request came before the restart")
    fi
    times="locked at ${locked:-?} s, PowerOff at ${request:-?} s, lock released at ${released:-?} s"
    ;;
  inactive | seatless)
    expect "member=PowerOff"
    [ -n "$(at "Interactive authentication required." "member=PowerOff")" ] || problems+=("the request was not refused")
    expect "agent box shown"
    expect "agent box closed"
    expect "agent stored 000200"
    times="PowerOff at $(at "member=PowerOff") s, refused at $(at "Interactive authentication required." "member=PowerOff") s, box at $(at "agent box shown") s"
    ;;
esac
if [ ${#problems[@]} -eq 0 ]; then
  echo "ok   $(basename "$run"): $times; the guest ran $seconds s"
else
  echo "FAIL $(basename "$run"): $(printf '%s; ' "${problems[@]}")"
  exit 1
fi

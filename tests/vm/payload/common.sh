# Shared by the observer and the agent: the scenario, as the kernel's command
# line names it, and one line per event on the second serial port, stamped
# with the guest's uptime so the host can order and time them.
scenario="" start_time=""
for word in $(cat /proc/cmdline); do
  case $word in
    vespra.scenario=*) scenario=${word#*=} ;;
    vespra.start=*) start_time=${word#*=} ;;
  esac
done
log() { printf 'VESPRA %s %s %s\n' "$(cut -d' ' -f1 /proc/uptime)" "$role" "$*" >>/dev/ttyS1; }

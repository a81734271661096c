# The user's side of a scenario runs in the login shell of the console session.
case $(tty) in
  /dev/tty[12]) [ -x /payload/agent ] && exec /payload/agent ;;
esac

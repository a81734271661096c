# Debian packages, sourced by scripts/run and scripts/test.
BUILD_PACKAGES="cmake g++ make pkg-config libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev
  fonts-liberation libx11-dev libx11-xcb-dev libxcb-shape0-dev libxcb-randr0-dev
  libxcb-xinerama0-dev libsystemd-dev gettext"
# What the tests scripts/check runs need: GoogleTest and the private buses.
CHECK_PACKAGES="libgtest-dev libgmock-dev dbus-daemon dbus-system-bus-common systemd python3-dbus python3-dbusmock"
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev libpng-dev xvfb libxext-dev libxrandr-dev libxtst-dev x11-utils x11-apps
  dbus-daemon dbus-system-bus-common systemd python3-dbus python3-dbusmock at-spi2-core python3-pyatspi openbox desktop-file-utils dpkg-dev libxdamage-dev libxfixes-dev
  sway grim xwayland mutter x11-xserver-utils libwayland-dev nlohmann-json3-dev awesome i3-wm bspwm weston
  build-essential debhelper lintian appstream man-db file gettext mmdebstrap autopkgtest xauth locales
  qemu-system-x86 qemu-utils e2fsprogs"

# Installs what of $* is missing, as root or through sudo.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  # Another apt (an unattended upgrade, a second helper) may hold the dpkg
  # lock: wait for it rather than fail.
  local wait=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${wait[@]}" update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

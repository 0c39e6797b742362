# Sourced by the scripts that start the program on a throwaway profile (demo, tests, package
# test): points HOME, the XDG folders and the program's own folder variables at ROOT, so the
# operator's real files are never read or written, and enables every hardware family and the
# virtual supply as the options dialog would.
#
#   source scripts/throwaway-profile.sh; throwaway_profile ROOT
throwaway_profile() {
  local root=$1
  mkdir -p "$root/home/Documents" "$root/config" "$root/data" "$root/cache" "$root/runtime" \
           "$root/settings" "$root/documents"
  chmod 700 "$root/runtime"
  export HOME="$root/home"
  export XDG_CONFIG_HOME="$root/config"
  export XDG_DATA_HOME="$root/data"
  export XDG_CACHE_HOME="$root/cache"
  export XDG_RUNTIME_DIR="$root/runtime"
  export LENZO2_SETTINGS_DIR="$root/settings/"
  export LENZO2_DATA_DIR="$root/documents/"
  printf '[Options]\r\nPSU0=1\r\nPSU1=1\r\nPSU2=1\r\nVirtual=1\r\n' > "${LENZO2_SETTINGS_DIR}Lenzo2_v00.ini"
}

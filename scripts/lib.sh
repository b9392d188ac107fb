# Shared by scripts/run and scripts/test.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(cmake g++ make pkg-config qt6-base-dev libqt6sql6-mysql libqt6sql6 mariadb-server mariadb-client
          libsodium-dev libxlsxwriter-dev xvfb xauth fonts-dejavu-core libkainjow-mustache-dev poppler-utils qpdf unzip qt6-translations-l10n ccache zlib1g-dev
          libcurl4-openssl-dev libqpdf-dev python3-aiosmtpd openssl libmariadb-dev galera-4 rsync)

install_deps() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Instalando: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
      echo "Faltan paquetes y no soy root: ejecute como root o instale ${missing[*]}" >&2
      exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

build_all() {
  local dir=${1:-$root/build}
  local launcher=()
  # ccache keeps rebuilds short; several work trees of one machine share it.
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
    # The Qt headers are precompiled: ccache may reuse objects built on them.
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  fi
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j2
}

# A loopback port nobody listens on.
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

# A base port for scripts/cluster whose twelve ports (base+10..base+33) are free.
free_cluster_base() {
  local b n k busy
  for _ in $(seq 1 50); do
    b=$((20000 + (RANDOM % 2000) * 10))
    busy=""
    for n in 1 2 3; do
      for k in 0 1 2 3; do
        if (exec 3<>"/dev/tcp/127.0.0.1/$((b + 10 * n + k))") 2>/dev/null; then busy=1; fi
      done
    done
    [ -z "$busy" ] && { echo "$b"; return 0; }
  done
  return 1
}

random_secret() {
  head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20
}

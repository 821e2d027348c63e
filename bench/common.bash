# Shared by the benchmark scripts (sourced, not run): GNU time for the peak memory of a run.
need_gnu_time() {
  [[ -x /usr/bin/time ]] && return 0
  if [[ $(id -u) = 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
  else
    echo "bench: /usr/bin/time is missing; install the Debian package 'time'" >&2
    exit 1
  fi
}

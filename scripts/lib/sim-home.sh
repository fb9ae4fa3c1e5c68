# Sourced by the scripts that run Tolvo against tolvo-sim (run --demo, the quiet-state bench, soak).
#
# sim_home_start BUILD HOME [tolvo-sim options]: starts tolvo-sim from BUILD on free loopback ports
# (its settings in HOME/tolvo-sim.out, its messages in HOME/tolvo-sim.log) and writes HOME/Tolvo.ini
# with every option at its default and the keys that point Tolvo at the simulator. Sets sim_pid and
# sim_sites (the home and video site options for Tolvo's command line; sim_video_site the latter).
# Returns 1, with the simulator's messages, when it does not come up.
sim_home_start() {
  local build="$1" home="$2"
  shift 2
  "$build"/tools/sim/tolvo-sim --port 0 --ntp-port 0 "$@" >"$home/tolvo-sim.out" 2>"$home/tolvo-sim.log" &
  sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q "KyoshinAccess.BaseURL" "$home/tolvo-sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  local base lp_images ntp_port
  base=$(awk '$1 == "KyoshinAccess.BaseURL" { print $2 }' "$home/tolvo-sim.out")
  lp_images=$(awk '$1 == "KyoshinAccess.LPImageFile" { print $2 }' "$home/tolvo-sim.out")
  ntp_port=$(awk '$1 == "NetAccess.NTPServerURL" { print $NF }' "$home/tolvo-sim.out")
  if [ -z "$base" ]; then
    echo "tolvo-sim did not start:" >&2
    cat "$home/tolvo-sim.log" >&2
    return 1
  fi
  "$build"/tools/cli/tolvo-cli --home "$home" options >/dev/null
  scripts/set-options "$home/Tolvo.ini" \
    "KyoshinAccess.BaseURL=$base" \
    "KyoshinAccess.LPImageFile=$lp_images" \
    "KyoshinAccess.KyoshinSSL=0" \
    "NetAccess.NTPServerURL=127.0.0.1" \
    "NetAccess.NTPPort=${ntp_port:-0}" \
    "NonUI.LastWindowState=1" \
    "NonUI.WeatherEnabled=0" \
    "NonUI.WeatherURL=${base}onebox/\$Lat\$/\$Lon\$/temp=temp.c" \
    "Twitter.ApiBaseURL=$base" \
    "Twitter.WebBaseURL=$base" \
    "Twitter.UploadBaseURL=$base"
  # Everything else Tolvo asks stays on loopback as well: the posting service (above, should the user
  # turn posting on), the version and news check, the JMA information, Hi-net (when the simulator
  # plays it; off otherwise), and the home and video sites, which go on Tolvo's command line from
  # sim_sites.
  export TOLVO_HOME_SITE="$base"
  export TOLVO_JMA_URL="${base%/}"
  local hinet_url
  hinet_url=$(awk '$1 == "EqHist.HinetURL" { print $2 }' "$home/tolvo-sim.out")
  if [ -n "$hinet_url" ]; then
    scripts/set-options "$home/Tolvo.ini" "EqHist.HinetEnabled=1" "EqHist.HinetURL=$hinet_url"
  else
    scripts/set-options "$home/Tolvo.ini" "EqHist.HinetEnabled=0"
  fi
  sim_sites=(--home-site "$base" --video-site "$base")
  # The video look-ups only: without a home site the players have no page and start no web engine,
  # whose own pooled threads come and go (the soak and the bench measure Tolvo itself).
  sim_video_site=(--video-site "$base")
}

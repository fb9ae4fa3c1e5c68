#!/usr/bin/env python3
"""Builds the sound folder of the EEW announcements from scratch.

Speech comes from espeak-ng (Japanese voice), chimes and beeps are synthesised with sox, every file
is encoded as MP3 with lame. Names of the reference tables are read as kana through kakasi, with the
corrections of readings.tsv where it reads a place name wrongly. Nothing here is a recording.

    make_sounds.py --data DIR --out DIR [--jobs N]

DIR of --data holds Epicenter.csv and AreaCode_0.csv. The files are made in a fresh folder beside
--out which then replaces it, so an interrupted run never leaves half a folder behind.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

RATE = "22050"
SPEED = "150"  # espeak-ng words per minute
HERE = os.path.dirname(os.path.abspath(__file__))

DIGITS = ["れい", "いち", "に", "さん", "よん", "ご", "ろく", "なな", "はち", "きゅう"]
HUNDREDS = {1: "ひゃく", 3: "さんびゃく", 6: "ろっぴゃく", 8: "はっぴゃく"}


def number_kana(n):
    """0 .. 999 in hiragana."""
    if n == 0:
        return "ぜろ"
    text = ""
    h, rest = divmod(n, 100)
    if h:
        text += HUNDREDS.get(h, DIGITS[h] + "ひゃく")
    t, u = divmod(rest, 10)
    if t:
        text += ("" if t == 1 else DIGITS[t]) + "じゅう"
    if u:
        text += DIGITS[u]
    return text


def tenths_kana(code):
    """A value in tenths (68 -> 6.8) as spoken: "ろくてんはち"."""
    whole, tenth = divmod(code, 10)
    return (number_kana(whole) if whole else "れい") + "てん" + DIGITS[tenth]


def read_table(path):
    """code -> name of a "code,name" table (UTF-8 with or without BOM)."""
    rows = {}
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            parts = line.strip().split(",")
            if len(parts) >= 2 and parts[0].strip().isdigit():
                rows.setdefault(int(parts[0]), parts[1].strip())
    return rows


def read_corrections():
    fixes = {}
    with open(os.path.join(HERE, "readings.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#") and "\t" in line:
                name, reading = line.split("\t", 1)
                fixes[name] = reading
    return fixes


def read_max_shindo():
    """(class, file name, reading) of each maximum-intensity class, in order."""
    rows = []
    with open(os.path.join(HERE, "maxshindo.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                shindo, name, reading = line.split("\t")
                rows.append((shindo, name, reading))
    return rows


def kana_readings(names):
    """Hiragana readings of names by kakasi, in order (one process for all)."""
    text = "\n".join(names) + "\n"
    out = subprocess.run(["kakasi", "-i", "utf8", "-o", "utf8", "-JH"], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout.decode("utf-8")
    lines = out.split("\n")
    return [lines[i] if i < len(lines) else names[i] for i in range(len(names))]


def tone(path, freq, length, level=-6):
    subprocess.run(["sox", "-n", "-r", RATE, "-c", "1", "-b", "16", path, "synth", str(length), "sine", str(freq),
                    "fade", "q", "0.005", str(length), str(length * 0.6), "gain", str(level)], check=True)


def silence(path, length):
    subprocess.run(["sox", "-n", "-r", RATE, "-c", "1", "-b", "16", path, "trim", "0", str(length)], check=True)


def speech(path, text):
    raw = path + ".raw.wav"
    subprocess.run(["espeak-ng", "-v", "ja", "-s", SPEED, "-w", raw, text], check=True)
    subprocess.run(["sox", raw, "-r", RATE, "-c", "1", "-b", "16", path], check=True)
    os.remove(raw)


# Chimes as (frequency Hz, seconds) notes; None is a pause.
CHIMES = {
    "alert": [(659, .12), (880, .12), (1109, .12), (1319, .22), None, (659, .12), (880, .12), (1109, .12),
              (1319, .3)],
    "notify_soft": [(784, .35), (659, .5)],
    "notify_strong": [(659, .14), (784, .14), (988, .3), None, (659, .14), (784, .14), (988, .35)],
    "beep": [(1000, .12)],
    "start": [(523, .12), (784, .22)],
    "detect": [(880, .1), None, (880, .1), None, (880, .1)],
}


def make_one(job):
    """One MP3 from a list of parts: ("chime", name) or ("say", kana)."""
    out, parts = job
    work = tempfile.mkdtemp(prefix="snd")
    try:
        pieces = []
        for kind, value in parts:
            if kind == "chime":
                for note in CHIMES[value]:
                    p = os.path.join(work, "%d.wav" % len(pieces))
                    if note is None:
                        silence(p, 0.12)
                    else:
                        tone(p, note[0], note[1])
                    pieces.append(p)
            else:
                p = os.path.join(work, "%d.wav" % len(pieces))
                speech(p, value)
                pieces.append(p)
            gap = os.path.join(work, "%d.wav" % len(pieces))
            silence(gap, 0.08)
            pieces.append(gap)
        joined = os.path.join(work, "joined.wav")
        subprocess.run(["sox"] + pieces + [joined, "gain", "-n", "-2"], check=True)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run(["lame", "--quiet", "-b", "48", joined, out], check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def jobs_for(data_dir, out):
    jobs = []

    def add(folder, name, *parts):
        jobs.append((os.path.join(out, folder, name + ".mp3"), list(parts)))

    say = lambda text: ("say", text)
    chime = lambda name: ("chime", name)

    # Phrases of the announcement items.
    add("Infos", "NHK+Intro", chime("alert"), say("きんきゅうじしんそくほう"))
    add("Infos", "AlarmAt", say("で、つよいゆれに、けいかいしてください"))
    add("Infos", "Notification", chime("notify_soft"))
    add("Infos", "Notification2", chime("notify_strong"))
    add("Infos", "EEW_Intro", say("きんきゅうじしんそくほうです"))
    add("Infos", "EpiCenter", say("しんおうは"))
    add("Infos", "Magnitude", say("マグニチュードは"))
    add("Infos", "MaxShindo", say("さいだいしんどは"))
    add("Infos", "CP_Yoso_Shindo", say("げんざいちの、よそうしんどは"))
    add("Infos", "crDepthNG", say("しんげんがふかいため、げんざいちのよそうは、できません"))
    add("Infos", "crDistanceNG", say("しんげんがとおいため、げんざいちのよそうは、できません"))
    add("Infos", "Canceled", say("さきほどの、きんきゅうじしんそくほうは、とりけされました"))
    add("Shindo", "Info_High", say("つよいゆれに、けいかいしてください。みのあんぜんを、かくほしてください"))
    add("Shindo", "Info_Middle", say("ゆれに、ちゅういしてください"))
    add("Effects", "Beep", chime("beep"))
    add("Effects", "Beep0", chime("start"))
    add("Effects", "Beep3", chime("detect"))

    for n in range(1, 129):
        add("ReportNo", str(n), say("だい" + number_kana(n) + "ほう"))
    # Tenths: magnitudes 0.0 .. 10.0 and the intensity expected here.
    for code in range(0, 101):
        add("DecimalNumbers", "%02d" % code, say(tenths_kana(code)))
    # The forecast maximum intensity is a class, not a number: 5弱 is "ごじゃく", never "よんてんご".
    for _, name, reading in read_max_shindo():
        add("MaxShindo", name, say(reading))
    for km in range(10, 150, 10):
        add("Depth", str(km), say("ふかさは、やく" + number_kana(km) + "キロ"))
    for km in (150, 200, 300, 400, 500):
        add("Depth", "%d+" % km, say("ふかさは、" + number_kana(km) + "キロいじょう"))
    add("SecondsShorter", "0-", say("まもなく、ゆれが、とうたつします"))
    for s in range(10, 121, 10):
        add("SecondsShorter", "%d-" % s, say("ゆれのとうたつまで、あと" + number_kana(s) + "びょう"))
    add("SecondsShorter", "120+", say("ゆれのとうたつまで、" + number_kana(120) + "びょういじょう"))

    # Area and epicentre names by code: the epicentre table, then the forecast areas it lacks.
    names = read_table(os.path.join(data_dir, "Epicenter.csv"))
    for code, name in read_table(os.path.join(data_dir, "AreaCode_0.csv")).items():
        names.setdefault(code, name)
    fixes = read_corrections()
    codes = sorted(names)
    readings = kana_readings([names[c] for c in codes])
    for code, reading in zip(codes, readings):
        add("AreaNames", "%03d" % code, say(fixes.get(names[code], reading)))
    return jobs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    out = os.path.abspath(args.out)
    fresh = out + ".new"
    shutil.rmtree(fresh, ignore_errors=True)
    jobs = jobs_for(args.data, fresh)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for future in concurrent.futures.as_completed([pool.submit(make_one, j) for j in jobs]):
            future.result()
    shutil.rmtree(out, ignore_errors=True)
    os.rename(fresh, out)
    print("make_sounds: %d files in %s" % (len(jobs), out))
    return 0


if __name__ == "__main__":
    sys.exit(main())

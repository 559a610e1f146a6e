#!/usr/bin/env python3
"""Writes a month's data file for the load benchmark: a header and N chart rows
in 38 columns (the 34 the viewer reads and 4 it ignores), CRLF line ends, rows
in random order, about 1 % without a client id. Standard library only.

usage: gen_data.py ROWS OUTPUT [SEED]
"""
import random
import sys

COLUMNS = [
    "Client ID", "Meter ID", "Well ID", "LSD", "FIELD NAME", "Description",
    "ORIFICE SIZE", "ORIFICE UNIT", "LINE SIZE", "LINE UNIT", "CHART NO",
    "DATE ON", "TIME ON", "Temperature", "TEMP UNIT", "FLOW TIME", "ROTATE TIME",
    "INTEG COUNT", "STAT PRESS", "STAT UNIT", "DIFF PRESS", "DIFF UNIT", "Volume",
    "VOL UNIT", "FILE NAME", "FIELD CODE", "BATTERY NAME", "BATTERY CODE",
    "POOL NAME", "POOL CODE", "GROUP NUMBER", "SYSTEM CODE", "OPERATOR CODE",
    "GL CODE",
    # carried by deliveries, not read by the viewer
    "CHART TYPE", "ANALYST", "ENTRY DATE", "REMARKS",
]

FIELDS = ["Pembina", "Swan Hills", "Redwater", "Leduc-Woodbend", "Judy Creek",
          "Rainbow", "Kaybob South", "Wizard Lake", "Bonnie Glen", "Harmattan East",
          "Caroline", "Crossfield", "Medicine Hat", "Provost", "Sylvan Lake",
          "Westerose South", "Wildcat Hills", "Elmworth", "Ferrier", "Garrington"]
POOLS = ["Cardium", "Viking", "Glauconitic", "Mannville", "Nisku", "Leduc",
         "Belly River", "Rock Creek", "Elkton", "Wabamun"]
DESCRIPTIONS = ["Sales gas meter", "Fuel gas meter", "Inlet separator", "Test separator",
                "Group meter", "Flare meter", "Compressor suction", "Well site meter",
                "Gas lift", "Check meter", 'Meter "A" at plant inlet']
ANALYSTS = ["JK", "MR", "TS", "PL", "AW", "DB"]


def quote(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def main():
    rows = int(sys.argv[1])
    out = sys.argv[2]
    rnd = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)

    meters = max(1, rows // 30)
    meter_info = []
    for m in range(meters):
        field = rnd.randrange(len(FIELDS))
        twp, rge, sec, lsd = rnd.randint(1, 126), rnd.randint(1, 30), rnd.randint(1, 36), rnd.randint(1, 16)
        mer = rnd.choice("456")
        loc = "%02d-%02d-%03d-%02dW%s" % (lsd, sec, twp, rge, mer)
        pool = rnd.randrange(len(POOLS))
        battery = rnd.randint(1, 400)
        meter_info.append((
            "%07d" % rnd.randint(1, 9_999_999),            # Meter ID, leading zeros
            "100/%s/00" % loc,                             # Well ID
            loc,                                           # LSD
            FIELDS[field],
            rnd.choice(DESCRIPTIONS),
            "%.3f" % rnd.choice([0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5]),
            "%.3f" % rnd.choice([2.067, 3.068, 4.026, 6.065]),
            "%04d" % (field * 37 % 10000),                 # FIELD CODE
            "%s Battery %d" % (FIELDS[field], battery),
            "B%05d" % battery,
            POOLS[pool],
            "P%04d" % (pool * 11),
            "G%03d" % rnd.randint(1, 120),
            "S%02d" % rnd.randint(1, 20),
            "OP%04d" % rnd.randint(1, 300),
            "%d-%04d" % (rnd.randint(1, 9), rnd.randint(0, 9999)),
        ))

    lines = [",".join(quote(c) for c in COLUMNS)]
    # A December production month: charts from the last days of November into
    # the first days of January, so dates cross a year end.
    days = [(11, d, 2023) for d in range(27, 31)] + [(12, d, 2023) for d in range(1, 32)] + \
           [(1, d, 2024) for d in range(1, 4)]
    for i in range(rows):
        (meter, well, loc, field, desc, orifice, line_size, fcode, bname, bcode,
         pool, pcode, group, system, operator, gl) = meter_info[rnd.randrange(meters)]
        month, day, year = rnd.choice(days)
        client = "TOL%03d" % rnd.randint(1, 40)
        r = rnd.random()
        if r < 0.005:
            client = ""
        elif r < 0.01:
            client = " "
        chart = rnd.randint(1, 999_999)
        fields = [
            client, meter, well, loc, field, desc,
            orifice, "in", line_size, "in", str(chart),
            "%02d/%02d/%04d" % (month, day, year),
            "%02d:%02d" % (rnd.randint(0, 23), rnd.choice([0, 15, 30, 45, 5, 35])),
            "%.1f" % rnd.uniform(-30, 35), "C", "%.2f" % rnd.uniform(0, 24), "24",
            str(rnd.randint(0, 9999)), "%.2f" % rnd.uniform(100, 9000), "kPa",
            "%.3f" % rnd.uniform(0, 60), "kPa", "%.4f" % rnd.uniform(0, 150), "e3m3",
            "C%07d.jpg" % chart, fcode, bname, bcode, pool, pcode, group, system,
            operator, gl,
            rnd.choice(["24 HR", "7 DAY", "8 DAY"]), rnd.choice(ANALYSTS),
            "%04d-%02d-%02d" % (2024, 1, rnd.randint(4, 20)),
            rnd.choice(["", "", "", "ink skip", "clock stopped", "re-integrated"]),
        ]
        lines.append(",".join(quote(f) for f in fields))
    with open(out, "w", newline="", encoding="utf-8") as f:
        f.write("\r\n".join(lines))
        f.write("\r\n")


if __name__ == "__main__":
    main()

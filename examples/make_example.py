#!/usr/bin/env python3
"""Writes the example recording: a furnace heat-up run of 30 minutes.

FURNACE.CFG names seven channels over two data files:
  FURNACE.DAT  four thermocouples (three zones and the wall), degC
  PROCESS.DAT  chamber pressure (kPa), burner gas flow (m3/h), flue O2 (%)
One record every 0.5 s, fixed-width lines ending in CR LF.
Run it from anywhere; the files land beside this script.
"""
import math
import os
import random

PERIOD = 0.5
RECORDS = 3600
HERE = os.path.dirname(os.path.abspath(__file__))


def write_lines(name, lines):
    with open(os.path.join(HERE, name), "wb") as f:
        for line in lines:
            f.write(line.encode("ascii") + b"\r\n")


def lag(previous, target, tau, dt):
    return previous + (target - previous) * (1.0 - math.exp(-dt / tau))


def main():
    rng = random.Random(12)
    ambient = 24.0
    hold = 850.0
    ramp_rate = 1.2  # degC per second
    zones = [ambient, ambient - 0.6, ambient + 0.4]
    zone_tau = [38.0, 52.0, 70.0]
    zone_gain = [1.0, 0.985, 0.97]
    wall = ambient - 2.0
    pressure = 101.3
    o2 = 20.9
    integral = 0.0
    furnace_lines = []
    process_lines = []
    for n in range(RECORDS):
        t = n * PERIOD
        # Ignition after 60 s, ramp to the hold temperature, then hold.
        if t < 60.0:
            setpoint = ambient
        else:
            setpoint = min(hold, ambient + ramp_rate * (t - 60.0))
        error = setpoint - zones[0]
        integral = max(-900.0, min(900.0, integral + error * PERIOD))
        demand = 0.0 if t < 60.0 else max(0.0, min(1.0, 0.012 * error + 0.0009 * integral + 0.18))
        flow = 0.0 if t < 60.0 else 4.0 + 30.0 * demand
        flow_measured = max(0.0, flow + rng.gauss(0.0, 0.45 if flow > 0 else 0.03))
        heat = ambient + (hold + 260.0) * demand
        for k in range(3):
            zones[k] = lag(zones[k], ambient + (heat - ambient) * zone_gain[k], zone_tau[k], PERIOD)
        wall = lag(wall, 0.55 * zones[1] + 0.45 * ambient, 420.0, PERIOD)
        # The chamber breathes with the burner and the gas temperature.
        pressure = lag(pressure, 101.3 + 0.006 * (zones[1] - ambient) + 0.08 * flow, 6.0, PERIOD)
        o2_target = 20.9 if flow <= 0 else max(1.5, 20.9 - 0.62 * flow)
        o2 = lag(o2, o2_target, 9.0, PERIOD)
        readings = [z + rng.gauss(0.0, 0.35) for z in zones] + [wall + rng.gauss(0.0, 0.2)]
        furnace_lines.append("".join("%8.1f" % v for v in readings))
        process_lines.append("%8.2f%8.2f%8.2f" % (pressure + rng.gauss(0.0, 0.04), flow_measured,
                                                  max(0.0, o2 + rng.gauss(0.0, 0.12))))
    write_lines("FURNACE.DAT", furnace_lines)
    write_lines("PROCESS.DAT", process_lines)
    write_lines("FURNACE.CFG", [
        "Furnace run 12",
        "TIME\tsec\t%g" % PERIOD,
        "FURNACE.DAT/1\tZONE1\tdegC\t0\t1200",
        "FURNACE.DAT/2\tZONE2\tdegC\t0\t1200",
        "FURNACE.DAT/3\tZONE3\tdegC\t0\t1200",
        "FURNACE.DAT/4\tWALL\tdegC\t0\t600",
        "PROCESS.DAT/1\tPRESS\tkPa\t100.0\t110.0",
        "PROCESS.DAT/2\tGASFLOW\tm3/h\t0\t40.0",
        "PROCESS.DAT/3\tO2\t%\t0\t25",
    ])


if __name__ == "__main__":
    main()

# Reads a chart of torvane-export --svg with an XML parser and prints what a
# reader sees: each polyline (id, colour, points, most points in one column,
# whether its values are the CSV's), then the texts.
import csv, math, sys
import xml.etree.ElementTree as ET

svg, csv_file, *scales = sys.argv[1:]
ns = {"s": "http://www.w3.org/2000/svg"}
root = ET.parse(svg).getroot()
clip = root.find(".//s:clipPath/s:rect", ns)
left, top = float(clip.get("x")), float(clip.get("y"))
width, height = float(clip.get("width")), float(clip.get("height"))
rows = list(csv.reader(open(csv_file, newline="", encoding="utf-8")))
lines = root.findall(".//s:polyline", ns)
for n, line in enumerate(lines):
    points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
    columns = {}
    for x, _ in points:
        columns[math.floor(x)] = columns.get(math.floor(x), 0) + 1
    lower, upper = map(float, scales[2 * n : 2 * n + 2])
    values = [float(r[n + 1]) for r in rows[1:] if r[n + 1] != ""]
    ys = [round(top + height - (v - lower) / (upper - lower) * height, 1) for v in values]
    if len(values) <= width:
        # a staircase: each value twice, at its record's column and the next
        same = [y for _, y in points[1::2]] == ys and [y for _, y in points[0::2]] == ys
    else:
        # each column's lowest and highest value
        same = min(y for _, y in points) == min(ys) and max(y for _, y in points) == max(ys)
    print(line.get("id"), line.get("stroke"), len(points), max(columns.values()), same)
print("|".join(t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}text")))

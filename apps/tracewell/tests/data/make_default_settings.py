#!/usr/bin/python3
# Writes default_settings.set: the plotter's settings file as it must be with
# the default values on Linux and the suite directory /opt/kestrel, built
# line by line from the layout table of the settings file (line, content,
# form, default) and the per-system program table of the start-up
# configuration. Python's own formatting stands in for the fixed forms:
# iN is "%Nd", L3 is two blanks and T or F, "A, N" is the text left-justified
# and blank-padded to N columns, "A trimmed" the text alone.
# Run by hand from this directory: /usr/bin/python3 make_default_settings.py
def rgb(r, g, b):
    return r + 256 * g + 65536 * b

def i(v, w=10):
    return "%*d" % (w, v)

def l(v):
    return "  T" if v else "  F"

def a(text, width):
    return text.ljust(width)

lines = []
lines.append("<<<<< Preferences setting file (do not edit and modify) >>>>>")          # 1
lines.append("Tracewell-2006 Version: 0.50 June 2013")                                 # 2
lines.append("<-- Main window Preferences -->")                                        # 3
lines.append(i(800, 5) + i(500, 5) + i(rgb(130, 200, 130)) + i(rgb(0, 0, 255)) + l(True))  # 4
lines.append("<-- Environment Preferences -->")                                        # 5
lines.append(l(False) + l(True))                                                       # 6
lines.append("/opt/kestrel")                                                           # 7
for prog in ["gedit", "firefox", "acroread", "", "", "gzip"]:                          # 8-13
    lines.append(a(prog, 200))
lines.append("wkesref")                                                                # 14
lines.append("xterm -e")                                                               # 15
lines.append("<-- Profile Data Preferences -->")                                       # 16
six = [rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 255, 0), rgb(0, 255, 0), rgb(255, 0, 255), rgb(0, 255, 255)]
for k in range(12):                                                                    # 17-28
    c = six[k % 6]
    lines.append(i(c) + i(0) + i(1) + i(c) + i(2) + i(5) + l(True))
lines.append("<-- Graph 2D Preferences -->")                                           # 29
lines.append(a(" ", 50))                                                               # 30
lines.append(a("Plot multi file", 50))                                                 # 31
lines.append(i(rgb(150, 200, 150)) + i(rgb(235, 235, 235)) + i(rgb(192, 192, 192)) + l(True))  # 32
lines.append(i(rgb(128, 0, 64)) + i(3) + i(1) + i(1) + i(20))                          # 33
lines.append(i(rgb(0, 64, 128)) + i(3) + i(1) + i(1) + i(15))                          # 34
lines.append(i(rgb(0, 64, 128)) + i(7) + i(1) + i(1) + i(15))                          # 35
lines.append(i(3) + i(1) + i(1) + i(10))                                               # 36
lines.append(i(rgb(0, 0, 0)) + i(0) + i(1) + i(1) + i(12))                             # 37
lines.append(i(rgb(0, 0, 0)) + i(0) + i(1) + i(1) + i(12))                             # 38
lines.append("<-- Preferences Profile PRF-->")                                         # 39
lines.append(i(rgb(0, 0, 0)) + i(0) + i(1) + i(2) + i(5))                              # 40
lines.append(i(rgb(0, 0, 255)) + i(0) + i(1) + i(2) + i(5))                            # 41
lines.append(i(rgb(0, 128, 0)) + i(1) + l(False))                                      # 42
lines.append(i(rgb(192, 192, 192)) + l(True) + l(False) + l(True) + l(True))           # 43
lines.append("<-- Graph 2D Contour Preferences -->")                                   # 44
lines.append(a("Plot 2D contour multi file", 120))                                     # 45
lines.append(i(rgb(214, 214, 214)) + i(rgb(255, 255, 202)) + i(rgb(50, 50, 235)) + i(rgb(235, 50, 50)))  # 46
lines.append(i(1) + i(20) + i(30))                                                     # 47
palette = [(0, 0, 191), (0, 0, 251), (23, 23, 255), (62, 62, 255), (31, 131, 184), (78, 176, 214),
           (128, 128, 255), (3, 222, 222), (103, 254, 213), (10, 245, 169), (10, 245, 128), (16, 248, 33),
           (135, 222, 18), (199, 247, 53), (234, 234, 0), (255, 255, 0), (255, 62, 62), (255, 60, 60),
           (255, 0, 0), (223, 0, 0)]
lines.append("".join(i(rgb(*c)) for c in palette))                                     # 48
lines.append("<-- Graph 3D Preferences -->")                                           # 49
lines.append(a("Plot 3D multi file", 50))                                              # 50
lines.append(i(rgb(220, 200, 253)))                                                    # 51
lines.append("<-- Graph 3D Surface Preferences -->")                                   # 52
lines.append(a("Plot 3D surface multi file", 50))                                      # 53
lines.append(i(rgb(193, 193, 132)) + i(rgb(198, 255, 198)) + i(rgb(128, 0, 0)) + i(rgb(255, 255, 0)))  # 54
lines.append(i(1))                                                                     # 55
lines.append("<-- QuickView PRF Preferences -->")                                      # 56
lines.append(i(rgb(164, 202, 246)) + i(rgb(255, 255, 255)))                            # 57
lines.append(l(True))                                                                  # 58
lines.append(i(rgb(192, 192, 192)))                                                    # 59
assert len(lines) == 59
with open("default_settings.set", "w", newline="\n") as f:
    f.write("".join(x + "\n" for x in lines))

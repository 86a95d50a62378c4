#!/usr/bin/python3
# Writes apps/tracewell/tests/data/menu_texts.txt: the plotter's main-window
# menu texts, command ids, tool-bar layouts and tool tips as the description
# of the program quotes them, so that a test compares the program's
# hand-written resource tables with an independent extraction.
#   /usr/bin/python3 tools/apps/tracewell_menu_texts.py WINDOW_TEXT FILES_TEXT PLOT_TEXT \
#       > apps/tracewell/tests/data/menu_texts.txt
# (the three chapters of the program's written description: the main window
# and its commands, its files, and its plot and plot modes.)
# The script reads the command tables of the main window (one row per
# command: id, quoted item text or tool tip, action), the tool-bar tables of
# the main window and of the quick-view window, the list of ids without a
# command entry, the recent-file texts and the menu-availability table of the
# plot modes, and stops with a message when two places that quote the same
# text or layout disagree.
#
# Output, one record a line, fields separated by a tab, texts in double
# quotes (so that trailing blanks stay visible):
#   popup  "TEXT"                      top-level popup, in menu order
#   item   "TOP"  "SUB>SUB"  ID "TEXT" command of popup TOP (inside the
#                                      named sub-menus when they are given)
#   tip    ID  "TEXT"                  tool tip of a tool-bar button
#   entry  ID                          the id has a row in the command table
#   none   ID                          the id stands in a menu or tool bar
#                                      but has no command entry
#   bar    RESOURCE  ID ID - ID ...    a tool bar's buttons, "-" a separator
import re
import sys

if len(sys.argv) != 4:
    sys.exit("usage: tracewell_menu_texts.py WINDOW_TEXT FILES_TEXT PLOT_TEXT")
window_text, files_text, plot_text = sys.argv[1:4]


def part(path, number):
    text = open(path, encoding="utf-8").read().split("\n")
    out, inside = [], False
    for line in text:
        if line.startswith("# Part "):
            inside = line.startswith("# Part %s:" % number)
            continue
        if inside:
            out.append(line)
    if not out:
        sys.exit("section %s not found in %s" % (number, path))
    return out


def fail(msg):
    sys.exit("menu_texts: " + msg)


quoted = re.compile(r'"([^"]*)"')
row_ids = re.compile(r"^\| (\d{5}(?:, \d{5})*) \| (.*?) \|")


recent = None
for line in open(files_text, encoding="utf-8"):
    if '"1. <Empty>", "2. <Empty>"' in line:
        recent = [t for t in quoted.findall(line) if t.endswith("<Empty>")][:5]
        break
if not recent or len(recent) != 5:
    fail("recent-file texts not found")

popups, items, tips, entries = [], [], {}, []
for number in ("27.103", "27.104", "27.105"):
    top, section, table = None, None, None
    for line in part(window_text, number):
        m = re.match(r'^"([^"]+)" menu\b', line)
        if m:
            top, section = m.group(1), None
            if top not in popups:
                popups.append(top)
            continue
        m = re.match(r'^Submenu "([^"]+)":', line)
        if m:
            section = m.group(1)
            continue
        if line.startswith("| id |"):
            table = line.split("|")[2].strip()  # "item" or "tip"
            continue
        m = row_ids.match(line)
        if not m:
            continue
        ids = [int(x) for x in m.group(1).split(", ")]
        col = m.group(2)
        entries.extend(ids)
        if table == "tip":
            texts = quoted.findall(col)
            if len(ids) != 1 or len(texts) > 1:
                fail("tip row %s" % line)
            tips[ids[0]] = texts[0] if texts else ""
            continue
        sub = re.search(r'\(submenu "([^"]+)"\)', col)
        texts = quoted.findall(re.sub(r'\(submenu "[^"]+"\)', "", col))
        if len(texts) != len(ids):
            if texts[:1] == ["1. <Empty>"]:
                texts = recent
            else:
                fail("texts and ids differ: %s" % line)
        path = ">".join(x for x in (section, sub.group(1) if sub else None) if x)
        for i, t in zip(ids, texts):
            items.append((top, path, i, t))

# Ids in the menus or tool bars without a command entry, and two tool tips.
none_ids = []
for line in part(window_text, "27.102"):
    if line.startswith("Identifiers that stand in the menus or tool bars but have no entry"):
        none_ids = [int(x) for x in re.findall(r"\b(\d{5})\b", line)]
        m = re.search(r'(\d{5}) and (\d{5}) \(tool-bar buttons with the tips "([^"]*)" and "([^"]*)"\)', line)
        if not m:
            fail("tips of the ids without entry not found")
        tips[int(m.group(1))] = m.group(3)
        tips[int(m.group(2))] = m.group(4)
if not none_ids:
    fail("ids without entry not found")

# A row of a command table that does nothing ("greyed; no action") is no
# entry; it must be one of the ids listed without one.
for i in set(entries) & set(none_ids):
    if i != 40140:
        fail("id %d has a command row and is listed without entry" % i)
entries = [i for i in entries if i not in none_ids]

# Tool bars of the main window, two transcriptions that must agree.
bars = {}
for line in part(window_text, "27.102"):
    m = re.match(r"^\| (3010\d) \| [^|]* \| ([\d ,/]+) \|", line)
    if m:
        bar = []
        for group in m.group(2).split("/"):
            if bar:
                bar.append("-")
            bar.extend(x.strip() for x in group.split(","))
        bars[int(m.group(1))] = bar
bars29 = {}
for line in part(plot_text, "29.210"):
    m = re.match(r"^\| (3010\d) \| ([^|]+) \|$", line)
    if m:
        words = [x.strip() for x in m.group(2).split(",")]
        bar = []
        for w in words:
            t = re.match(r"then the buttons of (\d+) from (\d+) to (\d+)", w)
            if t:
                src = bars29[int(t.group(1))]
                bar.extend(src[src.index(t.group(2)) : src.index(t.group(3)) + 1])
            else:
                bar.append(w)
        bars29[int(m.group(1))] = bar
    m = re.search(r"the tooltips are the texts of the string table.*?\((.*)\)", line)
    if m:
        for i, t in re.findall(r'(\d{5}) "([^"]*)"', m.group(1)):
            if int(i) in tips and tips[int(i)] != t:
                fail("tip %s: %r and %r" % (i, tips[int(i)], t))
            tips[int(i)] = t
if sorted(bars) != [30101, 30102, 30103, 30104] or bars != bars29:
    fail("the two tool-bar tables differ:\n%s\n%s" % (bars, bars29))

# Tool bar 30105 of the quick-view window.
bar = []
for line in part(window_text, "27.107"):
    if line.startswith("| (separator) |"):
        bar.append("-")
        continue
    cols = [c.strip() for c in line.split("|")]
    if len(cols) > 4 and cols[1].isdigit() and re.fullmatch(r"\d{5}", cols[2]):
        bar.append(cols[2])
        t = quoted.findall(cols[4])
        tips[int(cols[2])] = t[0] if t else ""
bars[30105] = bar

# The availability table of the plot modes quotes the same menu texts.
by_id = {i: t for _, _, i, t in items}
for line in part(plot_text, "29.210"):
    m = row_ids.match(line)
    if not m or not m.group(2).startswith('"'):
        continue
    ids = [int(x) for x in m.group(1).split(", ")]
    texts = quoted.findall(m.group(2))
    if len(ids) != len(texts):
        fail("availability row %s" % line)
    for i, t in zip(ids, texts):
        if by_id.get(i) != t:
            fail("menu text of %d: %r and %r" % (i, by_id.get(i), t))

print("# Generated by: /usr/bin/python3 tools/apps/tracewell_menu_texts.py WINDOW_TEXT FILES_TEXT PLOT_TEXT")
print("# Fields are separated by a tab; see the script for the records.")
for p in popups:
    print('popup\t"%s"' % p)
for top, path, i, t in items:
    print('item\t"%s"\t"%s"\t%d\t"%s"' % (top, path, i, t))
for i in sorted(tips):
    print('tip\t%d\t"%s"' % (i, tips[i]))
for i in sorted(set(entries)):
    print("entry\t%d" % i)
for i in none_ids:
    print("none\t%d" % i)
for b in sorted(bars):
    print("bar\t%d\t%s" % (b, " ".join(bars[b])))

(function () {
"use strict";
var data = JSON.parse(document.getElementById("report-data").textContent);
var SVG = "http://www.w3.org/2000/svg";
var svg = document.getElementById("map");
var cells = svg.querySelectorAll("rect.c");
var nums = document.getElementById("nums");
var marks = document.getElementById("marks");
var info = document.getElementById("info");
var rows = document.querySelectorAll("#dir tbody tr");
var problems = document.querySelectorAll("#problems button");
var entries = {};
var selected = data.selected;
var count = [];
var i, k;

for (i = 0; i < data.entries.length; ++i)
    entries[data.entries[i][0]] = {name: data.entries[i][1], cells: data.entries[i][2]};
for (i = 0; i < data.states.length; ++i)
    count[i] = 0;
for (i = 0; i < cells.length; ++i)
    count[data.cells[i][3]]++;
if (selected >= 0)
    moveCount(entries[selected].cells.length / 2);

function moveCount(n) {
    count[data.file] -= n;
    count[data.chosen] += n;
    [data.file, data.chosen].forEach(function (s) {
        document.getElementById("count" + s).textContent = String(count[s]);
    });
}

function numberCell(s, position) {
    var c = cells[s];
    var t = document.createElementNS(SVG, "text");
    // Centred as the viewer centres them, the baseline near the cell's foot.
    t.setAttribute("x", Number(c.getAttribute("x")) + Math.floor(Number(c.getAttribute("width")) / 2));
    t.setAttribute("y", Number(c.getAttribute("y")) + data.baseline);
    t.textContent = String(position);
    nums.appendChild(t);
}

// As the viewer's list: the old file's cells go back to the file colour,
// the new one's take the selected colour and show their positions.
function select(j) {
    if (j === selected || !entries[j])
        return;
    var n;
    if (selected >= 0) {
        n = entries[selected].cells;
        for (k = 0; k < n.length; k += 2)
            cells[n[k]].setAttribute("class", "c " + data.classes[data.file]);
        moveCount(-n.length / 2);
    }
    nums.textContent = "";
    n = entries[j].cells;
    for (k = 0; k < n.length; k += 2) {
        cells[n[k]].setAttribute("class", "c " + data.classes[data.chosen]);
        numberCell(n[k], n[k + 1]);
    }
    moveCount(n.length / 2);
    // The chosen row is also the directory's one stop for Tab.
    for (k = 0; k < rows.length; ++k) {
        var on = Number(rows[k].getAttribute("data-e")) === j;
        rows[k].setAttribute("aria-selected", on ? "true" : "false");
        rows[k].setAttribute("tabindex", on ? "0" : "-1");
    }
    selected = j;
    document.getElementById("selection").textContent =
        "selected: entry " + j + " " + entries[j].name + ", " + n.length / 2 + " numbered";
}

function entryText(e) {
    return "entry " + e + " " + (entries[e] ? entries[e].name : "");
}

function line(list, label, text) {
    var dt = document.createElement("dt");
    var dd = document.createElement("dd");
    dt.textContent = label;
    dd.textContent = text;
    list.appendChild(dt);
    list.appendChild(dd);
}

function positionIn(e, s) {
    var n = entries[e] ? entries[e].cells : [];
    for (var m = 0; m < n.length; m += 2)
        if (n[m] === s)
            return n[m + 1];
    return -1;
}

function show(s) {
    var f = data.cells[s];
    var list = document.createElement("dl");
    var state = data.states[f[3]];
    if (selected >= 0 && positionIn(selected, s) >= 0)
        state = data.states[data.chosen];
    line(list, "sector", String(s));
    line(list, "address", f[0] + (f[1] ? "" : " (outside the area)"));
    line(list, "FAT", f[2]);
    line(list, "state", state);
    if (f.length > 6)
        line(list, "bytes", f[6]);
    var owners = f[5];
    if (owners.length === 0)
        line(list, "chains", "none");
    for (k = 0; k < owners.length; k += 2)
        line(list, k === 0 ? "chains" : "",
             entryText(owners[k]) + ", position " + owners[k + 1] +
             (owners[k] === f[4] ? " (decides the cell)" : ""));
    info.textContent = "";
    info.appendChild(list);
}

function cellOf(target) {
    for (var m = 0; target && m < 2; ++m, target = target.parentNode)
        if (target.classList && target.classList.contains("c"))
            return Number(target.getAttribute("data-s"));
    return -1;
}

function rove(list, from, to) {
    list[from].setAttribute("tabindex", "-1");
    list[to].setAttribute("tabindex", "0");
    list[to].focus();
}

svg.addEventListener("mouseover", function (ev) {
    var s = cellOf(ev.target);
    if (s >= 0)
        show(s);
});
svg.addEventListener("focusin", function (ev) {
    var s = cellOf(ev.target);
    if (s >= 0)
        show(s);
});
svg.addEventListener("keydown", function (ev) {
    var s = cellOf(ev.target);
    if (s < 0)
        return;
    var to = s;
    switch (ev.key) {
    case "ArrowLeft": to = s - 1; break;
    case "ArrowRight": to = s + 1; break;
    case "ArrowUp": to = s - 16; break;
    case "ArrowDown": to = s + 16; break;
    case "Home": to = s - s % 16; break;
    case "End": to = s - s % 16 + 15; break;
    case "Enter": case " ":
        if (data.cells[s][4] >= 0)
            select(data.cells[s][4]);
        ev.preventDefault();
        return;
    default: return;
    }
    ev.preventDefault();
    if (to >= 0 && to < cells.length)
        rove(cells, s, to);
});

function rowIndex(target) {
    while (target && target.tagName !== "TR")
        target = target.parentNode;
    for (var m = 0; target && m < rows.length; ++m)
        if (rows[m] === target)
            return m;
    return -1;
}

var dir = document.getElementById("dir");
dir.addEventListener("click", function (ev) {
    var r = rowIndex(ev.target);
    if (r >= 0)
        select(Number(rows[r].getAttribute("data-e")));
});
dir.addEventListener("keydown", function (ev) {
    var r = rowIndex(ev.target);
    if (r < 0)
        return;
    var to = r;
    switch (ev.key) {
    case "ArrowUp": to = r - 1; break;
    case "ArrowDown": to = r + 1; break;
    case "Home": to = 0; break;
    case "End": to = rows.length - 1; break;
    case "Enter": case " ": break;
    default: return;
    }
    ev.preventDefault();
    if (to < 0 || to >= rows.length)
        return;
    if (to !== r)
        rove(rows, r, to);
    select(Number(rows[to].getAttribute("data-e")));
});

var marked = -1;
function mark(p) {
    marks.textContent = "";
    for (k = 0; k < problems.length; ++k)
        problems[k].setAttribute("aria-pressed", k === p ? "true" : "false");
    marked = p;
    if (p < 0)
        return;
    var list = data.problems[p];
    for (k = 0; k < list.length; ++k) {
        var c = cells[list[k]];
        var r = document.createElementNS(SVG, "rect");
        r.setAttribute("x", c.getAttribute("x") - 1);
        r.setAttribute("y", c.getAttribute("y") - 1);
        r.setAttribute("width", Number(c.getAttribute("width")) + 2);
        r.setAttribute("height", Number(c.getAttribute("height")) + 2);
        marks.appendChild(r);
    }
}
for (i = 0; i < problems.length; ++i)
    problems[i].addEventListener("click", function (ev) {
        var p = Number(ev.currentTarget.getAttribute("data-p"));
        mark(p === marked ? -1 : p);
    });

performance.mark("report-ready");
document.documentElement.setAttribute("data-ready", "1");
})();

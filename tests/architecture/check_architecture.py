#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the layering that ARCHITECTURE.md states, and the code format.

  check_architecture.py [--root DIR] layers
      Reads the table of ARCHITECTURE.md (folder, library, the folders it
      links) and every quoted #include of src/, tests/, tools/, bench/ and
      fuzz/. Fails when a folder includes one it may not reach through the
      table, when folders include each other in a circle, or when files of
      different folders include each other in a circle. A folder whose
      row links "Qt Core" and no other Qt module is a rule library: neither
      its CMake target nor anything that target links may link Qt's Gui or
      Widgets, and its files may include no header of those modules.

  check_architecture.py [--root DIR] format [--clang-format PROGRAM]
      Runs clang-format --dry-run --Werror over the C++ files of the same
      folders; exits 77 (skipped) when clang-format is missing.

Every fault is printed on its own line; the exit status is 1 when any is
found.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

CXX_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
CODE_ROOTS = ("src", "tests", "tools", "bench", "fuzz")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TABLE_ROW = re.compile(r"^\|\s*`(src/[^`]+)`\s*\|([^|]*)\|([^|]*)\|")

# Outside src/, what each folder may reach. The component tests and the tests
# of the other rule folders link only their own library and the test database
# helper (tests/CMakeLists.txt); the generators and the fuzz targets link the
# text rules and the data layer.
OUTSIDE_RULES = {
    "tests/components": {
        "src": ("src/components/",),
        "tests": ("tests/support/TestDb.h", "tests/support/SilentServer.h", "tests/components/"),
    },
    "tests/classroom/rules": {
        "src": ("src/classroom/rules/", "src/components/"),
        "tests": ("tests/support/TestDb.h", "tests/support/SilentServer.h", "tests/classroom/rules/"),
    },
    "tools": {"src": ("src/components/text/", "src/components/sql/", "src/components/files/",
                      "src/components/data/", "src/exercises/rules/"), "tests": ()},
    "fuzz": {"src": ("src/components/text/", "src/components/sql/", "src/components/files/",
                     "src/exercises/rules/"), "tests": ()},
}

# Test folders besides tests/components/<name> whose tests link one library
# alone: the src/ folder of the same path.
LIBRARY_TEST_FOLDERS = ("tests/classroom/rules",)

# Our own libraries' names and the Qt modules a rule library never links.
LINK_CALL = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.S)
WINDOW_MODULES = ("Qt6::Gui", "Qt6::Widgets", "Qt6::Svg", "Qt6::SvgWidgets")
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")


def table_rows(root):
    """The rows of the layer table: (folder, library, the words of its links)."""
    path = os.path.join(root, "ARCHITECTURE.md")
    with open(path, encoding="utf-8") as f:
        rows = [TABLE_ROW.match(line) for line in f]
    return [(r.group(1).rstrip("/"), r.group(2).strip().strip("`"),
             [word.strip() for word in r.group(3).split(",")]) for r in rows if r]


def read_layer_table(root):
    """Returns {folder: set of folders it may include}, closed over the links,
    and a list of faults in the table itself. A link names a folder by its
    last part (`data`) or by its path under src/ (`exercises/rules`)."""
    rows = table_rows(root)
    faults = []
    folders = [folder for folder, _, _ in rows]
    if not folders:
        return {}, ["ARCHITECTURE.md: no layer table found"]
    # A last part two folders share ("rules") names neither: the link spells the path.
    last_parts = [folder.rsplit("/", 1)[-1] for folder in folders]
    by_short = {part: folder for part, folder in zip(last_parts, folders) if last_parts.count(part) == 1}
    by_short.update({folder[len("src/"):]: folder for folder in folders})
    direct = {}
    for folder, _, links in rows:
        if "everything" in links:
            direct[folder] = {other for other in folders if other != folder}
            continue
        direct[folder] = {by_short[word] for word in links if word in by_short}
    allowed = {}
    for folder in folders:
        reach, todo = set(), list(direct[folder])
        while todo:
            nxt = todo.pop()
            if nxt not in reach:
                reach.add(nxt)
                todo.extend(direct.get(nxt, ()))
        if folder in reach:
            faults.append(f"ARCHITECTURE.md: {folder} reaches itself through the table's links")
            reach.discard(folder)
        allowed[folder] = reach
    return allowed, faults


def code_files(root):
    for top in CODE_ROOTS:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d != "corpus")
            for name in sorted(filenames):
                if name.endswith(CXX_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def resolve(root, source, target):
    """The repository path an #include "target" in source names, as the build's
    include directories find it: beside the file, then src/, then tests/."""
    here = os.path.dirname(source)
    for base in (here, "src", "tests"):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def folder_of(path, table_folders):
    if path.startswith("src/"):
        matches = [f for f in table_folders if path.startswith(f + "/")]
        return max(matches, key=len) if matches else None
    parts = path.split("/")
    if parts[0] == "tests" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def library_tested_alone(source):
    """The src/ folder whose library alone a test file links, or None."""
    component = re.match(r"tests/components/([^/]+)/", source)
    if component:
        return "src/components/" + component.group(1)
    folder = next((f for f in LIBRARY_TEST_FOLDERS if source.startswith(f + "/")), None)
    return "src/" + folder[len("tests/"):] if folder else None


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; returns the components of more than one node."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def check_layers(root):
    allowed, faults = read_layer_table(root)
    table_folders = list(allowed)
    files = list(code_files(root))
    file_graph = {path: set() for path in files}
    folder_graph = {}
    for source in files:
        source_folder = folder_of(source, table_folders)
        if source.startswith("src/") and source_folder is None:
            faults.append(f"{source}: its folder is not in the table of ARCHITECTURE.md")
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                target = resolve(root, source, match.group(1))
                if target is None:
                    continue
                where = f"{source}:{number}"
                file_graph[source].add(target)
                target_folder = folder_of(target, table_folders)
                if target_folder != source_folder:
                    folder_graph.setdefault(source_folder, set()).add(target_folder)
                if source.startswith("src/"):
                    if not target.startswith("src/"):
                        faults.append(f"{where}: a program file includes {target}")
                    elif target_folder is None:
                        faults.append(f"{where}: {target} lies in no folder of the table")
                    elif target_folder != source_folder and target_folder not in allowed[source_folder]:
                        faults.append(
                            f"{where}: {source_folder} includes {target} of {target_folder}, "
                            f"which it may not reach (it may include: "
                            f"{', '.join(sorted(allowed[source_folder])) or 'nothing'})")
                    continue
                own = library_tested_alone(source)
                if own and target.startswith("src/"):
                    # A component's tests (or a rule folder's) link that library alone.
                    reach = {own} | allowed.get(own, set())
                    if target_folder not in reach:
                        faults.append(f"{where}: the tests of {own} include {target}, which {own} does not link")
                    continue
                rule = next((r for prefix, r in OUTSIDE_RULES.items()
                             if source == prefix or source.startswith(prefix + "/")), None)
                if rule is None:
                    continue
                permitted = rule.get(target.split("/", 1)[0])
                if permitted is not None and not any(target == p or target.startswith(p) for p in permitted):
                    faults.append(f"{where}: {source_folder} includes {target}, which it does not link")
    faults.extend(check_rule_libraries(root, [f for f in files if f.startswith("src/")]))
    for component in strongly_connected(folder_graph):
        faults.append("folders include each other in a circle: " + " -> ".join(component))
    for component in strongly_connected(file_graph):
        folders = {folder_of(path, table_folders) for path in component}
        if len(folders) > 1:
            faults.append("files of different folders include each other in a circle: " + ", ".join(component))
    return faults


def qt_header_dirs():
    """Qt's Gui and Widgets header folders on this machine, or none."""
    bases = []
    qtpaths = shutil.which("qtpaths6") or shutil.which("qtpaths")
    if qtpaths:
        result = subprocess.run([qtpaths, "--query", "QT_INSTALL_HEADERS"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        if result.returncode == 0 and result.stdout.strip():
            bases.append(result.stdout.strip())
    bases += ["/usr/include/x86_64-linux-gnu/qt6", "/usr/include/aarch64-linux-gnu/qt6", "/usr/include/qt6"]
    return [os.path.join(base, module) for base in bases for module in ("QtGui", "QtWidgets")
            if os.path.isdir(os.path.join(base, module))]


def cmake_links(root):
    """{target: the names it links} from every CMake file under src/."""
    links = {}
    for dirpath, _, filenames in os.walk(os.path.join(root, "src")):
        if "CMakeLists.txt" not in filenames:
            continue
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for match in LINK_CALL.finditer(text):
            words = [w for w in match.group(2).split() if w not in ("PUBLIC", "PRIVATE", "INTERFACE")]
            links.setdefault(match.group(1), set()).update(words)
    return links


def check_rule_libraries(root, files):
    """A rule library (a row linking Qt Core and no other Qt module) links no
    window module, directly or through the libraries it links, and includes
    none of their headers."""
    faults = []
    rules = {folder: library for folder, library, links in table_rows(root)
             if "Qt Core" in links and not any(w.startswith("Qt ") and w != "Qt Core" for w in links)
             and not any(w in ("Widgets", "everything") for w in links)}
    links = cmake_links(root)
    for folder, library in sorted(rules.items()):
        reach, todo = set(), [library]
        while todo:
            name = todo.pop()
            for linked in links.get(name, ()):
                if linked not in reach:
                    reach.add(linked)
                    todo.append(linked)
        for module in WINDOW_MODULES:
            if module in reach:
                faults.append(f"{folder}: its library {library} links {module}, but a rule library links Qt Core only")
    header_dirs = qt_header_dirs()
    for source in files:
        owner = next((f for f in sorted(rules, key=len, reverse=True) if source.startswith(f + "/")), None)
        if owner is None:
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = SYSTEM_INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                module = header.split("/", 1)[0] if "/" in header else None
                if module in ("QtGui", "QtWidgets") or any(
                        os.path.isfile(os.path.join(d, header)) for d in header_dirs if "/" not in header):
                    faults.append(f"{source}:{number}: {owner} is a rule library (Qt Core only) "
                                  f"but includes <{header}> of Qt's Gui or Widgets")
    return faults


def check_format(root, program):
    files = list(code_files(root))
    failed = False
    for start in range(0, len(files), 50):
        batch = files[start:start + 50]
        result = subprocess.run([program, "--dry-run", "--Werror", *batch], cwd=root,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            failed = True
            sys.stdout.write(result.stdout)
    if failed:
        return ["clang-format: the files above differ from the committed .clang-format (run clang-format -i)"]
    return []


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    sub = parser.add_subparsers(dest="check", required=True)
    sub.add_parser("layers")
    fmt = sub.add_parser("format")
    fmt.add_argument("--clang-format", default="clang-format")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    if args.check == "layers":
        faults = check_layers(root)
    else:
        program = shutil.which(args.clang_format)
        if program is None:
            print(f"skipped: {args.clang_format} not found")
            return 77
        faults = check_format(root, program)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

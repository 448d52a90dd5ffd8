#!/usr/bin/env python3
"""Checks that the project's folders depend on each other only along the layers below.

Reads every C/C++ file under the project folders for includes of the project's folders ("folder/..."
and <folder/...>) and for `extern` declarations of names that another folder defines (a use that
goes round the owner's header, and round this check), and every CMakeLists.txt for targets
(add_library, add_executable, target_sources) and their links (target_link_libraries). Prints one line per violation, `file:line: from -> to: reason`, and exits 1
when there is any; exits 0 with a one-line summary when the tree is clean.

Usage: python3 scripts/layercheck.py [ROOT]      (ROOT defaults to the repository of this script)
"""
import os
import re
import sys

# ---------------------------------------------------------------------------------------------
# The rules.
# Layers, bottom first. A layer may use the layers below it, never those above. Folders in one
# tuple share a rank: either may use the other, but not both ways (that pair is a violation).
LAYERS = [
    ("platform",),
    ("interfaces",),
    ("core",),
    ("datafile", "switchbox"),
    ("analysis",),
    ("hardware",),
    ("measure",),
    ("seqcmd",),
    ("option",),
    ("ui",),
    ("module",),
]
# Helper libraries beside the layers that any layer may use (the option loads or shares them).
LAYER_HELPERS = {"port", "nodelink"}
# Folders beside the layers, and what each may use besides itself: "folder" allows the whole
# folder, "folder:target" only that CMake target (its link, and the headers of its sources).
SIDE = {
    "host": {"platform", "interfaces", "datafile"},
    "emulators": {"platform", "switchbox:resistra_switchbox_tables", "nodelink:nodelink_codec"},
    "monitor": {"platform", "switchbox:resistra_switchbox_tables"},
    "nodelink": set(),
    "port": set(),
}
# Uses the layers allow that a folder must still not make: the option library reaches its windows
# only as the plugin (ui/'s libResistraWindows.so) that it loads at run time.
FORBIDDEN = {("module", "ui"): "the windows are a plugin the option loads, not a link"}
# Targets that link no Qt library, directly or through the project's targets they link: the
# option's libraries and the command-line host, which run on machines without a desktop.
NO_TOOLKIT = {"Resistra", "ResistraOption", "labora", "platform"}
TOOLKIT_PREFIX = "Qt6::"
# Not product code: these may use anything. No product folder may use TEST_CODE.
FREE = {"tests", "bench", "examples", "docs", "scripts", "cmake"}
TEST_CODE = {"tests", "bench"}
# ---------------------------------------------------------------------------------------------

RANK = {folder: rank for rank, group in enumerate(LAYERS) for folder in group}
FOLDERS = set(RANK) | set(SIDE) | FREE
SOURCE_EXT = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# `extern T name;`, `extern T name[N];`, `extern "C" T name(...);` (not the opening of a block).
EXTERN_RE = re.compile(r'^\s*extern\s+(?:"C"\s+)?(?!\{)([^;{]*?);')
# A definition at file scope: `T name = ...`, `T name[N] = ...`, `T name;`, `T name(...) {`.
DEFINITION_RE = re.compile(r'^(?!extern\b|static\b|return\b|using\b|typedef\b|namespace\b|#|//|\s)'
                           r'[\w:<>,*&\s]*?[\s*&](?<!::)(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|;|\(|\{)')
# A function pointer defined at file scope: `void (*name)(int) = ...`.
POINTER_DEFINITION_RE = re.compile(r'^(?!extern\b|static\b|typedef\b|using\b|\s)[\w:<>,*&\s]*\(\s*\*\s*(\w+)\s*\)\s*\(')
# A quoted argument, a bracket comment or a line comment (the quoted one is kept).
CMAKE_COMMENT_RE = re.compile(r'("(?:\\.|[^"\\])*")|(#\[(=*)\[.*?\]\3\])|(#[^\n]*)', re.S)
CMAKE_CALL_RE = re.compile(r"\b(add_library|add_executable|target_sources|target_link_libraries)\s*\(",
                           re.I)
CMAKE_ARG_RE = re.compile(r'"(?:\\.|[^"\\])*"|[^\s()"]+')
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general"}
LIBRARY_KEYWORDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "EXCLUDE_FROM_ALL",
                    "WIN32", "MACOSX_BUNDLE", "PUBLIC", "PRIVATE", "FILE_SET", "HEADERS", "FILES"}


class Dep:
    """One use of `to` (a folder, and a target when it is known) from `path:line` in `src`."""

    def __init__(self, path, line, src, to, target, what):
        self.path, self.line, self.src, self.to, self.target, self.what = path, line, src, to, target, what


def top_folder(rel):
    return rel.split("/", 1)[0]


def walk(root):
    """Repository-relative paths of the files under the project folders (build trees skipped)."""
    for folder in sorted(FOLDERS):
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith(".")
                                 and not os.path.exists(os.path.join(dirpath, d, "CMakeCache.txt")))
            for name in sorted(filenames):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def cmake_calls(text):
    """(command, [(argument, line)]) for the commands this script reads, comments removed."""
    text = CMAKE_COMMENT_RE.sub(lambda m: m.group(1) or "\n" * m.group(0).count("\n"), text)
    for m in CMAKE_CALL_RE.finditer(text):
        depth, i, quoted = 1, m.end(), False
        while i < len(text) and depth:
            c = text[i]
            if quoted:
                quoted = c != '"' or text[i - 1] == "\\"
            elif c == '"':
                quoted = True
            elif c in "()":
                depth += 1 if c == "(" else -1
            i += 1
        base_line = text.count("\n", 0, m.end()) + 1
        body = text[m.end():i - 1]
        args = [(a.group(0).strip('"'), base_line + body.count("\n", 0, a.start()))
                for a in CMAKE_ARG_RE.finditer(body)]
        yield m.group(1).lower(), args


def source_path(arg, cmake_dir):
    """Repository-relative path of a source listed in a CMakeLists, or None for variables."""
    for var, base in (("${CMAKE_CURRENT_SOURCE_DIR}/", cmake_dir), ("${PROJECT_SOURCE_DIR}/", ""),
                      ("${CMAKE_SOURCE_DIR}/", "")):
        if arg.startswith(var):
            arg = os.path.join(base, arg[len(var):])
    if "$" in arg or not arg.endswith(SOURCE_EXT):
        return None
    return os.path.normpath(os.path.join(cmake_dir, arg)).replace(os.sep, "/")


def read_cmake(root, cmake_files):
    """Targets (name -> folder), sources (path without extension -> target) and link deps."""
    targets, stems, aliases, links = {}, {}, {}, []
    graph = {}  # target -> [(linked name, file, line)]
    parsed = []
    for rel in cmake_files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            calls = list(cmake_calls(f.read()))
        parsed.append((rel, calls))
        cmake_dir = os.path.dirname(rel)
        for command, args in calls:
            if command == "target_link_libraries" or not args:
                continue
            name = args[0][0]
            words = {a for a, _ in args[1:3]}
            if command != "target_sources":
                if "IMPORTED" in words:
                    continue
                if "ALIAS" in words and len(args) > 2:
                    aliases[name] = args[2][0]
                    targets[name] = top_folder(rel)
                    continue
                targets[name] = top_folder(rel)
            for arg, _ in args[1:]:
                path = None if arg in LIBRARY_KEYWORDS else source_path(arg, cmake_dir)
                if path:
                    stems.setdefault(os.path.splitext(path)[0], name)
    for alias, real in aliases.items():
        targets[alias] = targets.get(real, targets[alias])
    for rel, calls in parsed:
        for command, args in calls:
            if command != "target_link_libraries" or not args:
                continue
            src = targets.get(args[0][0], top_folder(rel))
            for arg, line in args[1:]:
                if arg not in LINK_KEYWORDS:
                    graph.setdefault(args[0][0], []).append((aliases.get(arg, arg), rel, line))
                if arg in targets and arg not in LINK_KEYWORDS:
                    real = aliases.get(arg, arg)
                    links.append(Dep(rel, line, src, targets[arg], real, "links " + arg))
    return targets, stems, links, graph


def toolkit_links(graph):
    """Violation lines for the NO_TOOLKIT targets that reach a Qt library through their links."""
    lines = []
    for start in sorted(NO_TOOLKIT & set(graph)):
        seen, stack = {start}, [(start, [start], None)]
        while stack:
            target, path, first = stack.pop()
            for name, rel, line in graph.get(target, []):
                where = first or (rel, line)
                if name.startswith(TOOLKIT_PREFIX):
                    lines.append(f"{where[0]}:{where[1]}: {start} -> {name}: links the toolkit "
                                 f"({' -> '.join(path + [name])})")
                elif name in graph and name not in seen:
                    seen.add(name)
                    stack.append((name, path + [name], where))
    return sorted(set(lines))


def read_sources(root, source_files):
    """Each source file's lines (path -> list), read once for every check below."""
    texts = {}
    for rel in source_files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            texts[rel] = f.read().splitlines()
    return texts


def read_includes(texts, stems):
    deps = []
    for rel, lines in texts.items():
        for number, text in enumerate(lines, 1):
            m = INCLUDE_RE.match(text)
            inc = m and (m.group(1) or m.group(2))
            if not inc or "/" not in inc:
                continue
            if inc.startswith(".") and m.group(1):  # "../option/X.h" counts as what it reaches
                inc = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
            if top_folder(inc) in FOLDERS:
                target = stems.get(os.path.splitext(inc)[0])
                deps.append(Dep(rel, number, top_folder(rel), top_folder(inc), target,
                                "includes " + inc))
    return deps


def extern_name(declaration):
    """The name an extern declaration declares: `g_p` of `T* g_p`, `k` of `T k[2]`, `F` of `int F(int)`."""
    pointer = re.search(r"\(\s*\*\s*(\w+)\s*\)\s*\(", declaration)  # a function pointer
    if pointer:
        return pointer.group(1)
    head = re.split(r"[=(\[]", declaration, 1)[0]
    names = re.findall(r"\w+", head)
    return names[-1] if names else None


def read_externs(texts):
    """Deps for `extern` declarations of names that only other folders define (at file scope)."""
    defined = {}  # name -> folders whose sources define it
    for rel, lines in texts.items():
        if rel.endswith((".h", ".hpp")):
            continue
        for text in lines:
            c_linkage = re.match(r'extern\s+"C"\s+(?!\{)', text)
            if c_linkage and re.search(r"[{=]", text):  # `extern "C" int F(int) {` defines F
                text = text[c_linkage.end():]
            m = POINTER_DEFINITION_RE.match(text) or DEFINITION_RE.match(text)
            if m:
                defined.setdefault(m.group(1), set()).add(top_folder(rel))
    deps = []
    for rel, lines in texts.items():
        src = top_folder(rel)
        for number, text in enumerate(lines, 1):
            m = EXTERN_RE.match(text)
            name = m and extern_name(m.group(1))
            owners = defined.get(name, set()) if name else set()
            if owners and src not in owners:
                deps.append(Dep(rel, number, src, sorted(owners)[0], None, "extern " + name))
    return deps


def judge(dep, used):
    """The reason `dep` breaks the rules, or None when it is allowed."""
    src, to = dep.src, dep.to
    if src == to or src in FREE:
        return None
    if dep.what.startswith("extern "):
        reason = judge(Dep(dep.path, dep.line, src, to, dep.target, "uses"), used)
        return reason or "declared here, not through the header of the folder that defines it"
    if to in TEST_CODE:
        return "test code in a product folder"
    if (src, to) in FORBIDDEN:
        return FORBIDDEN[(src, to)]
    if src in SIDE:
        if to in SIDE[src] or f"{to}:{dep.target}" in SIDE[src]:
            return None
        return f"not allowed for {src}/"
    if to in LAYER_HELPERS:
        return None
    if to not in RANK:
        return f"not allowed for {src}/"
    if RANK[to] > RANK[src]:
        return "points up the layers"
    if RANK[to] == RANK[src] and (to, src) in used:
        return "mutual dependency"
    return None


def check(root):
    """(violation lines, summary counts) for the tree at `root`."""
    files = list(walk(root))
    cmake_files = [f for f in files if os.path.basename(f) == "CMakeLists.txt"]
    source_files = [f for f in files if f.endswith(SOURCE_EXT)]
    targets, stems, links, graph = read_cmake(root, cmake_files)
    texts = read_sources(root, source_files)
    deps = read_includes(texts, stems) + read_externs(texts) + links
    used = {(d.src, d.to) for d in deps}
    lines = []
    for dep in sorted(deps, key=lambda d: (d.path, d.line)):
        reason = judge(dep, used)
        if reason:
            lines.append(f"{dep.path}:{dep.line}: {dep.src} -> {dep.to}: {reason} ({dep.what})")
    lines += toolkit_links(graph)
    for name in sorted(os.listdir(root)):
        if (name not in FOLDERS and not name.startswith(".")
                and os.path.isfile(os.path.join(root, name, "CMakeLists.txt"))):
            lines.append(f"{name}/CMakeLists.txt:1: {name} -> ?: folder not in the layer table")
    return lines, (len(source_files), len(cmake_files), len(targets), len(deps))


def main(argv):
    default_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    root = argv[1] if len(argv) > 1 else default_root
    if not os.path.isdir(root):
        print(f"layercheck: no such folder: {root}", file=sys.stderr)
        return 2
    lines, (n_src, n_cmake, n_targets, n_deps) = check(root)
    for line in lines:
        print(line)
    counts = f"{n_src} sources, {n_cmake} CMakeLists, {n_targets} targets, {n_deps} dependencies"
    if lines:
        print(f"layercheck: {len(lines)} violation(s) ({counts})", file=sys.stderr)
        return 1
    print(f"layercheck: layers clean ({counts})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

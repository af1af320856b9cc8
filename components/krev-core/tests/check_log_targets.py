"""Checks how the components log: every logger comes from krev_core::logging::get with a target that the
file names (a literal, or a constant defined in the same file) and that lies under the component's own
name, the folder below its include/, or is one of the program's state load and save targets; nothing else
makes a logger or logs through spdlog's default one.
Usage: check_log_targets.py [source root]"""
import pathlib
import re
import sys

# get() and a span's entry, whose target comes first.
GET = re.compile(r"logging::(?:get|log_span)\(\s*([^,)]*?)\s*[,)]")
TARGET = re.compile(r"[a-z][a-z0-9_]*(?:::[a-z][a-z0-9_]*)*")
# Loggers made by hand, and the default logger behind spdlog's free functions.
OTHER_WAYS = re.compile(
    r"(?:make_shared|make_unique)<spdlog::logger>|spdlog::(?:stdout|stderr|basic|rotating|daily|hourly)_\w+\("
    r"|spdlog::(?:default_logger|set_default_logger|register_logger|trace|debug|info|warn|error|critical)\(")
# The one place that builds loggers.
HOME = pathlib.PurePosixPath("components/krev-core/src/logging.cpp")
# The targets of the program's state load and state writer: what the program writes under them, whichever
# library does the work (the settings and the player tracker are read and written by their own libraries).
STEP_TARGETS = {"quillhaven::db::load", "quillhaven::db::migrate_ron"}
SUFFIXES = {".cpp", ".hpp", ".h", ".cc"}


# An X-macro table of log targets: `#define NAME(X) X(Enum, "target") ...`.
TABLE = re.compile(r"#define\s+(\w+)\(X\)((?:[^\n]*\\\n)*[^\n]*)")
TABLE_ENTRY = re.compile(r'X\(\s*\w+\s*,\s*"([^"]*)"\s*\)')


def target_tables(texts):
    """The component's X-macro tables of log targets, by macro name."""
    tables = {}
    for text in texts:
        for match in TABLE.finditer(text):
            entries = TABLE_ENTRY.findall(match.group(2))
            if entries:
                tables[match.group(1)] = entries
    return tables


def targets_of(argument, text, tables):
    """The target texts that a get() argument names: one literal or constant of the file, or every entry of a
    target table that the file expands; None when they cannot be seen."""
    target = target_of(argument, text)
    if target is not None:
        return [target]
    expanded = [entries for name, entries in tables.items() if re.search(r"\b" + name + r"\(", text)]
    return expanded[0] if len(expanded) == 1 else None


def target_of(argument, text):
    """The target text that a get() argument names, or None when it cannot be seen in the file."""
    literal = re.fullmatch(r'"([^"]*)"', argument)
    if literal:
        return literal.group(1)
    if re.fullmatch(r"[A-Za-z_]\w*", argument):
        constant = re.search(r"\b" + argument + r'\s*=\s*"([^"]*)"', text)
        if constant:
            return constant.group(1)
    return None


def check_file(relative, text, own_name, tables=None):
    """Problems of one file of the component whose include folder is `own_name`."""
    problems = []
    if relative != HOME:
        for match in OTHER_WAYS.finditer(text):
            problems.append(f"{relative}: makes or uses a logger outside krev_core::logging::get: {match.group(0)}")
    if "/tests/" in f"/{relative}":
        return problems
    for match in GET.finditer(text):
        targets = targets_of(match.group(1), text, tables or {})
        if targets is None:
            problems.append(f"{relative}: cannot see the log target of get({match.group(1)})")
            continue
        for target in targets:
            problems += check_target(relative, target, own_name)
    return problems


def check_target(relative, target, own_name):
    if not TARGET.fullmatch(target):
        return [f"{relative}: '{target}' is not a module path"]
    if target != own_name and not target.startswith(own_name + "::") and target not in STEP_TARGETS:
        return [f"{relative}: logs as '{target}', outside its component's '{own_name}'"]
    return []


def check_tree(root):
    problems = []
    for component in sorted((root / "components").iterdir()):
        include = component / "include"
        names = sorted(p.name for p in include.iterdir() if p.is_dir()) if include.is_dir() else []
        if len(names) != 1:
            continue
        files = {pathlib.PurePosixPath(path.relative_to(root).as_posix()): path.read_text(encoding="utf-8",
                                                                                            errors="replace")
                 for path in sorted(component.rglob("*")) if path.suffix in SUFFIXES and path.is_file()}
        tables = target_tables(files.values())
        for relative, text in files.items():
            problems += check_file(relative, text, names[0], tables)
    return problems


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[3]
    problems = check_tree(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

"""Checks the built-in catalogues with Python's own TOML reader: English holds exactly the program's
keys, every other language a subset of them with the same placeholders."""
import pathlib
import re
import sys
import tomllib

here = pathlib.Path(__file__).resolve().parent
catalogues = here.parents[1] / "src" / "i18n" / "catalogues"
PLACEHOLDER = re.compile(r"%\{([a-z_]+)\}")


def flatten(table, prefix=""):
    for name in sorted(table):
        value = table[name]
        if isinstance(value, dict):
            yield from flatten(value, prefix + name + ".")
        elif isinstance(value, str):
            yield prefix + name, value


def main():
    expected = {}
    for line in (here / "catalogue_keys.txt").read_text(encoding="utf-8").splitlines():
        key, _, names = line.partition(" ")
        expected[key] = set(filter(None, names.split(",")))
    failures = []
    english = None
    for path in sorted(catalogues.glob("*.toml")):
        with path.open("rb") as f:
            texts = dict(flatten(tomllib.load(f)))
        if path.stem == "en":
            english = texts
            missing = expected.keys() - texts.keys()
            failures += [f"en: missing {k}" for k in sorted(missing)]
        failures += [f"{path.stem}: unknown key {k}" for k in sorted(texts.keys() - expected.keys())]
        for key, text in texts.items():
            if key in expected and set(PLACEHOLDER.findall(text)) != expected[key]:
                failures.append(f"{path.stem}: {key} has placeholders {sorted(PLACEHOLDER.findall(text))}")
    if english is None:
        failures.append("no English catalogue")
    print("\n".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

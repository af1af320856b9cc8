"""Checks the built-in catalogues with Python's own TOML reader: English holds exactly the program's
keys with the placeholders its callers fill in; every other language has the same keys, the same
placeholders per text, no empty text and no text left in English unless each of its words is
allowed for that language (same_as_english.toml)."""
import pathlib
import re
import sys
import tomllib

here = pathlib.Path(__file__).resolve().parent
catalogues = here.parents[1] / "src" / "i18n" / "catalogues"
PLACEHOLDER = re.compile(r"%\{([a-z0-9_]+)\}")
WORD = re.compile(r"[^\W\d_]+")
CODES = {"cs", "de", "en", "es", "es_mx", "fr", "it", "ja", "ko", "nl", "pl", "pt", "pt_br", "ru", "th", "tr",
         "uk", "zh", "zh_sg", "zh_tw"}


def flatten(table, prefix=""):
    for name in sorted(table):
        value = table[name]
        if isinstance(value, dict):
            yield from flatten(value, prefix + name + ".")
        elif isinstance(value, str):
            yield prefix + name, value


def placeholders(text):
    found = PLACEHOLDER.findall(text)
    # A "%{" that opens no well-formed placeholder is a typo the filler would show as it stands.
    return found if text.count("%{") == len(found) else found + ["<malformed>"]


def left_in_english(text, allowed):
    """True when `text` still has a word the language should have translated."""
    return any(word not in allowed for word in WORD.findall(PLACEHOLDER.sub("", text)))


def check(texts_by_code, expected, allow):
    """Failures of the catalogues `texts_by_code` (code -> key -> text) against the key list
    `expected` (key -> placeholder names) and the allow list (code or "all" -> words)."""
    failures = []
    english = texts_by_code.get("en")
    if english is None:
        return ["no English catalogue"]
    failures += [f"en: missing {k}" for k in sorted(expected.keys() - english.keys())]
    failures += [f"en: unknown key {k}" for k in sorted(english.keys() - expected.keys())]
    for key, text in sorted(english.items()):
        if key in expected and sorted(placeholders(text)) != sorted(expected[key]):
            failures.append(f"en: {key} has placeholders {sorted(placeholders(text))}")
    for code, texts in sorted(texts_by_code.items()):
        if code not in CODES:
            failures.append(f"{code}: not one of the built-in languages")
        if code == "en":
            continue
        allowed = set(allow.get("all", [])) | set(allow.get(code, []))
        failures += [f"{code}: missing {k}" for k in sorted(english.keys() - texts.keys())]
        failures += [f"{code}: unknown key {k}" for k in sorted(texts.keys() - english.keys())]
        for key, text in sorted(texts.items()):
            if key not in english:
                continue
            if not text.strip():
                failures.append(f"{code}: {key} is empty")
            elif sorted(placeholders(text)) != sorted(placeholders(english[key])):
                failures.append(f"{code}: {key} has placeholders {sorted(placeholders(text))}, "
                                f"English {sorted(placeholders(english[key]))}")
            elif text == english[key] and left_in_english(text, allowed):
                failures.append(f"{code}: {key} is still English: {text!r}")
    return failures


def load_expected():
    expected = {}
    for line in (here / "catalogue_keys.txt").read_text(encoding="utf-8").splitlines():
        key, _, names = line.partition(" ")
        expected[key] = list(filter(None, names.split(",")))
    return expected


def main():
    texts_by_code = {}
    unreadable = []
    for path in sorted(catalogues.glob("*.toml")):
        try:
            with path.open("rb") as f:
                texts_by_code[path.stem] = dict(flatten(tomllib.load(f)))
        except (tomllib.TOMLDecodeError, UnicodeDecodeError) as error:
            unreadable.append(f"{path.stem}: does not parse: {error}")
    with (here / "same_as_english.toml").open("rb") as f:
        allow = {code: table["words"] for code, table in tomllib.load(f).items()}
    failures = unreadable + check(texts_by_code, load_expected(), allow)
    print("\n".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

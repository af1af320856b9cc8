"""Checks the built-in catalogues with Python's own TOML reader: English holds exactly the program's
keys with the placeholders its callers fill in; every other language has the same keys, the same
placeholders per text, no empty text and no text left in English unless each of its words is
allowed for that language (same_as_english.toml); and no language has a text that is only its key
in words ("Row kills: %{count}" for ui.replay.row_kills) unless the key is listed in texts_like_keys.txt."""
import pathlib
import re
import sys
import tomllib

here = pathlib.Path(__file__).resolve().parent
catalogues = here.parent / "src" / "catalogues"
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


def key_in_words(key):
    """The last part of `key` as a text: "ui.replay.row_kills" gives "Row kills"."""
    words = key.rsplit(".", 1)[-1].strip("_").replace("_", " ")
    return words[:1].upper() + words[1:]


def reads_as_key(key, text):
    """True when `text` is nothing but its key in words, with or without its placeholders after it."""
    words = key_in_words(key)
    names = ["%{" + name + "}" for name in PLACEHOLDER.findall(text)]
    forms = {words}
    if names:
        forms |= {words + ": " + ", ".join(names), words + " " + " ".join(names)}
    return text in forms


def check(texts_by_code, expected, allow, like_keys=frozenset()):
    """Failures of the catalogues `texts_by_code` (code -> key -> text) against the key list
    `expected` (key -> placeholder names), the allow list (code or "all" -> words) and the keys
    whose texts may read as the key (`like_keys`)."""
    failures = []
    english = texts_by_code.get("en")
    if english is None:
        return ["no English catalogue"]
    failures += [f"texts_like_keys: unknown key {k}" for k in sorted(like_keys - expected.keys())]
    failures += [f"texts_like_keys: {k} no longer reads as its key" for k in sorted(like_keys & english.keys())
                 if not any(reads_as_key(k, texts.get(k, "")) for texts in texts_by_code.values())]
    for code, texts in sorted(texts_by_code.items()):
        failures += [f"{code}: {k} is its key in words: {t!r}" for k, t in sorted(texts.items())
                     if k not in like_keys and reads_as_key(k, t)]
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


def load_like_keys():
    lines = (here / "texts_like_keys.txt").read_text(encoding="utf-8").splitlines()
    return frozenset(line.strip() for line in lines if line.strip() and not line.startswith("#"))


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
    failures = unreadable + check(texts_by_code, load_expected(), allow, load_like_keys())
    print("\n".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

"""The catalogue check flags each kind of fault in a small set of catalogues."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_catalogues  # noqa: E402

EXPECTED = {"meta.language_name": [], "ui.tabs.stats": [], "ui.msg.loaded": ["count"], "ui.msg.pair": ["a", "b"],
            "ui.format": []}
ENGLISH = {"meta.language_name": "English", "ui.tabs.stats": "Stats", "ui.msg.loaded": "%{count} replays",
           "ui.msg.pair": "%{a} and %{b}", "ui.format": "JSON 512 px"}


def failures(code, changes, allow=None):
    translated = {"meta.language_name": "Deutsch", "ui.tabs.stats": "Statistik", "ui.msg.loaded": "%{count} Wiederholungen",
                  "ui.msg.pair": "%{b} und %{a}", "ui.format": "JSON 512 px"}
    translated.update(changes)
    translated = {k: v for k, v in translated.items() if v is not None}
    return check_catalogues.check({"en": ENGLISH, code: translated}, EXPECTED, allow or {"all": ["JSON", "px"]})


class CheckTest(unittest.TestCase):
    def test_a_good_translation_passes(self):
        self.assertEqual(failures("de", {}), [])
        self.assertEqual(failures("de", {"ui.tabs.stats": "Stats"}, {"all": ["JSON", "px"], "de": ["Stats"]}), [])

    def test_each_fault_is_flagged(self):
        cases = [
            ({"ui.tabs.stats": None}, "de: missing ui.tabs.stats"),
            ({"ui.tabs.extra": "x"}, "de: unknown key ui.tabs.extra"),
            ({"ui.tabs.stats": "  "}, "de: ui.tabs.stats is empty"),
            ({"ui.msg.loaded": "%{anzahl} Wiederholungen"}, "de: ui.msg.loaded has placeholders ['anzahl']"),
            ({"ui.msg.loaded": "Wiederholungen"}, "de: ui.msg.loaded has placeholders []"),
            ({"ui.msg.loaded": "%{count} %{count2}"}, "de: ui.msg.loaded has placeholders ['count', 'count2']"),
            ({"ui.msg.loaded": "%{count} %{ count}"}, "de: ui.msg.loaded has placeholders ['<malformed>', 'count']"),
            ({"ui.tabs.stats": "Stats"}, "de: ui.tabs.stats is still English: 'Stats'"),
            # Allowed for another language only.
            ({"ui.tabs.stats": "Stats"}, "de: ui.tabs.stats is still English: 'Stats'", {"fr": ["Stats"]}),
        ]
        for changes, expected, *allow in cases:
            with self.subTest(expected):
                found = failures("de", changes, *allow)
                self.assertTrue(any(f.startswith(expected) for f in found), found)

    def test_english_and_codes_are_checked(self):
        self.assertIn("xx: not one of the built-in languages", failures("xx", {}))
        bad_english = dict(ENGLISH, **{"ui.msg.loaded": "replays"})
        found = check_catalogues.check({"en": bad_english}, EXPECTED, {})
        self.assertEqual(found, ["en: ui.msg.loaded has placeholders []"])
        self.assertEqual(check_catalogues.check({"de": {}}, EXPECTED, {}), ["no English catalogue"])


if __name__ == "__main__":
    unittest.main()

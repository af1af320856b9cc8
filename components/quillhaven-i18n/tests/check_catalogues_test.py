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


# "Stats" rightly reads as its key ui.tabs.stats.
LIKE_KEYS = frozenset({"ui.tabs.stats"})


def failures(code, changes, allow=None):
    translated = {"meta.language_name": "Deutsch", "ui.tabs.stats": "Statistik", "ui.msg.loaded": "%{count} Wiederholungen",
                  "ui.msg.pair": "%{b} und %{a}", "ui.format": "JSON 512 px"}
    translated.update(changes)
    translated = {k: v for k, v in translated.items() if v is not None}
    return check_catalogues.check({"en": ENGLISH, code: translated}, EXPECTED, allow or {"all": ["JSON", "px"]},
                                  LIKE_KEYS)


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
        found = check_catalogues.check({"en": bad_english}, EXPECTED, {}, LIKE_KEYS)
        self.assertEqual(found, ["en: ui.msg.loaded has placeholders []"])
        self.assertEqual(check_catalogues.check({"de": {}}, EXPECTED, {}), ["no English catalogue"])

    def test_texts_made_from_their_keys_are_flagged(self):
        expected = dict(EXPECTED, **{"ui.replay.row_kills": ["count"], "ui.armor.arc_summary": ["hits", "armor"],
                                     "ui.buttons.continue_": [], "ui.settings.index.heading": []})
        english = dict(ENGLISH, **{"ui.replay.row_kills": "%{count} kills", "ui.armor.arc_summary": "%{hits} hits, %{armor}",
                                   "ui.buttons.continue_": "Continue to the replay",
                                   "ui.settings.index.heading": "Replay Index"})
        cases = [
            ("en", {"ui.replay.row_kills": "Row kills: %{count}"}, "en: ui.replay.row_kills is its key in words"),
            ("en", {"ui.armor.arc_summary": "Arc summary: %{hits}, %{armor}"},
             "en: ui.armor.arc_summary is its key in words"),
            ("en", {"ui.armor.arc_summary": "Arc summary %{hits} %{armor}"},
             "en: ui.armor.arc_summary is its key in words"),
            ("en", {"ui.settings.index.heading": "Heading"}, "en: ui.settings.index.heading is its key in words"),
            # The trailing "_" of a key that would clash with a keyword is not a word.
            ("en", {"ui.buttons.continue_": "Continue"}, "en: ui.buttons.continue_ is its key in words"),
            ("de", {"ui.settings.index.heading": "Heading"}, "de: ui.settings.index.heading is its key in words"),
        ]
        for code, changes, message in cases:
            with self.subTest(message, changes=changes):
                texts = {"en": dict(english)}
                texts.setdefault(code, dict(english)).update(changes)
                found = check_catalogues.check(texts, expected, {"all": ["JSON", "px"]}, LIKE_KEYS)
                self.assertTrue(any(f.startswith(message) for f in found), found)
        self.assertEqual(check_catalogues.check({"en": english}, expected, {}, LIKE_KEYS), [])
        # A listed key may read as its key.
        english["ui.buttons.continue_"] = "Continue"
        self.assertEqual(check_catalogues.check({"en": english}, expected, {}, LIKE_KEYS | {"ui.buttons.continue_"}), [])

    def test_the_list_of_texts_like_keys_stays_true(self):
        self.assertEqual(check_catalogues.check({"en": ENGLISH}, EXPECTED, {}, LIKE_KEYS | {"ui.tabs.gone"}),
                         ["texts_like_keys: unknown key ui.tabs.gone"])
        self.assertEqual(check_catalogues.check({"en": ENGLISH}, EXPECTED, {}, LIKE_KEYS | {"ui.msg.loaded"}),
                         ["texts_like_keys: ui.msg.loaded no longer reads as its key"])
        # A listed key stays needed while any language's text reads as it.
        english = dict(ENGLISH, **{"ui.tabs.stats": "Statistics"})
        german = dict(english, **{"ui.tabs.stats": "Stats"})
        self.assertEqual(check_catalogues.check({"en": english, "de": german}, EXPECTED, {"all": ["English", "JSON",
                         "px", "and", "replays"]}, LIKE_KEYS), [])


if __name__ == "__main__":
    unittest.main()

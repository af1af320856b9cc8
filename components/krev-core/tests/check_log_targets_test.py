"""The log-target check passes good loggers and flags each kind of fault."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_log_targets  # noqa: E402

SRC = pathlib.PurePosixPath("components/quillhaven-config/src/db/pool.cpp")
TEST = pathlib.PurePosixPath("components/quillhaven-config/tests/db/pool_test.cpp")


class CheckTest(unittest.TestCase):
    def test_loggers_of_the_component_pass(self):
        cases = [
            'krev_core::logging::get("quillhaven_config::db")->info("x");',
            'krev_core::logging::get("quillhaven_config")->info("x");',
            'constexpr std::string_view kLogTarget = "quillhaven_config::index::search";\n'
            "auto log = krev_core::logging::get(kLogTarget);",
            # The state load and writer targets are the program's, whichever library logs under them.
            'krev_core::logging::get("quillhaven::db::load")->info("  loaded settings");',
            'krev_core::logging::get("quillhaven::db::migrate_ron")->trace("  saved settings");',
        ]
        for text in cases:
            self.assertEqual(check_log_targets.check_file(SRC, text, "quillhaven_config"), [], text)
        # Tests name other components' targets when they capture them.
        self.assertEqual(check_log_targets.check_file(TEST, 'logging::get("quillhaven::app")', "quillhaven_config"), [])

    def test_each_fault_is_flagged(self):
        cases = [
            (SRC, 'logging::get("quillhaven::db::save")', "logs as 'quillhaven::db::save', outside"),
            (SRC, 'logging::get("quillhaven_configs::db")', "logs as 'quillhaven_configs::db', outside"),
            (SRC, 'logging::get("Quillhaven_config::DB")', "is not a module path"),
            (SRC, "logging::get(target_for(kind))", "cannot see the log target"),
            (SRC, "logging::get(kMissing)", "cannot see the log target"),
            (SRC, 'logging::log_span("quillhaven::app", "resolve", {{"build", 1}})', "logs as 'quillhaven::app'"),
            (SRC, 'spdlog::warn("x");', "outside krev_core::logging::get: spdlog::warn("),
            (TEST, 'auto l = std::make_shared<spdlog::logger>("t", sink);', "make_shared<spdlog::logger>"),
            (TEST, 'auto l = spdlog::stdout_color_mt("t");', "spdlog::stdout_color_mt("),
        ]
        for path, text, expected in cases:
            problems = check_log_targets.check_file(path, text, "quillhaven_config")
            self.assertEqual(len(problems), 1, text)
            self.assertIn(expected, problems[0])

    def test_a_table_of_targets_is_checked_entry_by_entry(self):
        header = ('#define QC_LOG_TARGETS(X) \\\n  X(Db, "quillhaven_config::db") \\\n'
                  '  X(Other, "{}")\n')
        use = "#define QC_LOGGER(name, text) krev_core::logging::get(text),\nQC_LOG_TARGETS(QC_LOGGER)"
        good = check_log_targets.target_tables([header.format("quillhaven_config::index")])
        self.assertEqual(check_log_targets.check_file(SRC, use, "quillhaven_config", good), [])
        bad = check_log_targets.target_tables([header.format("quillhaven::app")])
        problems = check_log_targets.check_file(SRC, use, "quillhaven_config", bad)
        self.assertEqual(len(problems), 1)
        self.assertIn("logs as 'quillhaven::app', outside", problems[0])

    def test_the_home_of_loggers_may_build_them(self):
        text = "auto logger = std::make_shared<spdlog::logger>(name, sink); spdlog::register_logger(logger);"
        self.assertEqual(check_log_targets.check_file(check_log_targets.HOME, text, "krev_core"), [])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The fuzz run's table read from made-up logs: the last figures count, whatever bytes the log quotes."""
import os
import shutil
import subprocess
import tempfile
import unittest

SUMMARY = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'fuzz-summary.sh')


def progress(runs, edges, features):
    return f'#{runs}\tNEW    cov: {edges} ft: {features} corp: 3/40b exec/s: 0 rss: 30Mb\n'.encode()


STATS = b'Done 5000 runs in 2 second(s)\nstat::number_of_executed_units: 5000\nstat::average_exec_per_sec:     2500\n'


class FuzzSummary(unittest.TestCase):
    def run_summary(self, logs, findings=None):
        build = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, build)
        os.makedirs(os.path.join(build, 'findings'))
        for name, text in logs.items():
            with open(os.path.join(build, 'findings', name + '.log'), 'wb') as out:
                out.write(text)
            os.makedirs(os.path.join(build, 'findings', name))
        for name, file in (findings or {}).items():
            open(os.path.join(build, 'findings', name, file), 'wb').close()
        done = subprocess.run(['bash', SUMMARY, build, *logs], capture_output=True, text=True)
        rows = {line.split()[0]: line.split(None, 5)[1:] for line in done.stdout.splitlines()[1:]}
        return done.returncode, rows

    def test_rows(self):
        # A log with NUL bytes past grep's first buffer, as a log does once it quotes a binary input.
        quoted = progress(10, 11, 12) + b'x' * 70000 + b'\nINFO: input \x00\x01\x00\n' + progress(4000, 95, 130)
        cases = [
            ('plain', progress(10, 11, 12) + progress(4000, 95, 130) + STATS, ['95', '130', '5000', '2500', 'ok']),
            ('quoted', quoted + STATS, ['95', '130', '5000', '2500', 'ok']),
            ('unfinished', quoted, ['95', '130', '?', '?', 'FAILED']),
        ]
        status, rows = self.run_summary({name: log for name, log, _ in cases})
        self.assertEqual(status, 1)  # "unfinished"
        for name, _, expected in cases:
            with self.subTest(name):
                self.assertEqual(rows[name][:4], expected[:4])
                self.assertTrue(rows[name][4].startswith(expected[4]), rows[name][4])

    def test_finding(self):
        status, rows = self.run_summary({'crashy': progress(9, 3, 4) + b'\x00' + STATS}, {'crashy': 'crash-ab12'})
        self.assertEqual(status, 1)
        self.assertEqual(rows['crashy'][:4], ['3', '4', '5000', '2500'])
        self.assertTrue(rows['crashy'][4].startswith('FINDING: crash-ab12'), rows['crashy'][4])

    def test_all_clean(self):
        status, rows = self.run_summary({'a': progress(1, 2, 3) + STATS, 'b': progress(1, 5, 6) + STATS})
        self.assertEqual(status, 0)
        self.assertEqual(sorted(rows), ['a', 'b'])


if __name__ == '__main__':
    unittest.main()

#!/usr/bin/env python3
"""The area check on small trees: it passes a tree that keeps the order and fails each kind of reach up."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_areas.py')
MAP = '''Areas, from the bottom up:

```
low
high
```

## Modules

| Module | Holds |
| --- | --- |
| `low/base` | x |
| `high/top` | y |
'''


class AreaCheck(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        files = {
            'docs/map.md': MAP,
            'app/src/low/base/module.cmake': 'qh_component(quillhaven-low-base\n  SOURCES src/low/base/a.cpp)\n',
            'app/src/high/top/module.cmake':
                'qh_component(quillhaven-high-top\n  SOURCES src/high/top/b.cpp\n  DEPS quillhaven-low-base)\n',
            'app/src/low/base/a.cpp': '#include "quillhaven/low/base/a.hpp"\n',
            'app/src/high/top/b.cpp': '#include "quillhaven/low/base/a.hpp"\n#include "quillhaven/high/top/b.hpp"\n',
            'app/include/quillhaven/low/base/a.hpp': '#pragma once\n',
            'app/include/quillhaven/high/top/b.hpp': '#pragma once\n#include "quillhaven/low/base/a.hpp"\n',
            **files,
        }
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)
        return root

    def run_check(self, root):
        return subprocess.run([sys.executable, CHECK, os.path.join(root, 'app'), os.path.join(root, 'docs/map.md'),
                               '--components', root], capture_output=True, text=True)

    def test_a_tree_in_order_passes(self):
        result = self.run_check(self.tree({}))
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_reach_up_fails(self):
        cases = {
            'public include': {'app/src/low/base/a.cpp': '#include "quillhaven/high/top/b.hpp"\n'},
            'header include': {'app/include/quillhaven/low/base/a.hpp': '#include "quillhaven/high/top/b.hpp"\n'},
            'relative include': {'app/src/low/base/a.cpp': '#include "../../high/top/b.cpp"\n'},
            'private include': {'app/src/low/base/a.cpp': '#include "high/top/b.cpp"\n'},
            'library': {'app/src/low/base/module.cmake':
                        'qh_component(quillhaven-low-base\n  SOURCES src/low/base/a.cpp\n'
                        '  PRIVATE_DEPS quillhaven-high-top)\n'},
            'unlisted module': {'app/src/low/extra/module.cmake': 'qh_component(quillhaven-low-extra)\n'},
            'area not in the map': {'app/src/odd/thing/module.cmake': 'qh_component(quillhaven-odd-thing)\n'},
            'component includes the application': {'lib/CMakeLists.txt': 'qh_component(lib SOURCES src/l.cpp)\n',
                                                   'lib/tests/l_test.cpp': '#include "quillhaven/low/base/a.hpp"\n'},
            'component links the application': {'lib/src/part/module.cmake':
                                                'qh_component(lib-part\n  PRIVATE_DEPS quillhaven-low-base)\n',
                                                'lib/CMakeLists.txt': 'qh_modules()\n'},
        }
        for name, files in cases.items():
            with self.subTest(name):
                result = self.run_check(self.tree(files))
                self.assertEqual(result.returncode, 1, result.stdout)

    def test_a_component_beside_the_application_may_use_its_own_kind(self):
        files = {'lib/CMakeLists.txt': 'qh_component(lib-quillhaven\n  SOURCES src/l.cpp\n  DEPS lib-base)\n',
                 'lib/src/l.cpp': '#include "lib_quillhaven/l.hpp"\n#include "quillhaven_lib/base.hpp"\n'}
        result = self.run_check(self.tree(files))
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_tests_may_use_any_area(self):
        files = {'app/src/low/base/module.cmake':
                 'qh_component(quillhaven-low-base\n  SOURCES src/low/base/a.cpp)\n\n'
                 'qh_component_test(quillhaven-low-base-tests\n  SOURCES tests/low/base/t.cpp\n'
                 '  DEPS quillhaven-low-base quillhaven-high-top)\n',
                 'app/tests/low/base/t.cpp': '#include "quillhaven/high/top/b.hpp"\n'}
        result = self.run_check(self.tree(files))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == '__main__':
    unittest.main()

#!/usr/bin/env python3
"""Fails when the application's code reaches up: a library depending on one of a higher area, or a source
or public header including a header of a higher area. The areas and their order come from the map,
docs/architecture.md (the fenced block after "Areas, from the bottom up"); every module folder must be
in its table of modules. Tests and fuzz targets may assemble parts of any area and are not checked.
With --components, the other components there sit below the whole application: none of their files may
include one of its headers or name one of its libraries."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
CALL = re.compile(r'\b(qh_component|qh_header_component|qh_component_test|add_library)\(\s*([\w-]+)(.*?)\)', re.S)
KEYWORDS = {'SOURCES', 'DEPS', 'PRIVATE_DEPS', 'XVFB', 'LABELS', 'INTERFACE', 'STATIC', 'SHARED'}


def read_modules(map_path):
    text = open(map_path, encoding='utf-8').read()
    section = text.split('## Modules', 1)[1] if '## Modules' in text else ''
    return set(re.findall(r'^\|\s*`([\w/]+)`\s*\|', section, re.M))


def read_order(map_path):
    text = open(map_path, encoding='utf-8').read()
    m = re.search(r'Areas, from the bottom up.*?```\n(.*?)```', text, re.S)
    if not m:
        sys.exit(f'{map_path}: no "Areas, from the bottom up" block')
    order = [line.split()[0] for line in m.group(1).splitlines() if line.strip()]
    return {area: rank for rank, area in enumerate(order)}


def area_of(path, root):
    rel = os.path.relpath(path, root).split(os.sep)
    if rel[0] == 'src':
        return rel[1] if len(rel) > 2 else None
    if rel[:2] == ['include', 'quillhaven']:
        return rel[2] if len(rel) > 3 else None
    return None


def app_libraries(root):
    names = set()
    for dirpath, _, files in os.walk(os.path.join(root, 'src')):
        if 'module.cmake' in files:
            text = re.sub(r'#.*', '', open(os.path.join(dirpath, 'module.cmake'), encoding='utf-8').read())
            names |= {name for kind, name, _ in CALL.findall(text) if kind != 'qh_component_test'}
    return names


def check_components(components, root):
    """Files of the other components in `components` that include a header of the application at `root` or
    name one of its libraries."""
    faults = []
    app = os.path.realpath(root)
    libraries = app_libraries(root)
    for name in sorted(os.listdir(components)):
        top = os.path.join(components, name)
        if os.path.realpath(top) == app or not os.path.isfile(os.path.join(top, 'CMakeLists.txt')):
            continue
        for dirpath, _, files in os.walk(top):
            for f in files:
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, components)
                if f.endswith(('.cpp', '.hpp', '.h')):
                    for inc in INCLUDE.findall(open(path, encoding='utf-8', errors='replace').read()):
                        if inc.startswith('quillhaven/'):
                            faults.append(f'{rel}: includes {inc} of the application')
                elif f == 'CMakeLists.txt' or f.endswith('.cmake'):
                    text = re.sub(r'#.*', '', open(path, encoding='utf-8').read())
                    for lib in sorted(set(re.findall(r'[\w-]+', text)) & libraries):
                        faults.append(f'{rel}: names {lib} of the application')
    return faults


def check(root, rank, listed):
    faults = []
    found = set()
    for dirpath, _, files in os.walk(os.path.join(root, 'src')):
        if 'module.cmake' in files:
            found.add(os.path.relpath(dirpath, os.path.join(root, 'src')).replace(os.sep, '/'))
    for module in sorted(found - listed):
        faults.append(f'src/{module}: module missing from the map\'s table of modules')
    for module in sorted(listed - found):
        faults.append(f'the map lists {module}, which has no module.cmake')
    # Libraries: every module file's non-test libraries and the quillhaven libraries they use.
    lib_area, lib_deps = {}, {}
    for dirpath, _, files in os.walk(os.path.join(root, 'src')):
        if 'module.cmake' not in files:
            continue
        path = os.path.join(dirpath, 'module.cmake')
        area = area_of(path, root)
        text = re.sub(r'#.*', '', open(path, encoding='utf-8').read())
        for kind, name, body in CALL.findall(text):
            if kind == 'qh_component_test':
                continue
            lib_area[name] = (area, path)
            words = body.split()
            deps, mode = [], None
            for w in words:
                if w in KEYWORDS:
                    mode = w
                elif mode in ('DEPS', 'PRIVATE_DEPS'):
                    deps.append(w)
            lib_deps[name] = deps
    for name, (area, path) in lib_area.items():
        if area not in rank:
            faults.append(f'{path}: area "{area}" is not in the map')
            continue
        for dep in lib_deps[name]:
            if dep in lib_area and lib_area[dep][0] in rank and rank[lib_area[dep][0]] > rank[area]:
                faults.append(f'{os.path.relpath(path, root)}: {name} ({area}) depends on {dep} ({lib_area[dep][0]})')
    # Includes of sources and public headers.
    src_root = os.path.join(root, 'src')
    for top in (src_root, os.path.join(root, 'include', 'quillhaven')):
        for dirpath, _, files in os.walk(top):
            for f in files:
                if not f.endswith(('.cpp', '.hpp', '.h')):
                    continue
                path = os.path.join(dirpath, f)
                area = area_of(path, root)
                if area is None or area not in rank:
                    continue
                for inc in INCLUDE.findall(open(path, encoding='utf-8', errors='replace').read()):
                    if inc.startswith('quillhaven/'):
                        target = inc.split('/')[1]
                    elif inc.startswith('.'):
                        target = area_of(os.path.normpath(os.path.join(dirpath, inc)), root)
                    elif os.path.exists(os.path.join(src_root, inc)):
                        target = inc.split('/')[0]
                    else:
                        continue
                    if target in rank and rank[target] > rank[area]:
                        faults.append(f'{os.path.relpath(path, root)}: includes {inc} ({target} is above {area})')
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('component', help='the application component folder')
    parser.add_argument('map', help='docs/architecture.md')
    parser.add_argument('--components', help='the folder of all components, which must not reach the application')
    args = parser.parse_args()
    faults = check(args.component, read_order(args.map), read_modules(args.map))
    if args.components:
        faults += check_components(args.components, args.component)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} reaches against the order of areas in {args.map}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Fails when two test files compiled into one program define the same name at file scope.

The test programs compile their files sixteen to a unit (tests/CMakeLists.txt), so a helper
function, type, constant or alias that two files of one program define at file scope, in an
unnamed namespace too, breaks the build as soon as the two files fall into one unit; which
files share a unit changes whenever a file is added. The check reads the definitions that
start a line (the project's style does not indent namespace contents) and names each name
defined in more than one file of a program.

Usage: FileScopeNames.py TESTS_FOLDER
"""

import collections
import pathlib
import re
import sys

# Folders of tests/ that are no unity-built program of their own.
NOT_UNITY = {"support", "main", "tavimo"}
# Files of a folder that form a program of their own: (folder, file name pattern).
OWN_PROGRAMS = [("messenger", re.compile(r"^Sip[^/]*\.cpp$"))]

DEFINITIONS = [
    # A function definition: a return type, the name, its parameters, no semicolon.
    re.compile(r"^(?:(?:static|inline|constexpr|template\s*<[^>]*>)\s+)*"
               r"[A-Za-z_][\w:<>,\s*&]*?[\s*&]([A-Za-z_]\w*)\s*\([^;]*$"),
    # A class, struct or enumeration that is defined here, not only declared.
    re.compile(r"^(?:class|struct|enum(?:\s+class)?)\s+([A-Za-z_]\w*)\b(?!.*;\s*$)"),
    # A constant or variable with its value.
    re.compile(r"^(?:static\s+)?(?:const|constexpr|inline)\s+[^=(]*?\b([A-Za-z_]\w*)\s*"
               r"(?:\[[^\]]*\])?\s*(?:=|\{)"),
    # A type alias.
    re.compile(r"^using\s+([A-Za-z_]\w*)\s*="),
]
# Macros that only look like definitions.
IGNORED = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "main", "operator"}


def program_of(tests: pathlib.Path, source: pathlib.Path) -> str | None:
    folder = source.relative_to(tests).parts[0]
    if folder in NOT_UNITY:
        return None
    for own_folder, pattern in OWN_PROGRAMS:
        if folder == own_folder and len(source.relative_to(tests).parts) == 2 and pattern.match(source.name):
            return folder + "/" + pattern.pattern
    return folder


def names_defined(source: pathlib.Path) -> set[str]:
    names = set()
    for line in source.read_text(errors="replace").splitlines():
        if not line or line[0] in " \t#/{}":
            continue
        for definition in DEFINITIONS:
            match = definition.match(line)
            if match:
                if match.group(1) not in IGNORED:
                    names.add(match.group(1))
                break
    return names


def main() -> int:
    tests = pathlib.Path(sys.argv[1]).resolve()
    defined = collections.defaultdict(lambda: collections.defaultdict(list))
    for source in sorted(tests.rglob("*.cpp")):
        program = program_of(tests, source)
        if program is not None:
            for name in names_defined(source):
                defined[program][name].append(str(source.relative_to(tests)))
    clashes = [(program, name, files) for program, names in sorted(defined.items())
               for name, files in sorted(names.items()) if len(files) > 1]
    for program, name, files in clashes:
        print(f"{program}: '{name}' is defined at file scope in {', '.join(files)}")
    checked = sum(len(names) for names in defined.values())
    print(f"{checked - len(clashes)} passed, {len(clashes)} failed")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())

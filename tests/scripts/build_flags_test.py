#!/usr/bin/env python3
"""Every unit of ours compiles with every warning an error, and in a sanitizer build with the
sanitizers: a target made where the flags do not reach (a folder or a command of its own)
fails here, naming its files.

    build_flags_test.py SOURCE_DIR COMPILE_COMMANDS_JSON [REQUIRED_FLAG...]
"""
import json
import os
import shlex
import sys

source_dir = os.path.realpath(sys.argv[1])
required = ['-Wall', '-Wextra', '-Wpedantic', '-Werror'] + sys.argv[3:]
with open(sys.argv[2]) as f:
    commands = json.load(f)

ours = 0
missing = []
for entry in commands:
    path = os.path.realpath(os.path.join(entry['directory'], entry['file']))
    if not path.startswith(source_dir + os.sep):
        continue
    ours += 1
    words = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
    lacking = [flag for flag in required if flag not in words]
    if lacking:
        missing.append(f'{os.path.relpath(path, source_dir)}: without {" ".join(lacking)}')

if ours == 0:
    print('FAIL: no unit of the source tree in the compile commands')
    sys.exit(1)
if missing:
    print('\n'.join(missing[:40]))
    print(f'FAIL: {len(missing)} of {ours} units lack flags')
    sys.exit(1)
print(f'{ours} units, each with {" ".join(required)}')

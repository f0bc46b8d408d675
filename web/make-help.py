#!/usr/bin/env python3
"""Makes the page's help (tarkino-help.js) from the manual page: its sections on the keys of
the simulator and of the editor and on the language with its error messages, as data the page
turns into text (never into markup).

    make-help.py MANUAL.1 OUTPUT.js
"""
import json
import re
import shlex
import sys

SECTIONS = {'SIMULATOR KEYS': 'simulator', 'EDITOR KEYS': 'editor', 'THE LANGUAGE': 'language'}
ESCAPES = [(r'\-', '-'), (r'\(em', '\u2014'), (r'\(en', '\u2013'), (r'\(aq', "'"), (r'\(dq', '"'),
           (r'\e', '\\'), (r'\&', ''), (r'\ ', ' '), (r'\fB', ''), (r'\fI', ''), (r'\fR', ''), (r'\fP', '')]
FONT_MACROS = {'B', 'I', 'BR', 'RB', 'BI', 'IB', 'IR', 'RI', 'SM', 'SB'}


def plain(text):
    for escape, value in ESCAPES:
        text = text.replace(escape, value)
    return text


def words_of(line):
    """A font macro's arguments run together (the alternating forms) or joined by blanks (.B, .I)."""
    macro, _, rest = line[1:].partition(' ')
    try:
        args = shlex.split(rest, posix=True)
    except ValueError:
        args = rest.split()
    args = [plain(a) for a in args]
    return ' '.join(args) if macro in ('B', 'I', 'SM', 'SB') else ''.join(args)


def sections_of(manual):
    sections, current, block, pending_term = [], None, None, False

    def flush():
        nonlocal block
        if block is not None and current is not None and (block.get('text') or block.get('term')):
            block['text'] = re.sub(r'\s+', ' ', block.get('text', '')).strip()
            current['blocks'].append(block)
        block = None

    def add(text):
        nonlocal block, pending_term
        if block is None:
            block = {'text': ''}
        if pending_term:
            block['term'] = text.strip()
            pending_term = False
        else:
            block['text'] = block.get('text', '') + ' ' + text

    for raw in manual.splitlines():
        line = raw.rstrip('\n')
        if line.startswith('.\\"'):
            continue
        if line.startswith('.SH'):
            flush()
            title = plain(line[3:].strip().strip('"'))
            current = {'id': SECTIONS[title], 'title': title, 'blocks': []} if title in SECTIONS else None
            if current:
                sections.append(current)
            continue
        if current is None:
            continue
        if line.startswith('.TP'):
            flush()
            block, pending_term = {'text': ''}, True
        elif line.startswith('.IP'):
            flush()
            args = shlex.split(line[3:])
            block = {'text': '', 'term': plain(args[0]) if args else ''}
        elif line.startswith(('.PP', '.LP', '.P ', '.SS')) or line == '.P':
            flush()
        elif line.startswith('.br'):
            add('\n')
        elif line.startswith('.') and line[1:].split(' ')[0] in FONT_MACROS:
            add(words_of(line))
        elif line.startswith('.'):
            continue
        else:
            add(plain(line))
    flush()
    return sections


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding='utf-8') as f:
        sections = sections_of(f.read())
    missing = set(SECTIONS.values()) - {s['id'] for s in sections}
    if missing:
        print('make-help: the manual has no section for %s' % ', '.join(sorted(missing)), file=sys.stderr)
        return 1
    with open(sys.argv[2], 'w', encoding='utf-8') as f:
        f.write('// Made at build time from the manual page (docs/tarkino.1) by web/make-help.py.\n')
        f.write("'use strict';\nwindow.TarkinoHelp = %s;\n" % json.dumps({'sections': sections}, ensure_ascii=False, indent=1))
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Turns the output of `reg query KEY /s` (any number of files) into sorted
lines "KEY<TAB>NAME<TAB>TYPE<TAB>DATA", so that two registrations written in
different orders compare equal line by line. Missing files count as no keys.

usage: registry_listing.py QUERY-OUTPUT...
"""
import sys


def listing(path):
    try:
        text = open(path, 'rb').read().decode('utf-8', 'replace')
    except FileNotFoundError:
        return []
    rows = []
    key = None
    for line in text.replace('\r', '').split('\n'):
        if line.startswith('HKEY_'):
            key = line.strip()
            rows.append(f'{key}\t\t\t')
        elif line.startswith('    ') and key:
            parts = line.strip().split('    ')
            name, kind, data = (parts + ['', '', ''])[:3]
            rows.append(f'{key}\t{name}\t{kind}\t{data}')
    return rows


def main(argv):
    rows = []
    for path in argv[1:]:
        rows += listing(path)
    for row in sorted(set(rows)):
        print(row)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

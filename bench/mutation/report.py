#!/usr/bin/env python3
"""Sums up mutate.py's results files: per file given (an area each), the killed,
counted and set-aside mutants and the score, then the survivors.

usage: report.py RESULTS.jsonl... [--survivors | --survivor-lines]
A mutant tested more than once counts as killed when any run killed it
(later runs may try only the suites that changed), else by its last result
(a mutant is its change of a line's text, the n-th such in its file: its id
changes with edits elsewhere in the file); one that
equivalent.txt lists counts as set aside, whatever its result.
"""
import json
import sys
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from mutate import change_key, read_equivalent  # noqa: E402

COUNTED = ('killed', 'survived')


def main():
    files = [a for a in sys.argv[1:] if not a.startswith('--')]
    show_survivors = '--survivors' in sys.argv
    survivor_lines = '--survivor-lines' in sys.argv  # the survivors' results lines only (for --only)
    equivalent = read_equivalent(Path(__file__).resolve().parent / 'equivalent.txt')
    for name in files:
        last = {}
        for line in Path(name).read_text().splitlines():
            if line.strip():
                entry = json.loads(line)
                if change_key(entry) in equivalent:
                    entry['status'] = 'equivalent'
                key = change_key(entry)  # the same mutant after an edit elsewhere in its file too
                # Suites are only added: a kill stays a kill when a later run tries fewer
                # suites, and a run that could not build the mutant changes nothing.
                before = last.get(key, {}).get('status')
                tested = entry['status'] in COUNTED
                if (entry['status'] == 'equivalent' or before is None or (before != 'killed' and tested)
                        or (before not in COUNTED and before != 'equivalent')):
                    last[key] = entry
        if survivor_lines:
            for e in last.values():
                if e['status'] == 'survived':
                    print(json.dumps(e))
            continue
        counts = Counter(e['status'] for e in last.values())
        killed, counted = counts['killed'], counts['killed'] + counts['survived']
        aside = sum(v for k, v in counts.items() if k not in COUNTED)
        score = f'{100.0 * killed / counted:.1f} %' if counted else '-'
        detail = ', '.join(f'{k} {v}' for k, v in sorted(counts.items()) if k not in COUNTED)
        print(f'{Path(name).stem}: killed {killed} / counted {counted} = {score}; set aside {aside} ({detail})')
        if show_survivors:
            for e in sorted(last.values(), key=lambda e: (e['file'], e['line'])):
                if e['status'] == 'survived':
                    print(f'  {e["id"]}  {e["description"]}  | {e["original"].strip()}')


if __name__ == '__main__':
    main()

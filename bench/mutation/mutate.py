#!/usr/bin/env python3
"""Mutation testing of C++ sources against the project's tests.

Generates compiled mutants of the given source files with simple operators,
builds each one in a worker build tree of its own (only the changed object is
recompiled, then the targets that link it are relinked) and runs the chosen
tests on it. A mutant is killed when a test fails or hangs past the timeout,
survives when every test passes, and is set aside when it does not compile,
when its object file is byte for byte the original's (the compiler saw no
difference), or when equivalent.txt lists it by hand.

See README.md in this folder for the operators, the areas and how to run it.
"""

import argparse
import hashlib
import json
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent


# --- Finding code: comments, string and character literals and preprocessor
# lines are masked (replaced by spaces of the same length) so that no
# operator ever changes them.

def mask_code(text):
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == '#':
            # A preprocessor line, with its continuations.
            j = i
            while j < n and not (text[j] == '\n' and text[j - 1] != '\\'):
                j += 1
            for k in range(i, j):
                out[k] = ' '
            i = j
            continue
        if c == '\n':
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = ' '
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if text[k] != '\n':
                    out[k] = ' '
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                end = text.find(')' + m.group(1) + '"', i)
                j = n if end < 0 else end + len(m.group(1)) + 2
                for k in range(i + 1, j):
                    if text[k] != '\n':
                        out[k] = ' '
                i = j
            else:
                i += 1
        elif c in '"\'':
            if c == '\'' and i > 0 and text[i - 1].isalnum():
                i += 1  # a digit separator (1'000)
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            for k in range(i + 1, min(j, n)):
                out[k] = ' '
            i = j + 1
        else:
            i += 1
    return ''.join(out)


def matching_paren(masked, open_at):
    depth = 0
    for k in range(open_at, len(masked)):
        if masked[k] == '(':
            depth += 1
        elif masked[k] == ')':
            depth -= 1
            if depth == 0:
                return k
    return -1


# --- Operators. Each yields (start, end, replacement, operator, description)
# on the masked text; the replacement is applied to the real text.

RELATIONAL = {'<': '<=', '<=': '<', '>': '>=', '>=': '>', '==': '!=', '!=': '=='}
STATEMENT_START = re.compile(r'[;{}:]\s*$|^\s*$')
NOT_STATEMENTS = ('return', 'break', 'continue', 'case', 'default', 'using', 'typedef', 'else',
                  'if', 'for', 'while', 'do', 'switch', 'namespace', 'template', 'public', 'private',
                  'protected', 'static_assert', 'goto')
CALL_OR_ASSIGNMENT = re.compile(
    r'^(\+\+|--)?[A-Za-z_][\w.:\[\]>\-]*(?:\([^;]*\))?(\s*(=|\+=|-=|\*=|/=|\|=|&=|<<=|>>=)\s|\s*\(|\+\+|--|\s*<<\s)')


def operators(masked):
    for m in re.finditer(r'(?<=\s)(<=|>=|==|!=|<|>)(?=\s)', masked):
        op = m.group(1)
        yield m.start(1), m.end(1), RELATIONAL[op], 'relational', f'{op} -> {RELATIONAL[op]}'
    for m in re.finditer(r'(?<=\s)(&&|\|\|)(?=\s)', masked):
        other = '||' if m.group(1) == '&&' else '&&'
        yield m.start(1), m.end(1), other, 'logical', f'{m.group(1)} -> {other}'
    for m in re.finditer(r'(?<=\s)([+-])(=?)(?=\s)', masked):
        if '"' in masked[masked.rfind('\n', 0, m.start()) + 1:masked.find('\n', m.end())]:
            continue  # a line that joins strings: "-" would not compile
        other = ('-' if m.group(1) == '+' else '+') + m.group(2)
        yield m.start(), m.end(), other, 'arithmetic', f'{m.group(0)} -> {other}'
    for m in re.finditer(r'(?<![\w.\'])(\d+)(?![\w.\'])', masked):
        value = int(m.group(1), 10) if not m.group(1).startswith('0') or m.group(1) == '0' else None
        if value is None:
            continue
        yield m.start(), m.end(), str(value + 1), 'constant', f'{value} -> {value + 1}'
        if value > 0:
            yield m.start(), m.end(), str(value - 1), 'constant', f'{value} -> {value - 1}'
    for m in re.finditer(r'\b(if|while)\s*\(', masked):
        if masked[m.end():].lstrip().startswith('constexpr'):
            continue
        open_at = m.end() - 1
        close_at = matching_paren(masked, open_at)
        if close_at < 0:
            continue
        inner = masked[open_at + 1:close_at]
        if ';' in inner:  # an if with an initialiser
            continue
        yield open_at + 1, close_at, None, 'negation', f'{m.group(1)} (c) -> {m.group(1)} (!(c))'
    for m in re.finditer(r'\breturn\s+([^;]+);', masked):
        value = m.group(1).strip()
        if value == 'true' or value == 'false':
            other = 'false' if value == 'true' else 'true'
            yield m.start(1), m.end(1), other, 'return', f'return {value} -> return {other}'
        elif value not in ('{}', 'nullptr', '0'):
            yield m.start(1), m.end(1), '{}', 'return', 'return x -> return {}'
    offset = 0
    lines = masked.split('\n')
    for index, line in enumerate(lines):
        stripped = line.strip()
        previous = lines[index - 1] if index else ''
        if (stripped.endswith(';') and stripped.count('(') == stripped.count(')')
                and STATEMENT_START.search(previous) and not stripped.startswith(NOT_STATEMENTS)
                and CALL_OR_ASSIGNMENT.match(stripped)):
            start = offset + line.index(stripped[0])
            yield start, start + len(stripped), ';', 'deletion', 'statement deleted'
        offset += len(line) + 1


def mutants_of(root, rel):
    text = (root / rel).read_text()
    masked = mask_code(text)
    seen = set()
    occurrences = {}
    found = []
    for start, end, replacement, op, description in operators(masked):
        if replacement is None:  # negation keeps the condition's own text
            replacement = '!(' + text[start:end] + ')'
        mutated = text[:start] + replacement + text[end:]
        digest = hashlib.sha1(mutated.encode()).hexdigest()[:10]
        if digest in seen:
            continue
        seen.add(digest)
        line = text.count('\n', 0, start) + 1
        found.append({
            'id': f'{rel}:{line}:{op}:{digest}',
            'file': rel,
            'line': line,
            'operator': op,
            'description': description,
            'original': text[:end].rsplit('\n', 1)[-1] + text[end:].split('\n', 1)[0],
            'start': start,
            'end': end,
            'replacement': replacement,
        })
    # The n-th mutant of the file with this change of this line's text, in
    # the file's order: a name for it that other lines' edits leave alone.
    for m in sorted(found, key=lambda m: (m['start'], m['id'])):
        key = (m['description'], m['original'].strip())
        occurrences[key] = occurrences.get(key, 0) + 1
        m['occurrence'] = occurrences[key]
    yield from found


# --- The sources the workers build: a copy of the repository's files, so that
# the repository itself can be edited while a run goes on.

def refresh_snapshot(snapshot, target_root=None):
    listed = subprocess.run(['git', 'ls-files', '-co', '--exclude-standard', '-z'], cwd=ROOT,
                            stdout=subprocess.PIPE, check=True).stdout.decode().split('\0')
    copied = 0
    source_root = ROOT if target_root is None else snapshot
    target_root = snapshot if target_root is None else target_root
    for rel in filter(None, listed):
        source, target = source_root / rel, target_root / rel
        if not source.is_file():
            continue
        data = source.read_bytes()
        if target.is_file() and target.read_bytes() == data:
            continue  # unchanged files keep their times, so nothing they make is built again
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        shutil.copymode(source, target)
        copied += 1
    return copied


# --- Mutants judged equivalent by reading: equivalent.txt, one a line,
#   file | description | the line's text | n | reason
# keyed by the change of the line's text (the n-th such change in the file),
# not by line number or id, so that an entry holds while other lines of its
# file change.

def change_key(m):
    return (m['file'], m['description'], m['original'].strip(), str(m.get('occurrence', 1)))


def read_equivalent(path):
    listed = {}
    if Path(path).exists():
        for l in Path(path).read_text().splitlines():
            if l.strip() and not l.startswith('#'):
                fields = [f.strip() for f in l.split(' | ')]
                if len(fields) == 5:
                    listed[tuple(fields[:4])] = fields[4]
    return listed


# --- Worker build trees.

def run(cmd, cwd=None, timeout=None, env=None):
    """Runs a command in a process group of its own, all of which a timeout ends."""
    p = subprocess.Popen(cmd, cwd=cwd, env=env, shell=isinstance(cmd, str), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors='replace', start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
        return p.returncode, out
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
        return 'timeout', out


def cache_options(release_tree):
    """The release tree's own options (build type and the project's QEL_* switches)."""
    options = []
    for line in (Path(release_tree) / 'CMakeCache.txt').read_text().splitlines():
        m = re.match(r'^(CMAKE_BUILD_TYPE|CMAKE_TOOLCHAIN_FILE|QEL_\w+):(\w+)=(.*)$', line)
        if m and m.group(2) != 'INTERNAL':
            options.append(f'-D{m.group(1)}:{m.group(2)}={m.group(3)}')
    return options


class Worker:
    """A build tree of its own over a copy of the sources of its own: a mutant is
    written into the copy and the tree's own build recompiles that one object
    and relinks what links it."""

    def __init__(self, index, args):
        self.tree = Path(args.worker_root).resolve() / f'w{index}'
        self.source = Path(args.worker_root).resolve() / f'source{index}'
        self.args = args
        self.originals = {}  # source file -> its objects' original bytes
        self.mutated = None  # the source file the last mutant changed

    def prepare(self, log):
        args = self.args
        # Even when frozen: a run stopped midway leaves a mutant in the copy.
        log(f'{refresh_snapshot(args.snapshot, self.source)} files copied to {self.source}')
        if not (self.tree / 'build.ninja').exists():
            cmd = ['cmake', '-S', str(self.source), '-B', str(self.tree), '-G', 'Ninja',
                   '-DCMAKE_EXPORT_COMPILE_COMMANDS=ON'] + (args.cmake_option or cache_options(args.release_tree))
            status, out = run(cmd)
            if status != 0:
                sys.exit(f'configuring {self.tree} failed:\n{out}')
        log(f'building worker tree {self.tree}')
        status, out = self.build()
        if status != 0:
            sys.exit(f'building {self.tree} failed:\n{out[-4000:]}')
        self.objects = {}
        for entry in json.loads((self.tree / 'compile_commands.json').read_text()):
            source = Path(entry['directory'], entry['file']).resolve()
            words = entry.get('arguments') or shlex.split(entry['command'])
            self.objects.setdefault(source, []).append(Path(entry['directory'], words[words.index('-o') + 1]))
        self.env = dict(os.environ)
        if args.xvfb:
            self.start_display()
        suites = []
        for exe in args.test_executables:
            status, out = run([str(self.tree / exe), '--gtest_list_tests'], env=self.env)
            if status != 0:
                sys.exit(f'listing the tests of {exe} failed:\n{out[-2000:]}')
            suites += [l.rstrip('.').split()[0] for l in out.splitlines() if l and not l.startswith(' ') and l.rstrip().endswith('.')]
        self.tests = '^(' + '|'.join(re.escape(x) for x in sorted(set(suites))) + ')\\.' if suites else ''
        status, detail = self.run_tests()
        if status != 0:
            sys.exit(f'the tests fail on the unchanged code in {self.tree}:\n{detail[-3000:]}')

    def build(self):
        targets = [x for t in self.args.targets for x in ('--target', t)]
        return run(['cmake', '--build', str(self.tree), '-j', str(self.args.jobs)] + targets, timeout=1800)

    def start_display(self):
        """An Xvfb screen of the worker's own, for the drawing tests."""
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', self.args.xvfb,
                                      '-nolisten', 'tcp'], pass_fds=(write_end,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(read_end, 16)
            if not chunk:
                sys.exit('Xvfb did not start')
            number += chunk
        os.close(read_end)
        self.env['DISPLAY'] = ':' + number.decode().strip()
        self.env.pop('XAUTHORITY', None)

    def stop_display(self):
        if getattr(self, 'xvfb', None):
            self.xvfb.terminate()
            self.xvfb.wait()

    def run_tests(self):
        args = self.args
        cmd = (args.test_command.replace('{tree}', shlex.quote(str(self.tree))).replace('{jobs}', str(args.jobs))
               .replace('{tests}', shlex.quote(self.tests)))
        result = run(cmd, cwd=self.tree, timeout=args.timeout, env=self.env)
        self.end_strays()
        return result

    def end_strays(self):
        """Ends what the tests left running from this tree: a mutant can keep a
        child alive that made a process group of its own (validation's do),
        out of reach of the timeout's kill."""
        for proc in Path('/proc').iterdir():
            try:
                if proc.name.isdigit() and os.readlink(proc / 'exe').startswith(str(self.tree) + '/'):
                    os.kill(int(proc.name), signal.SIGKILL)
            except OSError:
                pass

    def restore(self):
        """Puts the last mutated file back as it was (its objects are built again with the next build)."""
        if self.mutated:
            self.mutated.write_bytes((self.args.snapshot / self.mutated.relative_to(self.source)).read_bytes())
            self.mutated = None

    def test(self, mutant):
        source = self.source / mutant['file']
        objects = self.objects.get(source.resolve())
        if not objects:
            return 'not-built', 'the worker tree compiles no object from this file'
        if source.resolve() not in self.originals:
            self.originals[source.resolve()] = [o.read_bytes() for o in objects]
        text = (self.args.snapshot / mutant['file']).read_text()
        if self.mutated != source:
            self.restore()
        source.write_text(text[:mutant['start']] + mutant['replacement'] + text[mutant['end']:])
        self.mutated = source
        built_before = [o.stat().st_mtime_ns for o in objects]
        status, out = self.build()
        if status != 0:
            return 'did-not-compile', out[-2000:]
        if [o.stat().st_mtime_ns for o in objects] == built_before:
            return 'not-built', 'no target asked for builds an object of this file'
        if [o.read_bytes() for o in objects] == self.originals[source.resolve()]:
            return 'identical-object', 'the compiler made the same object'
        started = time.time()
        status, out = self.run_tests()
        elapsed = time.time() - started
        if status == 'timeout':
            return 'killed', f'hang: no result after {self.args.timeout} s'
        if status != 0:
            _, _, listed = out.partition('The following tests FAILED:')
            failed = [l.strip() for l in listed.splitlines() if re.match(r'\s*\d+ - ', l)]
            return 'killed', ('; '.join(failed[:5]) or out[-800:]) + f' [{elapsed:.0f} s]'
        return 'survived', f'[{elapsed:.0f} s]'


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('sources', nargs='+', help='source files to mutate (relative to the repository root)')
    p.add_argument('--release-tree', default=str(ROOT / 'build'), help='the build whose options the worker trees copy')
    p.add_argument('--worker-root', default=os.path.join(os.environ.get('TMPDIR', '/tmp'), 'qel-mutation'),
                   help='where the source copy and the worker trees live (keep it short: some tests '
                        'look for file names in messages that cut paths over 160 bytes)')
    p.add_argument('--cmake-option', action='append', default=[],
                   help="a -D option for the worker trees, instead of the release tree's (repeatable)")
    p.add_argument('--workers', type=int, default=2)
    p.add_argument('--jobs', type=int, default=2, help='jobs per worker for relinking and the tests')
    p.add_argument('--targets', nargs='*', default=[], help='build targets to relink (default: all)')
    p.add_argument('--test-command', required=True,
                   help='shell command that runs the tests; {tree} and {jobs} are replaced; non-zero status kills')
    p.add_argument('--test-executables', nargs='*', default=[],
                   help='test programs (relative to the tree) whose suites make {tests}, a ctest -R pattern')
    p.add_argument('--xvfb', default='1280x1024x24', help="each worker's own Xvfb screen ('' for none)")
    p.add_argument('--timeout', type=int, default=300, help='seconds a test run may take; longer counts as killed (a hang)')
    p.add_argument('--sample', type=int, default=0, help='test this many mutants, drawn at random (0: all)')
    p.add_argument('--seed', type=int, default=1)
    p.add_argument('--only', default='', help='file with the mutants to test (ids or results lines), instead of a sample')
    p.add_argument('--equivalent', default=str(HERE / 'equivalent.txt'),
                   help='mutant ids judged equivalent by reading, with the reason')
    p.add_argument('--results', required=True, help='JSON lines file the results are appended to')
    p.add_argument('--by-file', action='store_true', help='test the mutants file by file, not in the order drawn')
    p.add_argument('--minutes', type=float, default=0, help='take no new mutant after this many minutes (0: no limit)')
    p.add_argument('--again', action='store_true', help='test mutants the results file has already')
    p.add_argument('--list', action='store_true', help='only list the mutants and their count')
    args = p.parse_args()
    args.snapshot = Path(args.worker_root).resolve() / 'source'
    args.frozen = (Path(args.worker_root) / 'frozen').exists()
    if args.list:
        pass
    elif args.frozen:
        print(f'{args.worker_root}/frozen exists: the source copies are used as they are', flush=True)
    else:
        print(f'{refresh_snapshot(args.snapshot)} files copied to {args.snapshot}', flush=True)
    root = ROOT if args.list else args.snapshot
    mutants = [m for s in args.sources for m in mutants_of(root, Path(s).as_posix())]
    if args.list:
        for m in mutants:
            print(m['id'], '|', m['description'], '|', m['original'].strip())
        print(f'{len(mutants)} mutants', file=sys.stderr)
        return
    if args.only:
        # Ids, one a line; or results lines (JSON), which also match a mutant
        # whose id changed with an edit elsewhere in its file by the same
        # change of the same line.
        wanted, same_change = set(), set()
        for l in Path(args.only).read_text().splitlines():
            if l.startswith('{'):
                e = json.loads(l)
                wanted.add(e['id'])
                same_change.add(change_key(e))
            elif l.strip() and not l.startswith('#'):
                wanted.add(l.split()[0])
        chosen = [m for m in mutants if m['id'] in wanted or change_key(m) in same_change]
    elif args.sample and args.sample < len(mutants):
        chosen = random.Random(args.seed).sample(sorted(mutants, key=lambda m: m['id']), args.sample)
    else:
        chosen = mutants
    equivalent = read_equivalent(args.equivalent)
    print(f'{len(mutants)} mutants, testing {len(chosen)}', flush=True)

    done_before = set()
    if Path(args.results).exists() and not args.again:
        done_before = {json.loads(l)['id'] for l in Path(args.results).read_text().splitlines() if l.strip()}
        if done_before & {m['id'] for m in chosen}:
            print(f'{len(done_before & {m["id"] for m in chosen})} of them are in {args.results} already: '
                  'not tested again (--again tests them again)', flush=True)
        chosen = [m for m in chosen if m['id'] not in done_before]
    lock = threading.Lock()
    results_file = open(args.results, 'a')
    counts = {}

    def log(message):
        with lock:
            print(message, flush=True)

    def record(m, status, detail):
        with lock:
            counts[status] = counts.get(status, 0) + 1
            entry = {k: m[k] for k in ('id', 'file', 'line', 'operator', 'description', 'original', 'occurrence')}
            entry.update(status=status, detail=detail.strip()[-600:])
            results_file.write(json.dumps(entry) + '\n')
            results_file.flush()
            done = sum(counts.values())
            print(f'[{done}/{len(chosen)}] {status:16} {m["id"]}  {m["description"]}', flush=True)

    # In the order drawn, so that a run stopped early (--minutes) has tested a
    # random part of the sample; --by-file tests the mutants of one file in a
    # row instead (fewer builds: a worker rebuilds a file only when it moves on).
    queue = sorted(chosen, key=lambda m: (m['file'], m['line'], m['id'])) if args.by_file else list(chosen)
    stop_at = time.time() + 60 * args.minutes if args.minutes else None
    for m in list(queue):
        if change_key(m) in equivalent:
            queue.remove(m)
            record(m, 'equivalent', equivalent[change_key(m)])

    workers = [Worker(i, args) for i in range(args.workers)]
    failures = []

    def prepare(w):
        try:
            w.prepare(log)
        except BaseException as e:
            failures.append(f'{w.tree}: {e!r}')

    preparing = [threading.Thread(target=prepare, args=(w,)) for w in workers]
    for t in preparing:
        t.start()
    for t in preparing:
        t.join()
    if failures:
        for w in workers:
            w.stop_display()
        sys.exit('\n'.join(failures))

    def work(w):
        while True:
            with lock:
                if not queue or (stop_at and time.time() > stop_at):
                    break
                m = queue.pop(0)
            try:
                status, detail = w.test(m)
            except Exception as e:  # a fault of this script, not of the mutant
                status, detail = 'error', repr(e)
            record(m, status, detail)
        w.restore()
        w.build()
        w.stop_display()

    threads = [threading.Thread(target=work, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    killed, survived = counts.get('killed', 0), counts.get('survived', 0)
    aside = sum(v for k, v in counts.items() if k not in ('killed', 'survived'))
    score = 100.0 * killed / (killed + survived) if killed + survived else 0.0
    if queue:
        print(f'stopped after {args.minutes} minutes: {len(queue)} mutants of the sample not tested', flush=True)
    print(f'killed {killed} / counted {killed + survived} ({score:.1f} %), set aside {aside}: '
          + ', '.join(f'{k} {v}' for k, v in sorted(counts.items())), flush=True)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
# The benchmark beside NSIS (run it through run_nsis_bench.sh, which provides the Wine prefix):
# one product packed by tarnwick-pack (a setup folder and a one-file setup) and by makensis (zlib,
# and solid LZMA for reference), then installed and uninstalled silently under Wine, each run on a
# file system made fresh for it, the contenders in turn, REPS times; prints medians and ranges,
# pack times and sizes. See README.md for what is measured and why.
#   nsis_bench.py ROOT PACK WORK      (ROOT: the source tree; PACK: tarnwick-pack; WORK: scratch)
import os, shutil, signal, statistics, subprocess, sys, time

ROOT, PACK, WORK = sys.argv[1:4]
QUICK = os.environ.get('QUICK', '0') == '1'
REPS = int(os.environ.get('REPS', '2' if QUICK else '7'))
PACK_REPS = int(os.environ.get('PACK_REPS', '1' if QUICK else '3'))
PRODUCTS = os.environ.get('PRODUCTS', 'install small').split()
CONTENDERS = os.environ.get('CONTENDERS', 'folder onefile nsis-zlib nsis-lzma').split()
FS_SIZE = os.environ.get('FS_SIZE', '3G')
FS_IMAGES = os.environ.get('FS_IMAGES', '/dev/shm')
TIMEOUT_S = 900
PREFIX = os.environ['WINEPREFIX']
NAME = 'Tarnwick Bench Product'
DRIVE = 't'
# The installed folder on the fresh drive, as both kinds of installer are told it.
TARGET_WIN = 'T:\\PF\\' + NAME
WINE_LOADERS = ('wine64', 'wine', 'wine64-preloader', 'wine-preloader')
UNINSTALL_KEY = 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\' + NAME

# (files, size in MB) of each product; QUICK makes tiny ones for a smoke run.
PRODUCT_SHAPES = {'install': (200, 5) if QUICK else (2000, 200), 'small': (300,) if QUICK else (20000,)}
for p in PRODUCTS:
    if p not in PRODUCT_SHAPES:
        sys.exit('unknown product %s (install, small)' % p)
for c in CONTENDERS:
    if c not in ('folder', 'onefile', 'nsis-zlib', 'nsis-lzma'):
        sys.exit('unknown contender %s (folder, onefile, nsis-zlib, nsis-lzma)' % c)


def log(text):
    print('[bench] ' + text, flush=True)


def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def generate(product, folder):
    os.makedirs(folder)
    shape = PRODUCT_SHAPES[product]
    if product == 'install':
        run([sys.executable, os.path.join(ROOT, 'bench/generate_product.py'), str(shape[0]), str(shape[1])], cwd=folder)
        # Only the tree is needed; items/ and manifest.txt are the installation benchmark's.
        shutil.rmtree(os.path.join(folder, 'items'))
        os.remove(os.path.join(folder, 'manifest.txt'))
    else:
        run([sys.executable, os.path.join(ROOT, 'bench/nsis/generate_small_files.py'), str(shape[0])], cwd=folder)
    with open(os.path.join(folder, 'tarnwick.toml'), 'w') as f:
        f.write('''[product]
name        = "%s"
publisher   = "Tarnwick Bench"
version     = "1.0"
destination = '[PROGRAMFILES]\\%s'
main        = '[INSTALLDIR]\\bin\\product.exe'
[[files]]
source = "product"
to     = '[INSTALLDIR]'
''' % (NAME, NAME))


def tree_bytes(folder):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(folder) for f in fs)


# --- packing --------------------------------------------------------------------------------------
def pack_commands(folder):
    toml = os.path.join(folder, 'tarnwick.toml')
    product = os.path.join(folder, 'product')
    nsi = os.path.join(ROOT, 'bench/nsis/product.nsi')
    out = os.path.join(folder, 'out')
    return {
        'folder': [PACK, 'build', toml, '-o', os.path.join(out, 'folder')],
        'onefile': [PACK, 'build', toml, '-o', os.path.join(out, 'onefile'), '--single-file'],
        'nsis-zlib': ['makensis', '-V1', '-DPRODUCT=' + product, '-DOUTFILE=' + os.path.join(out, 'nsis-zlib.exe'),
                      '-DCOMPRESSOR=zlib', nsi],
        'nsis-lzma': ['makensis', '-V1', '-DPRODUCT=' + product, '-DOUTFILE=' + os.path.join(out, 'nsis-lzma.exe'),
                      '-DCOMPRESSOR=lzma', '-DSOLID', nsi],
    }


def pack_all(folder, times):
    commands = pack_commands(folder)
    os.makedirs(os.path.join(folder, 'out'), exist_ok=True)
    for rep in range(PACK_REPS):
        for c in rotated(CONTENDERS, rep):
            for stale in ('folder', 'onefile'):
                if c == stale:
                    shutil.rmtree(os.path.join(folder, 'out', stale), ignore_errors=True)
            os.sync()
            t0 = time.perf_counter()
            run(commands[c], stdout=subprocess.DEVNULL)
            times.setdefault(('pack', c), []).append(time.perf_counter() - t0)
    log('packed %d time(s) each' % PACK_REPS)


def installer_of(folder, contender):
    out = os.path.join(folder, 'out')
    if contender == 'folder':
        return os.path.join(out, 'folder')
    if contender == 'onefile':
        (name,) = os.listdir(os.path.join(out, 'onefile'))
        return os.path.join(out, 'onefile', name)
    return os.path.join(out, contender + '.exe')


def sizes_of(folder):
    rows = []
    for c in CONTENDERS:
        path = installer_of(folder, c)
        if os.path.isdir(path):
            parts = {f: os.path.getsize(os.path.join(path, f)) for f in sorted(os.listdir(path))}
            rows.append((c, sum(parts.values()), ', '.join('%s %d' % kv for kv in parts.items())))
        else:
            rows.append((c, os.path.getsize(path), ''))
    return rows


# --- Wine processes -------------------------------------------------------------------------------
# A run is over when its program has ended and so has every process it started: the one-file
# setup's launcher waits for setup.exe, but both uninstallers hand the work to a copy of
# themselves in the temporary folder, and NSIS's original does not wait for its copy. Wine runs
# each Windows process as a Linux process of its loader carrying the prefix in its environment,
# so the run's processes are the loader's processes of this prefix other than Wine's own services
# (images under C:\windows, started on first use and kept by the persistent server).
def prefix_processes():
    mark = ('WINEPREFIX=' + PREFIX).encode() + b'\0'
    found = []
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            if os.path.basename(os.readlink('/proc/%s/exe' % pid)) not in WINE_LOADERS:
                continue  # the server is wineserver64; Xvfb, this script and its shell carry the prefix too
            with open('/proc/%s/environ' % pid, 'rb') as f:
                if mark not in f.read():
                    continue
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmdline = f.read().replace(b'\0', b' ').decode('utf-8', 'replace').strip()
        except OSError:
            continue
        if cmdline.lower().startswith('c:\\windows\\'):
            continue
        found.append((int(pid), cmdline))
    return found


def timed_run(args, own_pid_ok=()):
    """Seconds from starting args under Wine to the end of the last process it started, and its
    exit code (the program's own; NSIS's uninstaller ends with 0 once its copy is started)."""
    t0 = time.perf_counter()
    proc = subprocess.Popen(['wine'] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    code = proc.wait(TIMEOUT_S)
    own_end = time.perf_counter() - t0
    while True:
        left = [p for p in prefix_processes() if p[0] not in own_pid_ok]
        if not left:
            break
        if time.perf_counter() - t0 > TIMEOUT_S:
            sys.exit('processes still running after %d s: %s' % (TIMEOUT_S, left))
        time.sleep(0.005)
    return time.perf_counter() - t0, code, own_end


# --- fresh file systems ---------------------------------------------------------------------------
class FreshDrive:
    """A new ext4 file system, loop-mounted and mapped to Wine's drive T:, removed on exit."""

    def __init__(self, work):
        self.image = os.path.join(IMAGES, 'fresh.img')
        self.mount = os.path.join(work, 'fresh')
        self.link = os.path.join(PREFIX, 'dosdevices', DRIVE + ':')

    def __enter__(self):
        run(['truncate', '-s', FS_SIZE, self.image])
        run(['mkfs.ext4', '-q', '-F', '-E', 'lazy_itable_init=0,lazy_journal_init=0', self.image],
            stdout=subprocess.DEVNULL)
        os.makedirs(self.mount, exist_ok=True)
        run(['mount', '-o', 'loop', self.image, self.mount])
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.mount, self.link)
        os.makedirs(os.path.join(self.mount, 'temp'))
        return self

    def __exit__(self, *exc):
        os.sync()
        subprocess.run(['umount', self.mount])
        os.remove(self.image)
        os.remove(self.link)


def check_installed(product_tree, installed):
    """The installed folder holds the product byte for byte, plus the uninstaller (and our package)."""
    extras = {'uninst.exe', '_setup.pkg'}
    want = {os.path.relpath(os.path.join(d, f), product_tree) for d, _, fs in os.walk(product_tree) for f in fs}
    have = {os.path.relpath(os.path.join(d, f), installed) for d, _, fs in os.walk(installed) for f in fs}
    missing, unexpected = want - have, have - want - extras
    if missing or unexpected:
        return 'installed tree differs: %d missing (%s), %d unexpected (%s)' % (
            len(missing), sorted(missing)[:3], len(unexpected), sorted(unexpected)[:3])
    for rel in want:
        with open(os.path.join(product_tree, rel), 'rb') as a, open(os.path.join(installed, rel), 'rb') as b:
            if a.read() != b.read():
                return 'installed file differs from the product: ' + rel
    return None


def registry_has(key):
    return subprocess.run(['wine', 'reg', 'query', key], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def rotated(items, rep):
    k = rep % len(items)
    return items[k:] + items[:k]


def install_and_uninstall(folder, contender, rep, times):
    source = installer_of(folder, contender)
    with FreshDrive(folder) as drive:
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(drive.mount, 'setup'))
            program = 'T:\\setup\\setup.exe'
        else:
            shutil.copy(source, os.path.join(drive.mount, 'setup.exe'))
            program = 'T:\\setup.exe'
        os.sync()
        # NSIS reads /D= only unquoted, as the rest of the command line; Wine would quote an
        # argument with blanks, so the path goes in as words, which Wine joins with blanks.
        seconds, code, _ = timed_run([program, '/S'] + ('/D=' + TARGET_WIN).split(' '))
        if code != 0:
            sys.exit('%s: install ended with %d' % (contender, code))
        times.setdefault(('install', contender), []).append(seconds)
        installed = os.path.join(drive.mount, 'PF', NAME)
        if rep == 0:
            problem = check_installed(os.path.join(folder, 'product'), installed)
            if problem:
                shown = sorted(os.path.relpath(os.path.join(d, x), drive.mount)
                               for d, ds, fs in os.walk(drive.mount) for x in ds + fs)
                sys.exit('%s: %s; the drive holds %d entries: %s' % (contender, problem, len(shown), shown[:12]))
            if not registry_has(UNINSTALL_KEY):
                sys.exit('%s: no uninstall entry %s' % (contender, UNINSTALL_KEY))
        os.sync()
        seconds, code, own_end = timed_run([TARGET_WIN + '\\uninst.exe', '/S'])
        if code != 0:
            sys.exit('%s: uninstall ended with %d' % (contender, code))
        times.setdefault(('uninstall', contender), []).append(seconds)
        times.setdefault(('uninstall-own', contender), []).append(own_end)
        if rep == 0:
            left = [os.path.join(d, f) for d, _, fs in os.walk(installed) for f in fs] if os.path.exists(installed) else []
            if left or registry_has(UNINSTALL_KEY):
                sys.exit('%s: the uninstaller left %d files (%s) or the uninstall entry' % (contender, len(left), left[:3]))


def fmt(runs):
    return '%7.2f (%.2f-%.2f)' % (statistics.median(runs), min(runs), max(runs))


def report(product, folder, times):
    files = sum(len(fs) for _, _, fs in os.walk(os.path.join(folder, 'product')))
    print()
    print('%s: %d files, %d bytes; medians (min-max) in seconds; %d installs and uninstalls each on a fresh ext4, '
          '%d packs each' % (product, files, tree_bytes(os.path.join(folder, 'product')), REPS, PACK_REPS))
    print('%-10s %22s %22s %22s %14s' % ('contender', 'install', 'uninstall', 'pack', 'size (bytes)'))
    sizes = {c: s for c, s, _ in sizes_of(folder)}
    for c in CONTENDERS:
        print('%-10s %22s %22s %22s %14d' % (c, fmt(times[('install', c)]), fmt(times[('uninstall', c)]),
                                              fmt(times[('pack', c)]), sizes[c]))
    if 'nsis-zlib' in CONTENDERS:
        base = {k: statistics.median(times[(k, 'nsis-zlib')]) for k in ('install', 'uninstall', 'pack')}
        for c in CONTENDERS:
            if c.startswith('nsis'):
                continue
            print('%-10s against nsis-zlib (medians): install %.2fx, uninstall %.2fx, pack %.2fx, size %.3fx' %
                  (c, statistics.median(times[('install', c)]) / base['install'],
                   statistics.median(times[('uninstall', c)]) / base['uninstall'],
                   statistics.median(times[('pack', c)]) / base['pack'], sizes[c] / sizes['nsis-zlib']))
    print('uninstall.exe\'s own process ended after (medians, s): ' + ', '.join(
        '%s %.2f' % (c, statistics.median(times[('uninstall-own', c)])) for c in CONTENDERS) +
          ' (the rest of the uninstall time is its copy in the temporary folder)')
    for c, total, parts in sizes_of(folder):
        if parts:
            print('%-10s %d bytes: %s' % (c, total, parts))


IMAGES = None


def main():
    global IMAGES
    # Stopped from outside, the mounts and images are still removed on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit('stopped'))
    os.makedirs(FS_IMAGES, exist_ok=True)
    IMAGES = subprocess.run(['mktemp', '-d', os.path.join(FS_IMAGES, 'tarnwick-nsis-bench.XXXXXX')], check=True,
                            capture_output=True, text=True).stdout.strip()
    try:
        for product in PRODUCTS:
            folder = os.path.join(WORK, product)
            shape = PRODUCT_SHAPES[product]
            log('%s: generating %d files' % (product, shape[0]))
            generate(product, folder)
            times = {}
            pack_all(folder, times)
            # One untimed round first: Wine starts some of its services on first use (COM's for
            # the shortcut), which would otherwise fall to whichever contender runs first.
            warm = {}
            for c in CONTENDERS:
                install_and_uninstall(folder, c, 0, warm)
            log('%s: warm-up round done (checked: installed tree, uninstall entry, removal)' % product)
            for rep in range(REPS):
                for c in rotated(CONTENDERS, rep):
                    install_and_uninstall(folder, c, rep, times)
                # Each run's figures as they come, so that a run stopped early still tells something.
                log('%s: repetition %d of %d done: %s' % (product, rep + 1, REPS, '; '.join(
                    '%s %.2f/%.2f' % (c, times[('install', c)][-1], times[('uninstall', c)][-1]) for c in CONTENDERS)))
            report(product, folder, times)
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(IMAGES, ignore_errors=True)


main()

#!/usr/bin/env python3
# A product of many small files for the benchmark beside NSIS: FILES files of 1 to 8 KiB (sizes
# uniform), odd ones text cut from a pool of random words (deflates about 2:1), even ones random
# bytes (do not deflate), spread over the same 16 folders as generate_product.py; the last file
# is bin/product.exe, the main program. Seeded: the same product on every run.
#   generate_small_files.py FILES        (writes product/ in the current folder)
import os, random, sys

files = int(sys.argv[1])
rng = random.Random(2028)
folders = ['bin', 'bin/plugins', 'data', 'data/maps', 'data/maps/extra', 'data/sounds', 'docs', 'docs/html',
           'docs/html/images', 'lib', 'lib/modules', 'locale', 'locale/de', 'locale/fr', 'samples', 'tools']
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9))) for _ in range(5000)]
text_pool = ' '.join(rng.choice(words) for _ in range(200_000)).encode()
for d in folders:
    os.makedirs('product/' + d)
for n in range(1, files + 1):
    size = rng.randint(1024, 8192)
    if n == files:
        path, data = 'bin/product.exe', rng.randbytes(size)
    elif n % 2:
        start = rng.randrange(0, len(text_pool) - size)
        path, data = '%s/file%05d.txt' % (rng.choice(folders), n), text_pool[start:start + size]
    else:
        path, data = '%s/file%05d.bin' % (rng.choice(folders), n), rng.randbytes(size)
    with open('product/' + path, 'wb') as f:
        f.write(data)

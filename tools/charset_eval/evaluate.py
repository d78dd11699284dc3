#!/usr/bin/env python3
"""Measures `-c auto` on names it has never seen.

  evaluate.py [--build DIR] [--draws N] [--seed S] [--pages CP437,CP850,...]

For each candidate code page it takes the names of the regions that used it
(names/*.txt: surnames, given names, places and event forms, written for this
evaluation), stores them as that code page stores them (Python's codecs; a
name the code page cannot hold is left out, as a real database could not hold
it), mixes in 20-50% plain ASCII names, writes a database with make_names_db,
converts it with `pawnshift -c auto` and counts the names that come out as
their true text: once for a database of every name, and for N databases of
30 games drawn at random.

No word of a name that the detection could have learnt from (the word lists
of src/charset/tables and tests/data/names) is used: a word that holds a
letter beyond ASCII and is in one of those lists is dropped here, and so is
every name made with it. Words of ASCII letters alone give the detection no
evidence and are kept.

The build folder (default build/eval, configured with -DPAWNSHIFT_TESTS=ON)
must hold pawnshift and tools/charset_eval/make_names_db.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
LEARNT_LISTS = [os.path.join(ROOT, 'src', 'charset', 'tables'),
                os.path.join(ROOT, 'tests', 'data', 'names')]

WESTERN = ['german', 'austrian', 'swiss', 'dutch', 'french', 'spanish', 'portuguese',
           'italian', 'danish', 'norwegian', 'swedish', 'icelandic', 'finnish']
CENTRAL = ['czech', 'slovak', 'polish', 'hungarian', 'croatian', 'slovene', 'romanian']
CYRILLIC = ['russian', 'ukrainian', 'belarusian', 'bulgarian', 'serbian']
# Each candidate, as the program spells it, with its Python codec and the
# regions whose databases used it.
PAGES = [
    ('CP437', 'cp437', ['german', 'austrian', 'swiss', 'dutch', 'french', 'spanish',
                        'italian', 'swedish', 'finnish']),
    ('CP850', 'cp850', WESTERN),
    ('CP852', 'cp852', CENTRAL),
    ('CP865', 'cp865', ['danish', 'norwegian', 'swedish', 'finnish', 'german']),
    ('CP866', 'cp866', ['russian', 'belarusian', 'ukrainian', 'bulgarian']),
    ('CP1250', 'cp1250', CENTRAL),
    ('CP1251', 'cp1251', CYRILLIC),
    ('CP1252', 'cp1252', WESTERN),
    ('ISO-8859-2', 'iso8859_2', CENTRAL),
    ('KOI8-R', 'koi8_r', ['russian', 'bulgarian']),
]
ASCII_SHARE = (0.2, 0.5)
SMALL_GAMES = 30

WORD = re.compile(r"[^\W\d_]+")


def learnt_words():
    words = set()
    for folder in LEARNT_LISTS:
        for name in sorted(os.listdir(folder)):
            if name.endswith('.txt'):
                with open(os.path.join(folder, name), encoding='utf-8') as text:
                    words.update(word.lower() for word in WORD.findall(text.read()))
    return words


def is_ascii(text):
    return all(ord(ch) < 0x80 for ch in text)


def read_region(region):
    sections = {}
    current = None
    with open(os.path.join(HERE, 'names', region + '.txt'), encoding='utf-8') as text:
        for line in text:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            if line.startswith('['):
                current = sections.setdefault(line.strip('[]'), [])
            elif current is not None:
                current.append(line)
    return sections


class Region:
    """A region's names, none of them with a learnt word."""

    def __init__(self, region, learnt):
        sections = read_region(region)
        self.dropped = []  # the learnt words left out
        unseen = lambda text: all(is_ascii(w) or w.lower() not in learnt
                                  for w in WORD.findall(text))

        def words(section):
            kept = []
            for line in sections.get(section, []):
                for word in line.split():
                    (kept if unseen(word) else self.dropped).append(word)
            return sorted(set(kept))
        self.surnames = words('surnames')
        self.given = words('given')
        # Each word of the places' lines is a place of its own: most places
        # are one word, and a part of a longer one ("Hradec") still reads as
        # a site.
        self.places = words('places')
        self.event_forms = [line for line in sections.get('events', [])
                            if unseen(line.replace('{surname}', '').replace('{place}', ''))]

    def players(self, rng):
        names = []
        for surname in self.surnames:
            first, second = rng.sample(self.given, 2)
            names.append('%s, %s' % (surname, first))
            names.append('%s, %s.' % (surname, second[0]))
        return names

    def events(self, rng):
        names = []
        for form in self.event_forms:
            if '{' not in form:
                names.append(form)
            for _ in range(3 if '{' in form else 0):
                names.append(form.replace('{surname}', rng.choice(self.surnames))
                             .replace('{place}', rng.choice(self.places)))
        return names


ASCII_SURNAMES = ('Smith Brown Miller Wilson Taylor Anderson Thomas Jackson White Harris Martin '
                  'Thompson Walker Young Allen King Wright Scott Hill Green Adams Baker Nelson '
                  'Carter Mitchell Roberts Turner Phillips Campbell Parker Evans Edwards Collins '
                  'Stewart Morris Rogers Reed Cook Morgan Bell Murphy Bailey Cooper Richardson '
                  'Cox Howard Ward Peterson Gray James Watson Brooks Kelly Sanders Price Bennett '
                  'Wood Barnes Ross Henderson Coleman Jenkins Perry Powell Long Patterson Hughes '
                  'Flores Washington Butler Simmons Foster Bryant Alexander Russell Griffin '
                  'Hayes Myers Ford Hamilton Graham Sullivan Wallace Woods Cole West Jordan Owens '
                  'Reynolds Fisher Ellis Harrison Gibson Mcdonald Cruz Marshall Ortiz Gomez').split()
ASCII_GIVEN = 'John Paul Mark Peter David Anna Maria Jan Lars Hans Ivan Karl Igor Boris Nina'.split()


def ascii_names(regions, rng):
    """Plain ASCII names: the regions' own, then English ones."""
    names = set()
    for region in regions:
        names.update(n for n in region.players(rng) + region.places + region.events(rng)
                     if is_ascii(n))
    for surname in ASCII_SURNAMES:
        for given in ASCII_GIVEN:
            names.add('%s, %s' % (surname, given))
            names.add('%s, %s.' % (surname, given[0]))
    names.update('Open %s' % place for region in regions for place in region.places
                 if is_ascii(place))
    return sorted(names)


def encoded(names, codec):
    stored = []
    for name in names:
        if is_ascii(name):
            continue
        try:
            stored.append((name, name.encode(codec)))
        except UnicodeEncodeError:
            pass
    return stored


def with_ascii(rng, group, pool, share):
    count = round(len(group) * share / (1 - share))
    extra = rng.sample(pool, min(count, len(pool)))
    return group + [(name, name.encode('ascii')) for name in extra]


class Run:
    def __init__(self, build, work):
        self.pawnshift = os.path.join(build, 'pawnshift')
        self.writer = os.path.join(build, 'tools', 'charset_eval', 'make_names_db')
        self.work = work

    def convert(self, players, sites, events):
        """The PGN names and the console's charset line for these names."""
        listing = os.path.join(self.work, 'names.lst')
        with open(listing, 'wb') as out:
            for tag, group in (('P', players), ('S', sites), ('E', events)):
                for _, stored in group:
                    out.write(tag.encode() + b'\t' + stored + b'\n')
        base = os.path.join(self.work, 'db')
        subprocess.run([self.writer, listing, base], check=True)
        pgn = os.path.join(self.work, 'out.pgn')
        result = subprocess.run([self.pawnshift, '-c', 'auto', '-o', pgn, base + '.bfi'],
                                capture_output=True, check=True)
        console = result.stdout.decode('utf-8', 'replace')
        found = re.search(r'Character set: ([^\n]*)\n', console)
        with open(pgn, encoding='utf-8', errors='replace') as text:
            return games_of(text.read()), found.group(1) if found else '?'


def games_of(pgn):
    games = []
    for block in re.split(r'\n\n(?=\[Event )', pgn):
        tags = dict(re.findall(r'^\[(\w+) "((?:[^"\\]|\\.)*)"\]$', block, re.M))
        games.append({k: re.sub(r'\\(.)', r'\1', v) for k, v in tags.items()})
    return games


def right_names(games, players, sites, events):
    """Each name of the library against the tags of the games that use it."""
    right = set()
    wrong = {}
    for game_number, game in enumerate(games):
        for tag, group, index in (('White', players, 2 * game_number),
                                  ('Black', players, 2 * game_number + 1),
                                  ('Site', sites, game_number), ('Event', events, game_number)):
            if not group:
                continue
            text = group[index % len(group)][0]
            (right.add(text) if game.get(tag) == text else wrong.__setitem__(text, game.get(tag)))
    return len(right - set(wrong)), len(set(wrong)), wrong


def pools(page_regions, codec, rng):
    players = encoded([n for r in page_regions for n in r.players(rng)], codec)
    sites = encoded([n for r in page_regions for n in r.places], codec)
    events = encoded([n for r in page_regions for n in r.events(rng)], codec)
    return players, sites, events


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default=os.path.join(ROOT, 'build', 'eval'))
    parser.add_argument('--draws', type=int, default=200)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--pages', default='')
    parser.add_argument('--show', type=int, default=5, help='wrong names shown per page')
    args = parser.parse_args()
    learnt = learnt_words()
    regions = {name: Region(name, learnt) for name in WESTERN + CENTRAL + CYRILLIC}
    dropped = sum(len(r.dropped) for r in regions.values())
    print('%d region words dropped as learnt' % dropped)
    wanted = set(args.pages.split(',')) if args.pages else None
    with tempfile.TemporaryDirectory(dir=os.path.join(ROOT, 'build')) as work:
        run = Run(args.build, work)
        print('%-11s %6s %8s %-22s | %6s %9s %8s  %s' % (
            'code page', 'names', 'right', 'detected', 'draws', 'right', 'bad dbs', 'detected'))
        for page, codec, region_names in PAGES:
            if wanted and page not in wanted:
                continue
            rng = random.Random('%s/%d' % (page, args.seed))
            page_regions = [regions[name] for name in region_names]
            players, sites, events = pools(page_regions, codec, rng)
            ascii_pool = ascii_names(page_regions, rng)
            share = rng.uniform(*ASCII_SHARE)
            full = [with_ascii(rng, g, ascii_pool, share) for g in (players, sites, events)]
            for group in full:
                rng.shuffle(group)
            games, line = run.convert(*full)
            good, bad, wrong = right_names(games, *full)
            shown = list(wrong.items())[:args.show]

            small_good = small_bad = bad_dbs = 0
            small_lines = {}
            for _ in range(args.draws):
                share = rng.uniform(*ASCII_SHARE)
                draw = lambda group, count: rng.sample(group, min(count, len(group)))
                non_ascii = [draw(players, round(2 * SMALL_GAMES * (1 - share))),
                             draw(sites, rng.randint(1, 6)), draw(events, rng.randint(1, 6))]
                small = [with_ascii(rng, non_ascii[0], ascii_pool, share)[:2 * SMALL_GAMES],
                         non_ascii[1], non_ascii[2]]
                for group in small:
                    rng.shuffle(group)
                games, small_line = run.convert(*small)
                g, b, w = right_names(games, *small)
                small_good += g
                small_bad += b
                bad_dbs += b > 0
                small_lines[small_line] = small_lines.get(small_line, 0) + 1
                for text, got in w.items():
                    if len(shown) < 2 * args.show and ('[30] ' + text, got) not in shown:
                        shown.append(('[30] ' + text, got))
            summary = ', '.join('%s %d' % item for item in
                                sorted(small_lines.items(), key=lambda item: -item[1])[:3])
            print('%-11s %6d %7.2f%% %-22s | %6d %8.2f%% %8d  %s' % (
                page, good + bad, 100.0 * good / max(1, good + bad), line[:22], args.draws,
                100.0 * small_good / max(1, small_good + small_bad), bad_dbs, summary))
            for text, got in shown:
                print('    %s -> %s' % (text, got))
            sys.stdout.flush()


if __name__ == '__main__':
    main()

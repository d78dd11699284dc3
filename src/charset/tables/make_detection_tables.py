#!/usr/bin/env python3
"""Writes src/charset/detection_tables.cpp: the tables with which the charset
detection scores a reading of the names.

  make_detection_tables.py [output.cpp]

Two tables come out of it:
- `detection_symbols`: every character that ASCII or a candidate's upper half
  (0x80 to 0xFF) holds, with its kind (letter, separator, symbol or a
  character that is never part of a name) and, for a letter, its case, its
  script and its place in the letter alphabet;
- `letter_pair_scores`: for each region and every pair of letters (and the
  word boundary, index 0), 4 * log2 P(second | first), from the letter pairs
  of that region's word list beside this script (western.txt, central.txt,
  cyrillic.txt, in the order of `NameRegion`), each word framed by
  boundaries; interpolated with the region's letter frequencies so that a
  pair the list lacks still gets a finite score. A region of its own for each
  list lets the letters that two regions' code pages share (é, ö, ü...) tell
  the regions apart too, by the company they keep.
Only the standard library is used; the candidates are those of
make_charset_tables.py, and their characters come from Python's codecs, which
agree with glibc's iconv on every byte of them.
"""
import math
import os
import sys
import unicodedata

from make_charset_tables import CANDIDATES  # (name, region), names Python's codecs know
LISTS = ['western.txt', 'central.txt', 'cyrillic.txt']  # in the order of NameRegion
LAMBDA = 0.9    # weight of the pair's own frequency beside the letter's
UNIT = 4        # score units per bit
FLOOR = -120    # the lowest score a pair gets (int8)

KIND_SEPARATOR, KIND_LETTER, KIND_SYMBOL, KIND_NEVER = range(4)
SCRIPT_NONE, SCRIPT_LATIN, SCRIPT_CYRILLIC, SCRIPT_GREEK = range(4)


def script_of(ch):
    name = unicodedata.name(ch, '')
    if name.startswith('CYRILLIC'):
        return SCRIPT_CYRILLIC
    if name.startswith('GREEK'):
        return SCRIPT_GREEK
    return SCRIPT_LATIN


def is_name_letter(ch):
    # Letters proper; modifier letters (ˆ ˇ ⁿ), the ordinal indicators and the
    # micro sign are symbols in a name.
    return unicodedata.category(ch) in ('Lu', 'Ll', 'Lt') and ch != '\u00b5'


def kind_of(ch):
    if is_name_letter(ch):
        return KIND_LETTER
    category = unicodedata.category(ch)
    if category in ('Cc', 'Cf', 'Co', 'Cn', 'Sm') or 0x2500 <= ord(ch) <= 0x25FF or \
            0x2300 <= ord(ch) <= 0x23FF or ch in '\u2219\u2017':
        return KIND_NEVER  # controls, maths, box drawing, blocks, shapes
    if category[0] in 'PZN' and category != 'No':
        return KIND_SEPARATOR  # blanks, punctuation, digits, dashes, quotes
    return KIND_SYMBOL  # currency, signs, superscripts, fractions, accents


def lower_of(ch):
    lower = ch.lower()
    return lower if len(lower) == 1 else ch


def characters():
    chars = {chr(c) for c in range(0x80)}
    for codec, _ in CANDIDATES:
        for byte in range(0x80, 0x100):
            try:
                chars.add(bytes([byte]).decode(codec))
            except UnicodeDecodeError:
                pass
    return sorted(chars)


def words(folder, list_name):
    with open(os.path.join(folder, list_name), encoding='utf-8') as text:
        for line in text:
            if line.startswith('#'):
                continue
            word = []
            for ch in line:
                if is_name_letter(ch):
                    word.append(lower_of(ch))
                elif word:
                    yield word
                    word = []
            if word:
                yield word


def pair_scores(region_words, index, size):
    pairs = [[0] * size for _ in range(size)]
    singles = [0] * size
    for word in region_words:
        sequence = [0] + [index[letter] for letter in word if letter in index] + [0]
        for first, second in zip(sequence, sequence[1:]):
            pairs[first][second] += 1
            singles[second] += 1
    total = sum(singles)
    single_p = [(count + 0.5) / (total + 0.5 * size) for count in singles]
    scores = []
    for first in range(size):
        row_total = sum(pairs[first])
        row = []
        for second in range(size):
            p = (1 - LAMBDA) * single_p[second]
            p += LAMBDA * pairs[first][second] / row_total if row_total else LAMBDA * single_p[second]
            row.append(max(FLOOR, round(UNIT * math.log2(p))))
        scores.append(row)
    return scores, sum(1 for row in pairs for count in row if count)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(folder, '..',
                                                                'detection_tables.cpp')
    chars = characters()
    alphabet = sorted({lower_of(ch) for ch in chars if kind_of(ch) == KIND_LETTER})
    index = {letter: i + 1 for i, letter in enumerate(alphabet)}  # 0: boundary
    size = len(alphabet) + 1

    region_scores = [pair_scores(words(folder, list_name), index, size) for list_name in LISTS]

    kind_names = ['separator', 'letter', 'symbol', 'never']
    script_names = ['none', 'latin', 'cyrillic', 'greek']
    out = []
    out.append('// Generated by src/charset/tables/make_detection_tables.py from the word')
    out.append('// lists beside it; rebuild with that script rather than edit by hand.')
    out.append('#include "charset/detection_tables.h"')
    out.append('')
    out.append('static_assert(detection_symbol_count == %d && letter_count == %d &&' % (len(chars), size))
    out.append('                  name_region_count == %d,' % len(LISTS))
    out.append('              "detection_tables.h must give the sizes the generator printed");')
    out.append('')
    out.append('// {code point, kind, letter (0: none), upper case, script}, by code point.')
    out.append('const DetectionSymbol detection_symbols[detection_symbol_count] = {')
    for ch in chars:
        kind = kind_of(ch)
        letter = index[lower_of(ch)] if kind == KIND_LETTER else 0
        upper = kind == KIND_LETTER and lower_of(ch) != ch
        script = script_of(ch) if kind == KIND_LETTER else SCRIPT_NONE
        out.append('    {0x%04X, SymbolKind::%s, %d, %s, Script::%s},' %
                   (ord(ch), kind_names[kind], letter, 'true' if upper else 'false',
                    script_names[script]))
    out.append('};')
    out.append('')
    out.append('// The alphabet, index 1 on (0 is the boundary between words):')
    for start in range(0, len(alphabet), 40):
        out.append('//   ' + ''.join(alphabet[start:start + 40]))
    out.append('const PairScores letter_pair_scores[name_region_count] = {')
    for list_name, (scores, _) in zip(LISTS, region_scores):
        out.append('    {  // ' + list_name)
        for row in scores:
            out.append('        {' + ','.join(str(value) for value in row) + '},')
        out.append('    },')
    out.append('};')
    with open(output, 'w', encoding='utf-8') as file:
        file.write('\n'.join(out) + '\n')
    print('%d symbols, %d letters, %s pairs seen' %
          (len(chars), size, ' + '.join(str(seen) for _, seen in region_scores)), file=sys.stderr)
    print('detection_symbol_count = %d, letter_count = %d' % (len(chars), size), file=sys.stderr)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes src/charset/builtin_charsets.cpp: the code pages that the program
carries in its own source, so that -c gives the same bytes on every platform,
and the candidates of -c auto, which must each be one of them.

  make_charset_tables.py [output.cpp]

Run it on Linux with glibc: each table is what glibc's iconv makes of each
byte 0x80 to 0xFF alone, converted to UTF-8 exactly as the program's own
iconv fallback (platform_charset_iconv.cpp) converts it, so a byte that
iconv leaves without a character is U+FFFD. A code page must be ASCII on
0x00 to 0x7F, as that fallback requires. The names of each code page are
every name that `iconv -l` lists and that glibc's gconv-modules files alias
to the same module; each is checked to give the same table through iconv.
Only the standard library is used (iconv through ctypes).
"""
import ctypes
import glob
import os
import subprocess
import sys

# The candidates of -c auto, with the region whose names they held, in the
# order in which the first wins a tie: Windows before DOS before Unix within
# a region, since a tie means both read every name the same. The names are
# the ones the console prints.
CANDIDATES = [
    ('CP1252', 'western'), ('CP850', 'western'), ('CP437', 'western'), ('CP865', 'western'),
    ('CP1250', 'central'), ('ISO-8859-2', 'central'), ('CP852', 'central'),
    ('CP1251', 'cyrillic'), ('KOI8-R', 'cyrillic'), ('CP866', 'cyrillic'),
]
# The other single-byte code pages that old chess databases were typed in.
OTHER_PAGES = [
    'ISO-8859-1',
    'CP737', 'CP775', 'CP855', 'CP857', 'CP860', 'CP861', 'CP862', 'CP863', 'CP869',
    'CP874', 'CP1253', 'CP1254', 'CP1255', 'CP1256', 'CP1257', 'CP1258',
    'ISO-8859-3', 'ISO-8859-4', 'ISO-8859-5', 'ISO-8859-6', 'ISO-8859-7', 'ISO-8859-8',
    'ISO-8859-9', 'ISO-8859-10', 'ISO-8859-11', 'ISO-8859-13', 'ISO-8859-14', 'ISO-8859-15',
    'ISO-8859-16',
    'KOI8-U', 'MACINTOSH',
]

EILSEQ = 84  # Linux
REPLACEMENT = 0xFFFD

FAILED = ctypes.c_size_t(-1).value
_libc = None


def c_library():
    """The C library with iconv's three calls declared; loaded on first use,
    so that make_detection_tables.py can import the candidates anywhere."""
    global _libc
    if _libc is None:
        _libc = ctypes.CDLL(None, use_errno=True)
        _libc.iconv_open.restype = ctypes.c_void_p
        _libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        _libc.iconv.restype = ctypes.c_size_t
        _libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        _libc.iconv_close.argtypes = [ctypes.c_void_p]
        _libc.gnu_get_libc_version.restype = ctypes.c_char_p
    return _libc


def convert_byte(converter, byte):
    """The byte alone from the initial state, held-back output flushed: its
    character's code point, None when the code page has none (EILSEQ), or
    'refused' for anything a single-byte code page would not give."""
    source = ctypes.create_string_buffer(bytes([byte]), 1)
    target = ctypes.create_string_buffer(16)
    in_pointer = ctypes.c_char_p(ctypes.addressof(source))
    out_pointer = ctypes.c_char_p(ctypes.addressof(target))
    libc = c_library()
    in_left = ctypes.c_size_t(1)
    out_left = ctypes.c_size_t(16)
    converted = libc.iconv(converter, ctypes.byref(in_pointer), ctypes.byref(in_left),
                           ctypes.byref(out_pointer), ctypes.byref(out_left))
    error = ctypes.get_errno()
    flushed = libc.iconv(converter, None, None, ctypes.byref(out_pointer), ctypes.byref(out_left))
    libc.iconv(converter, None, None, None, None)
    if converted == FAILED:
        return None if error == EILSEQ else 'refused'
    output = target.raw[:16 - out_left.value]
    if flushed == FAILED or in_left.value != 0 or not output:
        return 'refused'
    try:
        text = output.decode('utf-8')
    except UnicodeDecodeError:
        return 'refused'
    if len(text) != 1 or ord(text) > 0xFFFF:
        return 'refused'
    return ord(text)


def iconv_table(name):
    """The 128 code points of the upper half, or None when iconv refuses the
    name or it is not a single-byte code page that is ASCII below 0x80."""
    libc = c_library()
    converter = libc.iconv_open(b'UTF-8', name.encode('ascii'))
    if converter is None or converter == FAILED:
        return None
    try:
        for byte in range(0x80):
            if convert_byte(converter, byte) != byte:
                return None
        table = []
        for byte in range(0x80, 0x100):
            point = convert_byte(converter, byte)
            if point == 'refused':
                return None
            table.append(REPLACEMENT if point is None else point)
        return table
    finally:
        libc.iconv_close(converter)


def gconv_files():
    for folder in sorted(glob.glob('/usr/lib/*/gconv')) + ['/usr/lib/gconv', '/usr/lib64/gconv']:
        main = os.path.join(folder, 'gconv-modules')
        if os.path.exists(main):
            return [main] + sorted(glob.glob(os.path.join(folder, 'gconv-modules.d', '*.conf')))
    sys.exit('no gconv-modules found')


def module_of_name():
    """Each alias and module name of gconv-modules, upper case, without the
    '//', to its module's name; the first definition of an alias wins, and
    an alias that is a module's own name is not one, as in glibc."""
    aliases, modules = {}, set()
    for path in gconv_files():
        with open(path, encoding='ascii') as text:
            for line in text:
                words = line.split('#', 1)[0].split()
                if len(words) >= 3 and words[0] == 'alias':
                    aliases.setdefault(words[1].rstrip('/').upper(), words[2].rstrip('/').upper())
                elif len(words) >= 3 and words[0] == 'module':
                    modules.add(words[1].rstrip('/').upper())
    of = {name: name for name in modules}
    for alias, module in aliases.items():
        if alias not in modules:
            of[alias] = module
    return of


def listed_names():
    listing = subprocess.run(['iconv', '-l'], capture_output=True, text=True, check=True).stdout
    names = set()
    for word in listing.replace(',', ' ').split():
        if word.endswith('//'):
            names.add(word[:-2].upper())
    return names


def c_identifier(name):
    return name.lower().replace('-', '_')


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(folder, '..',
                                                                'builtin_charsets.cpp')
    version = c_library().gnu_get_libc_version().decode('ascii')

    module_of = module_of_name()
    listed = listed_names()
    pages = [name for name, _ in CANDIDATES] + OTHER_PAGES
    tables, aliases = {}, {}
    for page in pages:
        table = iconv_table(page)
        if table is None:
            sys.exit('%s: iconv gives no single-byte table that is ASCII below 0x80' % page)
        module = module_of.get(page.upper())
        if module is None:
            sys.exit('%s: not in gconv-modules' % page)
        tables[page] = table
        for name in sorted(listed):
            if module_of.get(name) != module:
                continue
            if iconv_table(name) != table:
                sys.exit('%s: iconv gives it another table than %s' % (name, page))
            if name in aliases:
                sys.exit('%s: a name of both %s and %s' % (name, aliases[name], page))
            aliases[name] = page
        if page.upper() not in aliases:
            sys.exit('%s: iconv -l does not list it' % page)

    out = []
    out.append('// Generated by src/charset/tables/make_charset_tables.py from glibc %s\'s' % version)
    out.append('// iconv; rebuild with that script rather than edit by hand.')
    out.append('#include "charset/builtin_charsets.h"')
    out.append('')
    out.append('static_assert(builtin_charset_count == %d && charset_alias_count == %d &&'
               % (len(pages), len(aliases)))
    out.append('                  detection_candidate_count == %d,' % len(CANDIDATES))
    out.append('              "builtin_charsets.h must give the sizes the generator printed");')
    out.append('')
    out.append('namespace {')
    out.append('')
    out.append('// Each code page\'s characters of the bytes 0x80 to 0xFF, 16 to a line;')
    out.append('// 0xFFFD for a byte that it gives no character.')
    for page in pages:
        out.append('constexpr CharsetTable %s = charset_table_of({' % c_identifier(page))
        table = tables[page]
        for row in range(8):
            values = ', '.join('0x%04X' % point for point in table[row * 16:row * 16 + 16])
            out.append('    %s,  // %X0' % (values, row + 8))
        out.append('});')
    out.append('')
    out.append('}  // namespace')
    out.append('')
    out.append('const BuiltinCharset builtin_charsets[builtin_charset_count] = {')
    for page in pages:
        out.append('    {"%s", &%s},' % (page, c_identifier(page)))
    out.append('};')
    out.append('')
    out.append('// Every name that iconv -l lists for them, upper case, in byte order.')
    out.append('const CharsetAlias charset_aliases[charset_alias_count] = {')
    for name in sorted(aliases):
        out.append('    {"%s", &%s},' % (name, c_identifier(aliases[name])))
    out.append('};')
    out.append('')
    out.append('const DetectionCandidate detection_candidates[detection_candidate_count] = {')
    for name, region in CANDIDATES:
        out.append('    {"%s", NameRegion::%s, &%s},' % (name, region, c_identifier(name)))
    out.append('};')
    with open(output, 'w', encoding='ascii') as file:
        file.write('\n'.join(out) + '\n')
    print('builtin_charset_count = %d, charset_alias_count = %d, detection_candidate_count = %d'
          % (len(pages), len(aliases), len(CANDIDATES)), file=sys.stderr)


if __name__ == '__main__':
    main()

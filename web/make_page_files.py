#!/usr/bin/env python3
"""Writes the page's built files that are made from the others, in the
page's folder: service-worker.js, which precaches every file of the served
page under a cache name that carries the version and the files' digest, and
pawnshift.html, the whole page in one file for a user who keeps it on disk.

The one file holds the style and the scripts inline, each allowed by its
hash in the page's Content-Security-Policy; the worker's script (the module's
glue and worker.js) and the module (pawnshift.wasm, base64) sit in two data
blocks, from which program.js makes the worker. It fetches nothing.

usage: make_page_files.py <page_dir> <service-worker template> <version>
"""
import base64
import hashlib
import json
import re
import sys
from pathlib import Path

# The served page's files, as the service worker caches them ('./' is the
# page as its folder's address opens it).
PAGE_FILES = ['./', 'index.html', 'style.css', 'program.js', 'page.js', 'worker.js',
              'pawnshift.js', 'pawnshift.wasm', 'manifest.webmanifest', 'icon.svg']

ONE_FILE_POLICY = ("default-src 'none'; script-src {scripts} 'wasm-unsafe-eval'; worker-src blob:; "
                   "connect-src 'none'; style-src {style}; img-src data:; base-uri 'none'; "
                   "form-action 'none'")


def source_hash(text):
    digest = hashlib.sha256(text.encode('utf-8')).digest()
    return "'sha256-" + base64.b64encode(digest).decode('ascii') + "'"


def replace_once(html, old, new):
    if html.count(old) != 1:
        sys.exit(f'make_page_files.py: index.html must hold {old!r} once')
    return html.replace(old, new)


def inline_text(name, text):
    """Text that may stand inside a <script> or <style> element as it is."""
    if re.search(r'</(script|style)|<!--', text, re.IGNORECASE):
        sys.exit(f'make_page_files.py: {name} holds a sequence that would end its inline element')
    return text


def write_if_changed(path, text):
    if not path.exists() or path.read_text(encoding='utf-8') != text:
        path.write_text(text, encoding='utf-8')


def service_worker(page_dir, template, version):
    digest = hashlib.sha256()
    for name in PAGE_FILES[1:]:
        digest.update((page_dir / name).read_bytes())
    text = template.read_text(encoding='utf-8')
    text = text.replace('@CACHE_NAME@', f'pawnshift-{version}-{digest.hexdigest()[:16]}')
    return text.replace('@PAGE_FILES@', json.dumps(PAGE_FILES))


def one_file(page_dir):
    read = lambda name: (page_dir / name).read_text(encoding='utf-8')
    html = read('index.html')
    style = inline_text('style.css', read('style.css'))
    program = inline_text('program.js', read('program.js'))
    page = inline_text('page.js', read('page.js'))
    worker = inline_text('the worker', read('pawnshift.js') + '\n' + read('worker.js'))
    module = base64.b64encode((page_dir / 'pawnshift.wasm').read_bytes()).decode('ascii')
    icon = base64.b64encode((page_dir / 'icon.svg').read_bytes()).decode('ascii')

    policy = ONE_FILE_POLICY.format(scripts=f'{source_hash(program)} {source_hash(page)}',
                                    style=source_hash(style))
    html = re.sub(r'(<meta http-equiv="Content-Security-Policy" content=")[^"]*(">)',
                  lambda match: match.group(1) + policy + match.group(2), html, count=1)
    html = replace_once(html, '<link rel="icon" href="icon.svg" type="image/svg+xml">',
                        f'<link rel="icon" href="data:image/svg+xml;base64,{icon}" type="image/svg+xml">')
    html = replace_once(html, '<link rel="manifest" href="manifest.webmanifest">\n', '')
    html = replace_once(html, '<link rel="stylesheet" href="style.css">', f'<style>{style}</style>')
    html = replace_once(html, '<script src="program.js" defer></script>\n', '')
    html = replace_once(html, '<script src="page.js" defer></script>\n', '')
    html = replace_once(html, '</body>',
                        f'<script type="application/octet-stream" id="module-source">{module}</script>\n'
                        f'<script type="text/plain" id="worker-source">{worker}</script>\n'
                        f'<script>{program}</script>\n<script>{page}</script>\n</body>')
    return html


def main():
    page_dir, template, version = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]
    write_if_changed(page_dir / 'service-worker.js', service_worker(page_dir, template, version))
    write_if_changed(page_dir / 'pawnshift.html', one_file(page_dir))


if __name__ == '__main__':
    main()

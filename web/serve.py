#!/usr/bin/env python3
"""Serves the browser edition's site on 127.0.0.1 with the headers a static
host should send: the page's Content-Security-Policy and WebAssembly's type,
and the compressible types compressed, as the browser asks (brotli, else
gzip): from the .br and .gz files the site build writes beside them, or
compressed here when there are none; a picture or the music only from such
a file, which the build writes where compression pays.

    serve.py [--uncompressed] [--pace BYTES] SITE_DIR [PORT]     (PORT 0 or none: any free port)

--uncompressed sends every file as it is, as a host that compresses nothing.
--pace sends each response at BYTES a second, as a slow connection brings
it (the tests watch the page's progress bar move).
"""
import argparse
import email.utils
import functools
import gzip
import http.server
import os
import shutil
import time

try:
    import brotli
except ImportError:
    brotli = None

CSP = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
       "img-src 'self'; connect-src 'self'; media-src 'self'; object-src 'none'; "
       "base-uri 'none'; form-action 'none'")

# The types worth compressing; what the site's pictures, sound and data
# package hold is compressed already.
COMPRESSIBLE = {'text/html', 'text/css', 'text/javascript', 'text/plain', 'application/json',
                'application/manifest+json', 'application/wasm', 'image/svg+xml'}
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def accepted(header):
    """The encodings an Accept-Encoding header allows (q above 0)."""
    allowed = set()
    for item in (header or '').split(','):
        name, _, params = item.strip().partition(';')
        q = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key == 'q':
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name.strip() and q > 0:
            allowed.add(name.strip().lower())
    return allowed


def compress(data, encoding):
    if encoding == 'gzip':
        return gzip.compress(data, compresslevel=9, mtime=0)
    return brotli.compress(data, quality=11)


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.data': 'application/octet-stream',
                      '.js': 'text/javascript', '.webmanifest': 'application/manifest+json'}
    uncompressed = False
    pace = 0

    def send_paced(self, body):
        """Writes BODY, at the pace asked for if any."""
        if not self.pace:
            self.wfile.write(body)
            return
        step = max(1, self.pace // 20)
        for at in range(0, len(body), step):
            self.wfile.write(body[at:at + step])
            self.wfile.flush()
            time.sleep(step / self.pace)

    def copyfile(self, source, outputfile):
        if not self.pace:
            shutil.copyfileobj(source, outputfile)
            return
        self.send_paced(source.read())

    def end_headers(self):
        self.send_header('Content-Security-Policy', CSP)
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split('?')[0].endswith('/'):
            path = os.path.join(path, 'index.html')
        if not os.path.isfile(path):
            return super().send_head()
        if self.unchanged_since_asked(path):
            self.send_response(304)
            self.send_header('Vary', 'Accept-Encoding')
            self.end_headers()
            return None
        encoding, suffix = self.encoding_for(path)
        if encoding and os.path.isfile(path + suffix):
            with open(path + suffix, 'rb') as packed:
                return self.send_body(path, packed.read(), encoding)
        with open(path, 'rb') as original:
            body = original.read()
        return self.send_body(path, compress(body, encoding) if encoding else body, encoding)

    def encoding_for(self, path):
        """The encoding PATH goes in, and the suffix of its precompressed copy:
        a compressible type's copy, or one made here; any other file's copy
        where the site build found it worth making (web/precompress.py)."""
        if self.uncompressed:
            return None, None
        compressible = self.guess_type(path) in COMPRESSIBLE
        allowed = accepted(self.headers.get('Accept-Encoding'))
        for encoding, suffix in ENCODINGS:
            if encoding not in allowed:
                continue
            if os.path.isfile(path + suffix) or (compressible and (encoding == 'gzip' or brotli)):
                return encoding, suffix
        return None, None

    def unchanged_since_asked(self, path):
        """Whether the browser's copy is current (If-Modified-Since)."""
        asked = self.headers.get('If-Modified-Since')
        if not asked or 'If-None-Match' in self.headers:
            return False
        try:
            since = email.utils.parsedate_to_datetime(asked).timestamp()
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        return int(os.path.getmtime(path)) <= since

    def send_body(self, path, body, encoding):
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Length', str(len(body)))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.send_header('Vary', 'Accept-Encoding')
        # Last-Modified counts whole seconds, and a file written in the
        # second still running may be written again within it: a browser
        # asking "modified since?" (all a worker's update check asks) would
        # be told no, and keep the build before.
        modified = os.path.getmtime(path)
        if int(modified) < int(time.time()):
            self.send_header('Last-Modified', email.utils.formatdate(modified, usegmt=True))
        self.end_headers()
        if self.command != 'HEAD':
            self.send_paced(body)
        return None

    def handle(self):
        # A browser that leaves a page stops its downloads: nothing to report.
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description='Serves the site on 127.0.0.1.')
    parser.add_argument('--uncompressed', action='store_true', help='send every file as it is')
    parser.add_argument('--pace', type=int, default=0, metavar='BYTES', help='send BYTES a second')
    parser.add_argument('site')
    parser.add_argument('port', nargs='?', type=int, default=0)
    options = parser.parse_args()
    handler = functools.partial(type('SiteHandler', (Handler,), {'uncompressed': options.uncompressed,
                                                                'pace': options.pace}),
                                directory=options.site)
    with http.server.ThreadingHTTPServer(('127.0.0.1', options.port), handler) as server:
        print(f'Serving Morvadel at http://127.0.0.1:{server.server_address[1]}/', flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Serves the browser edition's site on 127.0.0.1 with the headers a static
host should send: the game's Content-Security-Policy (web/content-security-policy.txt)
and the site's types, and in place of a file the .br or .gz copy the site
build wrote beside it (web/precompress.py), as the browser asks (brotli,
else gzip); a file with no copy goes as it is, as do the nginx and Apache
of web/hosting/.

    serve.py [--uncompressed] [--pace BYTES] SITE_DIR [PORT]     (PORT 0 or none: any free port)

--uncompressed sends every file as it is, as a host that compresses nothing.
--pace sends each response at BYTES a second, as a slow connection brings
it (the tests watch the page's progress bar move).
"""
import argparse
import email.utils
import functools
import http.server
import os
import time

ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def site_policy(kind):
    """The Content-Security-Policy of KIND's pages."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'content-security-policy.txt'),
              encoding='utf-8') as policies:
        for line in policies:
            if line.startswith(kind + ': '):
                return line[len(kind) + 2:].strip()
    raise SystemExit(f'serve.py: no policy for {kind} pages')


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


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.webmanifest': 'application/manifest+json', '.glyphs': 'application/octet-stream'}
    policy = site_policy('game')
    uncompressed = False
    pace = 0
    # Of the request being answered: the file asked for, and the copy sent
    # in its place and its encoding, if any.
    original = copy = encoding = None
    varies = False

    def send_head(self):
        self.original = self.copy = self.encoding = None
        self.varies = False
        return super().send_head()

    def translate_path(self, path):
        """The file PATH names (a folder's index.html), or the copy the
        browser takes of it."""
        local = super().translate_path(path)
        if local.endswith('/') and os.path.isfile(local + 'index.html'):
            local += 'index.html'
        if self.uncompressed or not os.path.isfile(local):
            return local
        self.varies = any(os.path.isfile(local + suffix) for _, suffix in ENCODINGS)
        allowed = accepted(self.headers.get('Accept-Encoding'))
        for encoding, suffix in ENCODINGS:
            if encoding in allowed and os.path.isfile(local + suffix):
                self.original, self.copy, self.encoding = local, local + suffix, encoding
                return self.copy
        return local

    def guess_type(self, path):
        return super().guess_type(self.original if self.copy and path == self.copy else path)

    def send_response(self, code, message=None):
        super().send_response(code, message)
        if code == 200 and self.encoding:
            self.send_header('Content-Encoding', self.encoding)

    def send_header(self, keyword, value):
        # Last-Modified counts whole seconds, and a file written in the
        # second still running may be written again within it: a browser
        # asking "modified since?" (all a worker's update check asks) would
        # be told no, and keep the build before.
        if keyword == 'Last-Modified' and email.utils.parsedate_to_datetime(value).timestamp() >= int(time.time()):
            return
        super().send_header(keyword, value)

    def end_headers(self):
        if self.varies:
            self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Security-Policy', self.policy)
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def copyfile(self, source, outputfile):
        if not self.pace:
            super().copyfile(source, outputfile)
            return
        step = max(1, self.pace // 20)
        while chunk := source.read(step):
            outputfile.write(chunk)
            outputfile.flush()
            time.sleep(len(chunk) / self.pace)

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

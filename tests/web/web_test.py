#!/usr/bin/python3
"""The browser edition in headless Chromium, driven by Selenium: the README's first session,
files that outlive a reload, upload and download, the rescue of a closed tab, the data path
view, stopping a long run, an endless loop, printing and the benchmark page.

    web_test.py SITE_DIR [unittest options]

The page is served from SITE_DIR on a free port of localhost. Every wait is a wait for a
condition on the page, with generous limits for a loaded machine. TARKINO_WRITE_GOLDEN=1
writes the golden first screen anew (after a change to the welcome screen, say).
"""
import base64
import functools
import http.server
import io
import os
import re
import shutil
import socketserver
import struct
import sys
import tempfile
import threading
import time
import unittest
import zipfile
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
GOLDEN_DIR = os.path.join(HERE, 'golden')
WAIT = 90  # seconds: a loaded two-core machine takes its time, a healthy one never comes near
SITE = None
BASE_URL = None


# ---- the page server ----

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript'})
    requests = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        QuietHandler.requests.append(self.path)
        super().do_GET()


def serve(site):
    handler = functools.partial(QuietHandler, directory=site)
    server = socketserver.ThreadingTCPServer(('127.0.0.1', 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- PNG, for the golden image ----

def png_pixels(data):
    """Width, height and RGBA rows of an 8-bit RGB or RGBA PNG without interlacing."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
            channels = 4 if colour == 6 else 3
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + left) & 255
            elif filt == 2:
                line[i] = (line[i] + up) & 255
            elif filt == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif filt == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line) if channels == 4 else
                    b''.join(bytes(line[i:i + 3]) + b'\xff' for i in range(0, stride, 3)))
        previous = line
    return width, height, rows


def png_bytes(width, height, rows):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    raw = b''.join(b'\x00' + r for r in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def data_url_bytes(url):
    return base64.b64decode(url.split(',', 1)[1])


# ---- the browser ----

def new_browser(profile):
    options = webdriver.ChromeOptions()
    for flag in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--window-size=1400,1000', '--user-data-dir=' + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.add_experimental_option('prefs', {'download.default_directory': os.path.join(profile, 'descargas'),
                                              'download.prompt_for_download': False})
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


class PageTest(unittest.TestCase):
    """A fresh browser profile for every test; the page opened and started."""

    def setUp(self):
        self.profile = tempfile.mkdtemp(prefix='tarkino-web-')
        self.browser = new_browser(self.profile)
        self.open_page()

    def tearDown(self):
        try:
            for entry in self.browser.get_log('browser'):
                if entry['level'] == 'SEVERE':
                    print('  browser:', entry['message'], file=sys.stderr)
        finally:
            self.browser.quit()
            shutil.rmtree(self.profile, ignore_errors=True)

    def open_page(self):
        self.browser.get(BASE_URL + 'index.html')
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def wait_for(self, condition, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                self.fail('waited %d s for %s; the screen:\n%s' % (timeout, what, self.screen_text()))
            time.sleep(0.05)

    def rows(self):
        return self.js('return TarkinoTest.rows()')

    def screen_text(self):
        try:
            return '\n'.join(self.rows())
        except Exception:  # the page is gone
            return '(no page)'

    def wait_text(self, text, timeout=WAIT):
        return self.wait_for(lambda: text in self.screen_text(), repr(text), timeout)

    def keys(self, *keys):
        ActionChains(self.browser).send_keys(*keys).perform()

    def files(self):
        return self.js('return TarkinoTest.files()')

    def read_file(self, name):
        return base64.b64decode(self.js('return TarkinoTest.readFile(arguments[0])', name))

    def wait_saved(self, name):
        """F2's save of a program ending in END: the editor makes a new program's file empty when
        it opens it, so the name alone shows nothing."""
        self.wait_for(lambda: name in self.files() and b'END' in self.read_file(name), 'the save of ' + name)

    def wait_synced(self):
        self.wait_for(lambda: self.js('return TarkinoTest.synced()'), 'the folder to reach the storage')

    def open_program(self, name):
        """From the welcome box to the program's simulator or its first question."""
        self.wait_text('BIENVENIDO AL SIMULADOR DE TARKINO')
        self.keys(Keys.ENTER)
        self.wait_text('Nombre del fichero fuente (.TRK)')
        self.keys(name, Keys.ENTER)

    def edit_new_program(self, name, lines):
        self.open_program(name)
        self.wait_text('Archivo nuevo.')
        self.keys('s')
        self.wait_text('-ENSAMBLA')
        for line in lines:
            self.keys(line, Keys.ENTER)
        self.wait_text(lines[-1])

    def assemble_and_simulate(self, name):
        """In the editor of a program without errors: F3, and on to its simulator."""
        self.keys(Keys.F3)
        self.wait_text('Ensamblado correcto.')
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: 'Ensamblado correcto.' not in self.screen_text(), 'the box to close')
        self.keys(Keys.ESCAPE)
        self.wait_text('Salvar el archivo.')
        self.keys('n')
        self.wait_text('Programa : %s.TRK' % name)


def register_line(rows):
    return next(r for r in rows if 'Registros' in r)


class FirstSession(PageTest):
    def test_readme_session_runs_suma_to_its_halt(self):
        self.wait_text('BIENVENIDO AL SIMULADOR DE TARKINO')
        self.compare_first_screen()
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.assertIn('SUMA.OBJ', self.files())
        self.assertIn('SUMA.LNK', self.files())
        self.assertRegex(register_line(self.rows()), r'CP :\s+0 0000\s+A :\s+0 0000')
        self.keys('J')
        self.wait_text('EJECUTADA UNA INSTRUCCION HALT')
        screen = self.screen_text()
        self.assertIn('TARKINO  SE HA DETENIDO', screen)
        self.assertRegex(register_line(self.rows()), r'A :\s+42 0052')

    def compare_first_screen(self):
        png = data_url_bytes(self.js('return TarkinoTest.textDataUrl()'))
        width, height, rows = png_pixels(png)
        self.assertEqual((width, height), (640, 400))
        golden_path = os.path.join(GOLDEN_DIR, 'first-screen.png')
        if os.environ.get('TARKINO_WRITE_GOLDEN'):
            os.makedirs(GOLDEN_DIR, exist_ok=True)
            with open(golden_path, 'wb') as f:
                f.write(png_bytes(width, height, rows))
        with open(golden_path, 'rb') as f:
            _, _, golden = png_pixels(f.read())
        differing = [y for y in range(height) if rows[y] != golden[y]]
        if differing:
            with open(os.path.join(tempfile.gettempdir(), 'tarkino-first-screen.png'), 'wb') as f:
                f.write(png_bytes(width, height, rows))
        self.assertEqual(differing, [], 'pixel rows that differ from the golden first screen')


class Keyboard(PageTest):
    def test_buttons_give_the_keys_the_browser_would_keep(self):
        # F3 by its button assembles, Esc by its button closes the box.
        self.edit_new_program('BOTONES', [' CLR', ' HALT', ' END'])
        self.browser.find_element(By.CSS_SELECTOR, 'button[data-key="F3"]').click()
        self.wait_text('Ensamblado correcto.')
        self.browser.find_element(By.CSS_SELECTOR, 'button[data-key="Escape"]').click()
        self.wait_for(lambda: 'Ensamblado correcto.' not in self.screen_text(), 'the box to close')
        # Del by its button deletes the line under the cursor.
        self.keys(Keys.PAGE_UP)
        self.browser.find_element(By.CSS_SELECTOR, 'button[data-key="Delete"]').click()
        self.wait_for(lambda: ' CLR' not in self.screen_text(), 'the line to go')

    def test_an_extended_key_acts_by_its_scan_code_as_in_the_terminal(self):
        # F7's scan code 65 is the letter A: one step.
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.keys(Keys.F7)
        self.wait_for(lambda: re.search(r'A :\s+25 0031', register_line(self.rows())), 'the step')

    def test_spanish_characters_arrive_in_code_page_437(self):
        self.edit_new_program('ACENTOS', ['; año código', ' END'])
        self.keys(Keys.F2)
        self.wait_saved('ACENTOS.TRK')
        text = self.read_file('ACENTOS.TRK')
        self.assertIn(b'; a\xa4o c\xa2digo\r\n', text)


class Paste(PageTest):
    def test_a_paste_reaches_the_editor_whole(self):
        self.edit_new_program('PEGADO', ['; primero'])
        self.js("var data = new DataTransfer(); data.setData('text/plain', arguments[0]);"
                "document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data}));",
                ' LD /X\r\n HALT\nX DATA 5 ; ñ\n END')
        self.wait_text('X DATA 5 ; ñ')
        self.keys(Keys.F2)
        self.wait_saved('PEGADO.TRK')
        self.assertIn(b' LD /X\r\n HALT\r\nX DATA 5 ; \xa4\r\n END', self.read_file('PEGADO.TRK'))


class Files(PageTest):
    def test_saved_program_is_there_after_a_reload(self):
        self.edit_new_program('NUEVO', [' LD /X', ' HALT', 'X DATA 7', ' END'])
        self.keys(Keys.F2)
        self.wait_saved('NUEVO.TRK')
        self.wait_synced()
        self.browser.refresh()
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')
        self.assertEqual(self.read_file('NUEVO.TRK'), b' LD /X\r\n HALT\r\nX DATA 7\r\n END\r\n\r\n')
        self.open_program('NUEVO')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('X DATA 7')

    def test_examples_are_there_at_the_first_visit(self):
        examples = sorted(f for f in os.listdir(os.path.join(SOURCE, 'examples')) if f.endswith('.TRK'))
        self.assertEqual(sorted(self.files()), examples)
        with open(os.path.join(SOURCE, 'examples', 'SUMA.TRK'), 'rb') as f:
            self.assertEqual(self.read_file('SUMA.TRK'), f.read())

    def test_upload_and_download_are_byte_exact(self):
        source = bytes(range(32, 127)) + b'\r\n; \x82\xa0\xa4 fin\r\n END\r\n'
        path = os.path.join(self.profile, 'subido.trk')
        with open(path, 'wb') as f:
            f.write(source)
        self.browser.find_element(By.ID, 'upload').send_keys(path)
        self.wait_for(lambda: 'subido.TRK' in self.files(), 'the upload')
        self.assertEqual(self.read_file('subido.TRK'), source)
        # Not a source: refused.
        other = os.path.join(self.profile, 'nota.txt')
        with open(other, 'wb') as f:
            f.write(b'x')
        self.browser.find_element(By.ID, 'upload').send_keys(other)
        self.wait_for(lambda: 'solo se suben' in self.browser.find_element(By.ID, 'files-note').text, 'the refusal')
        self.assertNotIn('nota.txt', self.files())

        downloads = os.path.join(self.profile, 'descargas')
        self.browser.find_element(By.CSS_SELECTOR, 'button[title="Descargar subido.TRK"]').click()
        got = self.wait_for(lambda: self.downloaded(downloads, 'subido.TRK'), 'the download')
        self.assertEqual(got, source)
        self.browser.find_element(By.ID, 'download-all').click()
        archive = self.wait_for(lambda: self.downloaded(downloads, 'tarkino.zip'), 'the zip')
        with zipfile.ZipFile(io.BytesIO(archive)) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(sorted(z.namelist()), sorted(self.files()))
            self.assertEqual(z.read('subido.TRK'), source)
            with open(os.path.join(SOURCE, 'examples', 'MULT.TRK'), 'rb') as f:
                self.assertEqual(z.read('MULT.TRK'), f.read())

    @staticmethod
    def downloaded(folder, name):
        path = os.path.join(folder, name)
        if not os.path.exists(path) or os.path.exists(path + '.crdownload'):
            return None
        with open(path, 'rb') as f:
            return f.read() or None

    def test_unsaved_text_is_rescued_when_the_tab_is_closed(self):
        self.edit_new_program('PERDIDO', [' CLR', ' HALT', '; sin salvar'])
        first = self.browser.current_window_handle
        self.browser.switch_to.new_window('tab')
        second = self.browser.current_window_handle
        self.browser.switch_to.window(first)
        self.browser.close()
        self.browser.switch_to.window(second)
        self.open_page()
        rescued = [f for f in self.files() if f.startswith('PERDIDO.SA')]
        self.assertEqual(len(rescued), 1, self.files())
        self.assertEqual(self.read_file(rescued[0]), b' CLR\r\n HALT\r\n; sin salvar\r\n\r\n')

    def test_a_second_tab_waits_until_the_first_is_closed(self):
        self.edit_new_program('PRIMERA', [' HALT', ' END'])
        self.keys(Keys.F2)
        self.wait_saved('PRIMERA.TRK')
        first = self.browser.current_window_handle
        self.browser.switch_to.new_window('tab')
        self.browser.get(BASE_URL + 'index.html')
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.waitingForOtherPage()'),
                      'the second tab to wait')
        self.assertIn('otra pestaña', self.browser.find_element(By.ID, 'notice').text)
        self.assertFalse(self.js('return TarkinoTest.started()'))
        second = self.browser.current_window_handle
        self.browser.switch_to.window(first)
        self.browser.close()
        self.browser.switch_to.window(second)
        self.wait_for(lambda: self.js('return TarkinoTest.started()'), 'the second tab to start')
        self.assertIn('PRIMERA.TRK', self.files())

    def test_rescue_of_a_hidden_page_goes_when_it_comes_back(self):
        self.edit_new_program('OCULTO', [' CLR', ' HALT'])
        self.js("Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});"
                "document.dispatchEvent(new Event('visibilitychange'));")
        self.assertTrue(any(f.startswith('OCULTO.SA') for f in self.files()), self.files())
        self.js("Object.defineProperty(document, 'visibilityState', {value: 'visible', configurable: true});"
                "document.dispatchEvent(new Event('visibilitychange'));")
        self.assertFalse(any(f.startswith('OCULTO.SA') for f in self.files()), self.files())
        # Still armed: closing the page now rescues the text again.
        self.js("window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));")
        self.assertTrue(any(f.startswith('OCULTO.SA') for f in self.files()), self.files())


class Printing(PageTest):
    def test_f1_gives_the_print_dialog_the_spoolers_text(self):
        self.js('window.print = function () { window.printCalls = (window.printCalls || 0) + 1; };')
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.keys(Keys.F1)
        self.wait_for(lambda: self.js('return window.printCalls'), 'the print dialog')
        with open(os.path.join(SOURCE, 'examples', 'SUMA.TRK'), 'rb') as f:
            lines = f.read().decode('cp437').replace('\r\n', '\n').split('\n')
        while lines and lines[-1] == '':
            lines.pop()
        self.assertEqual(self.js('return TarkinoTest.printed()'), [''.join(l + '\r\n' for l in lines)])
        self.assertEqual(self.js("return document.getElementById('print-text').textContent"),
                         ''.join(l + '\r\n' for l in lines))


class DataPath(PageTest):
    def test_r_shows_every_phase_and_returns_to_the_text_page(self):
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.keys('A')
        self.wait_for(lambda: re.search(r'A :\s+25 0031', register_line(self.rows())), 'the step')
        self.assertFalse(self.js('return TarkinoTest.pictureShown()'))
        self.keys('R')
        self.wait_for(lambda: self.js('return TarkinoTest.pictureShown()'), 'the picture')
        seen = []
        for phase in ['Antes ejecución.', 'Fin ciclo Io', 'Fin ciclo I1', 'Fin ciclo Oo', 'Fin ciclo O1']:
            self.wait_for(lambda: phase in self.js('return TarkinoTest.pictureState()'), phase)
            seen.append(self.js('return TarkinoTest.pictureDataUrl()'))
            self.keys(Keys.ENTER)
        self.assertEqual(len(set(seen)), 5, 'every phase draws another picture')
        self.wait_for(lambda: self.js('return TarkinoTest.textShown()'), 'the text page')
        self.assertRegex(register_line(self.rows()), r'CP :\s+2 0002\s+A :\s+42 0052')


class Runs(PageTest):
    def test_a_key_stops_a_long_run_at_once(self):
        # Three counters, each going on when the one below goes round: 2^36 states, hours of
        # running before any comes back.
        self.edit_new_program('LARGO', [' LD /M', ' ADD /U', ' ST /M', ' BZ /S', ' BR /0',
                                        'S LD /K', ' ADD /U', ' ST /K', ' BZ /T', ' BR /0',
                                        'T LD /L', ' ADD /U', ' ST /L', ' BR /0',
                                        'M DATA 0', 'K DATA 0', 'L DATA 0', 'U DATA 1', ' END'])
        self.assemble_and_simulate('LARGO')
        self.keys('J')
        self.wait_text('Ejecutando...')
        # The count goes on while the page shows it.
        first = self.running_count()
        self.wait_for(lambda: self.running_count() > first, 'the running count to move on')
        before = len(self.js('return TarkinoTest.keyToScreenMs()'))
        self.keys('x')
        self.wait_text('Ejecución interrumpida.')
        latencies = self.js('return TarkinoTest.keyToScreenMs()')[before:]
        print('  key to the interrupted run on the screen: %.1f ms' % latencies[0], file=sys.stderr)
        # The run asks for keys every 20 ms and gives the browser its turn then.
        self.assertLess(latencies[0], 100)

    def running_count(self):
        m = re.search(r'Instrucciones ejecutadas :\s+(\d+)', self.screen_text())
        return int(m.group(1)) if m else 0

    def test_an_endless_loop_gets_its_verdict(self):
        self.edit_new_program('BUCLE', ['L BR /L', ' END'])
        self.assemble_and_simulate('BUCLE')
        self.keys('J')
        self.wait_text('Bucle sin fin: el programa no se detendrá nunca.')


class Ending(PageTest):
    def test_the_page_tells_the_program_ended_and_enter_starts_it_again(self):
        self.wait_text('BIENVENIDO AL SIMULADOR DE TARKINO')
        self.keys(Keys.ENTER)
        self.wait_text('Nombre del fichero fuente (.TRK)')
        self.keys(Keys.ESCAPE)  # an empty name ends the program
        self.wait_for(lambda: self.js('return TarkinoTest.ended()'), 'the end')
        self.assertIn('ha terminado', self.browser.find_element(By.ID, 'notice').text)
        self.keys(Keys.ENTER)
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started() && !TarkinoTest.ended()'),
                      'a new start')
        self.wait_text('BIENVENIDO AL SIMULADOR DE TARKINO')


class StaticAndSafe(PageTest):
    def test_page_asks_only_its_own_folder_and_has_a_strict_policy(self):
        self.wait_text('BIENVENIDO')
        policy = self.js("return document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]').content")
        self.assertIn("default-src 'none'", policy)
        self.assertNotIn('unsafe-inline', policy)
        self.assertNotRegex(policy, r"'unsafe-eval'")
        names = set(os.listdir(SITE))
        for path in QuietHandler.requests:
            self.assertIn(path.lstrip('/').split('?')[0], names)
        for name in names:
            if name.endswith('.js'):
                with open(os.path.join(SITE, name), encoding='utf-8') as f:
                    code = f.read()
                self.assertNotRegex(code, r'\beval\(|new Function\(', name)


class FromDisk(PageTest):
    def open_page(self):
        self.browser.get('file://' + os.path.join(SITE, 'index.html'))
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')

    def test_page_opened_from_the_disk_works(self):
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.keys('J')
        self.wait_text('EJECUTADA UNA INSTRUCCION HALT')


class Offline(PageTest):
    def test_once_loaded_the_page_asks_the_server_for_nothing(self):
        self.wait_text('BIENVENIDO')
        asked = len(QuietHandler.requests)
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.keys('R')
        self.wait_for(lambda: self.js('return TarkinoTest.pictureShown()'), 'the picture')
        for _ in range(5):
            self.keys(Keys.ENTER)
        self.wait_for(lambda: self.js('return TarkinoTest.textShown()'), 'the text page')
        self.browser.find_element(By.ID, 'download-all').click()
        self.assertEqual(QuietHandler.requests[asked:], [])


class Benchmark(PageTest):
    def test_benchmark_page_reports_its_speed(self):
        self.browser.get(BASE_URL + 'bench.html')
        line = self.wait_for(lambda: self.browser.find_element(By.ID, 'result').text, 'the benchmark', 600)
        print('  benchmark page: ' + line, file=sys.stderr)
        print(self.browser.find_element(By.ID, 'log').text, file=sys.stderr)
        total = sum(os.path.getsize(os.path.join(SITE, n)) for n in os.listdir(SITE)
                    if not n.startswith('bench') and not n.startswith('tarkino_bench'))
        print('  the page and its files: %d bytes' % total, file=sys.stderr)
        self.assertRegex(line, r'^median: \d+ M instructions/s')



class ErrorLoop(PageTest):
    def test_f4_shift_f4_and_the_list_button_go_round_the_errors(self):
        # Errors on lines 4 (an unknown operation) and 9 (X defined again).
        self.edit_new_program('DOS', ['; dos errores', 'I       CLR', '        LD   /X', '        SUB  /X',
                                      '        ADD  /X', '        ST   /X', '        HALT', 'X       DATA 1',
                                      'X       DATA 2', '        END'])
        self.keys(Keys.F3)
        self.wait_text('*** ERROR *** en linea nº 9 : Etiqueta ya definida.')
        self.keys(Keys.ENTER)
        legend = lambda: self.rows()[24]
        self.wait_for(lambda: 'Código de operación incorrecto: SUB' in legend(), 'line 4 in the legend')
        self.assertIn('\u25ba        SUB  /X', self.rows()[4])
        self.keys(Keys.F4)
        self.wait_for(lambda: 'Etiqueta ya definida en la línea 8: X' in legend(), 'line 9 in the legend')
        ActionChains(self.browser).key_down(Keys.SHIFT).send_keys(Keys.F4).key_up(Keys.SHIFT).perform()
        self.wait_for(lambda: 'Código de operación incorrecto: SUB' in legend(), 'back on line 4')
        self.browser.find_element(By.CSS_SELECTOR, 'button[data-key="F5"]').click()
        self.wait_text('*** ERROR *** en linea nº 4 : Código de operación incorrecto.')
        self.keys(Keys.ENTER)
        self.wait_for(lambda: 'Código de operación incorrecto: SUB' in legend(), 'the editor again')

def main():
    global SITE, BASE_URL
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    SITE = os.path.abspath(sys.argv[1])
    server = serve(SITE)
    BASE_URL = 'http://127.0.0.1:%d/' % server.server_address[1]
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    server.shutdown()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())

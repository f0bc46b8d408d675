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
import json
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

PHONE = {'width': 390, 'height': 844, 'pixelRatio': 3.0, 'touch': True, 'mobile': True}


def new_browser(profile, phone=False):
    options = webdriver.ChromeOptions()
    if phone:
        options.add_experimental_option('mobileEmulation', {
            'deviceMetrics': PHONE,
            'userAgent': 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) '
                         'Chrome/120.0 Mobile Safari/537.36'})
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
    phone = False

    def alert(self):
        """The page's question or note standing open, or None."""
        try:
            return self.browser.switch_to.alert
        except Exception:
            return None

    def setUp(self):
        self.profile = tempfile.mkdtemp(prefix='tarkino-web-')
        self.browser = new_browser(self.profile, self.phone)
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
        got = self.wait_for(lambda: downloaded_file(downloads, 'subido.TRK'), 'the download')
        self.assertEqual(got, source)
        self.browser.find_element(By.ID, 'download-all').click()
        archive = self.wait_for(lambda: downloaded_file(downloads, 'tarkino.zip'), 'the zip')
        with zipfile.ZipFile(io.BytesIO(archive)) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(sorted(z.namelist()), sorted(self.files()))
            self.assertEqual(z.read('subido.TRK'), source)
            with open(os.path.join(SOURCE, 'examples', 'MULT.TRK'), 'rb') as f:
                self.assertEqual(z.read('MULT.TRK'), f.read())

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
        # The offline copy is made once, right after the first load.
        self.wait_for(lambda: self.js('return TarkinoTest.offlineReady()'), 'the offline copy')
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
        # The median comes first on the page, above the runs' log.
        self.assertTrue(self.js("return !!(document.getElementById('result').compareDocumentPosition("
                                "document.getElementById('log')) & Node.DOCUMENT_POSITION_FOLLOWING)"))

# ---- phones and tablets ----

class Phone(PageTest):
    """A phone of 390 x 844 CSS pixels at 3 device pixels each, with touch."""
    phone = True

    def tap(self, element):
        rect = self.js('var r = arguments[0].getBoundingClientRect();'
                       'return [r.left + r.width / 2, r.top + r.height / 2];', element)
        point = [{'x': rect[0], 'y': rect[1]}]
        self.browser.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': point})
        self.browser.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})

    def tap_key(self, key):
        self.tap(self.browser.find_element(By.CSS_SELECTOR, '#keys button[data-key="%s"]' % key))

    def assert_fits(self):
        width = self.js('return window.innerWidth')
        self.assertLessEqual(self.js('return document.documentElement.scrollWidth'), width, 'no sideways scroll')
        for right in self.js("return Array.from(document.querySelectorAll('#keys button'))"
                             ".map(function (b) { return b.getBoundingClientRect().right; })"):
            self.assertLessEqual(right, width, 'every key button on the screen')
        return self.js("return document.getElementById('text').getBoundingClientRect().width"), width

    def test_a_tap_opens_the_keyboard_whose_typing_and_buttons_reach_the_program(self):
        self.wait_text('BIENVENIDO AL SIMULADOR DE TARKINO')
        self.tap(self.browser.find_element(By.ID, 'screen'))
        self.assertEqual(self.js('return document.activeElement.id'), 'typing')
        self.tap_key('Enter')
        self.wait_text('Nombre del fichero fuente (.TRK)')
        self.assertEqual(self.js('return document.activeElement.id'), 'typing', 'the buttons keep the keyboard open')
        # An input method's composition is typed once, when it is done; plain text at once.
        for partial in ('S', 'SU'):
            self.browser.execute_cdp_cmd('Input.imeSetComposition',
                                         {'text': partial, 'selectionStart': len(partial), 'selectionEnd': len(partial)})
        self.browser.execute_cdp_cmd('Input.insertText', {'text': 'SU'})
        self.browser.execute_cdp_cmd('Input.insertText', {'text': 'MX'})
        self.wait_text('SUMX')
        # A phone keyboard's Backspace, which comes as an input event and no key.
        self.js("document.getElementById('typing').dispatchEvent(new InputEvent('beforeinput',"
                " {inputType: 'deleteContentBackward', bubbles: true, cancelable: true}))")
        self.wait_for(lambda: 'SUMX' not in self.screen_text(), 'the Backspace')
        self.browser.execute_cdp_cmd('Input.insertText', {'text': 'X'})
        self.wait_text('SUMX')
        self.tap_key('Backspace')
        self.browser.execute_cdp_cmd('Input.insertText', {'text': 'A'})
        self.tap_key('Enter')
        self.wait_text('Programa no ensamblado.')
        self.browser.execute_cdp_cmd('Input.insertText', {'text': 's'})
        self.wait_text('LD   /X')
        self.tap_key('F3')
        self.wait_text('Ensamblado correcto.')

    def test_the_screen_takes_the_width_in_portrait_and_landscape(self):
        self.wait_text('BIENVENIDO')
        screen, width = self.assert_fits()
        self.assertGreater(screen, width - 40, 'the screen fills the width of the portrait window')
        self.browser.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                     {'width': 844, 'height': 390, 'deviceScaleFactor': 3, 'mobile': True})
        self.wait_for(lambda: self.js("return document.getElementById('text').getBoundingClientRect().width") > screen,
                      'the screen to grow in landscape')
        landscape, width = self.assert_fits()
        # 80 columns of at least 5 CSS pixels, and the whole screen within the window's height.
        self.assertGreaterEqual(landscape, 400)
        self.assertLessEqual(self.js("return document.getElementById('text').getBoundingClientRect().height"), 390)
        # Enlarged without smoothing.
        self.assertIn(self.js("return getComputedStyle(document.getElementById('text')).imageRendering"),
                      ('pixelated', 'crisp-edges'))


# ---- screen readers ----

def ax_nodes(browser):
    return browser.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']


def ax_name(node):
    return (node.get('name') or {}).get('value', '')


class ScreenReader(PageTest):
    def test_the_tree_holds_the_screens_text_and_buttons_say_their_file(self):
        self.wait_text('BIENVENIDO AL SIMULADOR DE TARKINO')
        self.wait_for(lambda: any('BIENVENIDO AL SIMULADOR DE TARKINO' in ax_name(n) for n in ax_nodes(self.browser)),
                      'the screen text in the accessibility tree')
        nodes = ax_nodes(self.browser)
        texts = [ax_name(n) for n in nodes if (n.get('role') or {}).get('value') == 'StaticText']
        # In reading order: the welcome box's title before its last line.
        title = next(i for i, t in enumerate(texts) if 'BIENVENIDO' in t)
        self.assertTrue(any('Intro' in t or 'RC' in t for t in texts[title + 1:]), texts[title:title + 8])
        self.assertFalse(any(n.get('role', {}).get('value') == 'image' for n in nodes if not n.get('ignored')),
                         'the canvases are left out')
        buttons = [ax_name(n) for n in nodes if (n.get('role') or {}).get('value') == 'button' and not n.get('ignored')]
        self.assertIn('Descargar SUMA.TRK', buttons)
        self.assertIn('Borrar MULT.TRK', buttons)
        self.assertEqual(len(buttons), len(set(buttons)), 'every button has a name of its own')

    def test_the_live_region_says_boxes_and_changed_registers(self):
        region = self.browser.find_element(By.ID, 'announce')
        self.assertEqual(region.get_attribute('aria-live'), 'polite')
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.assertTrue(any('Programa no ensamblado.' in a for a in self.js('return TarkinoTest.announcements()')))
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        said = self.js('return TarkinoTest.announcements()')
        self.assertTrue(any('Ensamblado correcto.' in a for a in said), said)
        self.keys('A')
        self.wait_for(lambda: 'A: 0 \u2192 25' in self.js('return TarkinoTest.announcements()')[-1], 'A said')
        last = self.js('return TarkinoTest.announcements()')[-1]
        self.assertIn('CP: 0 \u2192 1', last)
        self.assertIn('A: 0 \u2192 25', region.text + self.js("return arguments[0].textContent", region))

    def test_the_data_path_reads_as_phase_signals_and_values(self):
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.keys('A')
        self.wait_for(lambda: re.search(r'A :\s+25 0031', register_line(self.rows())), 'the step')
        self.keys('R')   # ADD /Y
        phases = [('Antes ejecuci\u00f3n.', set(), 'AC 0031'), ('Fin ciclo Io', {'incp', 'lec', 'eri'}, 'MP 2005'),
                  ('Fin ciclo I1', {'sri', 'era'}, 'RA 005'), ('Fin ciclo Oo', {'lec', 'sum', 'eac'}, 'AC 0052'),
                  ('Fin ciclo O1', {'scp', 'era'}, 'CP 002')]
        for phase, signals, value in phases:
            text = self.wait_for(lambda: self.reading_of(phase), phase)
            self.assertNotRegex(text, '[\u2190-\u2193\u25b2-\u25bc]', 'no arrows read out')
            said = re.search(r'Se\u00f1ales activas: ([^.]*)\.', text).group(1)
            self.assertEqual(set() if said == 'ninguna' else set(said.split(', ')), signals, phase)
            self.assertIn(value, text, phase)
            if phase != 'Antes ejecuci\u00f3n.':
                self.assertIn('Instrucci\u00f3n ADD.', text)
            self.keys(Keys.ENTER)
        self.wait_for(lambda: self.js('return TarkinoTest.textShown()'), 'the text page')
        self.assertTrue(self.js("return document.getElementById('picture-text').hidden"))

    def reading_of(self, phase):
        text = self.js("return document.getElementById('picture-text').textContent")
        return text if text.startswith(phase) else None

    def test_esc_then_tab_leaves_the_screen_and_its_keys_stay_out(self):
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.browser.find_element(By.ID, 'typing').click()
        self.keys(Keys.ESCAPE, Keys.TAB)
        self.assertEqual(self.js('return document.activeElement.getAttribute("data-key")'), 'Enter')
        self.keys('A')   # to the focused button, not to the program
        self.keys(Keys.TAB)
        self.assertEqual(self.js('return document.activeElement.getAttribute("data-key")'), 'Escape')
        self.browser.find_element(By.ID, 'typing').click()
        self.keys('A')
        self.wait_for(lambda: re.search(r'CP :\s+1 0001\s+A :\s+25 0031', register_line(self.rows())), 'one step')
        time.sleep(0.3)
        self.assertRegex(register_line(self.rows()), r'CP :\s+1 0001', 'only the key typed on the screen stepped')
        # Shift-Tab leaves backwards, to the page's last control.
        ActionChains(self.browser).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.js('return document.activeElement.id'), 'download-all')


# ---- file names, uploads, deletion ----

class FileNames(PageTest):
    def write(self, name, data):
        path = os.path.join(self.profile, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def note(self):
        return self.browser.find_element(By.ID, 'files-note').text

    def test_upload_names_are_ones_the_prompt_can_type(self):
        cases = [('A\u00f1o.trk', 'Ano.TRK'), ('a b.trk', 'ab.TRK'), ('pr\u00e1ctica 1.trk', 'practic1.TRK'),
                 ('PRACTICA01.TRK', 'PRACTI01.TRK'), ('x.y.trk', 'xy.TRK'), ('\u00d1and\u00fa.Trk', 'Nandu.TRK'),
                 ('\u20ac.trk', 'PROGRAMA.TRK'), ('CORTO.trk', 'CORTO.TRK'), ('12345678901.trk', '12345678.TRK'),
                 ('nota.txt', None), ('trk', None)]
        for given, stored in cases:
            self.assertEqual(self.js('return TarkinoTest.uploadName(arguments[0])', given), stored, given)

    def test_a_batch_is_stored_by_typeable_names_said_in_one_summary(self):
        text = b' LD /X\r\n HALT\r\nX DATA 3\r\n END\r\n'
        names = ['A\u00f1o pr\u00e1ctica.trk', 'a b.trk'] + ['PRACTICA0%d.trk' % n for n in range(1, 6)] + ['nota.txt']
        paths = [self.write(n, text + n.encode()) for n in names]
        self.browser.find_element(By.ID, 'upload').send_keys('\n'.join(paths))
        expected = ['Anopract.TRK', 'ab.TRK'] + ['PRACTI0%d.TRK' % n for n in range(1, 6)]
        self.wait_for(lambda: all(n in self.files() for n in expected), 'the batch')
        note = self.note()
        for given, stored in zip(names, expected):
            self.assertIn('%s \u2192 %s' % (given, stored), note)
            self.assertEqual(self.read_file(stored), text + given.encode())
        self.assertIn('nota.txt: solo se suben', note)
        self.assertIn('7 programas subidos', note)
        # Opened by the name shown.
        self.open_program('Anopract')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('X DATA 3')

    def test_a_second_file_of_a_batch_with_the_same_name_gets_another(self):
        paths = [self.write('MIPROGRAMA.trk', b' HALT\r\n END\r\n'), self.write('MIPROGRAMB.trk', b' CLR\r\n END\r\n')]
        self.browser.find_element(By.ID, 'upload').send_keys('\n'.join(paths))
        self.wait_for(lambda: 'MIPROGR2.TRK' in self.files(), 'the second name')
        self.assertEqual(self.read_file('MIPROGRA.TRK'), b' HALT\r\n END\r\n')
        self.assertEqual(self.read_file('MIPROGR2.TRK'), b' CLR\r\n END\r\n')

    def test_a_file_is_replaced_only_when_the_student_says_so(self):
        with open(os.path.join(SOURCE, 'examples', 'SUMA.TRK'), 'rb') as f:
            original = f.read()
        path = self.write('suma.TRK', b' HALT\r\n END\r\n')
        os.rename(path, os.path.join(self.profile, 'SUMA.trk'))
        path = os.path.join(self.profile, 'SUMA.trk')
        self.browser.find_element(By.ID, 'upload').send_keys(path)
        alert = self.wait_for(self.alert, 'the question')
        self.assertIn('SUMA.TRK', alert.text)
        alert.dismiss()
        self.wait_for(lambda: 'no se ha subido' in self.note(), 'the note')
        self.assertEqual(self.read_file('SUMA.TRK'), original)
        self.browser.find_element(By.ID, 'upload').send_keys(path)
        self.wait_for(self.alert, 'the question').accept()
        self.wait_for(lambda: self.read_file('SUMA.TRK') == b' HALT\r\n END\r\n', 'the replacement')

    def test_delete_asks_and_the_file_stays_gone_after_a_reload(self):
        button = self.browser.find_element(By.CSS_SELECTOR, 'button[aria-label="Borrar MULT.TRK"]')
        button.click()
        self.wait_for(self.alert, 'the question').dismiss()
        self.assertIn('MULT.TRK', self.files())
        button.click()
        self.wait_for(self.alert, 'the question').accept()
        self.wait_for(lambda: 'MULT.TRK' not in self.files(), 'the deletion')
        self.wait_synced()
        self.browser.refresh()
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')
        self.assertNotIn('MULT.TRK', self.files())
        self.assertIn('SUMA.TRK', self.files())

    def test_files_dropped_on_the_page_are_uploaded(self):
        self.js("var data = new DataTransfer();"
                "data.items.add(new File([' HALT\\r\\n END\\r\\n'], 'soltado uno.trk'));"
                "data.items.add(new File(['x'], 'otro.doc'));"
                "document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));")
        self.wait_for(lambda: 'soltadou.TRK' in self.files(), 'the dropped file')
        self.assertEqual(self.read_file('soltadou.TRK'), b' HALT\r\n END\r\n')
        self.assertIn('otro.doc: solo se suben', self.note())


# ---- smaller faults ----

class SmallFaults(PageTest):
    def simulate_suma(self):
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')

    def test_supr_in_the_simulator_asks_before_leaving(self):
        self.simulate_suma()
        button = self.browser.find_element(By.CSS_SELECTOR, 'button[data-key="Delete"]')
        button.click()
        self.wait_for(self.alert, 'the question').dismiss()
        time.sleep(0.3)
        self.assertIn('Programa : SUMA.TRK', self.screen_text())
        self.keys('A')
        self.wait_for(lambda: re.search(r'A :\s+25 0031', register_line(self.rows())), 'the simulator still there')
        button.click()
        self.wait_for(self.alert, 'the question').accept()
        self.wait_for(lambda: 'Programa : SUMA.TRK' not in self.screen_text() or self.js('return TarkinoTest.ended()'),
                      'the simulator left')

    def test_the_end_notice_stands_on_a_background(self):
        self.wait_text('BIENVENIDO')
        self.keys(Keys.ENTER)
        self.wait_text('Nombre del fichero fuente (.TRK)')
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: self.js('return TarkinoTest.ended()'), 'the end')
        colour = self.js("return getComputedStyle(document.getElementById('notice')).backgroundColor")
        self.assertNotIn(colour, ('transparent', 'rgba(0, 0, 0, 0)'))

    def test_the_browsers_own_print_prints_the_screen(self):
        self.wait_text('BIENVENIDO AL SIMULADOR DE TARKINO')
        self.js("window.dispatchEvent(new Event('beforeprint'))")
        printed = self.js("return document.getElementById('print-text').textContent").split('\n')
        self.assertEqual(len(printed), 26)
        self.assertEqual(printed[:25], [r.rstrip() for r in self.rows()])

    def test_an_old_record_of_unsynced_files_brings_back_no_deleted_file(self):
        # A record of an earlier hide, from when SUMA.LNK was not yet in the storage, which no
        # sync has cleared; then SUMA.LNK is deleted and the storage takes that.
        self.simulate_suma()
        self.wait_synced()
        record = {'SUMA.LNK': base64.b64encode(self.read_file('SUMA.LNK')).decode()}
        self.js("TarkinoTest.remove('SUMA.LNK')")
        self.wait_synced()
        self.js("localStorage.setItem('tarkino.pendiente', arguments[0])", json.dumps(record))
        # The page goes with everything in the storage: the record goes too.
        self.js("window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}));")
        self.browser.refresh()
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')
        self.assertNotIn('SUMA.LNK', self.files())

    def test_a_link_map_removed_by_a_failed_assembly_stays_removed(self):
        self.simulate_suma()
        self.assertIn('SUMA.LNK', self.files())
        self.wait_synced()
        self.keys('E')
        self.wait_text('-ENSAMBLA')
        self.keys(Keys.PAGE_UP, 'Q', Keys.F3)
        self.wait_text('*** ERROR ***')
        self.wait_for(lambda: 'SUMA.LNK' not in self.files() and 'SUMA.OBJ' not in self.files(), 'the removal')
        # Reloaded at once, as a student would, whether or not the storage has finished.
        self.browser.refresh()
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')
        self.assertNotIn('SUMA.LNK', self.files())
        self.assertNotIn('SUMA.OBJ', self.files())


# ---- help on the page ----

class Help(PageTest):
    def help_text(self):
        return self.js("return document.getElementById('help').textContent")

    def open_sections(self):
        return self.js("return Array.from(document.querySelectorAll('#help details')).filter(function (d) {"
                       " return d.open; }).map(function (d) { return d.getAttribute('data-help'); })")

    def test_the_help_holds_the_manuals_keys_and_messages_for_the_screen_in_use(self):
        with open(os.path.join(SOURCE, 'docs', 'tarkino.1'), encoding='utf-8') as f:
            manual = f.read()
        messages = re.findall(r'^\.IP (\d+) 4\n(.+)$', manual, re.M)
        self.assertEqual(len(messages), 16)  # every code the assembler gives
        self.wait_text('BIENVENIDO')
        text = self.help_text()
        for code, message in messages:
            self.assertIn(message, text, code)
        self.assertIn('Ejecutar: run to HALT.', text)
        self.assertIn('<RC>', text)
        self.assertIn('Intro', text)
        self.assertEqual(self.open_sections(), ['simulator'])
        self.edit_new_program('AYUDA', [' HALT'])
        self.wait_for(lambda: self.open_sections() == ['editor'], 'the editor keys open')
        # Made from the manual at build time: no copy of it in the page's own script.
        with open(os.path.join(SITE, 'tarkino-page.js'), encoding='utf-8') as f:
            self.assertNotIn('Ejecutar: run to HALT', f.read())


# ---- offline ----

class OfflineCopy(PageTest):
    """The page from a server of its own (a copy of the site), which the test stops."""

    def setUp(self):
        self.site = tempfile.mkdtemp(prefix='tarkino-site-')
        shutil.copytree(SITE, self.site, dirs_exist_ok=True)
        self.server = serve(self.site)
        self.url = 'http://127.0.0.1:%d/index.html' % self.server.server_address[1]
        super().setUp()

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            self.stop_server()
            shutil.rmtree(self.site, ignore_errors=True)

    def stop_server(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def open_page(self):
        self.browser.get(self.url)
        self.wait_started()

    def wait_started(self):
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')

    def test_a_reload_without_the_server_opens_the_program_and_its_files(self):
        self.wait_for(lambda: self.js('return TarkinoTest.offlineReady()'), 'the offline copy')
        self.edit_new_program('SINRED', [' HALT', ' END'])
        self.keys(Keys.F2)
        self.wait_saved('SINRED.TRK')
        self.wait_synced()
        note = self.browser.find_element(By.ID, 'storage-note').text
        kept = self.browser.execute_async_script(
            'var done = arguments[0]; navigator.storage.persisted().then(done);')
        self.assertIn('ha aceptado' if kept else 'no ha aceptado', note)
        self.stop_server()
        self.browser.refresh()
        self.wait_started()
        self.assertIn('SINRED.TRK', self.files())
        self.assertIn('SUMA.TRK', self.files())
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')

    def test_a_new_version_is_said_and_opens_at_the_next_visit(self):
        self.wait_for(lambda: self.js('return TarkinoTest.offlineReady()'), 'the offline copy')
        with open(os.path.join(self.site, 'index.html'), encoding='utf-8') as f:
            page = f.read()
        with open(os.path.join(self.site, 'index.html'), 'w', encoding='utf-8') as f:
            f.write(page.replace('<title>TARKINO</title>', '<title>TARKINO 2</title>'))
        with open(os.path.join(self.site, 'tarkino-sw.js'), encoding='utf-8') as f:
            worker = f.read()
        with open(os.path.join(self.site, 'tarkino-sw.js'), 'w', encoding='utf-8') as f:
            f.write(re.sub(r"var VERSION = '[^']*'", "var VERSION = 'otra'", worker))
        self.browser.refresh()
        self.wait_started()
        self.assertEqual(self.browser.title, 'TARKINO', 'this visit is still the copy it had')
        self.wait_for(lambda: 'versión nueva' in self.browser.find_element(By.ID, 'page-note').text, 'the notice')
        self.browser.refresh()
        self.wait_started()
        self.assertEqual(self.browser.title, 'TARKINO 2')


# ---- sharing by link ----

class SharedLink(PageTest):
    def test_a_link_carries_a_program_to_a_fresh_profile(self):
        source = b'; de la clase\r\n LD /X\r\n HALT\r\nX DATA 9 ; \xa4\r\n END\r\n'
        path = os.path.join(self.profile, 'propio.trk')
        with open(path, 'wb') as f:
            f.write(source)
        self.browser.find_element(By.ID, 'upload').send_keys(path)
        self.wait_for(lambda: 'propio.TRK' in self.files(), 'the upload')
        asked = len(QuietHandler.requests)
        self.browser.find_element(By.CSS_SELECTOR, 'button[aria-label="Enlace para compartir propio.TRK"]').click()
        link = self.wait_for(lambda: self.browser.find_element(By.ID, 'share-link').get_attribute('value'), 'the link')
        address, _, fragment = link.partition('#')
        self.assertNotIn('?', address)
        self.assertEqual(address, BASE_URL + 'index.html')
        self.assertRegex(fragment, r'^programa=propio&texto=[A-Za-z0-9_-]+$')

        other = tempfile.mkdtemp(prefix='tarkino-web-')
        browser = new_browser(other)
        try:
            browser.get(link)
            alert = self.wait_for(lambda: self.alert_of(browser), 'the question')
            self.assertIn('propio.TRK', alert.text)
            alert.accept()
            self.wait_for(lambda: 'propio.TRK' in browser.execute_script('return TarkinoTest.files()'), 'the program')
            got = base64.b64decode(browser.execute_script("return TarkinoTest.readFile('propio.TRK')"))
            self.assertEqual(got, source)
            self.assertEqual(browser.execute_script('return location.hash'), '', 'a reload asks no more')
            # The same link again: the program is there already, nothing is replaced.
            browser.get(link)
            self.wait_for(lambda: self.alert_of(browser), 'the question').accept()
            self.wait_for(lambda: 'ya está' in browser.find_element(By.ID, 'files-note').text, 'the note')
        finally:
            browser.quit()
            shutil.rmtree(other, ignore_errors=True)
        # The text went to no server.
        for request in QuietHandler.requests[asked:]:
            self.assertNotIn('texto', request)

    @staticmethod
    def alert_of(browser):
        try:
            return browser.switch_to.alert
        except Exception:
            return None

    def test_a_declined_or_bad_link_adds_nothing_and_injects_nothing(self):
        def b64(data):
            return base64.urlsafe_b64encode(data).decode().rstrip('=')
        cases = [
            ('a control byte', 'programa=MALO&texto=' + b64(b' HALT\x00\r\n')),
            ('not base64', 'programa=MALO&texto=%3Cb%3E'),
            ('too long', 'programa=MALO&texto=' + 'QUJD' * 20000),
            ('no name', 'texto=' + b64(b' HALT\r\n')),
            ('a name with a folder', 'programa=..%2FMALO&texto=' + b64(b' HALT\r\n')),
        ]
        for what, fragment in cases:
            self.browser.get(BASE_URL + 'index.html#' + fragment)
            self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page')
            time.sleep(0.2)
            self.assertIsNone(self.alert(), what)
            self.assertNotIn('MALO.TRK', self.files(), what)
        # A name with markup is only text; declining adds nothing.
        self.browser.get(BASE_URL + 'index.html#programa=' + '%3Cimg%20src%3Dx%3E' + '&texto=' + b64(b' HALT\r\n'))
        alert = self.wait_for(self.alert, 'the question')
        alert.dismiss()
        self.wait_for(lambda: 'No se ha añadido' in self.browser.find_element(By.ID, 'files-note').text, 'the note')
        self.assertEqual(self.js("return document.querySelectorAll('img').length"), 0)
        self.assertFalse(any(f.startswith('<img') for f in self.files()))



class GoingBack(PageTest):
    def test_b_steps_back_and_f1_shows_the_keys(self):
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.assemble_and_simulate('SUMA')
        self.keys('A')
        self.wait_for(lambda: re.search(r'A :\s+25 0031\s+Instrucciones :\s+1', register_line(self.rows())), 'the step')
        self.keys('B')
        self.wait_for(lambda: re.search(r'CP :\s+0 0000\s+A :\s+0 0000\s+Instrucciones :\s+0', register_line(self.rows())),
                      'the step back')
        self.keys(Keys.F1)
        self.wait_text('TECLAS DEL SIMULADOR')
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: 'TECLAS DEL SIMULADOR' not in self.screen_text(), 'the help box to close')


class StudentWork(PageTest):
    def ctrl(self, key):
        ActionChains(self.browser).key_down(Keys.CONTROL).send_keys(key).key_up(Keys.CONTROL).perform()

    def test_ctrl_z_and_ctrl_y_undo_and_redo_a_typed_word(self):
        self.edit_new_program('DESHACER', ['; uno'])
        self.keys('LD /N')
        self.wait_text('LD /N')
        self.ctrl('z')
        self.wait_for(lambda: 'LD /N' not in self.screen_text() and 'LD ' in self.screen_text(), 'the word to go')
        self.ctrl('y')
        self.wait_text('LD /N')

    def test_saving_an_unchanged_text_keeps_the_program_assembled(self):
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        self.keys(Keys.F3)
        self.wait_text('Ensamblado correcto.')
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: 'Ensamblado correcto.' not in self.screen_text(), 'the box to close')
        self.keys(Keys.ESCAPE)
        self.wait_text('Salvar el archivo.')
        self.keys('s')
        self.wait_text('Programa : SUMA.TRK')
        self.assertNotIn('Programa no ensamblado', self.screen_text())


class CaseCheck(PageTest):
    def test_v_checks_the_program_with_an_uploaded_cases_file(self):
        cases = (b'programa MULT\n'
                 b'caso "tres por cuatro" X=3 Y=4 espera P=12\n'
                 b'caso "mal puesto" X=2 Y=5 espera P=11\n'
                 b'caso "secreto" oculto X=77 Y=2 espera P=1\n')
        path = os.path.join(self.profile, 'mult.cas')
        with open(path, 'wb') as f:
            f.write(cases)
        self.browser.find_element(By.ID, 'upload').send_keys(path)
        self.wait_for(lambda: 'mult.CAS' in self.files(), 'the upload of the cases')
        self.assertEqual(self.read_file('mult.CAS'), cases)
        self.open_program('MULT')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /Y')
        self.assemble_and_simulate('MULT')
        self.keys('v')
        self.wait_text('total: 1 de 3 casos bien')
        screen = self.screen_text()
        self.assertIn('caso "tres por cuatro": BIEN', screen)
        self.assertIn('caso "mal puesto": MAL (espera P=11, hay P=10)', screen)
        self.assertIn('caso oculto: MAL', screen)
        self.assertNotIn('secreto', screen)
        # Enter loads the failing case; J runs it to its HALT with the product in A.
        self.keys(Keys.ENTER)
        self.wait_for(lambda: 'casos bien' not in self.screen_text(), 'the box to close')
        self.keys('J')
        self.wait_text('EJECUTADA UNA INSTRUCCION HALT')
        self.assertRegex(register_line(self.rows()), r'A :\s+10 0012')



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


class ImageOfItsText(PageTest):
    def test_an_edit_saved_in_the_second_of_its_assembly_is_not_run_with_the_old_image(self):
        # The browser's store keeps whole seconds: F3, then a change and F2 within that same
        # second give the text the image's own time, so only the content can tell them apart.
        self.open_program('SUMA')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('LD   /X')
        while time.time() % 1 > 0.05:  # F3 at the start of a second, the rest within it
            time.sleep(0.01)
        self.keys(Keys.F3)
        self.wait_text('Ensamblado correcto.')
        # A new first line, CLR, moves every word of the old image.
        self.keys(Keys.ESCAPE, '        CLR', Keys.ENTER, Keys.F2)
        self.wait_text('        CLR')
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: 'Salvar el archivo.' in self.screen_text() or
                      'Programa no ensamblado.' in self.screen_text(), 'the editor to end')
        if 'Salvar el archivo.' in self.screen_text():
            self.keys('n')  # saved already by F2
        self.wait_text('Programa no ensamblado.')
        self.assertNotIn('Programa : SUMA.TRK', self.screen_text())
        # Assembled again, it runs the new text: its first word is CLR.
        self.keys('s')
        self.wait_text('        CLR')
        self.assemble_and_simulate('SUMA')
        self.wait_for(lambda: re.search(r'\[ *0\]│5000│CLR', self.screen_text()), 'CLR at address 0')


# ---- downloads for today's editors ----

def downloaded_file(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path) or os.path.exists(path + '.crdownload'):
        return None
    with open(path, 'rb') as f:
        return f.read() or None


class Utf8Download(PageTest):
    def test_the_utf8_copy_has_the_letters_in_utf8_and_every_other_byte_as_it_was(self):
        # Every byte above 127, a tab, CR LF and the Ctrl-Z an old editor left at the end.
        source = b';\t' + bytes(range(128, 256)) + b'\r\n        HALT\r\n        END\r\n\x1a'
        path = os.path.join(self.profile, 'letras.trk')
        with open(path, 'wb') as f:
            f.write(source)
        self.browser.find_element(By.ID, 'upload').send_keys(path)
        self.wait_for(lambda: 'letras.TRK' in self.files(), 'the upload')
        downloads = os.path.join(self.profile, 'descargas')
        with open(os.path.join(SOURCE, 'examples', 'SUMA.TRK'), 'rb') as f:
            suma = f.read()
        for name, own in (('letras.TRK', source), ('SUMA.TRK', suma)):
            self.browser.find_element(By.CSS_SELECTOR, 'button[aria-label="Descargar en UTF-8 %s"]' % name).click()
            copy = name.replace('.TRK', '.utf8.TRK')
            got = self.wait_for(lambda: downloaded_file(downloads, copy), 'the UTF-8 copy of ' + name)
            self.assertEqual(got, own.decode('cp437').encode('utf-8'), name)
            # The program's own bytes are still what the other button gives.
            self.browser.find_element(By.CSS_SELECTOR, 'button[aria-label="Descargar %s"]' % name).click()
            self.assertEqual(self.wait_for(lambda: downloaded_file(downloads, name), 'the download of ' + name), own)
        self.assertIn('suma de dos números'.encode('utf-8'), downloaded_file(downloads, 'SUMA.utf8.TRK'))
        # A copy uploaded again comes back under the name it was made from.
        for given, stored in (('SUMA.utf8.TRK', 'SUMA.TRK'), ('SUMA.utf8 (1).TRK', 'SUMA.TRK'),
                              ('mult.UTF8.cas', 'mult.CAS'), ('utf8.TRK', 'utf8.TRK')):
            self.assertEqual(self.js('return TarkinoTest.uploadName(arguments[0])', given), stored, given)


# ---- the phone's error keys ----

class ErrorButtons(PageTest):
    def test_the_f4_and_shift_f4_buttons_go_round_the_errors_and_say_what_they_do(self):
        self.edit_new_program('BOTONES', ['; dos errores', 'I       CLR', '        LD   /X', '        SUB  /X',
                                          '        HALT', 'X       DATA 1', 'X       DATA 2', '        END'])
        self.keys(Keys.F3)
        self.wait_text('*** ERROR *** en linea nº 7 : Etiqueta ya definida.')
        self.keys(Keys.ENTER)
        legend = lambda: self.rows()[24]
        self.wait_for(lambda: 'Código de operación incorrecto: SUB' in legend(), 'line 4 in the legend')
        names = [ax_name(n) for n in ax_nodes(self.browser) if n.get('role', {}).get('value') == 'button']
        self.assertIn('Error siguiente (F4)', names)
        self.assertIn('Error anterior (Mayúsculas-F4)', names)
        self.browser.find_element(By.CSS_SELECTOR, '#keys button[data-key="F4"]').click()
        self.wait_for(lambda: 'Etiqueta ya definida en la línea 6: X' in legend(), 'line 7 in the legend')
        self.browser.find_element(By.CSS_SELECTOR, '#keys button[data-key="Shift-F4"]').click()
        self.wait_for(lambda: 'Código de operación incorrecto: SUB' in legend(), 'back on line 4')


# ---- a teacher's exercise pack ----

PACK_TEMPLATE = (b'; DOBLE.TRK - P := 2 * X\r\n        LD   /X\r\n        ADD  /X\r\n        ST   /P\r\n'
                 b'        HALT\r\nX       DATA 0\r\nP       DATA 0\r\n        END\r\n')
PACK_CASES = (b'programa DOBLE\n'
              b'caso "dos" X=2 espera P=4\n'
              b'caso "cero" X=0 espera P=0\n'
              b'caso "mal puesto" X=3 espera P=7\n')
TEACHERS_SUMA = b'; la suma del profesor\r\n        HALT\r\n        END\r\n'


class PackHandler(QuietHandler):
    """The pack's server keeps its requests apart: the main server's list is of the site alone."""
    requests = []

    def do_GET(self):
        PackHandler.requests.append(self.path)
        http.server.SimpleHTTPRequestHandler.do_GET(self)


class ExercisePack(PageTest):
    """A pack served beside the page: a copy of the site with the teacher's folder tema1 in it."""

    def setUp(self):
        self.site = tempfile.mkdtemp(prefix='tarkino-pack-')
        shutil.copytree(SITE, self.site, dirs_exist_ok=True)
        pack = os.path.join(self.site, 'tema1')
        os.mkdir(pack)
        for name, data in (('DOBLE.TRK', PACK_TEMPLATE), ('DOBLE.CAS', PACK_CASES), ('SUMA.TRK', TEACHERS_SUMA),
                           ('notas.pdf', b'%PDF-1.4')):
            with open(os.path.join(pack, name), 'wb') as f:
                f.write(data)
        with open(os.path.join(pack, 'indice.txt'), 'w', encoding='utf-8') as f:
            f.write('# Tema 1: el doble\nDOBLE.TRK\r\nDOBLE.CAS   # sus casos\n\nSUMA.TRK\n'
                    '../index.html\nnotas.pdf\nFALTA.TRK\n')
        self.server = socketserver.ThreadingTCPServer(('127.0.0.1', 0),
                                                     functools.partial(PackHandler, directory=self.site))
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = 'http://127.0.0.1:%d/index.html' % self.server.server_address[1]
        super().setUp()

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            self.server.shutdown()
            self.server.server_close()
            shutil.rmtree(self.site, ignore_errors=True)

    def open_page(self):
        self.browser.get(self.url)
        self.wait_for(lambda: self.js('return window.TarkinoTest && TarkinoTest.started()'), 'the page to start')

    def note(self):
        return self.browser.find_element(By.ID, 'files-note').text

    def test_a_link_brings_the_pack_in_one_step_and_v_checks_the_template_with_its_cases(self):
        with open(os.path.join(SOURCE, 'examples', 'SUMA.TRK'), 'rb') as f:
            students_suma = f.read()
        self.browser.get(self.url + '#ejercicios=tema1')
        question = self.wait_for(self.alert, 'the question for the pack')
        self.assertIn('tema1', question.text)
        self.assertIn('DOBLE.TRK, DOBLE.CAS, SUMA.TRK', question.text)
        self.assertNotIn('notas.pdf', question.text)
        question.accept()
        # The student's SUMA.TRK is not the teacher's: asked, and kept.
        replace = self.wait_for(self.alert, 'the question before replacing SUMA.TRK')
        self.assertIn('SUMA.TRK', replace.text)
        replace.dismiss()
        self.wait_for(lambda: 'Ejercicios de tema1' in self.note(), 'the summary')
        note = self.note()
        self.assertIn('2 ficheros añadidos', note)
        for line in ('tema1/DOBLE.TRK \u2192 DOBLE.TRK', 'tema1/DOBLE.CAS \u2192 DOBLE.CAS',
                     'tema1/SUMA.TRK: no se ha subido (ya existe SUMA.TRK)',
                     'tema1/../index.html: no es un programa', 'tema1/notas.pdf: no es un programa',
                     'tema1/FALTA.TRK: no se pudo traer'):
            self.assertIn(line, note)
        self.assertEqual(self.read_file('DOBLE.TRK'), PACK_TEMPLATE)
        self.assertEqual(self.read_file('DOBLE.CAS'), PACK_CASES)
        self.assertEqual(self.read_file('SUMA.TRK'), students_suma)
        self.assertEqual(self.js('return location.hash'), '')

        self.open_program('DOBLE')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('ADD  /X')
        self.assemble_and_simulate('DOBLE')
        self.keys('v')
        self.wait_text('total: 2 de 3 casos bien')
        screen = self.screen_text()
        self.assertIn('caso "dos": BIEN', screen)
        self.assertIn('caso "mal puesto": MAL (espera P=7, hay P=6)', screen)
        self.keys(Keys.ESCAPE)
        self.wait_for(lambda: 'casos bien' not in self.screen_text(), 'the box to close')

        # Again: the files it brought are there already and nothing is asked for them; this
        # time the student takes the teacher's SUMA.TRK.
        self.browser.get(self.url + '#ejercicios=tema1')
        self.wait_for(self.alert, 'the question for the pack').accept()
        replace = self.wait_for(self.alert, 'the question before replacing SUMA.TRK')
        self.assertIn('SUMA.TRK', replace.text)
        replace.accept()
        self.wait_for(lambda: 'reemplazado' in self.note(), 'the summary')
        self.assertIn('tema1/DOBLE.TRK: ya está como DOBLE.TRK', self.note())
        self.assertIn('1 fichero añadido', self.note())
        self.assertEqual(self.read_file('SUMA.TRK'), TEACHERS_SUMA)

    def test_a_missing_bad_or_declined_pack_adds_nothing(self):
        before = sorted(self.files())
        for fragment, said in (('ejercicios=nohay', 'No se pudo traer el paquete de ejercicios nohay'),
                               ('ejercicios=..%2Ftema1', 'no nombra un paquete de ejercicios'),
                               ('ejercicios=', 'no nombra un paquete de ejercicios')):
            self.browser.get(self.url + '#' + fragment)
            self.wait_for(lambda: said in self.note(), said)
            self.assertIsNone(self.alert(), fragment)
        self.browser.get(self.url + '#ejercicios=tema1')
        self.wait_for(self.alert, 'the question').dismiss()
        self.wait_for(lambda: 'No se han añadido los ejercicios de tema1' in self.note(), 'the note')
        self.assertEqual(sorted(self.files()), before)


class ExercisePackZip(PageTest):
    def note(self):
        return self.browser.find_element(By.ID, 'files-note').text

    def upload_archive(self, name, data):
        path = os.path.join(self.profile, name)
        with open(path, 'wb') as f:
            f.write(data)
        self.browser.find_element(By.ID, 'upload').send_keys(path)

    def test_a_zip_brings_its_sources_and_cases_asking_before_a_replacement(self):
        with open(os.path.join(SOURCE, 'examples', 'MULT.TRK'), 'rb') as f:
            students_mult = f.read()
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, 'w') as z:
            z.writestr('tema2/', b'')
            z.writestr('tema2/DOBLE.TRK', PACK_TEMPLATE, compress_type=zipfile.ZIP_DEFLATED)
            z.writestr('tema2/DOBLE.CAS', PACK_CASES, compress_type=zipfile.ZIP_STORED)
            z.writestr('tema2/A\u00f1o 1.trk', b'        CLR\r\n        END\r\n', compress_type=zipfile.ZIP_DEFLATED)
            z.writestr('tema2/MULT.TRK', b'        HALT\r\n        END\r\n', compress_type=zipfile.ZIP_DEFLATED)
            z.writestr('tema2/enunciado.pdf', b'%PDF-1.4', compress_type=zipfile.ZIP_DEFLATED)
            z.writestr('__MACOSX/tema2/._DOBLE.TRK', b'\x00\x05\x16\x07', compress_type=zipfile.ZIP_STORED)
        self.upload_archive('tema2.zip', archive.getvalue())
        replace = self.wait_for(self.alert, 'the question before replacing MULT.TRK')
        self.assertIn('MULT.TRK', replace.text)
        replace.dismiss()
        self.wait_for(lambda: 'subidos' in self.note(), 'the summary')
        note = self.note()
        self.assertIn('3 programas subidos', note)
        self.assertIn('tema2.zip: tema2/DOBLE.TRK \u2192 DOBLE.TRK', note)
        self.assertIn('tema2.zip: tema2/A\u00f1o 1.trk \u2192 Ano1.TRK', note)
        self.assertIn('tema2.zip: tema2/enunciado.pdf: solo se suben', note)
        self.assertNotIn('MACOSX', note)
        self.assertEqual(self.read_file('DOBLE.TRK'), PACK_TEMPLATE)
        self.assertEqual(self.read_file('DOBLE.CAS'), PACK_CASES)
        self.assertEqual(self.read_file('Ano1.TRK'), b'        CLR\r\n        END\r\n')
        self.assertEqual(self.read_file('MULT.TRK'), students_mult)
        self.assertFalse(any(f.startswith('.') or f.endswith('.pdf') for f in self.files()), self.files())

    def test_a_damaged_archive_stores_nothing_of_what_fails(self):
        def one(name, data, method=zipfile.ZIP_DEFLATED):
            out = io.BytesIO()
            with zipfile.ZipFile(out, 'w') as z:
                z.writestr(name, data, compress_type=method)
            return bytearray(out.getvalue())
        text = b'; relleno\r\n' * 2000
        # A byte of the packed data changed: the CRC (or the inflating) says so.
        broken = one('ROTO.TRK', text)
        broken[30 + len('ROTO.TRK') + 5] ^= 0xFF
        # The directory says 10 bytes; it inflates to 22,000: it stops at its word.
        swollen = one('GORDO.TRK', text)
        central = swollen.rindex(b'PK\x01\x02')
        swollen[central + 24:central + 28] = struct.pack('<I', 10)
        # Too large to be a program of the folder.
        large = one('ENORME.TRK', b' ' * ((1 << 20) + 1))
        cases = [('roto.zip', bytes(broken), 'roto.zip: ROTO.TRK: dañado.'),
                 ('gordo.zip', bytes(swollen), 'gordo.zip: GORDO.TRK: dañado.'),
                 ('enorme.zip', bytes(large), 'enorme.zip: ENORME.TRK: demasiado grande.'),
                 ('nada.zip', b'no es un zip', 'nada.zip: no es un archivo zip.')]
        for name, data, said in cases:
            self.upload_archive(name, data)
            self.wait_for(lambda: said in self.note(), said)
            self.assertIn('0 programas subidos', self.note())
        for stored in ('ROTO.TRK', 'GORDO.TRK', 'ENORME.TRK'):
            self.assertNotIn(stored, self.files())



class TodaysFiles(PageTest):
    def test_an_uploaded_utf8_source_with_a_tab_opens_with_its_accents_right(self):
        source = '; A\u00f1o de la clase\r\n\tHALT\r\n\tEND\r\n'.encode('utf-8')
        path = os.path.join(self.profile, 'A\u00f1o.trk')
        with open(path, 'wb') as f:
            f.write(source)
        self.browser.find_element(By.ID, 'upload').send_keys(path)
        self.wait_for(lambda: 'Ano.TRK' in self.files(), 'the upload')
        self.open_program('Ano')
        self.wait_text('Programa no ensamblado.')
        self.keys('s')
        self.wait_text('Texto en UTF-8: convertido al c\u00f3digo del programa.')
        self.wait_text('2 l\u00edneas con TAB')
        self.keys(Keys.HOME)
        self.wait_for(lambda: 'Texto en UTF-8' not in self.screen_text(), 'the notice to close')
        self.wait_text('; A\u00f1o de la clase')
        self.wait_text('        HALT')
        self.assertEqual(self.read_file('Ano.TRK'), source, 'the file changes only when saved')
        self.keys(Keys.F3)
        self.wait_text('Ensamblado correcto.')
        self.assertEqual(self.read_file('Ano.TRK'), b'; A\xa4o de la clase\r\n        HALT\r\n        END\r\n')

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

#!/usr/bin/python3
"""The README's pictures of the browser edition, made from the real page in headless Chromium:
the phone layout (390 x 844 at 3x, with touch) in the editor, and the desktop page with its
help panel beside the simulator.

    web_screenshots.py SITE_DIR IMAGES_DIR
"""
import base64
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import web_test  # noqa: E402  (the page server and the browser of the tests)
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402


def wait_for(browser, condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            sys.exit('web_screenshots: gave up waiting for ' + what)
        time.sleep(0.05)


def screen(browser):
    return '\n'.join(browser.execute_script('return TarkinoTest.rows()'))


def start(browser, url):
    browser.get(url)
    wait_for(browser, lambda: browser.execute_script('return window.TarkinoTest && TarkinoTest.started()'), 'the page')
    wait_for(browser, lambda: 'BIENVENIDO' in screen(browser), 'the welcome box')


def keys(browser, *typed):
    ActionChains(browser).send_keys(*typed).perform()


def to_suma(browser, simulate):
    keys(browser, Keys.ENTER)
    wait_for(browser, lambda: 'Nombre del fichero fuente' in screen(browser), 'the prompt')
    keys(browser, 'SUMA', Keys.ENTER)
    wait_for(browser, lambda: 'Programa no ensamblado.' in screen(browser), 'the offer')
    keys(browser, 's')
    wait_for(browser, lambda: 'LD   /X' in screen(browser), 'the editor')
    if not simulate:
        return
    keys(browser, Keys.F3)
    wait_for(browser, lambda: 'Ensamblado correcto.' in screen(browser), 'the assembly')
    keys(browser, Keys.ESCAPE)
    wait_for(browser, lambda: 'Ensamblado correcto.' not in screen(browser), 'the box to close')
    keys(browser, Keys.ESCAPE)
    wait_for(browser, lambda: 'Salvar el archivo.' in screen(browser), 'the question')
    keys(browser, 'n')
    wait_for(browser, lambda: 'Programa : SUMA.TRK' in screen(browser), 'the simulator')
    keys(browser, 'A')
    wait_for(browser, lambda: '25 0031' in screen(browser), 'the step')


def capture(browser, path, scale):
    metrics = browser.execute_script('return [window.innerWidth, window.innerHeight]')
    shot = browser.execute_cdp_cmd('Page.captureScreenshot', {
        'format': 'png',
        'clip': {'x': 0, 'y': 0, 'width': metrics[0], 'height': metrics[1], 'scale': scale}})
    with open(path, 'wb') as f:
        f.write(base64.b64decode(shot['data']))
    print('web_screenshots: ' + path)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    site, images = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    server = web_test.serve(site)
    url = 'http://127.0.0.1:%d/index.html' % server.server_address[1]
    for phone, name in ((True, 'web-phone.png'), (False, 'web-help.png')):
        profile = tempfile.mkdtemp(prefix='tarkino-shots-')
        browser = web_test.new_browser(profile, phone)
        try:
            if not phone:
                browser.set_window_size(1280, 900)
            start(browser, url)
            to_suma(browser, simulate=not phone)
            if phone:
                browser.execute_script("document.getElementById('typing').focus()")
            time.sleep(0.5)
            # What the window shows: the phone's at 2 pixels for each of its CSS pixels.
            capture(browser, os.path.join(images, name), 1 / 1.5 if phone else 1)
        finally:
            browser.quit()
            shutil.rmtree(profile, ignore_errors=True)
    server.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""Runs the real program in a real desktop shell, headless, and checks it as a user would.

    QUILLMOTH_SHELL_TESTS=1 realshell.py gnome|kde --program build/quillmoth [--keep DIR] [--screenshots DIR]

GNOME Shell 43 or 48 (with the AppIndicator extension, gnome-session and the screen shield) or
KWin Wayland with Plasma 5.27 or 6.3 (kded's tray watcher, plasmashell's tray, kglobalaccel,
PowerDevil, kscreenlocker),
each on two private buses with logind mocked. Prints one line per check ("ok"/"FAIL"/"n/a"
with what was seen; "n/a" is what the shell decides, not the program) and exits 0 only when
every check passed, 77 (skipped) when the shell is not installed or QUILLMOTH_SHELL_TESTS is
not 1. Every process it starts is stopped when it ends.
"""
import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

SKIP = 77
APP_ID = 'com.tarnwick.quillmoth'


def wait_until(condition, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except dbus.DBusException:
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(step)


def die_with_parent():
    # A test runner that kills this script (a timeout) takes the whole desktop with it.
    ctypes.CDLL('libc.so.6', use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Rig:
    """Processes, buses and a scratch folder, all gone at close()."""

    def __init__(self, keep=None):
        self.dir = keep or tempfile.mkdtemp(prefix='qm-shell-')
        os.makedirs(self.dir, exist_ok=True)
        self.home = os.path.join(self.dir, 'home')
        self.runtime = os.path.join(self.dir, 'run')
        for d in (self.home, self.runtime):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.procs = []
        self.results = []
        self.env = {
            'PATH': '/usr/bin:/bin:/usr/sbin:/sbin',
            'HOME': self.home,
            'XDG_RUNTIME_DIR': self.runtime,
            'XDG_CONFIG_HOME': os.path.join(self.home, '.config'),
            'XDG_DATA_HOME': os.path.join(self.home, '.local/share'),
            'XDG_CACHE_HOME': os.path.join(self.home, '.cache'),
            'XDG_STATE_HOME': os.path.join(self.home, '.local/state'),
            'XDG_SESSION_ID': 'c1',
            'XDG_SESSION_TYPE': 'wayland',
            'LANG': 'C.UTF-8',
            'NO_AT_BRIDGE': '1',
        }
        self.keep = keep is not None

    def log(self, name):
        return open(os.path.join(self.dir, name + '.log'), 'ab')

    def start(self, name, argv, env=None, **kw):
        e = dict(self.env)
        e.update(env or {})
        kw.setdefault('preexec_fn', die_with_parent)
        kw.setdefault('stdout', self.log(name))
        kw.setdefault('stderr', subprocess.STDOUT if kw['stdout'] is not subprocess.PIPE else self.log(name))
        p = subprocess.Popen(argv, env=e, start_new_session=True, **kw)
        self.procs.append((name, p))
        return p

    def bus(self, kind):
        conf = os.path.join(self.dir, kind + '.conf')
        with open(conf, 'w') as f:
            f.write(f'''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>{kind}</type><listen>unix:dir={self.dir}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow user="*"/></policy></busconfig>''')
        p = self.start(kind + '-bus', ['dbus-daemon', '--config-file=' + conf, '--nofork', '--print-address=1'],
                       stdout=subprocess.PIPE)
        return p.stdout.readline().decode().strip()

    def check(self, name, passed, seen):
        state = 'ok' if passed is True else ('n/a' if passed is None else 'FAIL')
        self.results.append((name, state, seen))
        print(f'{state:4} {name}: {seen}', flush=True)

    def close(self):
        # The program and its lock guard restart each other: stop all first, then kill.
        for _, p in reversed(self.procs):
            try:
                os.killpg(p.pid, signal.SIGSTOP)
            except ProcessLookupError:
                pass
        for _, p in reversed(self.procs):
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)


def mock_logind(rig, system):
    p = rig.start('logind', ['/usr/bin/python3', '-m', 'dbusmock', '--system', '--template', 'logind'],
                  env={'DBUS_SYSTEM_BUS_ADDRESS': system})
    bus = dbus.bus.BusConnection(system)
    wait_until(lambda: bus.name_has_owner('org.freedesktop.login1'), 10)
    m = dbus.Interface(bus.get_object('org.freedesktop.login1', '/org/freedesktop/login1'), 'org.freedesktop.DBus.Mock')
    m.AddSeat('seat0')
    m.AddUser(dbus.UInt32(os.getuid()), 'user', True)
    m.AddSession('c1', 'seat0', dbus.UInt32(os.getuid()), 'user', True)
    # kscreenlocker and PowerDevil ask for the session "auto"; a locked hint is what logind shows.
    m.AddMethod('org.freedesktop.login1.Manager', 'GetSession', 's', 'o',
                'ret = dbus.ObjectPath("/org/freedesktop/login1/session/c1")')
    return bus, p


def program_env(rig, session, system, extra=None):
    env = {
        'DBUS_SESSION_BUS_ADDRESS': session,
        'DBUS_SYSTEM_BUS_ADDRESS': system,
        'QT_QPA_PLATFORM': 'wayland',
        'QT_LOGGING_RULES': 'com.tarnwick.quillmoth.*.debug=true',
    }
    # A look at the program's Wayland traffic when asked for (WAYLAND_DEBUG=1 on the caller).
    if os.environ.get('WAYLAND_DEBUG'):
        env['WAYLAND_DEBUG'] = os.environ['WAYLAND_DEBUG']
    env.update(extra or {})
    return env


def call_program(rig, program, env, *args):
    e = dict(rig.env)
    e.update(env)
    r = subprocess.run([program] + list(args), env=e, capture_output=True, timeout=30)
    return r.returncode, r.stdout.decode(errors='replace').strip()


# ---------------------------------------------------------------- GNOME Shell 43 and 48

# A test extension that opens the shell's Eval and screenshots to us: a legacy script up to
# GNOME 44, a module from 45 on.
UNSAFE_EXTENSION_LEGACY = '''function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() {},
    };
}
'''
UNSAFE_EXTENSION_MODULE = '''import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
export default class QmUnsafe extends Extension {
    enable() { global.context.unsafe_mode = true; }
    disable() {}
}
'''


def gnome_shell_version():
    """GNOME Shell's major version (43, 48, …), or 0 when it cannot be read."""
    try:
        out = subprocess.run(['gnome-shell', '--version'], capture_output=True, timeout=30).stdout.decode()
        return int(out.split()[-1].split('.')[0])
    except (OSError, ValueError, IndexError, subprocess.TimeoutExpired):
        return 0

# JavaScript run in the shell through Eval (unsafe mode): a pointer kept alive between calls.
JS_POINTER = '''
const Clutter = imports.gi.Clutter;
if (!global._qmPointer)
    global._qmPointer = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
if (!global._qmKeys)
    global._qmKeys = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
true;
'''


class Gnome:
    def __init__(self, rig, session, system, version):
        self.rig, self.session_address, self.system_address = rig, session, system
        self.bus = dbus.bus.BusConnection(session)
        # From 45 on the shell's code is modules: Eval sees the shell's own `Main`, and
        # extensions are modules too.
        self.version = version

    def start(self):
        rig = self.rig
        ext = os.path.join(rig.env['XDG_DATA_HOME'], 'gnome-shell/extensions/qm-unsafe@test')
        os.makedirs(ext, exist_ok=True)
        with open(os.path.join(ext, 'extension.js'), 'w') as f:
            f.write(UNSAFE_EXTENSION_LEGACY if self.version < 45 else UNSAFE_EXTENSION_MODULE)
        with open(os.path.join(ext, 'metadata.json'), 'w') as f:
            json.dump({'uuid': 'qm-unsafe@test', 'name': 'unsafe', 'description': 'test',
                       'shell-version': [str(self.version)], 'session-modes': ['user', 'unlock-dialog']}, f)
        keyfile = os.path.join(rig.env['XDG_CONFIG_HOME'], 'glib-2.0/settings/keyfile')
        os.makedirs(os.path.dirname(keyfile), exist_ok=True)
        with open(keyfile, 'w') as f:
            f.write("[org/gnome/shell]\nenabled-extensions=['qm-unsafe@test', 'ubuntu-appindicators@ubuntu.com']\n"
                    "disable-user-extensions=false\nwelcome-dialog-last-shown-version='999'\n"
                    "[org/gnome/desktop/interface]\nenable-animations=false\nenable-hot-corners=false\n"
                    "[org/gnome/desktop/screensaver]\nlock-enabled=true\n")
        self.env = {
            'DBUS_SESSION_BUS_ADDRESS': self.session_address, 'DBUS_SYSTEM_BUS_ADDRESS': self.system_address,
            'GSETTINGS_BACKEND': 'keyfile', 'XDG_CURRENT_DESKTOP': 'GNOME',
        }
        # The shell's own debug topics (focus, startup, …) when the caller asks for them.
        if os.environ.get('MUTTER_DEBUG'):
            self.env['MUTTER_DEBUG'] = os.environ['MUTTER_DEBUG']
        # gnome-session first: the inhibitors' list is its own.
        sessions = os.path.join(rig.env['XDG_CONFIG_HOME'], 'gnome-session/sessions')
        os.makedirs(sessions, exist_ok=True)
        with open(os.path.join(sessions, 'qm.session'), 'w') as f:
            f.write('[GNOME Session]\nName=qm\nRequiredComponents=\n')
        autostart = os.path.join(rig.dir, 'autostart')
        os.makedirs(autostart, exist_ok=True)
        # Up to GNOME 44 the session starts its components itself only when told to; later ones
        # do so unless told they are a systemd service, and know no --builtin.
        binary = '/usr/libexec/gnome-session-binary'
        usage = subprocess.run([binary, '--help'], capture_output=True, env={'PATH': rig.env['PATH']}, timeout=30)
        builtin = ['--builtin'] if b'--builtin' in usage.stdout else []
        rig.start('gnome-session', [binary] + builtin + ['--session=qm', '--disable-acceleration-check',
                                                         '-a', autostart], env=self.env)
        rig.start('gnome-shell', ['gnome-shell', '--headless', '--virtual-monitor', '1280x800', '--wayland',
                                  '--no-x11', '--wayland-display', 'wayland-qm', '--sm-disable'], env=self.env)
        t0 = time.monotonic()
        ok = wait_until(lambda: self.bus.name_has_owner('org.kde.StatusNotifierWatcher')
                        and self.bus.name_has_owner('org.gnome.SessionManager'), 60)
        self.ready_seconds = time.monotonic() - t0
        if ok:
            ok = wait_until(lambda: self.eval('global.context.unsafe_mode')[0], 20)
        # The screen shield's well-known name: a proxy the session starts on demand.
        rig.start('screensaver-proxy', ['gjs'] + (['-m'] if self.version >= 45 else []) +
                  ['/usr/share/gnome-shell/org.gnome.ScreenSaver'], env=self.env)
        wait_until(lambda: self.bus.name_has_owner('org.gnome.ScreenSaver'), 20)
        # GNOME starts in the overview; a user works on the desktop. The start-up animation shows
        # the overview when it ends: hidden after that, and asked again until it is gone.
        def overview_hidden():
            if self.eval('Main.layoutManager._startingUp')[1] is not False:
                return False
            if self.eval('Main.overview.visible')[1] is False and self.eval('Main.modalCount')[1] == 0:
                return True
            self.eval('Main.overview.hide(); true')
            time.sleep(0.3)
            return False
        return ok and wait_until(overview_hidden, 20)

    def dump_stacks(self):
        """Writes where the shell's threads are to gnome-shell-stacks.txt (when gdb is installed)."""
        shell = [p for name, p in self.rig.procs if name == 'gnome-shell']
        if not shell or not shutil.which('gdb'):
            return
        with self.rig.log('gnome-shell-stacks') as out:
            subprocess.run(['gdb', '-p', str(shell[0].pid), '-batch', '-ex', 'thread apply all bt 25'],
                           stdout=out, stderr=subprocess.STDOUT, timeout=120)
        # (GNOME Shell 43 hangs now and then at start-up in g_spawn_async: the ibus-daemon it forks
        # with a JavaScript child-setup function never reaches exec.)
        with open(os.path.join(self.rig.dir, 'gnome-shell-stacks.log'), errors='replace') as f:
            print('the shell\'s threads:\n' + f.read()[-6000:])

    def extension_states(self):
        try:
            e = dbus.Interface(self.bus.get_object('org.gnome.Shell', '/org/gnome/Shell'),
                               'org.gnome.Shell.Extensions')
            return json.dumps({str(k): {str(a): str(b) for a, b in v.items() if a in ('state', 'error')}
                               for k, v in e.ListExtensions().items()})
        except dbus.DBusException as e:
            return str(e)

    def eval(self, js):
        """Runs JavaScript in the shell, with its Main module as `Main`."""
        if self.version < 45:
            js = 'const Main = imports.ui.main;\n' + js
        shell = dbus.Interface(self.bus.get_object('org.gnome.Shell', '/org/gnome/Shell'), 'org.gnome.Shell')
        ok, out = shell.Eval(js, timeout=60)
        if not ok:
            return False, str(out)
        try:
            value = json.loads(str(out)) if out else None
            # The shell encodes the result as JSON; a script that returns JSON text is read once more.
            if isinstance(value, str):
                try:
                    value = json.loads(value)
                except ValueError:
                    pass
            return True, value
        except ValueError:
            return True, str(out)

    def screenshot(self, path):
        # The shell answers only callers that own an allow-listed name; a short-lived process owns
        # it (a name held on this connection makes the shell wait on us).
        code = ('import dbus, sys; b = dbus.bus.BusConnection(sys.argv[1]); b.request_name("org.gnome.Screenshot"); '
                's = dbus.Interface(b.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"), '
                '"org.gnome.Shell.Screenshot"); print(s.Screenshot(False, False, sys.argv[2], timeout=20)[0])')
        r = subprocess.run(['/usr/bin/python3', '-c', code, self.session_address, path], capture_output=True,
                           timeout=40)
        return r.returncode == 0

    def click(self, x, y, button=1, count=1):
        # Clutter's button numbers: 1 primary, 2 middle, 3 secondary.
        js = JS_POINTER + f'''
const t = () => global.get_current_time() * 1000;
global._qmPointer.notify_absolute_motion(t(), {x}, {y});
for (let i = 0; i < {count}; i++) {{
    global._qmPointer.notify_button(t(), {button}, Clutter.ButtonState.PRESSED);
    global._qmPointer.notify_button(t(), {button}, Clutter.ButtonState.RELEASED);
}}
true'''
        return self.eval(js)[0]

    def key(self, keyval):
        js = JS_POINTER + f'''
const t = () => global.get_current_time() * 1000;
global._qmKeys.notify_keyval(t(), {keyval}, Clutter.KeyState.PRESSED);
global._qmKeys.notify_keyval(t(), {keyval}, Clutter.KeyState.RELEASED);
true'''
        return self.eval(js)[0]

    def focus(self):
        """The title of the window the shell gives the keyboard to, or None."""
        ok, v = self.eval('JSON.stringify(global.display.focus_window ? global.display.focus_window.get_title() : null)')
        return v if ok else None

    def tray_icon(self):
        ok, v = self.eval('''
let r = null;
for (const [k, a] of Object.entries(Main.panel.statusArea)) {
    if (!k.startsWith('appindicator')) continue;
    const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
    const box = a.get_transformed_extents();
    r = {key: k, x: box.origin.x, y: box.origin.y, w: box.size.width, h: box.size.height, visible: a.visible && a.mapped,
         items: a.menu ? a.menu.numMenuItems : 0};
}
JSON.stringify(r)''')
        return v if ok and isinstance(v, dict) else None

    def windows(self):
        ok, v = self.eval('''
JSON.stringify(global.get_window_actors().map(a => { const w = a.meta_window; const r = w.get_frame_rect();
  return {title: w.get_title(), cls: w.get_wm_class(), x: r.x, y: r.y, w: r.width, h: r.height,
          focus: w.has_focus(), type: w.get_window_type(), pid: w.get_pid(),
          maximized: w.get_maximized() !== 0, fullscreen: w.is_fullscreen()}; }))''')
        return v if ok and isinstance(v, list) else []

    def menu_open(self):
        ok, v = self.eval('''
let open = false;
for (const [k, a] of Object.entries(Main.panel.statusArea))
    if (k.startsWith('appindicator') && a.menu && a.menu.isOpen) open = true;
JSON.stringify(open)''')
        return ok and v is True

    def close_menus(self):
        self.eval('''for (const [k, a] of Object.entries(Main.panel.statusArea)) if (a && a.menu && a.menu.isOpen) a.menu.close();
true''')

    def inhibitors(self):
        sm = dbus.Interface(self.bus.get_object('org.gnome.SessionManager', '/org/gnome/SessionManager'),
                            'org.gnome.SessionManager')
        found = []
        for path in sm.GetInhibitors():
            i = dbus.Interface(self.bus.get_object('org.gnome.SessionManager', path),
                               'org.gnome.SessionManager.Inhibitor')
            found.append((str(i.GetAppId()), str(i.GetReason()), int(i.GetFlags())))
        return found

    def locked(self):
        ss = dbus.Interface(self.bus.get_object('org.gnome.ScreenSaver', '/org/gnome/ScreenSaver'),
                            'org.gnome.ScreenSaver')
        return bool(ss.GetActive())


def start_program(rig, args, env):
    config = rig.env['XDG_CONFIG_HOME']
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, 'com.tarnwick.quillmoth.conf'), 'w') as f:
        f.write('[General]\nkeepAwakeWithLidClosed=false\n')
    p = rig.start('program', [args.program], env=env)
    log = os.path.join(rig.dir, 'program.log')
    ready = wait_until(lambda: b'ready' in open(log, 'rb').read() or p.poll() is not None, 30)
    return p, ready and p.poll() is None


def program_log(rig):
    return open(os.path.join(rig.dir, 'program.log'), 'rb').read().decode(errors='replace')


def status(rig, args, env):
    rc, out = call_program(rig, args.program, env, 'status', '--json')
    try:
        return json.loads(out)
    except ValueError:
        return {'error': out}


def near(window, icon, slack=160):
    """The panel opens under the icon: its top edge near the bar, its span around the icon's x."""
    cx = icon['x'] + icon['w'] / 2
    return window['y'] <= icon['y'] + icon['h'] + slack and window['x'] - slack <= cx <= window['x'] + window['w'] + slack


def run_gnome(args):
    if not shutil.which('gnome-shell') or not os.path.isdir(
            '/usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com'):
        print('gnome-shell or its AppIndicator extension is not installed')
        return SKIP
    version = gnome_shell_version()
    rig = Rig(args.keep)
    try:
        system = rig.bus('system')
        session = rig.bus('session')
        _, _ = mock_logind(rig, system)
        sysbus = dbus.bus.BusConnection(system)
        # The shell offers its lock only while a display manager answers.
        rig.start('gdm', ['/usr/bin/python3', '-m', 'dbusmock', '--system', 'org.gnome.DisplayManager',
                          '/org/gnome/DisplayManager/Manager', 'org.gnome.DisplayManager.Manager'],
                  env={'DBUS_SYSTEM_BUS_ADDRESS': system})
        wait_until(lambda: sysbus.name_has_owner('org.gnome.DisplayManager'), 10)
        dbus.Interface(sysbus.get_object('org.gnome.DisplayManager', '/org/gnome/DisplayManager/Manager'),
                       'org.freedesktop.DBus.Mock').AddProperty('org.gnome.DisplayManager.Manager', 'Version',
                                                                  '%d.0' % version)
        g = Gnome(rig, session, system, version)
        t0 = time.monotonic()
        if not g.start():
            rig.check('shell started', False, 'no tray watcher / session manager / Eval within 60 s: '
                      + g.extension_states())
            g.dump_stacks()
            return 1
        rig.check('shell started', True, f'GNOME Shell {version}, {time.monotonic() - t0:.1f} s')
        env = program_env(rig, session, system, {'WAYLAND_DISPLAY': 'wayland-qm', 'XDG_CURRENT_DESKTOP': 'GNOME',
                                                 'GSETTINGS_BACKEND': 'keyfile'})
        # What the shell calls on the tray item.
        rig.start('monitor', ['dbus-monitor', '--address', session,
                              "type='method_call',interface='org.kde.StatusNotifierItem'"])
        prog, ready = start_program(rig, args, env)
        rig.check('program ready', ready, 'log says ready' if ready else program_log(rig)[-2000:])
        if not ready:
            return 1
        return gnome_checks(rig, g, args, env, prog)
    finally:
        rig.close()


def shot(rig, g, args, name):
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
        g.screenshot(os.path.join(os.path.abspath(args.screenshots), name + '.png'))


def item_calls(rig):
    """The tray item's methods the shell called, from the bus monitor's log."""
    calls = set()
    for line in open(os.path.join(rig.dir, 'monitor.log'), errors='replace'):
        if 'interface=org.kde.StatusNotifierItem' in line and 'member=' in line:
            calls.add(line.split('member=')[1].split()[0])
    return calls


def start_other_window(rig, g, env):
    """Opens a terminal (foot) and waits until it has the focus; its window, or None."""
    if not shutil.which('foot'):
        return None
    e = dict(env)
    e.pop('QT_QPA_PLATFORM', None)
    rig.start('foot', ['foot', '--title', 'qm-other', 'sleep', '600'], env=e)
    if not wait_until(lambda: g.focus() == 'qm-other', 10):
        return None
    found = [w for w in g.windows() if w['title'] == 'qm-other']
    return found[0] if found else None


def program_windows(g, prog):
    return [w for w in g.windows() if w['pid'] == prog.pid]


def focused_panel(g, prog):
    """The panel once the shell has mapped it and handed it the keyboard, or []. The shell lists
    a window a few frames before it maps it (still at the work area's corner) and moves the
    focus there; while one of its own menus holds the keyboard the window has the focus in name
    only. A key or a click in between reaches what had the keyboard before."""
    found = [w for w in program_windows(g, prog) if w['w'] > 50 and w['focus']]
    return found if found and g.eval('Main.modalCount')[1] == 0 else []


def gnome_checks(rig, g, args, env, prog):
    icon = wait_until(lambda: (lambda i: i if i and i['visible'] and (i['w'] or 0) > 0 else None)(g.tray_icon()), 15)
    rig.check('icon shown', bool(icon), json.dumps(icon))
    # The extension opens a menu on a click only once it has read the exported one.
    if icon:
        icon = wait_until(lambda: (lambda i: i if i and i['items'] > 0 else None)(g.tray_icon()), 10) or icon
    shot(rig, g, args, 'gnome-1-icon')
    if icon:
        cx, cy = icon['x'] + icon['w'] / 2, icon['y'] + icon['h'] / 2
        # A single left click: the extension opens the item's menu.
        g.click(cx, cy, 1)
        opened = wait_until(g.menu_open, 5)
        shot(rig, g, args, 'gnome-2-left-click-menu')
        rig.check('left click opens the menu', bool(opened), 'menu open' if opened else 'no menu')
        g.close_menus()
        wait_until(lambda: not g.menu_open(), 3)
        # Another program's window has the focus, as on a desktop in use (where foot is installed):
        # the panel must take the focus from it, which the shell grants only with the tray's
        # activation token.
        other = start_other_window(rig, g, env)
        # A double click: Activate, the panel opens, focused. The menu's closing can swallow the
        # first press on a loaded machine: a user would double-click again.
        for attempt in range(2):
            time.sleep(0.5)
            g.click(cx, cy, 1, count=2)
            panel = wait_until(lambda: [w for w in program_windows(g, prog) if w['w'] > 50], 8)
            if panel:
                break
            g.close_menus()
        g.close_menus()
        shot(rig, g, args, 'gnome-3-double-click-panel')
        rig.check('double click opens the panel', bool(panel), json.dumps(panel))
        if panel:
            # The tray passes the shell's activation token: the panel comes up focused (Escape
            # closes it), as a small window of its own, never tiled or full-screen.
            focused = wait_until(lambda: focused_panel(g, prog), 3)
            p = focused[0] if focused else panel[0]
            focus = g.focus()
            g.key(0xff1b)  # Escape
            escaped = wait_until(lambda: not [w for w in program_windows(g, prog) if w['w'] > 50], 3)
            rig.check('the panel floats and takes the focus',
                      bool(focused) and bool(escaped) and not p['maximized'] and not p['fullscreen']
                      and p['w'] < 640,
                      'Escape %s; the shell\'s focus on %r; %s' % ('closed it' if escaped else 'did not close it',
                                                                   focus, json.dumps(p)))
            if escaped:
                time.sleep(0.5)
                g.click(cx, cy, 1, count=2)
                panel = wait_until(lambda: g.close_menus() or focused_panel(g, prog), 8) or [
                    w for w in program_windows(g, prog) if w['w'] > 50]
        # A Wayland client cannot place its window; the shell puts it where it likes.
        if panel:
            rig.check('the panel opens near the icon', True if near(panel[0], icon) else None,
                      'at %d,%d; the icon at %d,%d' % (panel[0]['x'], panel[0]['y'], icon['x'], icon['y']))
        if panel:
            # A click on the bare desktop moves no focus in GNOME; a click on another window or on
            # the top bar's clock (the shell's calendar takes the keyboard focus) does.
            # Below the panel and the other window, on neither.
            bottom = max(w['y'] + w['h'] for w in panel + ([other] if other else []))
            g.click(640, min(bottom + 40, 790), 1)
            closed = wait_until(lambda: not [w for w in program_windows(g, prog) if w['w'] > 50], 3)
            rig.check('a click on the bare desktop closes the panel', True if closed else None,
                      'closed' if closed else 'stays open: the shell keeps the focus on it')
            if other and not closed:
                g.click(other['x'] + 20, other['y'] + other['h'] - 20, 1)
                closed = wait_until(lambda: not [w for w in program_windows(g, prog) if w['w'] > 50], 3)
                rig.check('a click on another window closes the panel', bool(closed), json.dumps(g.windows()))
                # A tray click just after the panel closed counts as the click that closed it.
                time.sleep(0.5)
                g.click(cx, cy, 1, count=2)
                wait_until(lambda: g.close_menus() or focused_panel(g, prog), 8)
            g.click(640, 16, 1)
            closed = wait_until(lambda: not [w for w in program_windows(g, prog) if w['w'] > 50], 5)
            shot(rig, g, args, 'gnome-4-clock-click')
            g.close_menus()
            rig.check('a click on the top bar closes the panel', bool(closed), json.dumps(program_windows(g, prog)))
        # From the overview (its top bar still shows the icon): the panel opens focused; whether
        # the overview gives way to it is the shell's choice (a client cannot close it).
        g.eval('Main.overview.show(); true')
        if wait_until(lambda: g.eval('Main.overview.visible && !Main.overview.animationInProgress')[1] is True, 5):
            for attempt in range(2):
                time.sleep(0.5)
                g.click(cx, cy, 1, count=2)
                panel = wait_until(lambda: [w for w in program_windows(g, prog) if w['w'] > 50 and w['focus']], 8)
                if panel:
                    break
                g.close_menus()
            hidden = wait_until(lambda: g.eval('Main.overview.visible')[1] is False, 3)
            shot(rig, g, args, 'gnome-4b-from-overview')
            rig.check('from the overview, double click opens the panel focused', bool(panel),
                      json.dumps(program_windows(g, prog)))
            if panel:
                rig.check('the overview gives way to the panel', True if hidden else None,
                          'hidden' if hidden else 'the overview stays; the panel shows in its workspace preview')
            g.eval('Main.overview.hide(); true')
            wait_until(lambda: g.eval('Main.overview.visible')[1] is False, 5)
            if panel:
                g.click(640, 16, 1)
                wait_until(lambda: not [w for w in program_windows(g, prog) if w['w'] > 50], 5)
            g.close_menus()
        before = status(rig, args, env).get('active')
        g.click(cx, cy, 2)
        after = wait_until(lambda: (lambda s: s.get('active') != before and s)(status(rig, args, env)), 5)
        rig.check('middle click toggles keep-awake', bool(after), f'before {before}, after {status(rig, args, env)}')
        g.close_menus()
        g.click(cx, cy, 3)
        opened = wait_until(g.menu_open, 5)
        shot(rig, g, args, 'gnome-5-right-click-menu')
        rig.check('right click opens the menu', bool(opened), 'menu open' if opened else 'no menu')
        g.close_menus()
        # The extension draws the exported menu itself: whether it ever asks for the program's own
        # quick menu (ContextMenu) is the shell's choice, seen in what it called on the item.
        calls = item_calls(rig)
        rig.check('the shell asks for the quick menu', True if 'ContextMenu' in calls else None,
                  'item calls: ' + ', '.join(sorted(calls)))
    # Keep awake: our inhibitor in gnome-session's own list.
    if not status(rig, args, env).get('active'):
        call_program(rig, args.program, env, 'start')
    inh = wait_until(lambda: [i for i in g.inhibitors() if i[0] == APP_ID], 8)
    rig.check('keep awake listed by gnome-session GetInhibitors', bool(inh), json.dumps(g.inhibitors()))
    call_program(rig, args.program, env, 'stop')
    gone = wait_until(lambda: not [i for i in g.inhibitors() if i[0] == APP_ID], 8)
    rig.check('stopping removes it', bool(gone), json.dumps(g.inhibitors()))
    # Shortcuts: GNOME custom keybindings pointing at the program's commands.
    keyfile = open(os.path.join(rig.env['XDG_CONFIG_HOME'], 'glib-2.0/settings/keyfile')).read()
    rig.check('shortcuts as GNOME custom keybindings', 'custom-keybindings' in keyfile and ' lock' in keyfile,
              keyfile.replace('\n', ' | ')[-600:])
    # The lock: the shell's screen shield.
    call_program(rig, args.program, env, 'start')
    rc, out = call_program(rig, args.program, env, 'lock')
    locked = wait_until(g.locked, 8)
    rig.check('quillmoth lock locks through the screen shield', bool(locked), f'rc {rc} {out!r}, active {locked}')
    st = status(rig, args, env)
    rig.check('keep awake goes on under the lock', bool(st.get('active')), json.dumps(st)[:300])
    failed = [r for r in rig.results if r[1] == 'FAIL']
    if failed:
        print(program_log(rig)[-4000:])
    return 1 if failed else 0


# ---------------------------------------------------------------- KDE Plasma 5.27 / 6.3 on KWin Wayland

def plasma_version():
    """The installed Plasma's version ("6.3.6"), from the package database; "" when unknown.
    (plasmashell --version needs a display and, without one, crashes into its crash dialog.)"""
    try:
        r = subprocess.run(['dpkg-query', '-W', '-f', '${Version}', 'plasma-workspace'], capture_output=True,
                           timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        r = None
    version = r.stdout.decode(errors='replace').split(':')[-1].split('-')[0] if r and r.returncode == 0 else ''
    if not version[:1].isdigit():
        return '6' if shutil.which('kded6') else '5'
    return version


LEFT, RIGHT, MIDDLE = 272, 273, 274
# evdev key codes
KEY_ESC, KEY_ENTER, KEY_LEFTCTRL, KEY_K, KEY_L, KEY_LEFTALT, KEY_DOWN, KEY_LEFTMETA = 1, 28, 29, 37, 38, 56, 108, 125
# Qt's modifier bits, as kglobalaccel stores keys
CTRL_ALT_META = 0x04000000 | 0x08000000 | 0x10000000


class Kde:
    def __init__(self, rig, session, system):
        self.rig, self.session_address, self.system_address = rig, session, system
        self.bus = dbus.bus.BusConnection(session)
        self.version = plasma_version()
        self.major = int(self.version.split('.')[0]) if self.version[:1].isdigit() else 5

    def build_input_tool(self):
        here = os.path.dirname(os.path.abspath(__file__))
        xml = '/usr/share/plasma-wayland-protocols/fake-input.xml'
        d = self.rig.dir
        out = os.path.join(d, 'fakeinput')
        subprocess.run(['wayland-scanner', 'client-header', xml, d + '/fake-input-client-protocol.h'], check=True)
        subprocess.run(['wayland-scanner', 'private-code', xml, d + '/fake-input-protocol.c'], check=True)
        subprocess.run(['cc', '-I', d, '-o', out, here + '/fakeinput.c', d + '/fake-input-protocol.c',
                        '-lwayland-client'], check=True)
        self.input_tool = out

    def start(self):
        rig = self.rig
        self.build_input_tool()
        config = rig.env['XDG_CONFIG_HOME']
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, 'kscreenlockerrc'), 'w') as f:
            f.write('[Daemon]\nAutolock=false\nLockOnResume=false\n')
        kwin = os.path.join(rig.dir, 'kwin_wayland')
        # The installed binary carries a file capability the container cannot grant; a copy has none.
        shutil.copy('/usr/bin/kwin_wayland', kwin)
        self.env = {
            'DBUS_SESSION_BUS_ADDRESS': self.session_address, 'DBUS_SYSTEM_BUS_ADDRESS': self.system_address,
            'XDG_CURRENT_DESKTOP': 'KDE', 'KDE_SESSION_VERSION': str(self.major), 'KDE_FULL_SESSION': 'true',
            'KDE_DEBUG': '1', 'KWIN_SCREENSHOT_NO_PERMISSION_CHECKS': '1', 'KWIN_WAYLAND_NO_PERMISSION_CHECKS': '1',
            'QT_QPA_PLATFORM': 'wayland', 'WAYLAND_DISPLAY': 'wayland-kde',
        }
        kenv = dict(self.env)
        del kenv['WAYLAND_DISPLAY'], kenv['QT_QPA_PLATFORM']
        # What a KWin script prints is the way back from it.
        kenv['QT_LOGGING_RULES'] = 'kwin_scripting.debug=true'
        # KWin's virtual output composites with QPainter and its screenshots come back black; nested
        # in a headless sway, the picture is sway's to take.
        self.sway_socket = self.start_sway() if shutil.which('sway') and shutil.which('grim') else None
        where = ['--wayland-display', self.sway_socket] if self.sway_socket else ['--virtual']
        rig.start('kwin', [kwin] + where + ['--width', '1280', '--height', '800', '--socket', 'wayland-kde'],
                  env=kenv)
        if not wait_until(lambda: os.path.exists(os.path.join(rig.runtime, 'wayland-kde')), 30):
            return False
        libexec = '/usr/lib/x86_64-linux-gnu/libexec/'
        if self.major >= 6:
            # Plasma 6's shortcut service is a program of its own, not started on demand.
            rig.start('kglobalacceld', [libexec + 'kglobalacceld'], env=self.env)
        rig.start('kded', ['kded%d' % self.major], env=self.env)

        def watcher_answers():
            w = self.bus.get_object('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher')
            return dbus.Interface(w, 'org.freedesktop.DBus.Properties').Get(
                'org.kde.StatusNotifierWatcher', 'ProtocolVersion', timeout=2) is not None
        if not wait_until(watcher_answers, 90, 0.5):
            return False
        # What the tray host asks of the item, with times: a failed click check shows it.
        rig.start('tray-calls', ['dbus-monitor', '--address', self.session_address,
                                 "interface='org.kde.StatusNotifierItem'"], env=self.env)
        rig.start('kactivitymanagerd', [libexec + 'kactivitymanagerd'], env=self.env)
        rig.start('plasmashell', ['plasmashell', '--no-respawn'], env=self.env)
        rig.start('powerdevil', [libexec + 'org_kde_powerdevil'], env=self.env)
        return wait_until(lambda: self.bus.name_has_owner('org.kde.plasmashell'), 60, 0.5)

    def start_sway(self):
        # sway refuses to run as root: then it runs as nobody, in a folder of its own.
        d = os.path.join(self.rig.dir, 'sway')
        os.makedirs(d + '/run', exist_ok=True)
        with open(d + '/config', 'w') as f:
            f.write('output HEADLESS-1 resolution 1280x800\nxwayland disable\ndefault_border none\n')
        as_user = []
        if os.getuid() == 0:
            for path in (d, d + '/run'):
                os.chown(path, 65534, 65534)
            as_user = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups']
        os.chmod(d + '/run', 0o700)
        os.chmod(d, 0o755)
        os.chmod(d + '/config', 0o644)
        self.rig.start('sway', as_user + ['sway', '-c', d + '/config'],
                       env={'HOME': d, 'XDG_RUNTIME_DIR': d + '/run', 'WLR_BACKENDS': 'headless',
                            'WLR_LIBINPUT_NO_DEVICES': '1', 'WLR_RENDERER': 'pixman'})
        socket = d + '/run/wayland-1'
        self.sway_runtime = d + '/run'
        return socket if wait_until(lambda: os.path.exists(socket), 40) else None

    def click(self, x, y, button=LEFT, count=1):
        e = dict(self.rig.env)
        e.update(self.env)
        return subprocess.run([self.input_tool, str(x), str(y), str(button), str(count)], env=e,
                              timeout=20).returncode == 0

    def globals(self):
        """The Wayland interfaces KWin offers, as wayland-info lists them ("" without the tool)."""
        if not shutil.which('wayland-info'):
            return ''
        e = dict(self.rig.env)
        e.update(self.env)
        r = subprocess.run(['wayland-info'], env=e, capture_output=True, timeout=20)
        return r.stdout.decode(errors='replace')

    def keys(self, *codes):
        e = dict(self.rig.env)
        e.update(self.env)
        return subprocess.run([self.input_tool, 'key'] + [str(c) for c in codes], env=e,
                              timeout=20).returncode == 0

    def unlock(self):
        session = self.system.get_object('org.freedesktop.login1', '/org/freedesktop/login1/session/c1')
        dbus.Interface(session, 'org.freedesktop.DBus.Mock').EmitSignal(
            'org.freedesktop.login1.Session', 'Unlock', '', [])

    def kwin_script(self, js):
        """Runs a KWin script; returns what it printed (print() lands in KWin's log)."""
        path = os.path.join(self.rig.dir, 'probe.js')
        marker = 'QMPROBE%d' % time.monotonic_ns()
        with open(path, 'w') as f:
            f.write('print("%s" + JSON.stringify((function() { %s })()));' % (marker, js))
        s = dbus.Interface(self.bus.get_object('org.kde.KWin', '/Scripting'), 'org.kde.kwin.Scripting')
        s.loadScript(path, marker, signature='ss')
        s.start()
        found = wait_until(lambda: [line for line in open(os.path.join(self.rig.dir, 'kwin.log'), errors='replace')
                                    if marker in line and 'print(' not in line], 5)
        s.unloadScript(marker)
        if not found:
            return None
        return json.loads(found[-1].split(marker, 1)[1])

    def windows(self):
        # KWin 6 lists windows with windowList(), KWin 5 with clientList().
        return self.kwin_script('const all = workspace.windowList ? workspace.windowList() : workspace.clientList();'
                                'return all.map(c => { const g = c.frameGeometry; return {title: c.caption, '
                                'cls: c.resourceClass + "", x: g.x, y: g.y, w: g.width, h: g.height, '
                                'focus: c.active, pid: c.pid, type: c.windowType}; });') or []

    def screenshot(self, path):
        if not self.sway_socket:
            return False
        return subprocess.run(['grim', path], env={'PATH': self.rig.env['PATH'], 'XDG_RUNTIME_DIR': self.sway_runtime,
                                                   'WAYLAND_DISPLAY': 'wayland-1'}, timeout=20).returncode == 0

    def shot(self, args, name):
        if args.screenshots:
            os.makedirs(args.screenshots, exist_ok=True)
            self.screenshot(os.path.join(os.path.abspath(args.screenshots), name + '.png'))

    def panel(self):
        # Plasma 5 names its windows org.kde.plasmashell, Plasma 6 plasmashell.
        found = [w for w in self.windows() if w['cls'] in ('org.kde.plasmashell', 'plasmashell')
                 and w['h'] < 100 and w['w'] > 600]
        return found[0] if found else None

    def inhibitions(self):
        pa = dbus.Interface(self.bus.get_object('org.kde.Solid.PowerManagement',
                                                '/org/kde/Solid/PowerManagement/PolicyAgent'),
                            'org.kde.Solid.PowerManagement.PolicyAgent')
        return [(str(a), str(b)) for a, b in pa.ListInhibitions()]

    def locked(self):
        ss = dbus.Interface(self.bus.get_object('org.freedesktop.ScreenSaver', '/ScreenSaver'),
                            'org.freedesktop.ScreenSaver')
        return bool(ss.GetActive())

    def shortcuts(self):
        ga = dbus.Interface(self.bus.get_object('org.kde.kglobalaccel', '/kglobalaccel'), 'org.kde.KGlobalAccel')
        found = {}
        for path in ga.allComponents():
            if 'quillmoth' not in str(path).lower():
                continue
            c = dbus.Interface(self.bus.get_object('org.kde.kglobalaccel', path), 'org.kde.kglobalaccel.Component')
            # action name, its friendly name, its keys
            found[str(path)] = [(str(i[0]), str(i[1]), [int(k) for k in i[6]]) for i in c.allShortcutInfos()]
        return found


def run_kde(args):
    if not shutil.which('kwin_wayland') or not shutil.which('plasmashell') or not os.path.exists(
            '/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil'):
        print('KWin, plasmashell or PowerDevil is not installed')
        return SKIP
    rig = Rig(args.keep)
    try:
        system = rig.bus('system')
        session = rig.bus('session')
        logind, _ = mock_logind(rig, system)
        rig.start('upower', ['/usr/bin/python3', '-m', 'dbusmock', '--system', '--template', 'upower'],
                  env={'DBUS_SYSTEM_BUS_ADDRESS': system})
        k = Kde(rig, session, system)
        k.system = logind
        t0 = time.monotonic()
        if not k.start():
            rig.check('shell started', False, 'KWin, the tray watcher or plasmashell did not come up')
            return 1
        rig.check('shell started', True, 'Plasma %s in %.1f s' % (k.version or '?', time.monotonic() - t0))
        env = program_env(rig, session, system, {'WAYLAND_DISPLAY': 'wayland-kde', 'XDG_CURRENT_DESKTOP': 'KDE',
                                                 'KDE_SESSION_VERSION': str(k.major), 'KDE_FULL_SESSION': 'true'})
        # The desktop as drawn before the program: the icon is what changes in the panel.
        before = os.path.join(rig.dir, 'before.png')
        drawn = wait_until(lambda: k.screenshot(before) and colours(before) > 100
                           and k.panel(), 120, 1)
        rig.check('Plasma drawn', bool(drawn), json.dumps(k.windows()))
        if drawn:
            # Plasma fills its tray for a while after the panel shows: the picture to compare with
            # is one the panel no longer changes from.
            settled = os.path.join(rig.dir, 'settled.png')
            top = k.panel()['y']

            def steady():
                time.sleep(1)
                if not k.screenshot(settled):
                    return False
                same = not changed_box(before, settled, top)
                shutil.copy(settled, before)
                return same
            wait_until(steady, 15, 0)
        prog, ready = start_program(rig, args, env)
        rig.check('program ready', ready, 'log says ready' if ready else program_log(rig)[-2000:])
        if not ready:
            return 1
        return kde_checks(rig, k, args, env, prog, before if drawn else None)
    finally:
        rig.close()


def tray_calls(rig):
    """The tray host's calls on the item so far, one line each with its time."""
    path = os.path.join(rig.dir, 'tray-calls.log')
    if not os.path.exists(path):
        return []
    return [line.split(' sender=')[0] + ' ' + line.split('member=')[-1]
            for line in open(path, errors='replace') if line.startswith('method call')]


def ours_listed(k):
    return [i for i in k.inhibitions() if 'uillmoth' in i[0] or APP_ID in i[0]]


def changed_columns(a, b, top, bottom):
    """The runs of columns [x0, x1) where picture b differs from a between y=top and y=bottom."""
    r = subprocess.run(['convert', a, b, '-compose', 'difference', '-composite', '-crop',
                        '1280x%d+0+%d' % (bottom - top, top), '+repage', '-colorspace', 'gray',
                        '-threshold', '12%', '-scale', '1280x1!', '-depth', '8', 'gray:-'], capture_output=True)
    runs, start = [], None
    for x, v in enumerate(r.stdout + b'\0'):
        if v and start is None:
            start = x
        elif not v and start is not None:
            runs.append((start, x))
            start = None
    return runs


def colours(path):
    r = subprocess.run(['convert', path, '-format', '%k', 'info:'], capture_output=True)
    return int(r.stdout or 0)


def changed_box(a, b, top, bottom=None):
    """The box where picture b differs from a between y=top and y=bottom (default: the foot of the
    picture) in the right half: (x, y, w, h), or None."""
    crop = '+640+%d' % top if bottom is None else '640x%d+640+%d' % (bottom - top, top)
    r = subprocess.run(['convert', a, b, '-compose', 'difference', '-composite', '-crop', crop,
                        '-threshold', '12%', '-trim', '-format', '%w %h %X %Y', 'info:'], capture_output=True)
    try:
        w, h, x, y = (int(v) for v in r.stdout.decode().split())
    except ValueError:
        return None
    return None if w <= 1 or h <= 1 else (x, y, w, h)


def kde_checks(rig, k, args, env, prog, before):
    now = os.path.join(rig.dir, 'icon.png')
    panel = k.panel()

    def shown():
        return [w for w in k.windows() if w['pid'] == prog.pid and w['w'] > 50]

    def click_icon(button):
        # Now and then (about one run in ten here) Plasma forwards a click on the icon to nobody:
        # no call reaches the item at all. Such a click is given once more; what the program
        # does with the calls it gets is what is checked.
        for _ in range(2):
            calls = len(tray_calls(rig))
            k.click(cx, cy, button)
            if wait_until(lambda: len(tray_calls(rig)) > calls, 3, 0.2):
                return True
        return False
    # The icon: what the panel shows now that it did not before, once the watcher has it.
    wait_until(lambda: 'registered with the tray watcher' in program_log(rig), 10)
    # Without a picture of the desktop (sway or grim missing, Plasma slow) the icon cannot be found.
    box = before and wait_until(lambda: k.screenshot(now) and changed_box(before, now, panel['y']), 10, 0.5)
    rig.check('icon shown in the panel', bool(box), 'changed area %s in panel %s' % (box, panel))
    # Where exactly: the icon turns yellow while a session runs and back when it ends; nothing
    # else in the panel changes both times (the clock may tick once, the tray may still fill).
    icon = None
    if box:
        idle, active, after = (os.path.join(rig.dir, n + '.png') for n in ('idle', 'active', 'after'))
        strip = (panel['y'], panel['y'] + panel['h'])

        def runs(a, b):
            return [r for r in changed_columns(a, b, *strip) if 10 <= r[1] - r[0] <= 64 and r[0] >= 640]
        k.screenshot(idle)
        call_program(rig, args.program, env, 'start')
        turned = wait_until(lambda: k.screenshot(active) and runs(idle, active), 8, 0.5) or []
        call_program(rig, args.program, env, 'stop')
        wait_until(lambda: status(rig, args, env).get('active') is False, 5, 0.5)
        back = wait_until(lambda: k.screenshot(after) and runs(active, after), 8, 0.5) or []
        both = [r for r in turned if any(r[0] < o[1] and o[0] < r[1] for o in back)]
        icon = both[0] if both else None
        if args.screenshots and os.path.exists(after):
            os.makedirs(args.screenshots, exist_ok=True)
            shutil.copy(after, os.path.join(args.screenshots, 'kde-1-icon.png'))
        rig.check('the icon turns yellow while a session runs', bool(icon),
                  'columns %s (changed on start %s, on stop %s)' % (icon, turned, back))
    if icon:
        cx, cy = (icon[0] + icon[1]) // 2, panel['y'] + panel['h'] // 2
        click_icon(LEFT)
        opened = wait_until(lambda: shown(), 8, 0.5)
        k.shot(args, 'kde-2-left-click-panel')
        w = opened[0] if opened else None
        rig.check('left click opens the panel', bool(w), json.dumps(opened))
        if w:
            rig.check('the panel floats (not full-screen or maximised)', w['w'] < 1000 and w['h'] < 700,
                      '%dx%d' % (w['w'], w['h']))
            # Built with layer-shell-qt the program pins the panel just above the tray (Plasma 6's
            # floating panel draws its body ~8 px inside its window); without it KWin places the
            # dialog itself (centred).
            near_icon = w['y'] + w['h'] <= panel['y'] + 12 and w['x'] - 160 <= cx <= w['x'] + w['w'] + 160
            rig.check('the panel opens near the icon', True if near_icon else None,
                      'at %d,%d (%dx%d); the icon at %d,%d' % (w['x'], w['y'], w['w'], w['h'], cx, cy))
        if opened:
            # A second click on the icon closes the panel: the press takes the focus from it and
            # Plasma's Activate that follows must not open it again.
            seen = len(program_log(rig)), len(tray_calls(rig))
            click_icon(LEFT)
            closed = wait_until(lambda: not shown(), 6, 0.5)
            time.sleep(1.5)  # Activate may still be on its way: the panel must stay closed
            reopened = shown()
            rig.check('a second click on the icon closes the panel', bool(closed) and not reopened,
                      'closed %s, then %s; the program: %r; the tray host: %r'
                      % (bool(closed), json.dumps(reopened), program_log(rig)[seen[0]:],
                         tray_calls(rig)[seen[1]:]))
            click_icon(LEFT)
            wait_until(lambda: shown(), 8, 0.5)
            k.click(300, 300, LEFT)
            closed = wait_until(lambda: not shown(), 6, 0.5)
            rig.check('an outside click closes the panel', bool(closed), json.dumps(k.windows()))
        before_active = status(rig, args, env).get('active')
        click_icon(MIDDLE)
        after = wait_until(lambda: status(rig, args, env).get('active') != before_active, 6, 0.5)
        rig.check('middle click toggles keep-awake', bool(after),
                  'before %s, after %s' % (before_active, status(rig, args, env).get('active')))
        # Plasma draws the exported menu as a popup of its own (not in KWin's window list): it is
        # what appears above the panel. The keyboard then picks its first item, start or stop.
        plain = os.path.join(rig.dir, 'plain.png')
        k.screenshot(plain)
        before_active = status(rig, args, env).get('active')
        click_icon(RIGHT)
        menu = wait_until(lambda: k.screenshot(now) and changed_box(plain, now, 0, panel['y']), 8, 0.5)
        k.shot(args, 'kde-3-right-click-menu')
        menu = menu if menu and menu[3] > 100 else None
        rig.check('right click: Plasma draws the menu', bool(menu), 'changed area %s' % (menu,))
        if menu:
            k.keys(KEY_DOWN)
            k.keys(KEY_ENTER)
            after = wait_until(lambda: status(rig, args, env).get('active') != before_active, 6, 0.5)
            rig.check('a menu item reaches the program', bool(after),
                      'before %s, after %s' % (before_active, status(rig, args, env).get('active')))
        k.keys(KEY_ESC)
        if status(rig, args, env).get('active'):
            call_program(rig, args.program, env, 'stop')
        wait_until(lambda: status(rig, args, env).get('active') is False, 5, 0.5)
    rig.check('no inhibition while no session runs', not ours_listed(k), json.dumps(k.inhibitions()))
    call_program(rig, args.program, env, 'start')
    inh = wait_until(lambda: ours_listed(k), 15)
    rig.check('keep awake listed by PowerDevil ListInhibitions', bool(inh), json.dumps(k.inhibitions()))
    sc = wait_until(lambda: k.shortcuts().get('/component/quillmoth'), 5) or []
    keys = {name: keys for name, _, keys in sc}
    expected = {'toggle-keep-awake': CTRL_ALT_META | ord('K'), 'lock-screen': CTRL_ALT_META | ord('L')}
    rig.check('shortcuts registered with kglobalaccel (Ctrl+Alt+Meta+K / L)',
              all(v in keys.get(n, []) for n, v in expected.items()), json.dumps(sc))
    # The keys as a user presses them, through KWin: the toggle stops the session and starts it again.
    k.keys(KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTMETA, KEY_K)
    stopped = wait_until(lambda: status(rig, args, env).get('active') is False, 6, 0.5)
    rig.check('Ctrl+Alt+Meta+K stops keep-awake', bool(stopped), json.dumps(status(rig, args, env))[:200])
    gone = wait_until(lambda: not ours_listed(k), 10, 0.5)
    rig.check('no inhibition after the session', bool(gone), json.dumps(k.inhibitions()))
    k.keys(KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTMETA, KEY_K)
    started = wait_until(lambda: status(rig, args, env).get('active') is True, 6, 0.5)
    rig.check('Ctrl+Alt+Meta+K starts it again', bool(started), json.dumps(status(rig, args, env))[:200])
    if not started:
        call_program(rig, args.program, env, 'start')
    rc, out = call_program(rig, args.program, env, 'doctor', '--json')
    try:
        doctor = json.loads(out)
    except ValueError:
        doctor = {}
    lock, keys = doctor.get('lock', {}), doctor.get('shortcuts', {})
    # Where KWin offers the session-lock protocol the program draws its own lock; elsewhere it
    # hands locking to kscreenlocker.
    own_lock = 'ext_session_lock_manager_v1' in k.globals()
    rig.check('doctor: the lock route KWin allows, shortcuts through kglobalaccel',
              lock.get('value') == ('session-lock' if own_lock else 'desktop-screensaver')
              and keys.get('value') == 'kde',
              'session lock offered: %s; %s | %s' % (own_lock, lock.get('text'), keys.get('text')))
    rc, out = call_program(rig, args.program, env, 'lock')
    locked = wait_until(k.locked, 8)
    rig.check('quillmoth lock locks through kscreenlocker', bool(locked), 'rc %d %r, active %s' % (rc, out, locked))
    listed = wait_until(lambda: ours_listed(k), 10, 0.5)
    st = status(rig, args, env)
    rig.check('keep awake goes on under the lock', bool(st.get('active')) and bool(listed),
              '%s; PowerDevil lists %s' % (json.dumps(st)[:300], json.dumps(k.inhibitions())))
    # logind's Unlock is how the desktop's lock is lifted from outside; then the key locks again.
    if locked:
        k.unlock()
        unlocked = wait_until(lambda: not k.locked(), 8, 0.5)
        if unlocked:
            k.keys(KEY_LEFTCTRL, KEY_LEFTALT, KEY_LEFTMETA, KEY_L)
            again = wait_until(k.locked, 8)
            rig.check('Ctrl+Alt+Meta+L locks', bool(again), 'active %s' % again)
        else:
            rig.check('Ctrl+Alt+Meta+L locks', None, 'logind Unlock did not lift the lock')
    failed = [r for r in rig.results if r[1] == 'FAIL']
    if failed:
        print(program_log(rig)[-4000:])
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('shell', choices=['gnome', 'kde'])
    parser.add_argument('--program', required=True)
    parser.add_argument('--keep')
    parser.add_argument('--screenshots')
    parser.add_argument('--timeout', type=int, default=200)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if os.environ.get('QUILLMOTH_SHELL_TESTS') != '1':
        # The shells are large, slow to install and heavy to run: these checks run when asked for.
        print('set QUILLMOTH_SHELL_TESTS=1 to run the real-shell checks')
        return SKIP

    def too_long(*_):
        raise TimeoutError('the check ran out of time')
    signal.signal(signal.SIGALRM, too_long)
    signal.signal(signal.SIGTERM, too_long)
    signal.alarm(args.timeout)
    return run_gnome(args) if args.shell == 'gnome' else run_kde(args)


if __name__ == '__main__':
    sys.exit(main())

"""The desktop portal's GlobalShortcuts interface, answering through Request objects as the
real portal does.

Parameters: "response" (the BindShortcuts response code, default 0; GNOME's portal answers 2
even on success; -1: it never answers) and "bound" (the shortcut ids the answer lists; default: all asked for).
Test.Press(id) emits Activated for the last bound session.
"""

import dbus
import dbusmock
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.GlobalShortcuts'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.bind_response = parameters.get('response', 0)
    mock.bound_ids = parameters.get('bound', None)
    mock.last_session = '/'


def _request(self, sender, token, code, results):
    path = '%s/request/%s/%s' % (MAIN_OBJ, sender[1:].replace('.', '_'), token)
    self.AddObject(path, 'org.freedesktop.portal.Request', {}, [])
    request = dbusmock.get_object(path)

    def respond():
        request.EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}',
                           [dbus.UInt32(code), dbus.Dictionary(results, signature='sv')])
        return False

    if code >= 0:
        GLib.timeout_add(20, respond)
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender):
    session = '%s/session/%s/%s' % (MAIN_OBJ, sender[1:].replace('.', '_'), options['session_handle_token'])
    self.AddObject(session, 'org.freedesktop.portal.Session', {}, [('Close', '', '', '')])
    return _request(self, sender, options['handle_token'], 0, {'session_handle': dbus.String(session)})


@dbus.service.method(MAIN_IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
def BindShortcuts(self, session, shortcuts, parent_window, options, sender):
    ids = [str(s[0]) for s in shortcuts] if self.bound_ids is None else self.bound_ids
    self.last_session = session
    bound = dbus.Array([dbus.Struct((i, dbus.Dictionary({'description': 'x'}, signature='sv'))) for i in ids],
                       signature='(sa{sv})')
    return _request(self, sender, options['handle_token'], self.bind_response, {'shortcuts': bound})


@dbus.service.method('com.tarnwick.Test', in_signature='s', out_signature='')
def Press(self, shortcut_id):
    self.EmitSignal(MAIN_IFACE, 'Activated', 'osta{sv}',
                    [dbus.ObjectPath(self.last_session), shortcut_id, dbus.UInt64(1), dbus.Dictionary({}, signature='sv')])

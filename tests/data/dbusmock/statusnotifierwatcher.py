"""A tray's StatusNotifierWatcher that reports a tray host.

Parameters: answer_after, seconds the watcher owns its name without answering any call (as
KDE's does on its first start). The methods exist before any call is answered, as with a real
watcher: an item that sees the name appear may register at once.
"""

import time

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '', ''),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'IsStatusNotifierHostRegistered': True,
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    }, signature='sv'))
    # The name is already owned here; calls wait until the mock's main loop runs.
    time.sleep(float(parameters.get('answer_after', 0)))
